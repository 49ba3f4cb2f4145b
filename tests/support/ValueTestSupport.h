// Helpers for the tests of XML-RPC values and their text: an assertion for
// messages that carry the XML reader's description, a thread with a small
// stack, and a generator of random nested values.
#ifndef ORVNET_TESTS_VALUETESTSUPPORT_H
#define ORVNET_TESTS_VALUETESTSUPPORT_H

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <ctime>
#include <exception>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ExceptionAssertions.h"
#include "errors/COrvException.h"
#include "frame/ErrorReporting.h"
#include "xmlrpc/XMLRPCValue.h"

namespace orvtest {

// A struct tm for the given calendar date and time of day, with the three
// fields that the readers set to -1 (weekday, day of the year, daylight
// saving) set to -1 as well.
inline struct tm MakeTime(int year, int month, int day, int hour, int minute, int second) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_wday = t.tm_yday = t.tm_isdst = -1;
  return t;
}

inline std::wstring Widen(const std::string& text) {
  return std::wstring(text.begin(), text.end());
}

// For failure messages: wide text cut to bytes.
inline std::string Narrow(const std::wstring& text) {
  std::string narrow;
  for (const wchar_t c : text) {
    narrow += static_cast<char>(c);
  }
  return narrow;
}

// e carries message id with one insert, and its text contains fragment
// (part of the reader's description).
inline void ExpectMessageWithInsert(const orvan::COrvException& e, unsigned int id,
                                    const std::string& fragment) {
  ASSERT_FALSE(orvan::LoadMessageText(id).empty()) << "the catalog has no text for " << id;
  const std::wstring message = e.GetMessage();
  EXPECT_EQ(e.GetMessageId(), id) << "got: " << Narrow(message);
  EXPECT_NE(message.find(Widen(fragment)), std::wstring::npos)
      << "no \"" << fragment << "\" in: " << Narrow(message);
}

}  // namespace orvtest

// statement must raise message id with an insert that contains fragment.
#define EXPECT_RAISES_MESSAGE_WITH(statement, id, fragment)          \
  do {                                                               \
    try {                                                            \
      statement;                                                     \
      ADD_FAILURE() << "no exception from: " #statement;             \
    } catch (const orvan::COrvException& orvtest_e) {                \
      orvtest::ExpectMessageWithInsert(orvtest_e, (id), (fragment)); \
    }                                                                \
  } while (false)

namespace orvtest {

// Runs job on a new thread whose stack has stackBytes; an exception that
// job throws is handed back and rethrown on the calling thread.
inline void RunWithStack(std::size_t stackBytes, const std::function<void()>& job) {
  struct Context {
    const std::function<void()>* job;
    std::exception_ptr error;
  } context{&job, nullptr};
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackBytes), 0);
  pthread_t thread;
  const int created = pthread_create(
      &thread, &attributes,
      [](void* p) -> void* {
        auto* c = static_cast<Context*>(p);
        try {
          (*c->job)();
        } catch (...) {
          c->error = std::current_exception();
        }
        return nullptr;
      },
      &context);
  pthread_attr_destroy(&attributes);
  ASSERT_EQ(created, 0);
  pthread_join(thread, nullptr);
  if (context.error) {
    std::rethrow_exception(context.error);
  }
}

// Random values of every kind, nested in structs and arrays, from a fixed
// seed. Texts and names avoid what the library's reader deliberately does
// not keep (white space at the ends or in runs, control characters), so
// that a value written and read back is equal to itself; doubles are
// multiples of 1/64, which the six decimals of the written text hold
// exactly; date-times carry -1 where the reader sets -1.
class RandomValues {
 public:
  explicit RandomValues(unsigned int seed) : m_random(seed) {}

  Orv_Net_XMLRPC::XMLRPCValue Next(int depth = 4) {
    using Orv_Net_XMLRPC::XMLRPCValue;
    const int kinds = depth > 0 ? 8 : 6;
    switch (Uniform(0, kinds - 1)) {
      case 0:
        return XMLRPCValue(Uniform(-2147483647 - 1, 2147483647));
      case 1:
        return XMLRPCValue(Uniform(0, 1) == 1);
      case 2: {
        XMLRPCValue v("");
        static_cast<std::string&>(v) = Text(0, 24);
        return v;
      }
      case 3:
        return XMLRPCValue(static_cast<double>(Uniform(-2000000000, 2000000000)) / 64.0);
      case 4: {
        struct tm t {};
        t.tm_year = Uniform(1000, 9999) - 1900;
        t.tm_mon = Uniform(0, 11);
        t.tm_mday = Uniform(1, 28);
        const bool dateOnly = Uniform(0, 5) == 0;
        t.tm_hour = dateOnly ? -1 : Uniform(0, 23);
        t.tm_min = dateOnly ? -1 : Uniform(0, 59);
        t.tm_sec = dateOnly ? -1 : Uniform(0, 59);
        t.tm_wday = t.tm_yday = t.tm_isdst = -1;
        return XMLRPCValue(t);
      }
      case 5: {
        std::vector<unsigned char> bytes(static_cast<std::size_t>(Uniform(0, 150)));
        for (auto& b : bytes) {
          b = static_cast<unsigned char>(Uniform(0, 255));
        }
        return XMLRPCValue(bytes);
      }
      case 6: {
        XMLRPCValue s;
        s.FromXML("<struct></struct>");
        for (int i = Uniform(0, 4); i > 0; --i) {
          s[Text(1, 12).c_str()] = Next(depth - 1);
        }
        return s;
      }
      default: {
        XMLRPCValue a;
        a.FromXML("<array><data></data></array>");
        for (int i = Uniform(0, 4); i > 0; --i) {
          a.AddElement(Next(depth - 1));
        }
        return a;
      }
    }
  }

  int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

  // Printable ASCII with the markup characters, single inner spaces and a
  // few UTF-8 letters; no white space at either end.
  std::string Text(int minLength, int maxLength) {
    static const char* const kPieces[] = {"a", "B", "z",        "0",           "9",     "&",
                                          "<", ">", "\"",       "'",           "&amp;", "]]>",
                                          "-", ".", "\xC3\xA9", "\xE2\x82\xAC"};
    std::string text;
    const int length = Uniform(minLength, maxLength);
    for (int i = 0; i < length; ++i) {
      if (i > 0 && i + 1 < length && Uniform(0, 5) == 0 && text.back() != ' ') {
        text += ' ';
      } else {
        text += kPieces[Uniform(0, static_cast<int>(std::size(kPieces)) - 1)];
      }
    }
    return text;
  }

 private:
  std::mt19937 m_random;
};

}  // namespace orvtest

#endif
