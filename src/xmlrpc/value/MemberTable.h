// The members of a struct: MemberTable, and the order of their names.
// Library-internal.
//
// A member is a node that stays where it is while other members come and
// go, as the public header promises of references to members. The nodes
// live in a few blocks of the table's own, each twice the one before (one
// block, exactly filled, for a copy), and the last block also holds the
// order: a pointer to each member, by name. Writers mostly write members
// in name order, so a member that sorts after the last is appended without
// a search; a small table takes one out of order in its place. A large
// table keeps members added out of order in a tail of the order as they
// came, and sorts that tail into the rest once, when the table is next
// read whole: a struct of a million members in reverse order costs one
// sort, not a move of the whole order per member. A caller's lookups
// between such additions find the tail's members through a hash index of
// the tail, built once the tail is longer than a short walk.
#ifndef ORVNET_XMLRPC_VALUE_MEMBERTABLE_H
#define ORVNET_XMLRPC_VALUE_MEMBERTABLE_H

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "xmlrpc/XMLRPCValue.h"

namespace Orv_Net_XMLRPC {

// The order of member names: std::string's operator< (bytes as unsigned
// values, a prefix first), with the short names that members have compared
// in line rather than through a call of the C library's memcmp, which a
// table of a few members spends most of its insertion time in.
struct MemberNameOrder {
  bool operator()(std::string_view a, std::string_view b) const noexcept {
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    if (common > kInlineLength) {
      const int order = std::char_traits<char>::compare(a.data(), b.data(), common);
      if (order != 0) {
        return order < 0;
      }
      return a.size() < b.size();
    }
    const auto* x = reinterpret_cast<const unsigned char*>(a.data());
    const auto* y = reinterpret_cast<const unsigned char*>(b.data());
    for (std::size_t i = 0; i < common; ++i) {
      if (x[i] != y[i]) {
        return x[i] < y[i];
      }
    }
    return a.size() < b.size();
  }

  // Names up to this long are compared byte by byte.
  static constexpr std::size_t kInlineLength = 24;
};

// One name per member; where two members of one name are added through
// Put, the last wins. The const reads (size, begin, Find, IndexOf) may
// sort the tail of members added out of order: a table, like the value
// that holds it, is used by one thread at a time.
class MemberTable {
 public:
  using Member = XMLRPCValue::Member;

  // Walks the members in name order; valid while the table is unchanged.
  class const_iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = Member;
    using difference_type = std::ptrdiff_t;
    using pointer = const Member*;
    using reference = const Member&;

    const_iterator() = default;
    explicit const_iterator(Member* const* at) : m_at(at) {}
    const Member& operator*() const { return **m_at; }
    const Member* operator->() const { return *m_at; }
    const_iterator& operator++() {
      ++m_at;
      return *this;
    }
    const_iterator& operator--() {
      --m_at;
      return *this;
    }
    bool operator==(const_iterator other) const { return m_at == other.m_at; }
    bool operator!=(const_iterator other) const { return m_at != other.m_at; }

   private:
    Member* const* m_at = nullptr;
  };

  MemberTable() = default;
  // Copies every member, into one block.
  MemberTable(const MemberTable& other);
  MemberTable& operator=(const MemberTable&) = delete;
  ~MemberTable() { Release(); }

  std::size_t size() const;
  const_iterator begin() const {
    Sort();
    return const_iterator(m_order);
  }
  const_iterator end() const {
    Sort();
    return const_iterator(m_order + m_size);
  }
  // The member at index of the name order (below size()).
  Member* At(std::size_t index) const {
    Sort();
    return m_order[index];
  }
  // Where member, which is in the table, stands in the name order.
  std::size_t IndexOf(const Member& member) const;

  // The member called name, or null.
  Member* Find(std::string_view name) const;
  // The value of the member called name, inserted empty when missing.
  XMLRPCValue& Get(std::string_view name);
  // The value of a member called name, empty: a new one, or the one of
  // that name emptied, as the last of two members of one name wins.
  XMLRPCValue& Put(std::string&& name);
  // Removes the member called name; false when there is none.
  bool Remove(std::string_view name);
  // Makes room for count members in all without a further block.
  void Reserve(std::size_t count);

 private:
  struct Block;

  // A table up to this size takes a member out of order in its place; a
  // larger one keeps it in the tail (see the opening).
  static constexpr std::uint32_t kInPlaceLimit = 256;

  // Sorts the tail into the order, keeping the last member of each name.
  // Changes no member's place, so a const table may do it: a table lives
  // in a struct kind, which is never a const object.
  void Sort() const {
    if (m_sorted != m_size) {
      const_cast<MemberTable*>(this)->SortTail();
    }
  }
  void SortTail() noexcept;
  // What the table knows of its tail while there is one.
  struct Tail;
  // The longest tail that a lookup walks rather than asks an index.
  static constexpr std::uint32_t kTailWalk = 32;
  // Where name stands, or would stand, in the sorted part.
  Member** LowerBound(std::string_view name) const;
  // Whether name sorts after every member, with no tail.
  bool SortsLast(std::string_view name) const;
  // A new member called name in a free place; the caller puts it in the
  // order. Reserve comes first.
  Member* NewMember(std::string&& name) noexcept;
  // Where a member called name is (found), or goes: at that index of the
  // order, in the sorted part (sorted) or as the tail's last. A member in
  // the tail is looked for only when searchTail says so.
  // (Sixteen bytes, so that it passes in two registers.)
  struct Spot {
    Member* found;
    std::uint32_t at;
    bool sorted;
  };
  Spot Locate(std::string_view name, bool searchTail) const;
  // Adds a member called name where spot says, in a new place; repeat
  // says that a member of that name may be in the tail already.
  XMLRPCValue& Add(std::string&& name, Spot spot, bool repeat);
  // Tells the tail of member, which is about to join it.
  void AddToTail(Member& member, bool repeat);
  // Destroys member, which the order no longer holds, and frees its place.
  void FreeMember(Member* member) noexcept;
  void Release() noexcept;

  Block* m_block = nullptr;    // the newest, which links the older ones
  Member** m_order = nullptr;  // m_capacity places, in m_block
  void* m_free = nullptr;      // the places of removed members, linked
  Tail* m_tail = nullptr;      // while there is a tail
  std::uint32_t m_size = 0;    // the members, in m_order
  std::uint32_t m_sorted = 0;  // the first m_sorted of m_order are in name order
  std::uint32_t m_capacity = 0;
  std::uint32_t m_fresh = 0;  // places never used, at the end of m_block
};

}  // namespace Orv_Net_XMLRPC

#endif
