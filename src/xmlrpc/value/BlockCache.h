// The small blocks that values live in: every kind, and every node of a
// struct's member table. Library-internal.
//
// A reading makes, and a release frees, one or two of them per value, and
// the C library's allocator spends more time on them than the reading does
// on its text. Each thread keeps the blocks that it frees, by size, and
// hands them out again before it asks the allocator: a value read, released
// and read again (a client's calls) costs no allocator call per value.
//
// A block is an ordinary block of ::operator new, so any thread may free a
// block that another allocated; it goes into the freeing thread's cache. A
// thread keeps at most kCachedBytes, and gives the rest back to the
// allocator; in a full cache, the blocks of the size it frees now push out
// those of the size it holds most of, so that the cache follows what the
// thread reads. A thread's cache is given back when the thread ends, and every
// cache when the library is unloaded (or the process exits); after that,
// blocks go straight back to the allocator.
#ifndef ORVNET_XMLRPC_VALUE_BLOCKCACHE_H
#define ORVNET_XMLRPC_VALUE_BLOCKCACHE_H

#include <cstddef>
#include <new>

#include "xmlrpc/XMLRPCValue.h"

namespace Orv_Net_XMLRPC {

// The sizes up to which blocks are cached (in steps of 16 bytes: a member
// node is 80, the largest kind 64), and how much one thread keeps. A
// thread that reads large values keeps up to this much memory after they
// are released. 16 MiB holds the blocks of a 10 MB response of records
// (20,000 structs of six members, 14 MB of blocks): reading it again then
// asks the allocator for nothing per value and takes twice as long as
// reading half of it, where with 8 MiB it took four times as long.
inline constexpr std::size_t kLargestCachedBlock = 96;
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

// A block of size bytes; throws std::bad_alloc when there is no memory.
void* AllocateBlock(std::size_t size);
// Frees block, which AllocateBlock(size) gave (on any thread).
void ReleaseBlock(void* block, std::size_t size) noexcept;

// The allocator of a member table's nodes: single nodes come from the
// cache, anything else from ::operator new.
template <typename T>
class BlockAllocator {
 public:
  using value_type = T;

  BlockAllocator() noexcept = default;
  template <typename U>
  BlockAllocator(const BlockAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n == 1) {
      return static_cast<T*>(AllocateBlock(sizeof(T)));
    }
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n == 1) {
      ReleaseBlock(p, sizeof(T));
    } else {
      ::operator delete(p);
    }
  }

  template <typename U>
  bool operator==(const BlockAllocator<U>&) const noexcept {
    return true;
  }
  template <typename U>
  bool operator!=(const BlockAllocator<U>&) const noexcept {
    return false;
  }
};

}  // namespace Orv_Net_XMLRPC

#endif
