/*
 * Holds members by name in chained blocks and finds them through an array of pointers, so members
 * keep their addresses while the array is reordered. The first m_sorted pointers are in name order
 * without repeats; those after them are the tail, in the order added. Get and Put ask Locate for a
 * place and hand it to Add, which inserts into the sorted part or appends to the tail. Lookups try
 * the tail before the sorted part, and SortTail merges the two, keeping a name's newest member.
 * Const calls may sort too, so even a read can change the table.
 */
#include "xmlrpc/value/MemberTable.h"

#include "xmlrpc/value/BlockCache.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace Orv_Net_XMLRPC {

// A block: this header, then its places for members, then the order of
// capacity places (used in the newest block alone).
struct MemberTable::Block {
  Block* older;
  std::uint32_t places;
  // Both counts stay as built: Release computes the block's size from them again, and it must
  // match the size allocated.
  std::uint32_t capacity;

  static std::size_t Size(std::size_t places, std::size_t capacity) {
    return sizeof(Block) + places * sizeof(Member) + capacity * sizeof(Member*);
  }

  unsigned char* Places() { return reinterpret_cast<unsigned char*>(this + 1); }
  Member** Order() { return reinterpret_cast<Member**>(Places() + places * sizeof(Member)); }
};

// The order follows the last place directly, so whole members must end where a pointer may start.
static_assert(sizeof(MemberTable::Member) % alignof(MemberTable::Member*) == 0);

// Made by Add for the first member that goes in unsorted, and deleted by SortTail. The index's
// keys are views of the members' own names, which hold because members do not move.
struct MemberTable::Tail {
  // Whether Put added to it, which may repeat a name: then it is sorted
  // before a lookup beyond a short walk.
  bool mayRepeat = false;
  // Each of its members by name, once it is longer than kTailWalk and
  // repeats none.
  std::unordered_map<std::string_view, Member*> index;
};

