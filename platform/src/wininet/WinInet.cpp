/*
 * Serves a synchronous, WinInet-style HTTP API on top of libcurl. A program opens an internet
 * handle, then a connection from it, then a request from that; sending the request makes its
 * status, head and body readable. Each further open hands down a pointer to one shared, constant
 * settings object, and setting an option swaps in a changed copy, so handles already opened keep
 * what they had. The calls check arguments before they act, report a refusal through the last
 * error, and leave the transfer itself to the request. Handles are registered on opening and
 * looked up on each use.
 */
#include "platform/WinInet.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "CurlErrors.h"
#include "InternetHandles.h"
#include "Request.h"
#include "TextCodec.h"
#include "TransportSettings.h"
#include "platform/HeaderText.h"
#include "platform/SystemError.h"

namespace orvplatform {

namespace {

using wininet::Connection;
using wininet::Request;
using wininet::Session;
using Kind = InternetHandle::Kind;

constexpr INTERNET_PORT kDefaultHttpPort = 80;
constexpr INTERNET_PORT kDefaultHttpsPort = 443;
// Longest piece of caller text quoted in a detail.
constexpr std::size_t kQuoteLimit = 60;

std::string ToUtf8(std::wstring_view text) {
  std::string narrow;
  detail::AppendWideAsUtf8(text, narrow);
  return narrow;
}

// Caller text for a detail: control characters escaped, long text cut.
std::wstring Quote(std::wstring_view text) {
  std::wstring quoted = L"\"";
  for (std::size_t i = 0; i < text.size() && i < kQuoteLimit; ++i) {
    const wchar_t c = text[i];
    if (c == L'\r') {
      quoted += L"\\r";
    } else if (c == L'\n') {
      quoted += L"\\n";
    } else if (c == L'\0') {
      quoted += L"\\0";
    } else if (c < 0x20 || c == 0x7F) {
      quoted += L"\\x" + std::to_wstring(static_cast<unsigned>(c));
    } else {
      quoted += c;
    }
  }
  if (text.size() > kQuoteLimit) {
    quoted += L"...";
  }
  return quoted + L"\"";
}

bool Refuse(DWORD code, std::wstring detail) {
  SetLastError(code, std::move(detail));
  return false;
}

// HttpQueryInfoW's text into a wide buffer of *bufferLength bytes, with its
// terminator; *bufferLength receives the size written without it, or the
// size needed. Narrow text gives each byte as the wide character of its
// value.
template <typename Char>
bool CopyText(std::basic_string_view<Char> text, void* buffer, DWORD* bufferLength) {
  // Sizes are in bytes although the text is wide: with 4-byte wide characters the text 200 needs
  // 16 bytes, terminator included, and 12 are reported once it is written.
  const DWORD needed = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  if (buffer == nullptr || *bufferLength < needed) {
    *bufferLength = needed;
    return Refuse(ERROR_INSUFFICIENT_BUFFER, std::wstring());
  }
  auto* out = static_cast<unsigned char*>(buffer);
  for (std::size_t i = 0; i <= text.size(); ++i) {
    // The step through the unsigned type keeps a byte such as 0xE9 at 0xE9, where a signed char
    // would widen to a negative value. Copying by bytes lets the caller's buffer have any
    // alignment.
    const auto c = i < text.size()
                       ? static_cast<wchar_t>(static_cast<std::make_unsigned_t<Char>>(text[i]))
                       : L'\0';
    std::memcpy(out + i * sizeof(wchar_t), &c, sizeof c);
  }
  *bufferLength = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  return true;
}

// libcurl is initialised once per process; a function-local static is
// initialised exactly once even when threads race to it.
bool EnsureCurl() {
  // The result is kept, so a failed initialisation is not tried again: each later call reports the
  // same code.
  static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (initialised != CURLE_OK) {
    std::wstring detail = L"libcurl could not be initialised: ";
    detail::AppendUtf8AsWide(curl_easy_strerror(initialised), detail);
    return Refuse(ERROR_INTERNET_INTERNAL_ERROR, std::move(detail));
  }
  return true;
}

// The server name as the host part of a URL; empty when it cannot name a
// host (the text is not parsed: a port, a path or a scheme written into it
// make it a name that does not resolve).
std::string UrlHost(const std::wstring& serverName) {
  if (serverName.empty()) {
    return std::string();
  }
  // An IPv6 address has at least two colons and nothing but hexadecimal
  // digits, colons and dots (an embedded IPv4 address).
  const bool ipv6 = std::count(serverName.begin(), serverName.end(), L':') >= 2 &&
                    serverName.find_first_not_of(L"0123456789abcdefABCDEF:.") == std::wstring::npos;
  std::string host = ToUtf8(serverName);
  // A URL needs brackets round an IPv6 address, or its colons would read as the start of a port:
  // ::1 becomes [::1]. A name that arrives in brackets fails the test above and is turned away
  // below.
  if (ipv6) {
    return "[" + host + "]";
  }
  // These characters could end the host part or change its meaning in the URL, so host:80, with
  // its one colon, gives an empty text. The first test also takes out 0, which strchr would
  // otherwise find as the end of its list. Bytes from 0x80 up pass, so a UTF-8 name goes through.
  for (unsigned char c : host) {
    if (c <= 0x20 || c == 0x7F || std::strchr("/\\?#@[]:%", c) != nullptr) {
      return std::string();
    }
  }
  return host;
}

// The header block as lines without their CR LF, in UTF-8, written over
// lines (whose strings keep their storage from the last block). False, with
// the last error set, when a line would break the request.
bool ParseHeaderBlock(std::wstring_view block, std::vector<std::string>& lines) {
  // The first count entries of lines are this block's; those after them are left from an earlier
  // block until the resize at the end cuts them off. After a refusal they all stay, and the next
  // call writes over them from the front.
  std::size_t count = 0;
  std::size_t position = 0;
  while (position < block.size()) {
    const std::size_t end = block.find(L"\r\n", position);
    const std::wstring_view line =
        block.substr(position, end == std::wstring_view::npos ? end : end - position);
    // The last line needs no CR LF. In a block of A:1, CR LF, B:2 the first line ends at 3 and the
    // search goes on at 5; the second finds no end, takes the rest and sets position to 8, which
    // stops the loop.
    position = end == std::wstring_view::npos ? block.size() : end + 2;
    if (line.empty()) {
      continue;
    }
    // Only CR LF pairs split lines, so a lone CR or LF is still inside the line here. Sent as it
    // is, it could start a header of its own.
    if (HasLineBreakOrNul(line)) {
      return Refuse(ERROR_INVALID_PARAMETER,
                    L"a header line contains a line break or NUL: " + Quote(line));
    }
    const std::size_t colon = line.find(L':');
    if (colon == std::wstring_view::npos || !IsHeaderToken(line.substr(0, colon))) {
      return Refuse(ERROR_INVALID_PARAMETER,
                    L"not a header line of a name, a colon and a value: " + Quote(line));
    }
    if (count == lines.size()) {
      lines.emplace_back();
    }
    std::string& text = lines[count++];
    text.clear();
    detail::AppendWideAsUtf8(line, text);
  }
  lines.resize(count);
  return true;
}

// The cast is right only when kind is the kind of Handle, so the two must be named as a pair:
// Session with Internet, Connection with Connect, Request with Request. A null stays null; callers
// then fail without setting an error, which they leave to Find.
template <typename Handle>
Handle* FindAs(HINTERNET handle, Kind kind) {
  return static_cast<Handle*>(wininet::Find(handle, kind));
}

Request* FindSentRequest(HINTERNET handle) {
  Request* request = FindAs<Request>(handle, Kind::Request);
  if (request != nullptr && !request->HeadArrived()) {
    Refuse(ERROR_INVALID_PARAMETER, L"the request has not been sent successfully");
    return nullptr;
  }
  return request;
}

// Runs the body of an API function. Memory running out anywhere in it fails
// the call as every other failure does: with the failed result, and here
// ERROR_NOT_ENOUGH_MEMORY as the last error.
template <typename Result, typename Body>
Result Guarded(Result failed, Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return failed;
  }
}

// Reads the std::uint64_t that an option takes; false, with the last error
// set, for a buffer of another size.
bool ReadNumber(const void* buffer, DWORD bufferLength, std::uint64_t& value) {
  if (buffer == nullptr || bufferLength != sizeof(std::uint64_t)) {
    return Refuse(ERROR_INVALID_PARAMETER, L"the option takes a 64-bit number");
  }
  std::memcpy(&value, buffer, sizeof value);
  return true;
}

std::chrono::milliseconds AsMilliseconds(std::uint64_t value) {
  // Beyond this, a time-out would overflow the clocks it is added to; no
  // wait of a person or a program tells the difference.
  constexpr std::uint64_t kLongest = std::uint64_t{1} << 40;
  // 2 to the power 40 milliseconds is about 35 years. Cutting the unsigned value first also keeps
  // the cast to a signed type from turning a huge one negative.
  return std::chrono::milliseconds(static_cast<long long>(std::min(value, kLongest)));
}

// The text field of the client identity that option sets; null for an
// option that sets none.
std::string* IdentityText(wininet::ClientIdentity& identity, DWORD option) {
  // An option belongs either here or in IdentitySecret: ChangeIdentity prefers the text when both
  // answer, and would leave the secret unset.
  switch (option) {
    case INTERNET_OPTION_CA_FILE:
      return &identity.tls.caFile;
    case INTERNET_OPTION_CA_PEM:
      return &identity.tls.caPEM;
    case INTERNET_OPTION_CA_DIRECTORY:
      return &identity.tls.caDirectory;
    case INTERNET_OPTION_CLIENT_CERT_FILE:
      return &identity.tls.certFile;
    case INTERNET_OPTION_CLIENT_CERT_PEM:
      return &identity.tls.certPEM;
    case INTERNET_OPTION_CLIENT_KEY_FILE:
      return &identity.tls.keyFile;
    case INTERNET_OPTION_CLIENT_KEY_PEM:
      return &identity.tls.keyPEM;
    case INTERNET_OPTION_PINNED_PUBLIC_KEY:
      return &identity.tls.pinnedKey;
    case INTERNET_OPTION_CLIENT_PROXY:
      return &identity.proxy.url;
    case INTERNET_OPTION_CLIENT_PROXY_USER:
      return &identity.proxy.userName;
    case INTERNET_OPTION_CLIENT_NO_PROXY:
      return &identity.proxy.noProxy;
    case INTERNET_OPTION_DIGEST_USER:
      return &identity.digest.userName;
    default:
      return nullptr;
  }
}

// The secret field of the client identity that option sets; null for an
// option that sets none.
SecretText* IdentitySecret(wininet::ClientIdentity& identity, DWORD option) {
  switch (option) {
    case INTERNET_OPTION_CLIENT_KEY_PASSPHRASE:
      return &identity.tls.keyPassphrase;
    case INTERNET_OPTION_CLIENT_PROXY_PASSWORD:
      return &identity.proxy.password;
    case INTERNET_OPTION_DIGEST_PASSWORD:
      return &identity.digest.password;
    default:
      return nullptr;
  }
}

// libcurl's least version for a DWORD of INTERNET_OPTION_LEAST_TLS_VERSION;
// -1 for one that names no version.
long LeastTLSVersion(DWORD version) {
  // The number is the major and minor version written together, so 12 is TLS 1.2. A 0 goes back to
  // libcurl's own choice, which is why failure is -1: CURL_SSLVERSION_DEFAULT is itself 0.
  switch (version) {
    case 0:
      return CURL_SSLVERSION_DEFAULT;
    case 10:
      return CURL_SSLVERSION_TLSv1_0;
    case 11:
      return CURL_SSLVERSION_TLSv1_1;
    case 12:
      return CURL_SSLVERSION_TLSv1_2;
    case 13:
      return CURL_SSLVERSION_TLSv1_3;
    default:
      return -1;
  }
}

// The options of the client identity: true when option is one of them,
// changed then telling whether its value was taken (the last error set
// otherwise).
bool ChangeIdentity(wininet::ClientIdentity& identity, DWORD option, const void* buffer,
                    DWORD bufferLength, bool& changed) {
  // Two answers come back: the result says whether the option belongs to the identity at all, and
  // changed whether its value was stored. A refused value therefore returns true with changed
  // false, which keeps ChangeSetting from trying the option as one of its own.
  std::string* text = IdentityText(identity, option);
  SecretText* secret = IdentitySecret(identity, option);
  if (text != nullptr || secret != nullptr) {
    changed = false;
    // A null buffer of length 0 is an empty text, which clears the field. A null with a length is
    // refused before the view below would read from it.
    if (buffer == nullptr && bufferLength > 0) {
      Refuse(ERROR_INVALID_PARAMETER, L"the option's text is missing");
      return true;
    }
    const std::string_view value(static_cast<const char*>(buffer), bufferLength);
    // The key's passphrase and the passwords are never quoted.
    if (value.find('\0') != std::string_view::npos) {
      Refuse(ERROR_INVALID_PARAMETER, L"option " + std::to_wstring(option) + L" holds a NUL");
      return true;
    }
    if (text != nullptr) {
      text->assign(value.data(), value.size());
    } else {
      secret->Assign(value);
    }
    changed = true;
    return true;
  }
  if (option != INTERNET_OPTION_LEAST_TLS_VERSION && option != INTERNET_OPTION_COOKIES) {
    return false;
  }
  changed = false;
  if (buffer == nullptr || bufferLength != sizeof(DWORD)) {
    Refuse(ERROR_INVALID_PARAMETER, L"the option takes a DWORD");
    return true;
  }
  DWORD number = 0;
  std::memcpy(&number, buffer, sizeof number);
  if (option == INTERNET_OPTION_COOKIES) {
    identity.cookies = number != 0;
  } else {
    const long version = LeastTLSVersion(number);
    if (version < 0) {
      Refuse(ERROR_INVALID_PARAMETER, L"no TLS version " + std::to_wstring(number));
      return true;
    }
    identity.tls.leastVersion = version;
  }
  changed = true;
  return true;
}

// Changes option in settings; false, with the last error set, when the
// option or its value is refused.
bool ChangeSetting(wininet::TransportSettings& settings, DWORD option, const void* buffer,
                   DWORD bufferLength) {
  bool changed = false;
  if (ChangeIdentity(settings.identity, option, buffer, bufferLength, changed)) {
    return changed;
  }
  if (option == INTERNET_OPTION_USER_AGENT) {
    if (buffer == nullptr && bufferLength > 0) {
      return Refuse(ERROR_INVALID_PARAMETER, L"the agent's text is missing");
    }
    // The length counts wide characters for this option and for the socket path, but bytes for the
    // identity's texts. The terminator must not be counted in, since it would be refused as a NUL.
    const std::wstring_view agent(static_cast<const wchar_t*>(buffer), bufferLength);
    if (HasLineBreakOrNul(agent)) {
      return Refuse(ERROR_INVALID_PARAMETER, L"the agent contains a line break: " + Quote(agent));
    }
    settings.agent = ToUtf8(agent);
    return true;
  }
  if (option == INTERNET_OPTION_UNIX_SOCKET_PATH) {
    if (buffer == nullptr && bufferLength > 0) {
      return Refuse(ERROR_INVALID_PARAMETER, L"the socket path is missing");
    }
    const std::wstring_view path(static_cast<const wchar_t*>(buffer), bufferLength);
    if (path.find(L'\0') != std::wstring_view::npos) {
      return Refuse(ERROR_INVALID_PARAMETER, L"the socket path contains NUL");
    }
    settings.unixSocketPath = ToUtf8(path);
    return true;
  }
  if (option == INTERNET_OPTION_HTTP_DECODING) {
    if (buffer == nullptr || bufferLength != sizeof(DWORD)) {
      return Refuse(ERROR_INVALID_PARAMETER, L"the option takes a DWORD");
    }
    DWORD on = 0;
    std::memcpy(&on, buffer, sizeof on);
    settings.decodeContent = on != 0;
    return true;
  }
  std::uint64_t value = 0;
  if (!ReadNumber(buffer, bufferLength, value)) {
    return false;
  }
  // For these two 0 has a meaning: no least rate, and no bound on the whole request. For a wait or
  // a response limit it would leave no room, so it is refused.
  const bool mayBeZero =
      option == INTERNET_OPTION_LEAST_RATE_BYTES || option == INTERNET_OPTION_TOTAL_TIMEOUT;
  if (value == 0 && !mayBeZero) {
    return Refuse(ERROR_INVALID_PARAMETER,
                  L"option " + std::to_wstring(option) + L" must be more than 0");
  }
  switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT:
      settings.connectTimeout = AsMilliseconds(value);
      return true;
    case INTERNET_OPTION_IDLE_TIMEOUT:
      settings.idleTimeout = AsMilliseconds(value);
      return true;
    case INTERNET_OPTION_LEAST_RATE_BYTES:
      // The rate is one setting with two options; each changes its half and keeps the other.
      // Setting bytes to 2048 with the default window of 60000 asks for 2048 bytes a minute, not a
      // second.
      settings.leastRate.bytes = value;
      return true;
    case INTERNET_OPTION_LEAST_RATE_WINDOW:
      settings.leastRate.window = AsMilliseconds(value);
      return true;
    case INTERNET_OPTION_TOTAL_TIMEOUT:
      settings.totalTimeout = AsMilliseconds(value);
      return true;
    case INTERNET_OPTION_RESPONSE_LIMIT:
      settings.responseLimit = value;
      return true;
    default:
      return Refuse(ERROR_INVALID_PARAMETER, L"unsupported option " + std::to_wstring(option));
  }
}

}  // namespace

