// The small blocks that values live in: every kind, and the blocks of a
// struct's member table up to eight members. Library-internal.
//
// A reading makes, and a release frees, one or two of them per string,
// date-time, binary, struct and array (an int, a boolean, a double and a
// 64-bit integer live in the value itself), and
// the C library's allocator spends more time on them than the reading does
// on its text. Each thread keeps the blocks that it frees, by size, and
// hands them out again before it asks the allocator: a value read, released
// and read again (a client's calls) costs no allocator call per value.
//
// A block is an ordinary block of ::operator new, so any thread may free a
// block that another allocated; it goes into the freeing thread's cache. A
// thread keeps at most kCachedBytes, and gives the rest back to the
// allocator: a full cache takes nothing more until blocks are taken out
// of it. (Making room in a full cache for the size freed now, by giving
// back blocks of another size, cost a tree larger than the cache half again
// its time to copy and release, and gained a reading nothing measurable.)
// A thread's cache is given back when the thread ends, and every cache
// when the library is unloaded (or the process exits); after that, blocks
// go straight back to the allocator.
#ifndef ORVNET_XMLRPC_VALUE_BLOCKCACHE_H
#define ORVNET_XMLRPC_VALUE_BLOCKCACHE_H

#include <atomic>
#include <cstddef>
#include <new>

#include "xmlrpc/XMLRPCValue.h"

#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

namespace Orv_Net_XMLRPC {

// The sizes up to which blocks are cached (in steps of 16 bytes: the
// largest kind is 96, a member table's block for eight members 464), and
// how much one thread keeps. A
// thread that reads large values keeps up to this much memory after they
// are released. 16 MiB holds the blocks of a 10 MB response of records
// (20,000 structs of six members, 14 MB of blocks): reading it again then
// asks the allocator for nothing per value and takes twice as long as
// reading half of it, where with 8 MiB it took four times as long.
inline constexpr std::size_t kLargestCachedBlock = 512;
inline constexpr std::size_t kCachedBytes = std::size_t{16} << 20;

// Spare kinds. A released string or binary kind whose text has a buffer of
// its own (longer than a string holds in place, at most
// kLargestSpareBuffer bytes) is kept whole by the thread that releases it,
// buffer and all, and the next reading on that thread fills it again: a
// response of records, read again and again, then asks the allocator for no
// text at all. A thread keeps at most kSpareBytes in spares (their blocks
// and buffers), beside the cache of blocks, and gives them back with it.
inline constexpr std::size_t kLargestSpareBuffer = 256;
inline constexpr std::size_t kSpareBytes = std::size_t{4} << 20;

// Releases kind, which a value of type type held: keeps it as a spare when
// type is TypeString or TypeBinary and it fits, deletes it otherwise.
void RetireKind(ValueBase* kind, XMLRPCValue::Type type) noexcept;
// A spare kind of type (TypeString or TypeBinary), its content empty, or
// null when the thread has none.
ValueBase* TakeSpare(XMLRPCValue::Type type) noexcept;

// The part of a thread's cache that the two calls below take blocks from
// and give them to in line, a block a few instructions; the rest of the
// cache, and every other case, is BlockCache.cpp's.
namespace blockcache {

inline constexpr std::size_t kStep = 16;
inline constexpr std::size_t kClasses = kLargestCachedBlock / kStep;

// The size class of a block of size bytes, kClasses or more for a size
// that is not cached (0 among them).
inline std::size_t ClassOf(std::size_t size) {
  return (size - 1) / kStep;
}

// A free block holds the next free block of its class; the rest of it is
// poisoned for AddressSanitizer while it waits, so that a use after release
// still shows.
struct FreeBlock {
  FreeBlock* next;
};

struct FreeLists {
  FreeBlock* free[kClasses] = {};
  std::size_t bytes = 0;  // in all of them

  FreeBlock* Pop(std::size_t c) noexcept {
    FreeBlock* block = free[c];
    ASAN_UNPOISON_MEMORY_REGION(block, (c + 1) * kStep);
    free[c] = block->next;
    bytes -= (c + 1) * kStep;
    return block;
  }

  void Push(std::size_t c, void* block) noexcept {
    auto* entry = static_cast<FreeBlock*>(block);
    entry->next = free[c];
    free[c] = entry;
    bytes += (c + 1) * kStep;
    ASAN_POISON_MEMORY_REGION(entry + 1, (c + 1) * kStep - sizeof *entry);
  }
};

// False once the caches have been given back (unload, exit): from then on
// blocks come from and go to the allocator.
extern std::atomic<bool> g_open;
// The calling thread's lists; null until the thread first frees a block.
// In the static thread storage, which the C library keeps some room in for
// libraries loaded later: one load away, with no call to reach it.
extern __thread FreeLists* t_lists __attribute__((tls_model("initial-exec")));

void* AllocateBlockSlow(std::size_t size);
void ReleaseBlockSlow(void* block, std::size_t size) noexcept;

}  // namespace blockcache

// A block of size bytes; throws std::bad_alloc when there is no memory.
inline void* AllocateBlock(std::size_t size) {
  const std::size_t c = blockcache::ClassOf(size);
  if (c < blockcache::kClasses && blockcache::g_open.load(std::memory_order_relaxed)) {
    blockcache::FreeLists* lists = blockcache::t_lists;
    if (lists != nullptr && lists->free[c] != nullptr) {
      return lists->Pop(c);
    }
  }
  return blockcache::AllocateBlockSlow(size);
}

// Frees block, which AllocateBlock(size) gave (on any thread).
inline void ReleaseBlock(void* block, std::size_t size) noexcept {
  const std::size_t c = blockcache::ClassOf(size);
  if (block != nullptr && c < blockcache::kClasses &&
      blockcache::g_open.load(std::memory_order_relaxed)) {
    blockcache::FreeLists* lists = blockcache::t_lists;
    if (lists != nullptr && lists->bytes + (c + 1) * blockcache::kStep <= kCachedBytes) {
      lists->Push(c, block);
      return;
    }
  }
  blockcache::ReleaseBlockSlow(block, size);
}

}  // namespace Orv_Net_XMLRPC

#endif
