// The exception types, raising by message number, the system-error and
// conversion-failure paths, and the checked text conversions.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "ExceptionAssertions.h"
#include "ThreadLocale.h"
#include "errors/COrvException.h"
#include "errors/GenericException.h"
#include "frame/ErrorReporting.h"
#include "frame/MessageIds.h"
#include "frame/TextConversion.h"
#include "platform/CException.h"
#include "platform/CodePage.h"
#include "platform/SystemError.h"
#include "xmlrpc/XMLRPCClient.h"
#include "xmlrpc/XMLRPCValue.h"

namespace orvtest {

// Gives tests the inner chain and the stored message, which the library
// itself never sets from outside.
class ChainedException : public orvan::COrvException {
 public:
  using orvan::COrvException::COrvException;
  // Takes ownership of inner.
  void SetInner(orvan::COrvException* inner) {
    // The old inner exception goes first, since this object owns it and overwriting the pointer
    // would leak it. Deleting null does nothing, so the first call needs no check.
    delete m_pInnerException;
    m_pInnerException = inner;
  }
  const std::wstring& StoredMessage() const { return m_message; }
};

}  // namespace orvtest

namespace {

using Orv_Net_XMLRPC::XMLRPCValue;
using orvan::COrvException;
using orvtest::CatchPointer;
using orvtest::ChainedException;

// What GetMessage returns for a plain COrvException with an empty message; the tests for the chain
// and for numbers without a text compare against it.
const std::wstring kClassName = L"class orvan::COrvException";

// a -> b -> c, each a plain COrvException below the top.
std::unique_ptr<ChainedException> Chain(const std::wstring& a, const std::wstring& b,
                                        const std::wstring& c) {
  auto top = std::make_unique<ChainedException>(a);
  // The middle link is a ChainedException too, because SetInner exists only there. An empty b
  // therefore shows up as "class orvtest::ChainedException", while an empty c shows up as "class
  // orvan::COrvException".
  auto middle = std::make_unique<ChainedException>(b);
  middle->SetInner(new COrvException(c));
  // release() passes the middle link to top. With get() both top and this unique_ptr would delete
  // it.
  top->SetInner(middle.release());
  return top;
}

TEST(COrvExceptionTest, EmptyMessageFallsBackToClassName) {
  const COrvException e(L"");
  EXPECT_STREQ(e.what(), "class orvan::COrvException");
  EXPECT_EQ(e.GetMessage(), kClassName);
  EXPECT_EQ(e.GetFullMessage(), kClassName);
  EXPECT_EQ(e.GetInnerException(), nullptr);

  // what() names the dynamic class.
  const ChainedException derived(L"");
  EXPECT_STREQ(derived.what(), "class orvtest::ChainedException");
  EXPECT_EQ(derived.GetMessage(), L"class orvtest::ChainedException");
}

// GetFullMessage joins the messages from the outermost inwards with single spaces, and the class
// name stands in for an empty one: "a", "", "c" gives "a class orvtest::ChainedException c".
TEST(COrvExceptionTest, FullMessageWalksTheChain) {
  const struct {
    const wchar_t* a;
    const wchar_t* b;
    const wchar_t* c;
    std::wstring full;
  } cases[] = {
      {L"a", L"b", L"c", L"a b c"},
      {L"a", L"", L"c", L"a class orvtest::ChainedException c"},
      {L"a", L"b", L"", L"a b " + kClassName},
      {L"", L"b", L"c", L"class orvtest::ChainedException b c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Chain(c.a, c.b, c.c)->GetFullMessage(), c.full);
  }
}

TEST(COrvExceptionTest, CopiesOwnTheirWholeChain) {
  auto source = Chain(L"a", L"b", L"c");
  // Copying into the base type slices off ChainedException, but the inner links must still be
  // cloned.
  const COrvException copy(*source);
  COrvException assignedTarget(L"x");
  assignedTarget = *source;
  // The const reference gives &assigned the same type as &copy; the braced list in the loop below
  // cannot deduce its element type from two different pointer types.
  const COrvException& assigned = assignedTarget;
  // Kept as an address to compare with, not to read through: the object behind it is gone after
  // the reset.
  const COrvException* sourceInner = source->GetInnerException();
  // The source dies before the checks, so a copy that merely shared its inner links would now read
  // freed memory.
  source.reset();

  for (const COrvException* e : {&copy, &assigned}) {
    EXPECT_EQ(e->GetFullMessage(), L"a b c");
    ASSERT_NE(e->GetInnerException(), nullptr);
    // Both copies were made while the source was alive, so a cloned link cannot have reused this
    // address.
    EXPECT_NE(e->GetInnerException(), sourceInner);
    ASSERT_NE(e->GetInnerException()->GetInnerException(), nullptr);
    // The chain ends after c: three links were copied and none added.
    EXPECT_EQ(e->GetInnerException()->GetInnerException()->GetInnerException(), nullptr);
  }
}

TEST(COrvExceptionTest, SetMessage) {
  ChainedException e(L"first");
  // StoredMessage returns a reference to the member that SetMessage overwrites, so the argument
  // aliases the target. The text must survive that.
  e.SetMessage(e.StoredMessage());
  EXPECT_EQ(e.GetMessage(), L"first");
  e.SetMessage(L"second");
  EXPECT_EQ(e.GetMessage(), L"second");
  e.SetMessage(L"");
  EXPECT_EQ(e.GetMessage(), L"class orvtest::ChainedException");
}

TEST(COrvExceptionTest, CaughtAsStdException) {
  try {
    throw COrvException(L"text");
  } catch (const std::exception& e) {
    // what() gives the class name even when a message is set; the text itself comes from
    // GetMessage, after a cast back from std::exception.
    EXPECT_STREQ(e.what(), "class orvan::COrvException");
    ASSERT_NE(dynamic_cast<const COrvException*>(&e), nullptr);
    EXPECT_EQ(dynamic_cast<const COrvException&>(e).GetMessage(), L"text");
  }
}

// GetMessageUTF8 is the message in UTF-8 whatever the thread's code page;
// a fault keeps the bytes that it was given until its message is replaced.
TEST(MessageUTF8Test, IsTheMessageInUTF8InEveryLocale) {
  // U+00F6 becomes the two bytes C3 B6 and U+6771 the three bytes E6 9D B1. ISO 8859-1 has no
  // U+6771, so a detour through that code page would lose it.
  const std::wstring wide = L"n\u00F6pe-\u6771";
  const std::string bytes = "n\xC3\xB6pe-\xE6\x9D\xB1";
  for (const char* locale : {"C", "de_DE.ISO-8859-1", "de_DE.UTF-8"}) {
    SCOPED_TRACE(locale);
    const orvtest::ThreadLocale thread(locale);
    EXPECT_EQ(COrvException(wide).GetMessageUTF8(), bytes);
    EXPECT_EQ(COrvException(L"").GetMessageUTF8(), "class orvan::COrvException");
    EXPECT_EQ(GenericException(wide, 12811).GetMessageUTF8(), bytes);
    // Without a message a GenericException gives an empty string, where COrvException falls back
    // to its class name.
    EXPECT_EQ(GenericException().GetMessageUTF8(), "");

    // A fault's bytes, whatever its wide text says (here: what ISO 8859-1
    // makes of them).
    Orv_Net_XMLRPC::XMLRPCFault fault(L"n\u00C3\u00B6pe", "n\xC3\xB6pe", XMLRPCValue(1));
    // Read through the base, as a handler for COrvException would. Encoding the wide text afresh
    // would give C3 83 C2 B6 for the two middle characters, so the expected C3 B6 proves that the
    // stored bytes were used.
    const COrvException& base = fault;
    EXPECT_EQ(base.GetMessageUTF8(), "n\xC3\xB6pe");
    // A new message discards the stored bytes; from here on the UTF-8 form is made from the wide
    // text.
    fault.SetMessage(L"\u6771");
    EXPECT_EQ(base.GetMessageUTF8(), "\xE6\x9D\xB1");
    EXPECT_EQ(Orv_Net_XMLRPC::XMLRPCFault(wide, 3).GetMessageUTF8(), bytes);
    EXPECT_EQ(Orv_Net_XMLRPC::XMLRPCFault(L"", std::string(), XMLRPCValue()).GetMessageUTF8(),
              "class Orv_Net_XMLRPC::XMLRPCFault");
  }
}

// The capacity counts the terminating null: 5 leaves room for "0123", 10 still cuts the last
// digit, and 11 is the first that holds all ten digits.
TEST(GenericExceptionTest, GetErrorMessageTruncates) {
  const struct {
    unsigned int capacity;
    std::wstring stored;
  } cases[] = {
      {1, L""}, {5, L"0123"}, {10, L"012345678"}, {11, L"0123456789"}, {64, L"0123456789"},
  };
  GenericException e;
  e.m_message = L"0123456789";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capacity);
    // Four extra characters lie behind the stated capacity as a guard zone, and the '#' filling
    // makes a stray write visible.
    std::wstring buffer(c.capacity + 4, L'#');
    // Starts at a nonzero value so that the check for 0 shows that the call wrote it.
    unsigned int helpContext = 77;
    EXPECT_TRUE(e.GetErrorMessage(buffer.data(), c.capacity, &helpContext));
    EXPECT_EQ(helpContext, 0u);
    EXPECT_EQ(std::wstring(buffer.c_str()), c.stored);
    // Nothing is written past the capacity.
    EXPECT_EQ(buffer.substr(c.capacity), std::wstring(4, L'#'));
  }
  // The help context may be left out. Two characters hold one digit and the terminator.
  wchar_t small[2];
  EXPECT_TRUE(e.GetErrorMessage(small, 2));
  EXPECT_EQ(std::wstring(small), L"0");
}