HINTERNET InternetOpenW(const wchar_t* agent, DWORD accessType, const wchar_t* proxy,
                        const wchar_t* proxyBypass, DWORD flags) {
  return Guarded<HINTERNET>(nullptr, [&]() -> HINTERNET {
    if (!EnsureCurl()) {
      return nullptr;
    }
    if (accessType != INTERNET_OPEN_TYPE_PRECONFIG && accessType != INTERNET_OPEN_TYPE_DIRECT) {
      Refuse(ERROR_INVALID_PARAMETER, L"unsupported access type " + std::to_wstring(accessType));
      return nullptr;
    }
    if ((proxy != nullptr && *proxy != L'\0') ||
        (proxyBypass != nullptr && *proxyBypass != L'\0')) {
      Refuse(ERROR_INVALID_PARAMETER, L"named proxies are not supported");
      return nullptr;
    }
    if (flags != 0) {
      Refuse(ERROR_INVALID_PARAMETER, L"only synchronous use is supported");
      return nullptr;
    }
    // A null agent becomes an empty one, as a view must not be built from null.
    const std::wstring_view agentText = agent != nullptr ? agent : L"";
    if (HasLineBreakOrNul(agentText)) {
      Refuse(ERROR_INVALID_PARAMETER, L"the agent contains a line break: " + Quote(agentText));
      return nullptr;
    }
    auto settings = std::make_shared<wininet::TransportSettings>();
    settings->agent = ToUtf8(agentText);
    if (accessType != INTERNET_OPEN_TYPE_DIRECT) {
      wininet::ReadProxyEnvironment(*settings);
    }
    auto session = std::make_unique<Session>(std::move(settings));
    // The holder lets go only after the handle is registered, so an exception on the way here
    // frees the session. From then on the handle is the caller's until InternetCloseHandle.
    wininet::Register(session.get());
    return session.release();
  });
}