namespace {

const MemberNameOrder kLess;

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

MemberTable::MemberTable(const MemberTable& other) {
  other.Sort();
  Reserve(other.m_size);
  try {
    for (std::size_t i = 0; i < other.m_size; ++i) {
      Member* place = reinterpret_cast<Member*>(m_block->Places() + i * sizeof(Member));
      new (place) Member(*other.m_order[i]);
      m_order[m_size++] = place;
    }
  } catch (...) {
    // The destructor does not run when a constructor throws, so the members copied so far, which
    // m_size counts, are released here.
    Release();
    throw;
  }
  m_sorted = m_size;
  m_fresh -= m_size;
}

void MemberTable::Release() noexcept {
  delete m_tail;
  for (std::uint32_t i = 0; i < m_size; ++i) {
    m_order[i]->~Member();
  }
  while (m_block != nullptr) {
    Block* older = m_block->older;
    ReleaseBlock(m_block, Block::Size(m_block->places, m_block->capacity));
    m_block = older;
  }
}

void MemberTable::Reserve(std::size_t count) {
  if (count <= m_capacity) {
    return;
  }
  if (count > std::numeric_limits<std::uint32_t>::max()) {
    throw std::bad_alloc();
  }
  // Older blocks keep their members, so growing from 2 to 8 adds only 6 places, but the new order
  // has room for all 8 pointers.
  const auto places = static_cast<std::uint32_t>(count - m_capacity);
  void* bytes = AllocateBlock(Block::Size(places, count));
  auto* block = new (bytes) Block{m_block, places, static_cast<std::uint32_t>(count)};
  if (m_size > 0) {
    std::memcpy(block->Order(), m_order, m_size * sizeof(Member*));
  }
  m_block = block;
  m_order = block->Order();
  m_capacity = static_cast<std::uint32_t>(count);
  // Places left in the block before are given up: it was full, or this
  // block is its replacement for a copy or a reserve.
  m_fresh = places;
}

// Needs a free or a fresh place, which Add sees to first. Freed places are used before fresh ones.
MemberTable::Member* MemberTable::NewMember(std::string&& name) noexcept {
  void* place = m_free;
  if (place != nullptr) {
    m_free = *static_cast<void**>(place);
  } else {
    // The fresh places are the block's last m_fresh: with 6 places and 4 fresh, the next is at
    // index 2.
    place = m_block->Places() + (m_block->places - m_fresh) * sizeof(Member);
    --m_fresh;
  }
  return new (place) Member(std::piecewise_construct, std::forward_as_tuple(std::move(name)),
                            std::forward_as_tuple());
}

MemberTable::Member** MemberTable::LowerBound(std::string_view name) const {
  return std::lower_bound(
      m_order, m_order + m_sorted, name,
      [](const Member* member, std::string_view key) { return kLess(member->first, key); });
}

bool MemberTable::SortsLast(std::string_view name) const {
  return m_sorted == m_size && (m_size == 0 || kLess(m_order[m_size - 1]->first, name));
}

// The freed place itself holds the link to the next free one; its memory goes back only with its
// block, in Release.
void MemberTable::FreeMember(Member* member) noexcept {
  member->~Member();
  *reinterpret_cast<void**>(member) = m_free;
  m_free = member;
}

std::size_t MemberTable::size() const {
  // A tail of a, b, a has three pointers but two names, so repeats must go before counting.
  if (m_tail != nullptr && m_tail->mayRepeat) {
    Sort();
  }
  return m_size;
}

MemberTable::Member* MemberTable::Find(std::string_view name) const {
  if (m_tail != nullptr && m_tail->mayRepeat && m_size - m_sorted > kTailWalk) {
    Sort();
  }
  if (m_tail != nullptr && !m_tail->index.empty()) {
    const auto found = m_tail->index.find(name);
    if (found != m_tail->index.end()) {
      return found->second;
    }
  } else {
    // The tail is newer than the sorted part, and its last member of a
    // name the one that counts.
    for (std::uint32_t i = m_size; i > m_sorted; --i) {
      if (SameName(m_order[i - 1]->first, name)) {
        return m_order[i - 1];
      }
    }
  }
  Member** found = LowerBound(name);
  return found != m_order + m_sorted && SameName((*found)->first, name) ? *found : nullptr;
}

std::size_t MemberTable::IndexOf(const Member& member) const {
  Sort();
  return static_cast<std::size_t>(LowerBound(member.first) - m_order);
}

MemberTable::Spot MemberTable::Locate(std::string_view name, bool searchTail) const {
  if (m_sorted == m_size) {
    if (SortsLast(name)) {
      return {nullptr, m_size, true};
    }
    Member** position = LowerBound(name);  // before the end: name sorts before the last
    if (SameName((*position)->first, name)) {
      return {*position, 0, false};
    }
    if (m_size < kInPlaceLimit) {
      return {nullptr, static_cast<std::uint32_t>(position - m_order), true};
    }
  } else if (searchTail) {
    if (Member* found = Find(name)) {
      return {found, 0, false};
    }
  }
  // m_size is read after Find, which may have sorted and dropped repeats, so this is the current
  // end.
  return {nullptr, m_size, false};
}

XMLRPCValue& MemberTable::Add(std::string&& name, Spot spot, bool repeat) {
  if (m_free == nullptr && m_fresh == 0) {
    // Capacity grows 2, 8, 16, 32. The spot is an index, not a pointer, so it still holds when
    // Reserve replaces m_order.
    Reserve(m_capacity == 0 ? 2 : std::max<std::size_t>(8, 2 * std::size_t{m_capacity}));
  }
  if (!spot.sorted && m_tail == nullptr) {
    m_tail = new Tail;
  }
  Member* member = NewMember(std::move(name));
  if (!spot.sorted) {
    try {
      AddToTail(*member, repeat);
    } catch (...) {
      m_tail->index.clear();  // perhaps not whole: lookups walk the tail
      FreeMember(member);
      throw;
    }
  }
  // The few members after its place move up one, without a call.
  for (std::uint32_t i = m_size; i > spot.at; --i) {
    m_order[i] = m_order[i - 1];
  }
  m_order[spot.at] = member;
  ++m_size;
  if (spot.sorted) {
    ++m_sorted;
  }
  return member->second;
}

void MemberTable::AddToTail(Member& member, bool repeat) {
  Tail& tail = *m_tail;
  if (repeat || tail.mayRepeat) {
    tail.mayRepeat = true;
    tail.index.clear();
  } else if (!tail.index.empty()) {
    tail.index.emplace(member.first, &member);
  } else if (m_size - m_sorted >= kTailWalk) {
    // The new member is not in m_order yet, so it is added after the loop. An index emptied by a
    // failed insertion is rebuilt here by the next one.
    for (std::uint32_t i = m_sorted; i < m_size; ++i) {
      tail.index.emplace(m_order[i]->first, m_order[i]);
    }
    tail.index.emplace(member.first, &member);
  }
}

XMLRPCValue& MemberTable::Get(std::string_view name) {
  const Spot spot = Locate(name, true);
  if (spot.found != nullptr) {
    return spot.found->second;
  }
  return Add(std::string(name), spot, false);
}

// With a tail present, Put does not search but appends, even if the name exists; SortTail later
// frees the older member, and references to it end there.
XMLRPCValue& MemberTable::Put(std::string&& name) {
  const Spot spot = Locate(name, false);
  if (spot.found != nullptr) {
    spot.found->second = XMLRPCValue();
    return spot.found->second;
  }
  return Add(std::move(name), spot, true);
}

bool MemberTable::Remove(std::string_view name) {
  Sort();
  Member** position = LowerBound(name);
  if (position == m_order + m_size || !SameName((*position)->first, name)) {
    return false;
  }
  Member* member = *position;
  std::move(position + 1, m_order + m_size, position);
  --m_size;
  // Sort left no tail, so both counts drop together.
  --m_sorted;
  FreeMember(member);
  return true;
}

// Sorted a, c with tail b, a becomes a, b in the tail, then a, a, b, c merged; the first a, the
// older, is freed and three remain. Both algorithms manage without a temporary buffer when memory
// is short, so noexcept holds.
void MemberTable::SortTail() noexcept {
  const auto byName = [](const Member* a, const Member* b) { return kLess(a->first, b->first); };
  Member** const first = m_order;
  Member** const last = m_order + m_size;
  // Stable, both: of the members of one name, the one added last stays
  // last.
  std::stable_sort(first + m_sorted, last, byName);
  std::inplace_merge(first, first + m_sorted, last, byName);
  Member** kept = first;
  for (Member** at = first; at != last; ++at) {
    if (at + 1 != last && SameName((*at)->first, (*(at + 1))->first)) {
      FreeMember(*at);
    } else {
      *kept++ = *at;
    }
  }
  m_size = m_sorted = static_cast<std::uint32_t>(kept - first);
  delete m_tail;
  m_tail = nullptr;
}

}  // namespace Orv_Net_XMLRPC