TEST(GenericExceptionTest, ThrownAsPointerAndReleasedWithDelete) {
  // Caught through each base: the leak checker shows that Delete frees it.
  try {
    orvan::ThrowGenericException(orvan::msg::kSystemError, L"as CException");
  } catch (CException* e) {
    EXPECT_TRUE(e->m_bAutoDelete);
    wchar_t text[32];
    EXPECT_TRUE(e->GetErrorMessage(text, 32));
    EXPECT_EQ(std::wstring(text), L"as CException");
    e->Delete();
  }
  try {
    orvan::ThrowGenericException(orvan::msg::kSystemError, L"as CObject");
  } catch (CObject* o) {
    auto* e = dynamic_cast<GenericException*>(o);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_message, L"as CObject");
    e->Delete();
  }
  try {
    orvan::ThrowGenericException(orvan::msg::kSystemError, L"as void");
  } catch (void* p) {
    // A handler for void* receives the address of the thrown pointer's own type, so it may be cast
    // back to GenericException and not directly to one of its bases.
    static_cast<GenericException*>(p)->Delete();
  }
}

TEST(RaiseMessageTest, WithoutInsertsCarriesTheCatalogText) {
  for (unsigned int id :
       {orvan::msg::kIndexOutOfRange, orvan::msg::kNotStruct, orvan::msg::kUnknownValueType}) {
    EXPECT_RAISES_MESSAGE(orvan::ThrowMessage(id), id);
  }
}