HINTERNET InternetConnectW(HINTERNET internet, const wchar_t* serverName, INTERNET_PORT port,
                           const wchar_t* userName, const wchar_t* password, DWORD service,
                           DWORD /*flags*/, DWORD_PTR /*context*/) {
  return Guarded<HINTERNET>(nullptr, [&]() -> HINTERNET {
    auto* session = FindAs<Session>(internet, Kind::Internet);
    if (session == nullptr) {
      return nullptr;
    }
    if (service != INTERNET_SERVICE_HTTP) {
      Refuse(ERROR_INVALID_PARAMETER, L"only the HTTP service is supported");
      return nullptr;
    }
    if ((userName != nullptr && *userName != L'\0') ||
        (password != nullptr && *password != L'\0')) {
      Refuse(ERROR_INVALID_PARAMETER, L"credentials travel in the request headers");
      return nullptr;
    }
    auto connection = std::make_unique<Connection>();
    // The pool takes the session's settings object as it is now; an option set on the internet
    // handle later does not reach this connection. Requests share the pool, so it is held by
    // shared_ptr and can outlive the connection handle.
    connection->m_pool = std::make_shared<wininet::ConnectionPool>(session->m_settings);
    connection->m_pool->m_connections = wininet::MakeShare(false);
    if (!connection->m_pool->m_connections) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    connection->m_serverName = serverName != nullptr ? serverName : L"";
    // A name that cannot be a host still opens a connection: the empty m_urlHost leaves a
    // request's URL empty, and HttpSendRequestW reports the name when it finds that.
    connection->m_urlHost = UrlHost(connection->m_serverName);
    // Port 0 is kept as it is, since the scheme that decides its default is known only when a
    // request is opened.
    connection->m_port = port;
    wininet::Register(connection.get());
    return connection.release();
  });
}

