#include "xmlrpc/value/BlockCache.h"

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <string>

#include "xmlrpc/value/ValueKinds.h"

namespace Orv_Net_XMLRPC {

namespace blockcache {

std::atomic<bool> g_open{true};
__thread FreeLists* t_lists = nullptr;

}  // namespace blockcache

namespace {

using blockcache::ClassOf;
using blockcache::FreeLists;
using blockcache::g_open;
using blockcache::kClasses;
using blockcache::kStep;
using blockcache::t_lists;

// The spares' lists, strings first, binaries second; a kind of another
// type has none (kNoSpares).
constexpr std::size_t kSpareLists = 2;
constexpr std::size_t kNoSpares = kSpareLists;

std::size_t SpareListOf(XMLRPCValue::Type type) {
  if (type == XMLRPCValue::TypeString) {
    return 0;
  }
  return type == XMLRPCValue::TypeBinary ? 1 : kNoSpares;
}

ValueBase*& NextSpare(ValueBase* kind, std::size_t list) {
  return list == 0 ? static_cast<StringValue*>(kind)->m_nextSpare
                   : static_cast<BinaryValue*>(kind)->m_nextSpare;
}

// A spare's buffer, which waits poisoned for AddressSanitizer as free
// blocks do: a string's with its terminator.
struct SpareBuffer {
  void* data;
  std::size_t size;
};

SpareBuffer BufferOf(ValueBase* kind, std::size_t list) {
  if (list == 0) {
    std::string& text = static_cast<StringValue*>(kind)->m_value;
    return {&text[0], text.capacity() + 1};
  }
  std::vector<unsigned char>& bytes = static_cast<BinaryValue*>(kind)->m_value;
  return {bytes.data(), bytes.capacity()};
}

// What a thread keeps of kind as a spare: its block and its buffer, or 0
// when its text stands in place (no buffer to keep) or its buffer is larger
// than spares are.
std::size_t SpareSize(ValueBase* kind, std::size_t list) {
  static const std::size_t inPlace = std::string().capacity();
  std::size_t buffer;
  if (list == 0) {
    const std::size_t capacity = static_cast<StringValue*>(kind)->m_value.capacity();
    buffer = capacity > inPlace ? capacity + 1 : 0;
  } else {
    buffer = static_cast<BinaryValue*>(kind)->m_value.capacity();
  }
  if (buffer == 0 || buffer > kLargestSpareBuffer + 1) {
    return 0;
  }
  return (list == 0 ? sizeof(StringValue) : sizeof(BinaryValue)) + buffer;
}

// One thread's cache, on the heap: the thread's own storage goes when the
// thread ends, before the cache is given back.
struct Cache : FreeLists {
  ValueBase* spares[kSpareLists] = {};
  std::size_t spareBytes = 0;  // in both spare lists
  Cache* previous = nullptr;
  Cache* next = nullptr;

  // Spares first: deleting one releases its block, which may come here.
  void GiveBack() noexcept {
    for (std::size_t list = 0; list < kSpareLists; ++list) {
      while (spares[list] != nullptr) {
        delete TakeSpare(list);
      }
    }
    for (std::size_t c = 0; c < kClasses; ++c) {
      while (free[c] != nullptr) {
        ::operator delete(Pop(c));
      }
    }
  }

  // The first spare of list, unpoisoned, or null.
  ValueBase* TakeSpare(std::size_t list) noexcept {
    ValueBase* kind = spares[list];
    if (kind == nullptr) {
      return nullptr;
    }
    ValueBase*& link = NextSpare(kind, list);
    spares[list] = link;
    link = nullptr;
    const SpareBuffer buffer = BufferOf(kind, list);
    ASAN_UNPOISON_MEMORY_REGION(buffer.data, buffer.size);
    spareBytes -= SpareSize(kind, list);
    return kind;
  }

  // Keeps kind, whose content is empty, as a spare of list when it is one
  // and there is room; false otherwise.
  bool KeepSpare(ValueBase* kind, std::size_t list) noexcept {
    const std::size_t size = SpareSize(kind, list);
    if (size == 0 || spareBytes + size > kSpareBytes) {
      return false;
    }
    NextSpare(kind, list) = spares[list];
    spares[list] = kind;
    spareBytes += size;
    const SpareBuffer buffer = BufferOf(kind, list);
    ASAN_POISON_MEMORY_REGION(buffer.data, buffer.size);
    return true;
  }
};

// Every thread's cache, so that unloading gives them all back. Its lock is
// taken only when a thread makes its cache, when a thread ends, and at the
// end.
class Registry {
 public:
  Registry() { m_keyMade = pthread_key_create(&m_key, &ThreadEnds) == 0; }

