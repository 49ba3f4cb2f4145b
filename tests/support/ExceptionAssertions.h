// Assertions for the library's exception families: an orvan::COrvException
// whose text is the catalog's text of a message number, and the platform's
// exceptions that are thrown by pointer and released with Delete().
#ifndef ORVNET_TESTS_EXCEPTIONASSERTIONS_H
#define ORVNET_TESTS_EXCEPTIONASSERTIONS_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "errors/COrvException.h"
#include "frame/ErrorReporting.h"
#include "platform/CException.h"

namespace orvtest {

// Releases a platform exception the way its catcher must.
struct DeleteException {
  void operator()(CException* e) const { e->Delete(); }
};
template <typename T>
using ExceptionPtr = std::unique_ptr<T, DeleteException>;

// Runs statement and returns the T* that it throws; null, with a test
// failure, when it throws nothing or another platform exception.
template <typename T, typename Statement>
ExceptionPtr<T> CatchPointer(Statement statement) {
  try {
    statement();
  } catch (T* e) {
    return ExceptionPtr<T>(e);
  } catch (CException* e) {
    ExceptionPtr<CException> other(e);
    ADD_FAILURE() << "a platform exception of another type was thrown";
    return nullptr;
  }
  ADD_FAILURE() << "nothing was thrown";
  return nullptr;
}

// The exception was raised as message id, and its text is the catalog's
// text for id, which the catalog has (so that the class-name fall-back
// cannot pass for it).
inline void ExpectCatalogText(const orvan::COrvException& e, unsigned int id) {
  const std::wstring expected = orvan::LoadMessageText(id);
  EXPECT_FALSE(expected.empty()) << "the catalog has no text for " << id;
  EXPECT_EQ(e.GetMessageId(), id);
  EXPECT_EQ(e.GetMessage(), expected) << "message " << id;
}

// The text of the orvan::COrvException that statement raises; empty, with
// a test failure, when it raises nothing.
template <typename Statement>
std::wstring RaisedMessage(Statement statement) {
  try {
    statement();
  } catch (const orvan::COrvException& e) {
    return e.GetMessage();
  }
  ADD_FAILURE() << "nothing was raised";
  return std::wstring();
}

}  // namespace orvtest

// statement must raise message id, without inserts, as an
// orvan::COrvException.
#define EXPECT_RAISES_MESSAGE(statement, id)             \
  do {                                                   \
    try {                                                \
      statement;                                         \
      ADD_FAILURE() << "no exception from: " #statement; \
    } catch (const orvan::COrvException& orvtest_e) {    \
      orvtest::ExpectCatalogText(orvtest_e, (id));       \
    }                                                    \
  } while (false)

#endif