HINTERNET HttpOpenRequestW(HINTERNET connect, const wchar_t* verb, const wchar_t* objectName,
                           const wchar_t* version, const wchar_t* referrer,
                           const wchar_t** acceptTypes, DWORD flags, DWORD_PTR /*context*/) {
  return Guarded<HINTERNET>(nullptr, [&]() -> HINTERNET {
    auto* connection = FindAs<Connection>(connect, Kind::Connect);
    if (connection == nullptr) {
      return nullptr;
    }
    const std::wstring_view method = verb != nullptr ? verb : L"GET";
    if (!IsHeaderToken(method)) {
      Refuse(ERROR_INVALID_PARAMETER, L"the method is not an HTTP token: " + Quote(method));
      return nullptr;
    }
    std::wstring_view uri = objectName != nullptr ? objectName : L"";
    if (HasLineBreakOrNul(uri)) {
      Refuse(ERROR_INVALID_PARAMETER,
             L"the request URI contains a line break or NUL: " + Quote(uri));
      return nullptr;
    }
    // The URI is not percent-encoded here. A space would end the target in the request line, so it
    // is refused; characters beyond ASCII pass and are written to the URL as UTF-8.
    for (wchar_t c : uri) {
      if (c <= 0x20 || c == 0x7F) {
        Refuse(ERROR_INTERNET_INVALID_URL,
               L"the request URI contains a space or a control character: " + Quote(uri));
        return nullptr;
      }
    }
    const std::wstring_view versionText = version != nullptr ? version : L"";
    if (!versionText.empty() && versionText != L"HTTP/1.1" && versionText != L"HTTP/1.0") {
      Refuse(ERROR_INVALID_PARAMETER, L"unsupported HTTP version " + Quote(versionText));
      return nullptr;
    }
    if (referrer != nullptr && *referrer != L'\0') {
      Refuse(ERROR_INVALID_PARAMETER, L"referrers are not supported");
      return nullptr;
    }

    auto request = std::make_unique<Request>();
    // The list ends at a null entry. Two types, text/html and image/png, give the line Accept:
    // text/html, image/png; a null list or one without entries leaves the line empty.
    if (acceptTypes != nullptr && acceptTypes[0] != nullptr) {
      std::string& line = request->m_acceptLine;
      line = "Accept: ";
      for (const wchar_t** type = acceptTypes; *type != nullptr; ++type) {
        if (HasLineBreakOrNul(*type)) {
          Refuse(ERROR_INVALID_PARAMETER,
                 L"an accepted media type contains a line break: " + Quote(*type));
          return nullptr;
        }
        if (type != acceptTypes) {
          line += ", ";
        }
        detail::AppendWideAsUtf8(*type, line);
      }
    }
    request->m_pool = connection->m_pool;
    // The request keeps the settings the connection has at this moment. A later option swaps the
    // pool's pointer, not this one.
    request->m_settings = connection->m_pool->m_settings;
    request->m_serverName = connection->m_serverName;
    request->m_secure = (flags & INTERNET_FLAG_SECURE) != 0;
    request->m_keepConnection = (flags & INTERNET_FLAG_KEEP_CONNECTION) != 0;
    request->m_http10 = versionText == L"HTTP/1.0";
    request->m_method = ToUtf8(method);
    request->m_port = connection->m_port != 0
                          ? connection->m_port
                          : (request->m_secure ? kDefaultHttpsPort : kDefaultHttpPort);

    // The URL gives libcurl the scheme, the host and the port; the path and
    // query go out as given (libcurl is told not to normalise them).
    const std::string& host = connection->m_urlHost;
    if (!host.empty()) {
      // Written in place: a request is opened for every call.
      std::string& url = request->m_url;
      // Scheme, colons, port and slash take at most 15 characters, so 32 leaves room to spare. A
      // URI with characters beyond ASCII takes more bytes than it counts and may still make the
      // string grow.
      url.reserve(host.size() + uri.size() + 32);
      url = request->m_secure ? "https://" : "http://";
      url += host;
      url += ':';
      url += std::to_string(request->m_port);
      // A URI without its leading slash gets one: host h, port 443 and URI a?b=1 give h:443/a?b=1
      // after the scheme. An empty URI becomes the root path.
      if (uri.empty() || uri[0] != L'/') {
        url += '/';
      }
      detail::AppendWideAsUtf8(uri, url);
    }
    wininet::Register(request.get());
    return request.release();
  });
}

