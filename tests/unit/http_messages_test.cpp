// HTTPContent, HTTPRequestMessage, HTTPResponseMessage and the text
// constants.
#include "http/HTTPMessages.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "ExceptionAssertions.h"
#include "frame/MessageIds.h"

namespace {

using Orv_Net_HTTP::HeaderName;
using Orv_Net_HTTP::HTTPContent;
using Orv_Net_HTTP::HTTPHeaderMap;
using Orv_Net_HTTP::HTTPMethod;
using Orv_Net_HTTP::HTTPRequestMessage;
using Orv_Net_HTTP::HTTPResponseMessage;
using Orv_Net_HTTP::HTTPStatusCode;
using Orv_Net_HTTP::MediaType;
using orvtest::CatchPointer;

// The length comes from the string, so a literal argument ends at its first zero. Tests with
// embedded zeros build their vectors directly instead.
std::vector<char> Bytes(const std::string& text) {
  return std::vector<char>(text.begin(), text.end());
}

TEST(HTTPConstantsTest, TextsAreFixed) {
  const struct {
    const wchar_t* constant;
    const wchar_t* text;
  } cases[] = {
      {HeaderName::Accept, L"Accept"},
      {HeaderName::Authorization, L"Authorization"},
      {HeaderName::ContentType, L"Content-Type"},
      {HeaderName::ContentLength, L"Content-Length"},
      {MediaType::TextAll, L"text/*"},
      {MediaType::TextXML, L"text/xml"},
      {MediaType::ApplicationJSON, L"application/json"},
      {HTTPMethod::GET, L"GET"},
      {HTTPMethod::POST, L"POST"},
  };
  for (const auto& c : cases) {
    // Wrapping one side in std::wstring compares the characters; two bare pointers would compare
    // addresses.
    EXPECT_EQ(std::wstring(c.constant), c.text);
  }
}

// Valid indexes run from 0 to Length() - 1. Index 3 of three bytes is the first one refused, and
// UINT_MAX, the largest unsigned index, must not wrap round to a valid position. Empty content
// refuses even index 0.
TEST(HTTPContentTest, ByteIndexInAndOutOfRange) {
  HTTPContent abc("abc", 3, MediaType::TextXML);
  EXPECT_EQ(abc.Length(), 3u);
  EXPECT_EQ(abc.GetContentType(), L"text/xml");
  EXPECT_EQ(abc[0], 'a');
  EXPECT_EQ(abc[2], 'c');
  EXPECT_RAISES_MESSAGE(abc[3], orvan::msg::kIndexOutOfRange);
  EXPECT_RAISES_MESSAGE(abc[UINT_MAX], orvan::msg::kIndexOutOfRange);

  HTTPContent empty;
  EXPECT_EQ(empty.Length(), 0u);
  EXPECT_EQ(empty.GetContentType(), L"");
  EXPECT_RAISES_MESSAGE(empty[0], orvan::msg::kIndexOutOfRange);
  // A refused access leaves the content as it was; it does not add a byte the way a map's
  // operator[] adds an entry.
  EXPECT_EQ(empty.Length(), 0u);
}

TEST(HTTPContentTest, BytesCanBeChangedInPlace) {
  HTTPContent content("abc", 3, nullptr);
  content[1] = 'X';
  // The conversion yields a reference to the stored bytes, not a copy, so changes made through it
  // are changes to the content. The range check follows the current size: index 3 becomes valid
  // after push_back, and index 0 is refused after clear.
  std::vector<char>& bytes = content;
  bytes.push_back('d');
  EXPECT_EQ(content.GetContent(), Bytes("aXcd"));
  EXPECT_EQ(content[3], 'd');
  bytes.clear();
  EXPECT_RAISES_MESSAGE(content[0], orvan::msg::kIndexOutOfRange);
}

TEST(HTTPContentTest, EmbeddedZerosAreOrdinaryBytes) {
  const char data[] = {'\0', 'a', '\0', '\0', 'b'};
  // The length argument alone decides how much is taken. Stopping at a zero would store nothing
  // here, as the first byte is one.
  HTTPContent content(data, 5, L"application/octet-stream");
  EXPECT_EQ(content.Length(), 5u);
  EXPECT_EQ(content.GetContent(), std::vector<char>(data, data + 5));
}

TEST(HTTPContentTest, NullPointersWithoutLength) {
  // A null pointer is accepted for the bytes when the length is 0, and a null media type reads
  // back as an empty string. The two are independent, so a media type can be set without bytes.
  HTTPContent content(nullptr, 0, nullptr);
  EXPECT_EQ(content.Length(), 0u);
  EXPECT_EQ(content.GetContentType(), L"");

  HTTPContent typeOnly(nullptr, 0, L"text/xml");
  EXPECT_EQ(typeOnly.Length(), 0u);
  EXPECT_EQ(typeOnly.GetContentType(), L"text/xml");
}

// A negative length once became a byte count near 4 GiB whose copy read far
// past the caller's data.
TEST(HTTPContentTest, NegativeLengthIsRefusedBeforeAnythingIsRead) {
  const char data[] = "abc";
  // -1 is the negative value nearest to zero and INT_MIN the one furthest away, which cannot be
  // negated as an int. The exception leaves the constructor, so no object comes into being.
  for (int length : {-1, -3, INT_MIN}) {
    SCOPED_TRACE(length);
    EXPECT_NE(CatchPointer<CMemoryException>(
                  [&] { HTTPContent content(data, length, MediaType::TextXML); }),
              nullptr);
  }
}

TEST(HTTPContentTest, SetContentTypeLeavesBytes) {
  HTTPContent content("ab", 2, L"text/plain");
  content.SetContentType(MediaType::ApplicationJSON);
  EXPECT_EQ(content.GetContentType(), L"application/json");
  EXPECT_EQ(content.GetContent(), Bytes("ab"));
}

TEST(HTTPContentTest, CopiesAreDeep) {
  HTTPContent source("abc", 3, MediaType::TextXML);
  HTTPContent copy(source);
  copy[0] = 'z';
  copy.SetContentType(L"text/plain");
  EXPECT_EQ(source.GetContent(), Bytes("abc"));
  EXPECT_EQ(source.GetContentType(), L"text/xml");

  // Starts with bytes and a media type of its own, to show that assignment replaces both.
  HTTPContent assigned("old", 3, L"old/type");
  assigned = source;
  EXPECT_EQ(assigned.GetContent(), Bytes("abc"));
  EXPECT_EQ(assigned.GetContentType(), L"text/xml");

  // Going through a reference makes this a self-assignment without writing it as one, which
  // compilers may warn about.
  HTTPContent& alias = assigned;
  assigned = alias;
  EXPECT_EQ(assigned.GetContent(), Bytes("abc"));
  EXPECT_EQ(assigned.GetContentType(), L"text/xml");
}

// A move hands over the byte buffer but copies the media type. The source is left with no bytes
// and its old type, so a moved-from object still reports "text/xml" with length 0.
TEST(HTTPContentTest, MoveTakesBytesAndCopiesMediaType) {
  HTTPContent a("abc", 3, MediaType::TextXML);
  // The address of the buffer is remembered; finding it again in the target proves that the buffer
  // changed hands instead of being copied.
  const char* bytes = a.GetContent().data();
  HTTPContent b(std::move(a));
  EXPECT_EQ(a.Length(), 0u);
  EXPECT_EQ(a.GetContentType(), L"text/xml");
  EXPECT_EQ(b.GetContent(), Bytes("abc"));
  EXPECT_EQ(b.GetContentType(), L"text/xml");
  EXPECT_EQ(b.GetContent().data(), bytes) << "the bytes were copied, not moved";

  HTTPContent c("xy", 2, L"text/plain");
  // Move assignment keeps the same rule as move construction: the target's old "xy" and type are
  // replaced, and the source keeps its media type.
  c = std::move(b);
  EXPECT_EQ(b.Length(), 0u);
  EXPECT_EQ(b.GetContentType(), L"text/xml");
  EXPECT_EQ(c.GetContent(), Bytes("abc"));
  EXPECT_EQ(c.GetContentType(), L"text/xml");
  EXPECT_EQ(c.GetContent().data(), bytes);

  HTTPContent& self = c;
  // Moving an object onto itself must keep the bytes. A plain std::vector gives no such promise
  // for self-move, so the class has to provide for it.
  c = std::move(self);
  EXPECT_EQ(c.GetContent(), Bytes("abc"));
  EXPECT_EQ(c.GetContentType(), L"text/xml");
}

TEST(HTTPRequestMessageTest, NewRequestIsEmpty) {
  HTTPRequestMessage request(HTTPMethod::POST, L"/RPC2?x=1");
  EXPECT_EQ(request.GetMethod(), L"POST");
  EXPECT_EQ(request.GetRequestURI(), L"/RPC2?x=1");
  EXPECT_TRUE(request.GetHeaders().empty());
  EXPECT_FALSE(request.HasContent());
  EXPECT_EQ(request.GetContent().GetContentType(), L"");
}

// Names are compared exactly, case included: the second "X-Count" replaces the first, while
// "accept" and "Accept" stay two entries. A null value is stored as an empty string.
TEST(HTTPRequestMessageTest, AddHeaderReplacesOnlyTheExactName) {
  HTTPRequestMessage request(HTTPMethod::GET, L"/");
  request.AddHeader(L"X-Count", L"1");
  request.AddHeader(L"X-Count", L"2");
  request.AddHeader(L"accept", L"text/plain");
  request.AddHeader(HeaderName::Accept, MediaType::TextXML);
  request.AddHeader(L"X-Empty", nullptr);

  const HTTPHeaderMap expected = {
      {L"Accept", L"text/xml"}, {L"X-Count", L"2"}, {L"X-Empty", L""}, {L"accept", L"text/plain"}};
  EXPECT_EQ(request.GetHeaders(), expected);
  // Ordered by name, capitals before small letters.
  EXPECT_EQ(request.GetHeaders().begin()->first, L"Accept");
  EXPECT_EQ(request.GetHeaders().rbegin()->first, L"accept");

  // Headers() gives access to the map itself. Erasing one of the four entries and adding another
  // leaves four, and "Content-Type" sorts between "Accept" and "X-Empty".
  request.Headers().erase(L"X-Count");
  request.Headers()[L"Content-Type"] = L"text/xml";
  EXPECT_EQ(request.GetHeaders().size(), 4u);
  EXPECT_EQ(std::next(request.GetHeaders().begin())->first, L"Content-Type");
}

TEST(HTTPRequestMessageTest, HasContentLooksAtBytesOnly) {
  HTTPRequestMessage request(HTTPMethod::POST, L"/");
  // A media type without bytes does not count as content, though the type is stored. In reverse,
  // the bytes set below count without any type, and the null type replaces the earlier "text/xml".
  request.SetContent(nullptr, 0, MediaType::TextXML);
  EXPECT_FALSE(request.HasContent());
  EXPECT_EQ(request.GetContent().GetContentType(), L"text/xml");

  request.SetContent("<a/>", 4, nullptr);
  EXPECT_TRUE(request.HasContent());
  EXPECT_EQ(request.GetContent().GetContent(), Bytes("<a/>"));
  EXPECT_EQ(request.GetContent().GetContentType(), L"");
}

// SetContent either succeeds or changes nothing: after a refused length both the old bytes and the
// old media type are in place, so the new type must not be stored before the length is checked.
TEST(HTTPRequestMessageTest, NegativeLengthKeepsEarlierContent) {
  HTTPRequestMessage request(HTTPMethod::POST, L"/");
  request.SetContent("body", 4, MediaType::TextXML);
  for (int length : {-1, INT_MIN}) {
    SCOPED_TRACE(length);
    EXPECT_NE(CatchPointer<CMemoryException>(
                  [&] { request.SetContent("xyz", length, MediaType::ApplicationJSON); }),
              nullptr);
    EXPECT_EQ(request.GetContent().GetContent(), Bytes("body"));
    EXPECT_EQ(request.GetContent().GetContentType(), L"text/xml");
  }
}

TEST(HTTPRequestMessageTest, CopiesAreDeep) {
  HTTPRequestMessage source(HTTPMethod::POST, L"/a");
  source.AddHeader(L"A", L"1");
  source.SetContent("abc", 3, MediaType::TextXML);

  HTTPRequestMessage copy(source);
  copy.AddHeader(L"A", L"changed");
  copy.AddHeader(L"B", L"2");
  copy.SetContent("x", 1, nullptr);
  // The extra parentheses keep the preprocessor from splitting the braced list at its comma.
  EXPECT_EQ(source.GetHeaders(), (HTTPHeaderMap{{L"A", L"1"}}));
  EXPECT_EQ(source.GetContent().GetContent(), Bytes("abc"));
  EXPECT_EQ(source.GetContent().GetContentType(), L"text/xml");

  // Assignment replaces the whole header map: entries that only the target
  // had are gone.
  HTTPRequestMessage target(HTTPMethod::GET, L"/b");
  target.AddHeader(L"Z", L"only in the target");
  target = source;
  EXPECT_EQ(target.GetMethod(), L"POST");
  EXPECT_EQ(target.GetRequestURI(), L"/a");
  EXPECT_EQ(target.GetHeaders(), source.GetHeaders());
  EXPECT_EQ(target.GetContent().GetContent(), Bytes("abc"));
  // Changing the target after the assignment shows that the two header maps are separate.
  target.AddHeader(L"A", L"again");
  EXPECT_EQ(source.GetHeaders().at(L"A"), L"1");
}

// Emptying the header map before copying the source's entries would, for
// self-assignment, copy from the map just emptied.
TEST(HTTPRequestMessageTest, SelfAssignmentKeepsEverything) {
  HTTPRequestMessage request(HTTPMethod::POST, L"/a");
  request.AddHeader(L"A", L"1");
  request.SetContent("abc", 3, MediaType::TextXML);
  // The reference hides the self-assignment from the compiler; headers, bytes and method must all
  // come through it.
  HTTPRequestMessage& alias = request;
  request = alias;
  EXPECT_EQ(request.GetHeaders(), (HTTPHeaderMap{{L"A", L"1"}}));
  EXPECT_EQ(request.GetContent().GetContent(), Bytes("abc"));
  EXPECT_EQ(request.GetMethod(), L"POST");
}

TEST(HTTPResponseMessageTest, StatusCodeIsStoredUnchecked) {
  HTTPResponseMessage response;
  EXPECT_FALSE(response.HasContent());
  // These values include codes without an enumerator and negative ones. The setter neither rejects
  // nor adjusts them, so callers get back exactly the number they put in.
  for (std::int32_t code : {418, 999, 200, -1, INT_MIN}) {
    response.SetStatusCode(static_cast<HTTPStatusCode>(code));
    EXPECT_EQ(static_cast<std::int32_t>(response.StatusCode()), code);
  }
}

TEST(HTTPResponseMessageTest, ContentAndCopies) {
  HTTPResponseMessage response;
  // The literal holds four bytes with its own terminator; length 3 takes the written zero and
  // leaves the terminator out.
  response.Content() = HTTPContent("ok\0", 3, nullptr);
  response.SetStatusCode(Orv_Net_HTTP::OK);
  EXPECT_TRUE(response.HasContent());

  HTTPResponseMessage copy(response);
  // Content() is writable, so the copy is altered in place and the original must still read "ok"
  // and OK.
  copy.Content()[0] = 'K';
  copy.SetStatusCode(Orv_Net_HTTP::NotFound);
  EXPECT_EQ(response.GetContent().GetContent(), std::vector<char>({'o', 'k', '\0'}));
  EXPECT_EQ(response.StatusCode(), Orv_Net_HTTP::OK);

  HTTPResponseMessage assigned;
  assigned = copy;
  EXPECT_EQ(assigned.StatusCode(), Orv_Net_HTTP::NotFound);
  EXPECT_EQ(assigned.GetContent().GetContent(), std::vector<char>({'K', 'k', '\0'}));

  HTTPResponseMessage typeOnly;
  // As with requests, HasContent() looks at the bytes and ignores the media type.
  typeOnly.Content().SetContentType(MediaType::TextXML);
  EXPECT_FALSE(typeOnly.HasContent());
}

}  // namespace
