#include "http/HTTPClient.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frame/ErrorReporting.h"
#include "frame/TextConversion.h"
#include "http/ClientSettings.h"
#include "http/RequestFlags.h"
#include "http/TransportFailure.h"
#include "platform/CException.h"
#include "platform/CodePage.h"
#include "platform/SystemError.h"
#include "platform/Types.h"
#include "platform/WinInet.h"

namespace Orv_Net_HTTP {

using orvplatform::DWORD;
using orvplatform::HINTERNET;

namespace {

// The most that an announced body length reserves at once.
constexpr std::size_t kReserveLimit = std::size_t{1} << 30;

// The most that one read asks for: about what the transport takes from the
// socket in one go (its window).
constexpr std::size_t kReadPiece = 256 * 1024;

// Makes room for the body length that the response head announces (up to
// limit and kReserveLimit) behind position, so that reading it never
// reallocates. Does nothing when no length is announced or the room cannot
// be had.
void ReserveAnnouncedBody(std::vector<char>& bytes, std::size_t position, HINTERNET hRequest,
                          std::uint64_t limit) {
  std::uint64_t announced = 0;
  DWORD size = sizeof(announced);
  if (!orvplatform::HttpQueryInfoW(
          hRequest, orvplatform::HTTP_QUERY_CONTENT_LENGTH | orvplatform::HTTP_QUERY_FLAG_NUMBER64,
          &announced, &size, nullptr)) {
    return;  // no length announced: the vector grows as the pieces come
  }
  // The head is the server's word only: beyond kReserveLimit the vector
  // grows with what actually arrives.
  const std::size_t wanted =
      static_cast<std::size_t>(std::min({announced, limit, std::uint64_t{kReserveLimit}})) + 1;
  try {
    bytes.reserve(position + wanted);
  } catch (const std::bad_alloc&) {
    // Not at once, then; the pieces may still fit one by one.
  } catch (const std::length_error&) {
  }
}

// Grows bytes to hold size bytes. Beyond its capacity the vector grows by
// doubling, but not past the room that a body of limit bytes needs (the
// bytes and the zero behind them): doubling alone could take twice the
// response size limit for a body that ends just below it.
void GrowBody(std::vector<char>& bytes, std::size_t size, std::uint64_t limit) {
  if (size > bytes.capacity()) {
    const std::size_t room =
        limit < bytes.max_size() ? static_cast<std::size_t>(limit) + 1 : bytes.max_size();
    const std::size_t doubled =
        bytes.capacity() < bytes.max_size() / 2 ? bytes.capacity() * 2 : bytes.max_size();
    std::size_t next = std::max(size, doubled);
    if (size <= room) {
      next = std::min(next, room);
    }
    bytes.reserve(next);
  }
  bytes.resize(size);
}

// Reads the body of the request handle into content, ending it with one
// zero byte when it is not empty; raises 12811 when a read fails. The
// transport holds the body to limit, its response size limit.
//
// Each read asks for the room the vector has (up to kReadPiece), so that
// the transport writes what arrives straight into it; only when the room is
// used up does it ask what waits, which the vector then grows to hold (and
// a body that filled the room it announced ends without growing it).
void ReadResponseBody(HTTPContent& content, HINTERNET hRequest, std::uint64_t limit) {
  std::vector<char>& bytes = content;
  // A response message used before keeps its bytes when no body comes.
  const std::size_t formerSize = bytes.size();
  std::size_t position = 0;
  bool reserved = false;
  // A failed read leaves the bytes read so far and the zero behind them.
  const auto fail = [&] {
    bytes.resize(position > 0 ? position + 1 : formerSize);
    ThrowRequestFailure(hRequest);
  };
  for (;;) {
    std::size_t room = bytes.capacity() > position + 1 ? bytes.capacity() - position - 1 : 0;
    if (room == 0) {
      DWORD available = 0;
      if (!orvplatform::InternetQueryDataAvailable(hRequest, &available, 0, 0)) {
        fail();
      }
      if (available == 0) {
        break;
      }
      if (!reserved) {
        // Once the first bytes are there: room for the whole body at once,
        // so that the pieces never move the bytes already read.
        ReserveAnnouncedBody(bytes, position, hRequest, limit);
        reserved = true;
      }
      GrowBody(bytes, position + available + 1, limit);
      room = bytes.capacity() - position - 1;
    }
    // The vector's size runs ahead of the bytes by at most one piece: room
    // reserved for an announced length is touched only as the body comes.
    room = std::min(room, kReadPiece);
    if (bytes.size() < position + room + 1) {
      bytes.resize(position + room + 1);
    }
    DWORD read = 0;
    if (!orvplatform::InternetReadFile(hRequest, bytes.data() + position, static_cast<DWORD>(room),
                                       &read)) {
      fail();
    }
    if (read == 0) {
      break;
    }
    position += read;
  }
  if (position > 0) {
    bytes.resize(position + 1);
    bytes[position] = '\0';
  } else {
    bytes.resize(formerSize);
    if (!bytes.empty()) {
      bytes[0] = '\0';
    }
  }
}

// A credential given in UTF-8, widened exactly. The wide forms take texts
// that end at their first NUL, so a NUL, like bytes that are not UTF-8,
// would lose what follows: either raises id.
std::wstring WideCredential(const std::string& text, unsigned int id) {
  if (text.find('\0') != std::string::npos || !orvan::IsUTF8(text)) {
    orvan::ThrowGenericException(id, orvan::LoadMessageText(id));
  }
  return orvan::ToWide(text, orvplatform::CP_UTF8);
}

// The bytes of part (each a wide character of its value) as UTF-8 into out:
// as they stand when they are UTF-8, else read as ISO-8859-1, HTTP's first
// character set for header text. White space around them is left out.
void AssignHeaderText(std::wstring_view part, std::string& out) {
  const std::size_t begin = part.find_first_not_of(L" \t");
  part = begin == std::wstring_view::npos
             ? std::wstring_view()
             : part.substr(begin, part.find_last_not_of(L" \t") - begin + 1);
  out.resize(part.size());
  bool ascii = true;
  for (std::size_t i = 0; i < part.size(); ++i) {
    out[i] = static_cast<char>(part[i]);
    ascii = ascii && part[i] < 0x80;
  }
  if (!ascii && !orvan::IsUTF8(out)) {
    std::string bytes;
    bytes.swap(out);
    orvan::AppendLatin1AsUTF8(bytes, out);
  }
}

// The header lines of the request's final head into lines, head holding
// the head's text (its storage kept from call to call). The transport gives
// the head's bytes, each as one wide character; a line that is not a name,
// a colon and a value is left out, a folded one (beginning with white
// space) joins the line before it.
void ReadResponseHeaders(HINTERNET hRequest, std::wstring& head, HTTPHeaderLines& lines) {
  head.resize(head.capacity());
  DWORD size = static_cast<DWORD>((head.size() + 1) * sizeof(wchar_t));
  if (!orvplatform::HttpQueryInfoW(hRequest, orvplatform::HTTP_QUERY_RAW_HEADERS_CRLF, head.data(),
                                   &size, nullptr)) {
    if (orvplatform::GetLastError() != orvplatform::ERROR_INSUFFICIENT_BUFFER) {
      orvan::ThrowLastSystemError();
    }
    head.resize(size / sizeof(wchar_t) - 1);
    size = static_cast<DWORD>((head.size() + 1) * sizeof(wchar_t));
    if (!orvplatform::HttpQueryInfoW(hRequest, orvplatform::HTTP_QUERY_RAW_HEADERS_CRLF,
                                     head.data(), &size, nullptr)) {
      orvan::ThrowLastSystemError();
    }
  }
  head.resize(size / sizeof(wchar_t));
  const std::wstring_view text(head);
  lines.clear();
  lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), L'\n')));
  std::string more;
  // The status line comes first.
  std::size_t at = text.find(L'\n');
  while (at != std::wstring_view::npos && at + 1 < text.size()) {
    const std::size_t begin = at + 1;
    at = text.find(L'\n', begin);
    std::wstring_view line = text.substr(begin, at == std::wstring_view::npos ? at : at - begin);
    if (!line.empty() && line.back() == L'\r') {
      line.remove_suffix(1);
    }
    if (!line.empty() && (line[0] == L' ' || line[0] == L'\t')) {
      AssignHeaderText(line, more);
      if (!lines.empty() && !more.empty()) {
        lines.back().second += ' ';
        lines.back().second += more;
      }
      continue;
    }
    const std::size_t colon = line.find(L':');
    if (colon == std::wstring_view::npos || colon == 0) {
      continue;
    }
    auto& [name, value] = lines.emplace_back();
    AssignHeaderText(line.substr(0, colon), name);
    AssignHeaderText(line.substr(colon + 1), value);
  }
}