bool HttpSendRequestW(HINTERNET handle, const wchar_t* headers, DWORD headersLength,
                      const void* optional, DWORD optionalLength) {
  return Guarded<bool>(false, [&]() -> bool {
    auto* request = FindAs<Request>(handle, Kind::Request);
    if (request == nullptr) {
      return false;
    }
    if (request->Sent()) {
      return Refuse(ERROR_INVALID_PARAMETER, L"the request has been sent already");
    }
    if (optional == nullptr && optionalLength > 0) {
      return Refuse(ERROR_INVALID_PARAMETER, L"body bytes are missing");
    }
    std::wstring_view block;
    if (headers != nullptr) {
      // The largest DWORD, what -1 converts to, says that the block ends at its NUL; another
      // length is taken as given.
      block = headersLength == std::numeric_limits<DWORD>::max()
                  ? std::wstring_view(headers)
                  : std::wstring_view(headers, headersLength);
    }
    // The lines live in the pool so that their storage serves the connection's next request. Each
    // send writes over them, which works as long as the requests of a connection are sent one
    // after another.
    std::vector<std::string>& lines = request->m_pool->m_sentHeaderLines;
    if (!ParseHeaderBlock(block, lines)) {
      return false;
    }
    // HttpOpenRequestW left the URL empty for a server name that cannot be a host. The test comes
    // after the headers, so a bad header line is reported first.
    if (request->m_url.empty()) {
      return Refuse(ERROR_INTERNET_NAME_NOT_RESOLVED, L"not a host name: " +
                                                          Quote(request->m_serverName) + L" (" +
                                                          wininet::DescribeTarget(*request) + L")");
    }
    return request->Start(lines, optional, optionalLength);
  });
}