TEST(RaiseMessageTest, WithInsertsCarriesTheFormattedText) {
  // Runs raise and checks the message it throws: it must differ from the raw catalog text, contain
  // each part, and have no "%1" left. A failed ASSERT leaves just this lambda, so the later calls
  // still run.
  auto expectRaised = [](auto raise, unsigned int id, std::initializer_list<std::wstring> parts) {
    SCOPED_TRACE(id);
    try {
      raise();
      ADD_FAILURE() << "nothing was raised";
    } catch (const COrvException& e) {
      const std::wstring format = orvan::LoadMessageText(id);
      ASSERT_FALSE(format.empty());
      EXPECT_NE(e.GetMessage(), format) << "the inserts were not put in";
      for (const std::wstring& part : parts) {
        EXPECT_NE(e.GetMessage().find(part), std::wstring::npos) << "missing insert";
      }
      EXPECT_EQ(e.GetMessage().find(L"%1"), std::wstring::npos);
    }
  };
  // The insert is narrow text here and is looked for as wide text, so the formatting has to widen
  // it.
  expectRaised([] { orvan::ThrowMessage(orvan::msg::kArrayReadFailed, {"unexpected end"}); },
               orvan::msg::kArrayReadFailed, {L"unexpected end"});
  expectRaised([] { orvan::ThrowMessage(orvan::msg::kValueReadFailed, {L"bad \u00e9"}); },
               orvan::msg::kValueReadFailed, {L"bad \u00e9"});
  expectRaised(
      [] {
        // The integer insert must come out in decimal digits, as "404".
        orvan::ThrowMessage(orvan::msg::kHTTPErrorStatus, {std::int32_t{404}, L"Not here"});
      },
      orvan::msg::kHTTPErrorStatus, {L"404", L"Not here"});
}