// Hands the body of the request handle to sink piece by piece, as the
// transport gives it, through piece; raises 12811 when a read fails.
void HandResponseBody(HTTPBodySink& sink, HINTERNET hRequest, std::vector<char>& piece) {
  piece.resize(kReadPiece);
  for (;;) {
    DWORD read = 0;
    if (!orvplatform::InternetReadFile(hRequest, piece.data(), static_cast<DWORD>(piece.size()),
                                       &read)) {
      ThrowRequestFailure(hRequest);
    }
    if (read == 0) {
      return;
    }
    sink.Take(piece.data(), read);
  }
}

}  // namespace

IHTTPClient::IHTTPClient() = default;
IHTTPClient::IHTTPClient(const IHTTPClient&) = default;
IHTTPClient::IHTTPClient(IHTTPClient&&) noexcept = default;
IHTTPClient& IHTTPClient::operator=(const IHTTPClient&) = default;
IHTTPClient& IHTTPClient::operator=(IHTTPClient&&) noexcept = default;
IHTTPClient::~IHTTPClient() = default;

void IHTTPClient::SetSettings(const HTTPClientSettings& settings) {
  orvplatform::WithMemoryException([&] {
    CheckSettings(settings);
    if (!AreDefaults(settings)) {
      orvan::ThrowGenericException(orvan::msg::kSettingsNotTaken,
                                   orvan::LoadMessageText(orvan::msg::kSettingsNotTaken));
    }
  });
}