bool HttpQueryInfoW(HINTERNET handle, DWORD infoLevel, void* buffer, DWORD* bufferLength,
                    DWORD* index) {
  return Guarded<bool>(false, [&]() -> bool {
    Request* request = FindSentRequest(handle);
    if (request == nullptr) {
      return false;
    }
    if (bufferLength == nullptr || (index != nullptr && *index != 0)) {
      return Refuse(ERROR_INVALID_PARAMETER, L"the buffer length is missing");
    }
    // infoLevel carries two things: what is asked, and in its flags whether the answer is a DWORD
    // or a 64-bit number. Without a flag it is text.
    const DWORD numberFlags = infoLevel & (HTTP_QUERY_FLAG_NUMBER | HTTP_QUERY_FLAG_NUMBER64);
    const DWORD level = infoLevel & ~(HTTP_QUERY_FLAG_NUMBER | HTTP_QUERY_FLAG_NUMBER64);
    if ((level != HTTP_QUERY_STATUS_CODE && level != HTTP_QUERY_CONTENT_LENGTH &&
         level != HTTP_QUERY_RAW_HEADERS_CRLF) ||
        numberFlags == (HTTP_QUERY_FLAG_NUMBER | HTTP_QUERY_FLAG_NUMBER64) ||
        (level == HTTP_QUERY_RAW_HEADERS_CRLF && numberFlags != 0)) {
      return Refuse(ERROR_INVALID_PARAMETER,
                    L"unsupported information level " + std::to_wstring(infoLevel));
    }
    if (level == HTTP_QUERY_RAW_HEADERS_CRLF) {
      return CopyText(std::string_view(request->Head()), buffer, bufferLength);
    }
    std::uint64_t value = 0;
    if (level == HTTP_QUERY_STATUS_CODE) {
      value = static_cast<DWORD>(request->StatusCode());
    } else {
      const curl_off_t length = request->AnnouncedLength();
      // A length below 0 stands for a response that did not announce one; 0 is a real answer, an
      // empty body.
      if (length < 0) {
        return Refuse(ERROR_HTTP_HEADER_NOT_FOUND, L"the response announces no body length");
      }
      value = static_cast<std::uint64_t>(length);
    }
    if (numberFlags == HTTP_QUERY_FLAG_NUMBER64) {
      if (buffer == nullptr || *bufferLength < sizeof(std::uint64_t)) {
        *bufferLength = sizeof(std::uint64_t);
        return Refuse(ERROR_INSUFFICIENT_BUFFER, std::wstring());
      }
      std::memcpy(buffer, &value, sizeof(std::uint64_t));
      *bufferLength = sizeof(std::uint64_t);
      return true;
    }
    if (numberFlags == HTTP_QUERY_FLAG_NUMBER) {
      // A value too large for a DWORD fails as if the buffer were short, but the size given back
      // is 8: a body of 5368709120 bytes is above 4294967295, so the caller learns to ask with
      // HTTP_QUERY_FLAG_NUMBER64. A larger buffer with the same flag fails the same way.
      if (buffer == nullptr || *bufferLength < sizeof(DWORD) ||
          value > std::numeric_limits<DWORD>::max()) {
        *bufferLength = value > std::numeric_limits<DWORD>::max()
                            ? static_cast<DWORD>(sizeof(std::uint64_t))
                            : static_cast<DWORD>(sizeof(DWORD));
        return Refuse(ERROR_INSUFFICIENT_BUFFER, std::wstring());
      }
      const auto number = static_cast<DWORD>(value);
      std::memcpy(buffer, &number, sizeof(DWORD));
      *bufferLength = sizeof(DWORD);
      return true;
    }
    const std::wstring text = std::to_wstring(value);
    return CopyText(std::wstring_view(text), buffer, bufferLength);
  });
}

