// The memory that a read tree is counted to take, against the bound of
// XMLRPCTextSettings::treeMemoryLimit. Every reader counts the same amounts
// at the same points of the text, so that they refuse the same texts with
// the same message. Library-internal.
#ifndef ORVNET_XMLRPC_ENCODING_TREEBUDGET_H
#define ORVNET_XMLRPC_ENCODING_TREEBUDGET_H

#include <cstddef>

namespace Orv_Net_XMLRPC {

// Estimates a little above what the values take on a 64-bit system, the
// heap's own overhead included, so that the count stays above the memory.
inline constexpr std::size_t kValueCost = 32;     // each value, at its start
inline constexpr std::size_t kHeapKindCost = 64;  // a string, binary, date-time, struct, array
inline constexpr std::size_t kMemberCost = 64;    // each member, with its value's start

// What one top-level value (a value text, a response's param or fault) may
// still take.
class TreeBudget {
 public:
  explicit TreeBudget(std::size_t limit) : m_limit(limit), m_left(limit) {}

  // False, and nothing taken, when bytes pass what is left.
  bool Take(std::size_t bytes) noexcept {
    if (bytes > m_left) {
      return false;
    }
    m_left -= bytes;
    return true;
  }
  // Takes bytes or raises 13012.
  void Charge(std::size_t bytes);

  std::size_t limit() const { return m_limit; }

 private:
  std::size_t m_limit;
  std::size_t m_left;
};

// 13012, naming limit.
[[noreturn]] void RaiseTreeTooLarge(std::size_t limit);

inline void TreeBudget::Charge(std::size_t bytes) {
  if (bytes > m_left) {
    RaiseTreeTooLarge(m_limit);
  }
  m_left -= bytes;
}

}  // namespace Orv_Net_XMLRPC

#endif