TEST(RaiseMessageTest, NumberWithoutTextFallsBackToClassName) {
  // 12846 lies in the range of the status descriptions but describes nothing.
  for (unsigned int id : {0u, 1u, 4242u, 12846u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(id);
    // First establishes that the number has no text, which is the condition for the fallback
    // checked below.
    EXPECT_EQ(orvan::LoadMessageText(id), L"");
    try {
      orvan::ThrowMessage(id);
    } catch (const COrvException& e) {
      EXPECT_EQ(e.GetMessage(), kClassName);
    }
    try {
      // Inserts do not change the fallback: with no text to put them in, the message is still the
      // class name and "insert" is dropped.
      orvan::ThrowMessage(id, {"insert"});
    } catch (const COrvException& e) {
      EXPECT_EQ(e.GetMessage(), kClassName);
    }
  }
}

TEST(RaiseMessageTest, LastSystemErrorBecomesGenericException) {
  orvplatform::SetLastError(orvplatform::ERROR_INTERNET_CANNOT_CONNECT,
                            L"connection to port 1 refused");
  // The expected text is built from the last error before the raise, so both start from the same
  // recorded state.
  const std::wstring description = orvplatform::DescribeLastError();
  const std::wstring expected = orvan::FormatMessageById(orvan::msg::kSystemError, {description});
  ASSERT_FALSE(expected.empty());

  auto e = CatchPointer<GenericException>([] { orvan::ThrowLastSystemError(); });
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->m_bAutoDelete);
  EXPECT_EQ(e->m_message, expected);
  EXPECT_NE(e->m_message.find(L"connection to port 1 refused"), std::wstring::npos);
  EXPECT_NE(e->m_message, description) << "the text of 12811 is missing";
}

TEST(ConversionErrorTest, OutOfMemoryAndOtherResults) {
  EXPECT_NE(CatchPointer<CMemoryException>(
                [] { orvan::ThrowConversionError(orvplatform::E_OUTOFMEMORY); }),
            nullptr);
  // Any result other than out of memory travels unchanged in m_sc, and that includes -1 and even
  // 0, which is no failure code.
  const orvplatform::HRESULT others[] = {
      orvplatform::E_INVALIDARG,
      orvplatform::HResultFromSystemError(orvplatform::ERROR_NO_UNICODE_TRANSLATION),
      static_cast<orvplatform::HRESULT>(0x80004005U),
      -1,
      0,
  };
  for (orvplatform::HRESULT hr : others) {
    SCOPED_TRACE(hr);
    auto e = CatchPointer<COleException>([hr] { orvan::ThrowConversionError(hr); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_sc, hr);
  }
}

TEST(TextConversionTest, Utf8AndThreadCodePage) {
  // CP_UTF8 works the same under the "C" locale, whereas CP_ACP takes the thread's: under C.UTF-8
  // the bytes C3 A4 become U+00E4. The row with an embedded null gives its length of 3, because
  // the constructor would otherwise stop at the null.
  const struct {
    const char* locale;
    unsigned int codePage;
    std::string narrow;
    std::wstring wide;
  } roundTrips[] = {
      {"C", orvplatform::CP_UTF8, "gr\xc3\xbc\xc3\x9f \xe2\x82\xac", L"gr\u00fc\u00df \u20ac"},
      {"C", orvplatform::CP_UTF8, std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
      {"C", orvplatform::CP_UTF8, "", L""},
      {"C", orvplatform::CP_ACP, "plain ascii", L"plain ascii"},
      {"C.UTF-8", orvplatform::CP_ACP, "\xc3\xa4", L"\u00e4"},
  };
  for (const auto& c : roundTrips) {
    SCOPED_TRACE(c.locale);
    // Must be in place before the conversions, since CP_ACP depends on the thread's locale.
    orvtest::ThreadLocale locale(c.locale);
    EXPECT_EQ(orvan::ToWide(c.narrow, c.codePage), c.wide);
    EXPECT_EQ(orvan::ToNarrow(c.wide, c.codePage), c.narrow);
  }
}

TEST(TextConversionTest, UnrepresentableCharactersDoNotFail) {
  {
    orvtest::ThreadLocale locale("de_DE.ISO-8859-1");
    // ISO 8859-1 has no euro sign, so '?' takes its place and nothing is thrown.
    EXPECT_EQ(orvan::ToNarrow(L"a\u20acb", orvplatform::CP_ACP), "a?b");
  }
  // The byte FF cannot occur in UTF-8 and turns into U+FFFD. The literal is split because "\xffb"
  // would be read as one longer hex escape.
  EXPECT_EQ(orvan::ToWide("a\xff"
                          "b",
                          orvplatform::CP_UTF8),
            L"a\ufffdb");
}

TEST(TextConversionTest, UnknownCodePageRaisesInvalidArgument) {
  // A constant initialized with a literal can be used in the lambdas below without a capture; as a
  // plain variable it would have to be captured.
  const unsigned int unknown = 4711;
  auto wide = CatchPointer<COleException>([] { orvan::ToWide("abc", unknown); });
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->m_sc, orvplatform::E_INVALIDARG);
  auto narrow = CatchPointer<COleException>([] { orvan::ToNarrow(L"abc", unknown); });
  ASSERT_NE(narrow, nullptr);
  EXPECT_EQ(narrow->m_sc, orvplatform::E_INVALIDARG);
}

}  // namespace