bool InternetQueryDataAvailable(HINTERNET handle, DWORD* bytesAvailable, DWORD flags,
                                DWORD_PTR /*context*/) {
  return Guarded<bool>(false, [&]() -> bool {
    Request* request = FindSentRequest(handle);
    if (request == nullptr) {
      return false;
    }
    if (bytesAvailable == nullptr || flags != 0) {
      return Refuse(ERROR_INVALID_PARAMETER, L"the count to fill is missing");
    }
    if (!request->WaitForBody()) {
      return false;
    }
    // The count is capped, since a size_t may not fit a DWORD; a caller that reads what it is told
    // and asks again gets to the rest.
    const std::size_t unread = request->Unread();
    *bytesAvailable = unread > std::numeric_limits<DWORD>::max() ? std::numeric_limits<DWORD>::max()
                                                                 : static_cast<DWORD>(unread);
    return true;
  });
}

bool InternetReadFile(HINTERNET handle, void* buffer, DWORD toRead, DWORD* read) {
  return Guarded<bool>(false, [&]() -> bool {
    Request* request = FindSentRequest(handle);
    if (request == nullptr) {
      return false;
    }
    if (read == nullptr || (buffer == nullptr && toRead > 0)) {
      return Refuse(ERROR_INVALID_PARAMETER, L"the buffer is missing");
    }
    *read = 0;
    // Asking for nothing succeeds without touching the transfer, so 0 bytes read here does not
    // mean that the body has ended. The count is 0 already, and stays so when the read below
    // fails.
    if (toRead == 0) {
      return true;
    }
    std::size_t taken = 0;
    if (!request->Read(static_cast<char*>(buffer), toRead, taken)) {
      return false;
    }
    *read = static_cast<DWORD>(taken);
    return true;
  });
}