  // At unload or exit: every cache is given back, and blocks freed later go
  // to the allocator. No thread uses the library while it is unloaded.
  ~Registry() {
    std::lock_guard<std::mutex> lock(m_mutex);
    g_open.store(false, std::memory_order_relaxed);
    if (m_keyMade) {
      pthread_key_delete(m_key);
    }
    while (m_first != nullptr) {
      Cache* cache = m_first;
      Unlink(cache);
      cache->GiveBack();
      delete cache;
    }
  }

  static bool open() { return g_open.load(std::memory_order_relaxed); }

  // A new cache for the calling thread, or null (no memory, no key, or the
  // library is closing).
  Cache* Add() noexcept {
    if (!m_keyMade) {
      return nullptr;
    }
    Cache* cache = new (std::nothrow) Cache;
    if (cache == nullptr) {
      return nullptr;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!open() || pthread_setspecific(m_key, cache) != 0) {
      delete cache;
      return nullptr;
    }
    cache->next = m_first;
    if (m_first != nullptr) {
      m_first->previous = cache;
    }
    m_first = cache;
    return cache;
  }

 private:
  static void ThreadEnds(void* cache) noexcept;

  void Unlink(Cache* cache) noexcept {
    (cache->previous != nullptr ? cache->previous->next : m_first) = cache->next;
    if (cache->next != nullptr) {
      cache->next->previous = cache->previous;
    }
  }

  std::mutex m_mutex;
  pthread_key_t m_key{};
  bool m_keyMade = false;
  Cache* m_first = nullptr;
};

Registry g_registry;

// The calling thread's cache: the cache that t_lists points to. A plain
// pointer, so that the thread's end registers no destructor that would
// keep the library loaded: the registry's key gives the cache back.
Cache* ThreadCache() {
  return static_cast<Cache*>(t_lists);
}

void Registry::ThreadEnds(void* cache) noexcept {
  std::lock_guard<std::mutex> lock(g_registry.m_mutex);
  if (!g_registry.open()) {
    return;  // given back already
  }
  auto* ending = static_cast<Cache*>(cache);
  g_registry.Unlink(ending);
  ending->GiveBack();  // its spares' blocks come back here first
  delete ending;
  // What the thread releases from now on (another key's destructor may
  // release values) goes into a new cache, which this key gives back too.
  t_lists = nullptr;
}

}  // namespace

void* blockcache::AllocateBlockSlow(std::size_t size) {
  // The whole class size, so that the block serves any size of its class.
  const std::size_t c = ClassOf(size);
  return ::operator new(c < kClasses ? (c + 1) * kStep : size);
}

void blockcache::ReleaseBlockSlow(void* block, std::size_t size) noexcept {
  if (block == nullptr) {
    return;
  }
  const std::size_t c = ClassOf(size);
  if (c < kClasses && g_registry.open()) {
    Cache* cache = ThreadCache();
    if (cache == nullptr) {
      cache = g_registry.Add();
      t_lists = cache;
    }
    if (cache != nullptr && cache->bytes + (c + 1) * kStep <= kCachedBytes) {
      cache->Push(c, block);
      return;
    }
  }
  ::operator delete(block);
}

void RetireKind(ValueBase* kind, XMLRPCValue::Type type) noexcept {
  const std::size_t list = SpareListOf(type);
  Cache* cache = ThreadCache();
  if (list != kNoSpares && cache != nullptr && g_registry.open()) {
    if (list == 0) {
      static_cast<StringValue*>(kind)->m_value.clear();
    } else {
      static_cast<BinaryValue*>(kind)->m_value.clear();
    }
    if (cache->KeepSpare(kind, list)) {
      return;
    }
  }
  delete kind;
}

ValueBase* TakeSpare(XMLRPCValue::Type type) noexcept {
  const std::size_t list = SpareListOf(type);
  Cache* cache = ThreadCache();
  // Once the caches are given back, a thread's pointer may point to one
  // that is gone.
  if (list == kNoSpares || cache == nullptr || !g_registry.open()) {
    return nullptr;
  }
  return cache->TakeSpare(list);
}

}  // namespace Orv_Net_XMLRPC
