// The value types that the HTTP client exchanges with its callers: a body
// with its media type (HTTPContent), what to send (HTTPRequestMessage) and
// what came back (HTTPResponseMessage: status, header lines, body), and the
// text constants used to fill them.
//
// All three are plain values: each owns its data, copies are deep, and
// distinct objects may be used on different threads at once (one object by
// one thread at a time). References returned by accessors stay valid until
// the object is assigned to or destroyed; a reference into the byte vector
// also until the vector's size changes.
//
// Every operation that allocates raises the platform's out-of-memory
// exception (a CMemoryException pointer, to be released with Delete()) when
// memory runs out; the object it was to change is then left as it was.
#ifndef ORVNET_HTTP_HTTPMESSAGES_H
#define ORVNET_HTTP_HTTPMESSAGES_H

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../OrvNetExport.h"
#include "HTTPStatusCode.h"

namespace Orv_Net_HTTP {

// Names of the request headers that the library knows.
struct ORVNET_API HeaderName {
  static const wchar_t* const Accept;         // "Accept"
  static const wchar_t* const Authorization;  // "Authorization"
  static const wchar_t* const ContentType;    // "Content-Type"
  static const wchar_t* const ContentLength;  // "Content-Length"
};

// Media types for the Accept and Content-Type headers.
struct ORVNET_API MediaType {
  static const wchar_t* const TextAll;          // "text/*"
  static const wchar_t* const TextXML;          // "text/xml"
  static const wchar_t* const ApplicationJSON;  // "application/json"
};

// Request methods.
struct ORVNET_API HTTPMethod {
  static const wchar_t* const GET;   // "GET"
  static const wchar_t* const POST;  // "POST"
};

// A message body: bytes (zero bytes are ordinary bytes) and a media type,
// independent of each other.
class ORVNET_API HTTPContent {
 public:
  HTTPContent();
  // Copies length bytes at data (data is not read when length is 0) and the
  // media type (null: empty). A negative length is refused with the
  // out-of-memory exception before anything is allocated or read.
  HTTPContent(const char* data, int length, const wchar_t* contentType);
  // Copy the bytes and the media type:
  HTTPContent(const HTTPContent& other);
  HTTPContent& operator=(const HTTPContent& other);
  // Takes the bytes over without copying them; the source keeps its media
  // type and is left without bytes. Not noexcept: the media type is copied,
  // and that copy may run out of memory (the source then keeps its bytes).
  HTTPContent(HTTPContent&& other);  // NOLINT(performance-noexcept-move-constructor)
  // As the move constructor; the media type is copied first.
  HTTPContent& operator=(HTTPContent&& other);  // NOLINT(performance-noexcept-move-constructor)
  ~HTTPContent();

  // Byte index; raises message 10192 (orvan::COrvException) when index is
  // not less than Length().
  char& operator[](unsigned int index);
  // The byte vector itself, to change in place.
  operator std::vector<char>&();
  // The bytes.
  const std::vector<char>& GetContent() const;
  // The number of bytes.
  unsigned int Length() const;
  // The media type; empty when none was given.
  const std::wstring& GetContentType() const;
  // Replaces the media type; the bytes stay.
  void SetContentType(const std::wstring& contentType);

 private:
  std::vector<char> m_content;
  std::wstring m_contentType;
};

// Header names map to values, ordered by name case-sensitively; the client
// sends them in this order.
using HTTPHeaderMap = std::map<std::wstring, std::wstring>;

// A response's header lines, (name, value) in UTF-8, in the order they came.
using HTTPHeaderLines = std::vector<std::pair<std::string, std::string>>;

// A request: method, request URI, headers and content.
class ORVNET_API HTTPRequestMessage {
 public:
  // A request without headers and content. The method and the URI are taken
  // as they stand; the client refuses those that would break the request.
  HTTPRequestMessage(const std::wstring& method, const std::wstring& requestURI);
  // Copy everything, deeply:
  HTTPRequestMessage(const HTTPRequestMessage& other);
  HTTPRequestMessage& operator=(const HTTPRequestMessage& other);
  ~HTTPRequestMessage();

  // The method, as given.
  const std::wstring& GetMethod() const;
  // The request URI, as given.
  const std::wstring& GetRequestURI() const;
  // The headers, to change in place.
  HTTPHeaderMap& Headers();
  // The headers.
  const HTTPHeaderMap& GetHeaders() const;
  // Sets header name to value, replacing the value under exactly that name
  // (same case); null stands for an empty text.
  void AddHeader(const wchar_t* name, const wchar_t* value);
  // Whether the content has at least one byte (the media type is not looked
  // at).
  bool HasContent() const;
  // The content.
  const HTTPContent& GetContent() const;
  // Replaces the whole content with HTTPContent(data, length, contentType).
  // On failure the previous content stays as it was.
  void SetContent(const char* data, int length, const wchar_t* contentType);

 private:
  std::wstring m_method;
  std::wstring m_requestURI;
  HTTPHeaderMap m_headers;
  HTTPContent m_content;
};

// A response: the status code, the header lines and the body, as a client's
// SendRequest fills them.
class ORVNET_API HTTPResponseMessage {
 public:
  // No content and no headers; the status code is 0 until a send or
  // SetStatusCode sets it.
  HTTPResponseMessage();
  // Copy the status code, the headers and the body, deeply:
  HTTPResponseMessage(const HTTPResponseMessage& other);
  HTTPResponseMessage& operator=(const HTTPResponseMessage& other);
  ~HTTPResponseMessage();

  // The status code.
  HTTPStatusCode StatusCode();
  // Stores the code unchecked.
  void SetStatusCode(HTTPStatusCode statusCode);
  // Whether the body has at least one byte.
  bool HasContent() const;
  // The body as the client stored it: the bytes followed by one zero byte
  // when the body is not empty.
  HTTPContent& Content();
  // The body, as Content() has it.
  const HTTPContent& GetContent() const;
  // Whether 200 <= status code <= 299.
  bool IsSuccessStatusCode();
  // The header lines of the final response head (not those of an interim
  // "100 Continue"), in the order they came: a name that came twice is there
  // twice, as the server wrote it; a value without the white space around
  // it, a folded one joined by one space. Both are UTF-8: a line that is not
  // is read as ISO-8859-1, as HTTP first defined header text. A send replaces
  // them once the head has arrived; empty before.
  const HTTPHeaderLines& GetHeaders() const;
  // The header lines, to change in place.
  HTTPHeaderLines& Headers();
  // The value of the first header line named name (ASCII letters compared
  // without case, "content-type" finds "Content-Type"); null when there is
  // none. The pointer stays valid as long as the lines are not changed.
  const std::string* FindHeader(std::string_view name) const;

 private:
  HTTPContent m_content;
  HTTPStatusCode m_statusCode;
  HTTPHeaderLines m_headers;
};

}  // namespace Orv_Net_HTTP

#endif
