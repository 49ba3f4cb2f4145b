/*
 * Sends a request over SCGI and turns the answer, or the failure, into what the HTTP client's
 * callers expect. Both public send methods end in Send, which has ComposeVariables translate the
 * request, the credentials and the settings into CGI variables, runs one Exchange, fills the
 * response and raises an error if the exchange failed. The variable list and the header block are
 * members rebuilt by every request, so one object can serve only one request at a time.
 */
#include "http/SCGIClient.h"

#include <netdb.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "frame/ErrorReporting.h"
#include "frame/TextConversion.h"
#include "http/ClientSettings.h"
#include "http/QuotedText.h"
#include "http/TransportFailure.h"
#include "platform/CException.h"
#include "platform/CodePage.h"
#include "platform/SystemError.h"
#include "platform/WinInet.h"

namespace Orv_Net_HTTP {

namespace {

namespace msg = orvan::msg;
using orvplatform::DWORD;
using orvplatform::RequestFailureCause;
using orvplatform::RequestFailureInfo;
using orvplatform::scgi::Exchange;
using orvplatform::scgi::Failure;

// The most of a server's text that a message quotes.
constexpr std::size_t kQuotedBytes = 64;

std::string Narrow(std::wstring_view text) {
  return orvan::ToNarrow(std::wstring(text), orvplatform::CP_UTF8);
}

// A server's text as a message quotes it: its first bytes as a URL's are
// quoted, "..." after them when there are more.
std::string QuotedServerText(std::string_view text) {
  // The limit counts the server's bytes, not the quoted characters: 64 blanks become 64 times %20,
  // or 192 characters. A text of 70 bytes shows its first 64, the closing quote and then the dots.
  std::string quote = "\"";
  for (std::size_t i = 0; i < text.size() && i < kQuotedBytes; ++i) {
    AppendQuotedByte(quote, static_cast<unsigned char>(text[i]));
  }
  quote += '"';
  if (text.size() > kQuotedBytes) {
    quote += "...";
  }
  return quote;
}

// Where the exchange went, in the words the HTTP transport uses.
std::wstring DescribeTarget(const orvplatform::scgi::Endpoint& endpoint) {
  // A socket path decides alone. Send fills in host and port even when a path is set, so testing
  // them first would name the wrong target.
  if (!endpoint.socketPath.empty()) {
    return L"SCGI, Unix socket " + orvan::ToWide(endpoint.socketPath, orvplatform::CP_UTF8);
  }
  return L"SCGI, host " + orvan::ToWide(endpoint.host, orvplatform::CP_UTF8) + L", port " +
         std::to_wstring(endpoint.port);
}

std::string Number(std::uint64_t value) {
  return std::to_string(value);
}

std::uint64_t Milliseconds(std::chrono::milliseconds value) {
  return static_cast<std::uint64_t>(value.count());
}

// Raises 12811 for the failed exchange, its cause and the catalog's words
// for it, as the HTTP client raises a failed request.
// bodyBytes: how much of the body had come.
[[noreturn]] void ThrowExchangeFailure(const Exchange& exchange, std::size_t bodyBytes) {
  const orvplatform::scgi::Bounds& bounds = exchange.Limits();
  RequestFailureInfo info;
  info.target = DescribeTarget(exchange.Target());
  // A failed name lookup reports a getaddrinfo code, which strerror would misread as an errno
  // value. The text is copied at once because a later strerror call may overwrite its buffer.
  const std::string systemText = exchange.FailureCause() == Failure::Resolve
                                     ? gai_strerror(exchange.SystemError())
                                     : std::strerror(exchange.SystemError());
  // The default for an answer that cannot be understood: HeadLine, Status and BadLength keep it,
  // and the other cases that reach the end of the function replace it.
  DWORD code = orvplatform::ERROR_HTTP_INVALID_SERVER_RESPONSE;
  std::wstring detail;
  // Causes with a RequestFailureInfo of their own leave through ThrowRequestFailure and have no
  // break, so a return from it would run into the next case. The others set code and detail, then
  // break to the shared end.
  switch (exchange.FailureCause()) {
    case Failure::None:
    case Failure::NoMemory:
      throw std::bad_alloc();
    case Failure::ConnectTimeout:
      info.cause = RequestFailureCause::ConnectTimeout;
      info.limit = Milliseconds(bounds.connectTimeout);
      // The client's own time limit ran out here, so the text is that of ETIMEDOUT, whatever
      // SystemError() holds.
      info.text = orvan::ToWide(std::strerror(ETIMEDOUT), orvplatform::CP_UTF8);
      ThrowRequestFailure(orvplatform::ERROR_INTERNET_TIMEOUT, info);
    case Failure::Silence:
      info.cause = RequestFailureCause::IdleTimeout;
      info.limit = Milliseconds(bounds.idleTimeout);
      ThrowRequestFailure(orvplatform::ERROR_INTERNET_TIMEOUT, info);
    case Failure::TooSlow:
      info.cause = RequestFailureCause::LeastRate;
      // A rate needs both numbers: 1000 bytes in a window of 30 seconds is reported as limit 1000
      // and window 30000.
      info.limit = bounds.leastRateBytes;
      info.window = Milliseconds(bounds.leastRateWindow);
      ThrowRequestFailure(orvplatform::ERROR_INTERNET_TIMEOUT, info);
    case Failure::TotalTimeout:
      info.cause = RequestFailureCause::TotalTimeout;
      info.limit = Milliseconds(bounds.totalTimeout);
      ThrowRequestFailure(orvplatform::ERROR_INTERNET_TIMEOUT, info);
    case Failure::Deadline:
      info.cause = RequestFailureCause::Deadline;
      ThrowRequestFailure(orvplatform::ERROR_INTERNET_TIMEOUT, info);
    case Failure::Cancelled:
      info.cause = RequestFailureCause::Cancelled;
      ThrowRequestFailure(orvplatform::ERROR_INTERNET_OPERATION_CANCELLED, info);
    case Failure::AnnouncedTooLarge:
      info.cause = RequestFailureCause::AnnouncedTooLarge;
      info.limit = bounds.responseLimit;
      info.announced = static_cast<std::uint64_t>(exchange.AnnouncedLength());
      ThrowRequestFailure(orvplatform::ERROR_HTTP_RESPONSE_TOO_LARGE, info);
    case Failure::ResponseTooLarge:
      info.cause = RequestFailureCause::ResponseTooLarge;
      info.limit = bounds.responseLimit;
      ThrowRequestFailure(orvplatform::ERROR_HTTP_RESPONSE_TOO_LARGE, info);
    case Failure::Resolve:
      code = orvplatform::ERROR_INTERNET_NAME_NOT_RESOLVED;
      detail = orvan::FormatMessageById(msg::kSCGINotResolved, {systemText});
      break;
    case Failure::NoDescriptor:
      code = orvplatform::ERROR_TOO_MANY_OPEN_FILES;
      detail = orvan::FormatMessageById(msg::kSCGINoDescriptor, {systemText});
      break;
    case Failure::Connect:
      code = orvplatform::ERROR_INTERNET_CANNOT_CONNECT;
      detail = orvan::FormatMessageById(msg::kSCGINoConnection, {systemText});
      break;
    case Failure::Broken:
      code = orvplatform::ERROR_INTERNET_CONNECTION_RESET;
      detail = orvan::FormatMessageById(msg::kSCGIConnectionBroke, {systemText});
      break;
    case Failure::HeadTooLarge:
      code = orvplatform::ERROR_HTTP_HEADER_SIZE_OVERFLOW;
      detail = orvan::FormatMessageById(msg::kSCGIHeadTooLong, {Number(bounds.headLimit)});
      break;
    case Failure::HeadLine:
      detail = orvan::FormatMessageById(msg::kSCGIHeadLine, {QuotedServerText(exchange.Refused())});
      break;
    case Failure::Status:
      detail = orvan::FormatMessageById(msg::kSCGIStatus, {QuotedServerText(exchange.Refused())});
      break;
    case Failure::BadLength:
      detail =
          orvan::FormatMessageById(msg::kSCGIContentLength, {QuotedServerText(exchange.Refused())});
      break;
    case Failure::ClosedInHead:
      code = orvplatform::ERROR_INTERNET_CONNECTION_RESET;
      detail = orvan::FormatMessageById(msg::kSCGIClosedInHead, {});
      break;
    // The message sets what came against what was announced: 40 and 100 when the server closes
    // after 40 of 100 bytes.
    case Failure::ClosedInBody:
      code = orvplatform::ERROR_INTERNET_CONNECTION_RESET;
      detail = orvan::FormatMessageById(
          msg::kSCGIClosedInBody,
          {Number(bodyBytes), Number(static_cast<std::uint64_t>(exchange.AnnouncedLength()))});
      break;
  }
  // ThrowLastSystemError takes its code and text from the last error, so no call that could change
  // it may come between these two lines.
  orvplatform::SetLastError(code, detail + L" (" + info.target + L")");
  orvan::ThrowLastSystemError();
}

// The CGI variable of a request header: HTTP_ and the name in capitals,
// "-" as "_".
std::string VariableOfHeader(std::string_view name) {
  // X-Trace-Id becomes HTTP_X_TRACE_ID. Only the ASCII letters a to z are raised, by arithmetic
  // and not by toupper, so the locale has no influence; other bytes pass unchanged.
  std::string variable = "HTTP_";
  for (const char c : name) {
    variable += c == '-' ? '_' : (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return variable;
}

// The status and the lines of a head that has come.
void FillHead(const Exchange& exchange, HTTPResponseMessage& response) {
  // Can run twice for one response, first before the sink is asked and again in FillResponse. The
  // lines are therefore copied and stay in the exchange.
  response.SetStatusCode(static_cast<HTTPStatusCode>(exchange.StatusCode()));
  HTTPHeaderLines lines(exchange.Headers().begin(), exchange.Headers().end());
  response.Headers().swap(lines);
}

// The response as it stands: the status and the lines once the head came,
// the body bytes kept followed by one zero byte.
void FillResponse(Exchange& exchange, HTTPResponseMessage& response) {
  // Status 0 means that no head came. The response then keeps whatever the caller passed in.
  if (exchange.StatusCode() == 0) {
    return;
  }
  FillHead(exchange, response);
  std::vector<char>& body = exchange.Body();
  // An empty body gets no zero byte, so HasContent() stays false for it. Otherwise Length() counts
  // the extra byte: a body of 5 bytes gives 6.
  if (!body.empty()) {
    body.push_back('\0');
  }
  // The swap avoids copying the body and also removes bytes left from an earlier response, even
  // when the new body is empty. The content type is not touched.
  std::vector<char>& content = response.Content();
  content.swap(body);
}

}  // namespace

SCGIClient::SCGIClient(std::string host, int port, std::string socketPath)
    : m_host(std::move(host)), m_port(port), m_socketPath(std::move(socketPath)) {
}

// Only stores the credentials. ComposeVariables builds the header block anew each time, so they
// take effect with the next request.
void SCGIClient::SetCredentials(const wchar_t* userName, const wchar_t* password, int authMode) {
  orvplatform::WithMemoryException(
      [&] { m_authorization.SetCredentials(userName, password, authMode); });
}

void SCGIClient::SetSessionToken(const wchar_t* token) {
  orvplatform::WithMemoryException([&] { m_authorization.SetSessionToken(token); });
}

void SCGIClient::SetSettings(const HTTPClientSettings& settings) {
  orvplatform::WithMemoryException([&] {
    // Checked before the assignment, so that an exception from the check leaves the earlier
    // settings in force.
    CheckSettings(settings);
    m_settings = settings;
  });
}

HTTPClientSettings SCGIClient::GetSettings() const {
  return orvplatform::WithMemoryException([&] { return m_settings; });
}

void SCGIClient::ComposeVariables(const HTTPRequestMessage& request) {
  const std::wstring& method = request.GetMethod();
  const std::wstring& uri = request.GetRequestURI();
  // Each variable ends at a NUL in the netstring.
  if (method.find(L'\0') != std::wstring::npos || uri.find(L'\0') != std::wstring::npos) {
    RefuseRequestText(L"the method or the request URI contains NUL");
  }
  // The header block checks every name and value as the HTTP client does.
  BuildRequestHeaders(request, m_authorization, m_headerBlock);
  const HTTPContent& content = request.GetContent();
  m_variables.clear();
  // SCGI requires CONTENT_LENGTH to be the first variable, and to be present even when the body is
  // empty, so nothing may be added before it.
  m_variables.emplace_back("CONTENT_LENGTH", std::to_string(content.Length()));
  m_variables.emplace_back("SCGI", "1");
  m_variables.emplace_back("REQUEST_METHOD", Narrow(method));
  m_variables.emplace_back("REQUEST_URI", Narrow(uri));
  if (content.Length() > 0) {
    m_variables.emplace_back("CONTENT_TYPE", Narrow(content.GetContentType()));
  }
  const HTTPHeaderMap& headers = request.GetHeaders();
  // The header block leaves this entry out, so it is added here, and its value needs its own NUL
  // check.
  if (const auto accept = headers.find(HeaderName::Accept); accept != headers.end()) {
    if (accept->second.find(L'\0') != std::wstring::npos) {
      RefuseRequestText(L"the Accept header contains NUL");
    }
    m_variables.emplace_back("HTTP_ACCEPT", Narrow(accept->second));
  }
  if (!m_settings.userAgent.empty()) {
    m_variables.emplace_back("HTTP_USER_AGENT", m_settings.userAgent);
  }
  const std::wstring_view block(m_headerBlock);
  // Relies on every line ending in CR LF: without one, end would be npos and at would wrap round
  // to 1, and the loop would not end. For "X-Id: 7" at the start of the block, the colon is at 4,
  // the value at 6, end is 7 and the next line starts at 9.
  for (std::size_t at = 0; at < block.size();) {
    const std::size_t end = block.find(L"\r\n", at);
    const std::wstring_view line = block.substr(at, end - at);
    at = end + 2;
    const std::size_t colon = line.find(L':');
    const std::string name = Narrow(line.substr(0, colon));
    if (name == "Content-Type" || name == "Content-Length") {
      continue;  // the variables above carry them
    }
    // The 2 skips the colon and the blank after it. The Authorization line takes this path too and
    // reaches the server as HTTP_AUTHORIZATION.
    m_variables.emplace_back(VariableOfHeader(name), Narrow(line.substr(colon + 2)));
  }
}

void SCGIClient::SendRequest(HTTPResponseMessage& response, const HTTPRequestMessage& request) {
  Send(response, request, nullptr);
}

void SCGIClient::SendRequestToSink(HTTPResponseMessage& response, const HTTPRequestMessage& request,
                                   HTTPBodySink& sink) {
  Send(response, request, &sink);
}

void SCGIClient::Send(HTTPResponseMessage& response, const HTTPRequestMessage& request,
                      HTTPBodySink* sink) {
  orvplatform::WithMemoryException([&] {
    // Comes before the exchange exists, so text that is refused raises its error before any
    // connection is tried.
    ComposeVariables(request);
    const std::vector<char>& body = request.GetContent().GetContent();
    // Takes its size from Length(), as CONTENT_LENGTH does, and not from the vector, so the
    // announced and the sent size agree. The view borrows the request's bytes, which must stay
    // unchanged until the request has been composed.
    const std::string_view bodyBytes(body.data(), request.GetContent().Length());

    orvplatform::scgi::Endpoint endpoint;
    endpoint.host = m_host;
    endpoint.port = m_port;
    // The path in the settings wins over the one given at construction. When both are empty, the
    // endpoint is left with host and port.
    endpoint.socketPath =
        m_settings.unixSocketPath.empty() ? m_socketPath : m_settings.unixSocketPath;
    orvplatform::scgi::Bounds bounds;
    bounds.connectTimeout = m_settings.connectTimeout;
    bounds.idleTimeout = m_settings.idleTimeout;
    bounds.leastRateBytes = m_settings.leastRateBytes;
    bounds.leastRateWindow = m_settings.leastRateWindow;
    bounds.totalTimeout = m_settings.totalTimeout;
    bounds.responseLimit = m_settings.responseLimit;

    // A new exchange for each call, so no state of an earlier request or its failure carries over.
    Exchange exchange;
    exchange.Start(endpoint, bounds, orvplatform::scgi::ComposeRequest(m_variables, bodyBytes),
                   orvplatform::scgi::Clock::now());
    // The head has ended when the first bytes of the body come.
    bool asked = false;
    // The callback below holds references to these two flags, to response and to sink. The flags
    // are destroyed before the exchange, so it may call back only while RunExchange is running.
    bool taken = false;
    if (sink != nullptr) {
      exchange.SetBodySink([&](const char* bytes, std::size_t size) {
        // The sink is asked once, at the first piece, with status and header lines already in the
        // response for it to judge by. Its answer holds for all later pieces. Without body bytes
        // it is not asked at all.
        if (!asked) {
          asked = true;
          FillHead(exchange, response);
          taken = sink->TakesBody(response);
        }
        if (taken) {
          sink->Take(bytes, size);
        }
        return taken;
      });
    }
    orvplatform::scgi::RunExchange(exchange);
    // Read before FillResponse, which appends a zero byte to the exchange's body and then swaps it
    // away.
    const auto arrived = static_cast<std::size_t>(exchange.BodyBytes());
    // Done before the failure is raised, so a caller that catches the error still finds the
    // status, the lines and the part of the body that was kept.
    FillResponse(exchange, response);
    if (exchange.Failed()) {
      ThrowExchangeFailure(exchange, arrived);
    }
  });
}

}  // namespace Orv_Net_HTTP