HTTPClientSettings IHTTPClient::GetSettings() const {
  return orvplatform::WithMemoryException([] { return HTTPClientSettings(); });
}

std::vector<std::string> IHTTPClient::GetCookies() const {
  return {};
}

void IHTTPClient::ClearCookies() {
}

void IHTTPClient::AddCookies(const std::string& /*lines*/) {
  orvan::ThrowGenericException(orvan::msg::kCookiesNotKept,
                               orvan::LoadMessageText(orvan::msg::kCookiesNotKept));
}

HTTPBodySink::~HTTPBodySink() = default;

void IHTTPClient::SendRequestToSink(HTTPResponseMessage& response,
                                    const HTTPRequestMessage& request, HTTPBodySink& sink) {
  SendRequest(response, request);
  if (!sink.TakesBody(response)) {
    return;
  }
  std::vector<char> body;
  body.swap(response.Content());
  // The client ends a body with a zero byte of its own.
  const std::size_t size = !body.empty() && body.back() == '\0' ? body.size() - 1 : body.size();
  if (size > 0) {
    sink.Take(body.data(), size);
  }
}

void IHTTPClient::SetCredentials(const std::string& userName, const std::string& password,
                                 int authMode) {
  const std::wstring user = orvplatform::WithMemoryException(
      [&] { return WideCredential(userName, orvan::msg::kUserNameNotUTF8); });
  const std::wstring secret = orvplatform::WithMemoryException(
      [&] { return WideCredential(password, orvan::msg::kPasswordNotUTF8); });
  SetCredentials(user.c_str(), secret.c_str(), authMode);
}

void IHTTPClient::SetSessionToken(const std::string& token) {
  const std::wstring wide = orvplatform::WithMemoryException(
      [&] { return WideCredential(token, orvan::msg::kSessionTokenNotUTF8); });
  SetSessionToken(wide.c_str());
}

HTTPClient::HTTPClient(const wchar_t* serverName, int port, bool secure, std::string socketPath)
    : m_serverName(serverName != nullptr ? serverName : L""),
      m_port(port),
      m_secure(secure),
      m_socketPath(std::move(socketPath)) {
}

bool HTTPClient::ApplyToConnection(const HTTPClientSettings& settings) {
  if (!settings.unixSocketPath.empty() || m_socketPath.empty()) {
    return ApplySettings(m_connection.get(), settings);
  }
  HTTPClientSettings withSocket = settings;
  withSocket.unixSocketPath = m_socketPath;
  return ApplySettings(m_connection.get(), withSocket);
}