bool InternetSetOptionW(HINTERNET handle, DWORD option, const void* buffer, DWORD bufferLength) {
  return Guarded<bool>(false, [&]() -> bool {
    InternetHandle* open = wininet::FindOpen(handle);
    if (open == nullptr) {
      return false;
    }
    // This points at the pointer that the handle holds, not at the settings, so that the swap at
    // the end is seen by what is opened from the handle later.
    wininet::SharedSettings* target = nullptr;
    if (open->m_kind == Kind::Internet) {
      target = &static_cast<Session*>(open)->m_settings;
    } else if (open->m_kind == Kind::Connect) {
      target = &static_cast<Connection*>(open)->m_pool->m_settings;
    } else {
      return Refuse(ERROR_INTERNET_INCORRECT_HANDLE_TYPE,
                    L"options are set on internet and connection handles");
    }
    // The objects in use are never changed: requests hold them while they
    // run.
    auto changed = std::make_shared<wininet::TransportSettings>(**target);
    // Only a copy whose option was accepted replaces the old object; a refusal drops the copy, and
    // the handle keeps its settings.
    if (!ChangeSetting(*changed, option, buffer, bufferLength)) {
      return false;
    }
    *target = std::move(changed);
    return true;
  });
}

bool HttpQueryFailure(HINTERNET handle, RequestFailureInfo* info) {
  return Guarded<bool>(false, [&]() -> bool {
    // Looks for the request alone, without FindSentRequest's demand for a head, so that a request
    // which failed before its head arrived can still be asked for the cause.
    auto* request = FindAs<Request>(handle, Kind::Request);
    if (request == nullptr) {
      return false;
    }
    if (info == nullptr) {
      return Refuse(ERROR_INVALID_PARAMETER, L"the information to fill is missing");
    }
    *info = wininet::DescribeCause(*request);
    return true;
  });
}

namespace {

// A transfer that reaches the cookie store of pool, made for the store's
// reading and changes (libcurl has no calls on the store itself); null,
// with the last error set, when memory ran out.
CurlEasy CookieStoreAccess(wininet::ConnectionPool& pool) {
  // The store is made on first use and stays in the pool. When it cannot be made, the next step
  // creates no transfer, and both failures end in the one error below.
  if (!pool.m_cookies) {
    pool.m_cookies = wininet::MakeCookieStore();
  }
  CurlEasy easy(pool.m_cookies ? curl_easy_init() : nullptr);
  // Setting the share is what joins the transfer to the store; without it, the cookies would be
  // the transfer's own and go with it. The transfer is never run here, it only carries the calls.
  if (!easy || curl_easy_setopt(easy.get(), CURLOPT_SHARE, pool.m_cookies.get()) != CURLE_OK) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY, L"the cookie store could not be reached");
    return nullptr;
  }
  return easy;
}

}  // namespace

bool InternetQueryCookies(HINTERNET handle, std::string* lines) {
  return Guarded<bool>(false, [&]() -> bool {
    auto* connection = FindAs<Connection>(handle, Kind::Connect);
    if (connection == nullptr) {
      return false;
    }
    if (lines == nullptr) {
      return Refuse(ERROR_INVALID_PARAMETER, L"the text to fill is missing");
    }
    lines->clear();
    wininet::ConnectionPool& pool = *connection->m_pool;
    // No store means no cookies yet, which is an empty list and not a failure. Returning here also
    // keeps a mere query from making a store.
    if (!pool.m_cookies) {
      return true;
    }
    CurlEasy easy = CookieStoreAccess(pool);
    if (!easy) {
      return false;
    }
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(easy.get(), CURLINFO_COOKIELIST, &list) != CURLE_OK) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY, L"the cookies could not be read");
      return false;
    }
    // The list is a copy that libcurl makes for the caller, so it must be freed here; held does
    // that even when adding to lines throws. An empty store gives a null list, and the loop does
    // not run.
    const CurlList held(list);
    for (const curl_slist* item = list; item != nullptr; item = item->next) {
      *lines += item->data;
      *lines += '\n';
    }
    return true;
  });
}

bool InternetChangeCookies(HINTERNET handle, const char* command) {
  return Guarded<bool>(false, [&]() -> bool {
    auto* connection = FindAs<Connection>(handle, Kind::Connect);
    if (connection == nullptr) {
      return false;
    }
    if (command == nullptr || HasLineBreakOrNul(std::string_view(command))) {
      return Refuse(ERROR_INVALID_PARAMETER, L"a cookie is one line");
    }
    CurlEasy easy = CookieStoreAccess(*connection->m_pool);
    if (!easy) {
      return false;
    }
    // libcurl carries this out at once, with no transfer run. The text is a cookie, as a
    // Set-Cookie line or in the Netscape format that InternetQueryCookies gives out, or a word
    // such as ALL, which empties the store. As the store is made on demand, a cookie can be put in
    // before the first request.
    if (curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, command) != CURLE_OK) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY, L"the cookie store could not be changed");
      return false;
    }
    return true;
  });
}

bool InternetCloseHandle(HINTERNET handle) {
  // Unregistering comes before the delete, so that a handle is no longer found once its object
  // goes. Only a handle that Unregister accepts is deleted, which keeps one handle from being
  // deleted twice.
  if (handle == nullptr || !wininet::Unregister(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  delete handle;
  return true;
}

}  // namespace orvplatform