HTTPClient::~HTTPClient() {
  orvplatform::WipeText(m_settings.keyPassphrase);
}

void HTTPClient::SetCredentials(const wchar_t* userName, const wchar_t* password, int authMode) {
  orvplatform::WithMemoryException([&] {
    m_authorization.SetCredentials(userName, password, authMode);
    std::string digestUser;
    orvplatform::SecretText digestPassword;
    if (authMode == kAuthModeDigest) {
      digestUser = orvan::ToNarrow(userName != nullptr ? userName : L"", orvplatform::CP_UTF8);
      std::string secret =
          orvan::ToNarrow(password != nullptr ? password : L"", orvplatform::CP_UTF8);
      digestPassword.Assign(secret);
      orvplatform::WipeText(secret);
    }
    m_digestUserName.swap(digestUser);
    m_digestPassword = digestPassword;
    if (m_connection && !ApplyDigest()) {
      m_connection.reset();
      m_internet.reset();
    }
  });
}

bool HTTPClient::ApplyDigest() const {
  const std::string& password = m_digestPassword.Text();
  return orvplatform::InternetSetOptionW(
             m_connection.get(), orvplatform::INTERNET_OPTION_DIGEST_USER, m_digestUserName.data(),
             static_cast<DWORD>(m_digestUserName.size())) &&
         orvplatform::InternetSetOptionW(m_connection.get(),
                                         orvplatform::INTERNET_OPTION_DIGEST_PASSWORD,
                                         password.data(), static_cast<DWORD>(password.size()));
}

void HTTPClient::SetSessionToken(const wchar_t* token) {
  orvplatform::WithMemoryException([&] { m_authorization.SetSessionToken(token); });
}

void HTTPClient::SetSettings(const HTTPClientSettings& settings) {
  orvplatform::WithMemoryException([&] {
    CheckSettings(settings);
    HTTPClientSettings copy = settings;
    if (m_connection && !ApplyToConnection(copy)) {
      // Only memory running out in the transport comes here. The next
      // request opens a new connection handle, which takes every setting.
      m_connection.reset();
      m_internet.reset();
    }
    // The settings replaced end in copy, their passphrase wiped there (a
    // short text moves by copying its bytes, which a move would leave).
    std::swap(m_settings, copy);
    orvplatform::WipeText(copy.keyPassphrase);
  });
}

HTTPClientSettings HTTPClient::GetSettings() const {
  return orvplatform::WithMemoryException([&] { return m_settings; });
}

void HTTPClient::EnsureConnected() {
  if (m_connection) {
    return;
  }
  // An internet handle left from an attempt whose connection failed goes
  // first: the attempt starts again.
  m_internet.reset();
  m_internet.reset(orvplatform::InternetOpenW(nullptr, orvplatform::INTERNET_OPEN_TYPE_PRECONFIG,
                                              nullptr, nullptr, 0));
  if (!m_internet) {
    orvan::ThrowLastSystemError();
  }
  m_connection.reset(orvplatform::InternetConnectW(
      m_internet.get(), m_serverName.c_str(), static_cast<orvplatform::INTERNET_PORT>(m_port),
      nullptr, nullptr, orvplatform::INTERNET_SERVICE_HTTP, 0, 0));
  if (!m_connection) {
    orvan::ThrowLastSystemError();
  }
  // The settings travel on the connection handle, so that a later change
  // reaches the requests that follow it on the connections already made.
  if (!ApplyToConnection(m_settings) || !ApplyDigest()) {
    m_connection.reset();
    orvan::ThrowLastSystemError();
  }
}

std::vector<std::string> HTTPClient::GetCookies() const {
  return orvplatform::WithMemoryException([&] {
    std::vector<std::string> cookies;
    std::string lines;
    if (!m_connection) {
      return cookies;
    }
    if (!orvplatform::InternetQueryCookies(m_connection.get(), &lines)) {
      orvan::ThrowLastSystemError();
    }
    std::string_view rest(lines);
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      cookies.emplace_back(rest.substr(0, end));
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return cookies;
  });
}

void HTTPClient::ClearCookies() {
  orvplatform::WithMemoryException([&] {
    if (m_connection && !orvplatform::InternetChangeCookies(m_connection.get(), "ALL")) {
      orvan::ThrowLastSystemError();
    }
  });
}

void HTTPClient::AddCookies(const std::string& lines) {
  orvplatform::WithMemoryException([&] {
    if (!m_settings.keepCookies) {
      orvan::ThrowGenericException(orvan::msg::kCookiesOff,
                                   orvan::LoadMessageText(orvan::msg::kCookiesOff));
    }
    if (lines.find('\0') != std::string::npos) {
      orvan::ThrowGenericException(orvan::msg::kCookieTextHoldsNul,
                                   orvan::LoadMessageText(orvan::msg::kCookieTextHoldsNul));
    }
    EnsureConnected();
    std::string line;
    std::string_view rest(lines);
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      std::string_view piece = rest.substr(0, end);
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      if (!piece.empty() && piece.back() == '\r') {
        piece.remove_suffix(1);
      }
      // A cookie file's comments begin with "#", its HttpOnly cookies with
      // "#HttpOnly_".
      if (piece.empty() || (piece[0] == '#' && piece.substr(0, 10) != "#HttpOnly_")) {
        continue;
      }
      line.assign(piece.data(), piece.size());
      if (!orvplatform::InternetChangeCookies(m_connection.get(), line.c_str())) {
        orvan::ThrowLastSystemError();
      }
    }
  });
}

void HTTPClient::SendRequest(HTTPResponseMessage& response, const HTTPRequestMessage& request) {
  Send(response, request, nullptr);
}

void HTTPClient::SendRequestToSink(HTTPResponseMessage& response, const HTTPRequestMessage& request,
                                   HTTPBodySink& sink) {
  Send(response, request, &sink);
}

void HTTPClient::Send(HTTPResponseMessage& response, const HTTPRequestMessage& request,
                      HTTPBodySink* sink) {
  orvplatform::WithMemoryException([&] {
    EnsureConnected();

    const std::wstring& method = request.GetMethod();
    const std::wstring& uri = request.GetRequestURI();
    const HTTPHeaderMap& headers = request.GetHeaders();
    const auto accept = headers.find(HeaderName::Accept);
    // The platform takes these as zero-terminated texts; an embedded NUL
    // would cut them short silently.
    if (method.find(L'\0') != std::wstring::npos || uri.find(L'\0') != std::wstring::npos ||
        (accept != headers.end() && accept->second.find(L'\0') != std::wstring::npos)) {
      RefuseRequestText(L"the method, the request URI or the Accept header contains NUL");
    }

    const wchar_t* acceptTypes[] = {nullptr, nullptr};
    if (accept != headers.end()) {
      acceptTypes[0] = accept->second.c_str();
    }
    const UniqueInternetHandle hRequest(orvplatform::HttpOpenRequestW(
        m_connection.get(), method.c_str(), uri.c_str(), nullptr, nullptr,
        accept != headers.end() ? acceptTypes : nullptr, RequestFlags(m_secure), 0));
    if (!hRequest) {
      orvan::ThrowLastSystemError();
    }

    std::wstring& block = m_headerBlock;
    BuildRequestHeaders(request, m_authorization, block);
    const HTTPContent& content = request.GetContent();
    const bool hasBody = content.Length() > 0;
    if (!orvplatform::HttpSendRequestW(
            hRequest.get(), block.c_str(), static_cast<DWORD>(block.size()),
            hasBody ? content.GetContent().data() : nullptr, hasBody ? content.Length() : 0)) {
      ThrowRequestFailure(hRequest.get());
    }

    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!orvplatform::HttpQueryInfoW(
            hRequest.get(),
            orvplatform::HTTP_QUERY_STATUS_CODE | orvplatform::HTTP_QUERY_FLAG_NUMBER, &status,
            &size, nullptr)) {
      orvan::ThrowLastSystemError();
    }
    HTTPHeaderLines responseHeaders;
    ReadResponseHeaders(hRequest.get(), m_head, responseHeaders);
    response.SetStatusCode(static_cast<HTTPStatusCode>(static_cast<std::int32_t>(status)));
    response.Headers().swap(responseHeaders);

    if (sink != nullptr && sink->TakesBody(response)) {
      HandResponseBody(*sink, hRequest.get(), m_piece);
    } else {
      ReadResponseBody(response.Content(), hRequest.get(), m_settings.responseLimit);
    }
  });
}

}  // namespace Orv_Net_HTTP
