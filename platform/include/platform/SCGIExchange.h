// One SCGI exchange: a request sent on a connection of its own and the
// CGI-style response read back, as a non-blocking state machine over one
// socket. Internal to the library.
//
// The exchange never waits itself. Whoever drives it asks for the socket,
// the events it waits for and the next deadline, waits for any of them
// (poll, or a loop that waits for other sockets as well), and calls Step;
// RunExchange is that loop for a single exchange.
//
// The request is the netstring of its variables (CONTENT_LENGTH first), a
// ",", then the body. The response is a head of "Name: value" lines up to
// an empty line ("Status: 200 OK" optional, 200 without it; a first line
// "HTTP/1.x 200 OK" serves as well), then the body: Content-Length bytes,
// or up to the close when the head gives no length.
//
// The bounds are those of an HTTP request: the connect time-out, the
// longest silence once connected, the least rate (request and response
// bytes together in every window once connected), the total time-out, the
// response limit (announced or arrived) and the head limit.
#ifndef ORVPLATFORM_SCGIEXCHANGE_H
#define ORVPLATFORM_SCGIEXCHANGE_H

#include <netdb.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/PlatformExport.h"

namespace orvplatform::scgi {

using Clock = std::chrono::steady_clock;

// Where the server listens: a Unix domain socket when socketPath is not
// empty, else host and port over TCP.
struct Endpoint {
  std::string host;
  int port = 0;
  std::string socketPath;
};

// What one exchange may cost; the defaults are an HTTP request's.
struct Bounds {
  std::chrono::milliseconds connectTimeout{60000};
  std::chrono::milliseconds idleTimeout{60000};
  std::uint64_t leastRateBytes = 60 * 1024;  // 0 turns the least rate off
  std::chrono::milliseconds leastRateWindow{60000};
  std::chrono::milliseconds totalTimeout{0};  // 0: none
  std::uint64_t responseLimit = std::uint64_t{256} << 20;
  std::size_t headLimit = std::size_t{192} << 10;
};

enum class Failure : unsigned char {
  None,
  NoMemory,           // the response could not be stored
  Resolve,            // the host name did not resolve (SystemError: getaddrinfo's code)
  NoDescriptor,       // no file descriptor was free (SystemError: errno)
  Connect,            // no connection could be made (SystemError: errno)
  ConnectTimeout,     // Bounds::connectTimeout ran out while connecting
  Silence,            // nothing moved for Bounds::idleTimeout
  TooSlow,            // less than the least rate moved in a window
  TotalTimeout,       // Bounds::totalTimeout ran out
  Broken,             // sending or receiving failed (SystemError: errno)
  HeadTooLarge,       // the head went past Bounds::headLimit
  HeadLine,           // a head line is no "Name: value" (Refused: the line)
  Status,             // the Status is no status code (Refused: its value)
  BadLength,          // a Content-Length that is no number or disagrees (Refused)
  AnnouncedTooLarge,  // the head announces more than the response limit
  ResponseTooLarge,   // the body went past the response limit
  ClosedInHead,       // the server closed before the head ended
  ClosedInBody,       // the server closed before Content-Length bytes came
  Deadline,           // the deadline of the batch's task it ran in passed (Fibers.h)
  Cancelled,          // the batch it ran in was cancelled
};

using HeaderLines = std::vector<std::pair<std::string, std::string>>;

// The request's bytes: the netstring of variables (each name and value
// followed by a NUL), a ",", then body. The variables go in their order;
// the caller puts CONTENT_LENGTH first and SCGI "1" next.
ORVPLATFORM_API std::string ComposeRequest(const HeaderLines& variables, std::string_view body);

class ORVPLATFORM_API Exchange {
 public:
  enum class Phase : unsigned char {
    Unstarted,
    Connecting,
    Sending,
    ReceivingHead,
    ReceivingBody,
    Done,  // ended: Failed() says whether the response is whole
  };

  Exchange() = default;
  // Closes the socket if it is open.
  ~Exchange();
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  // Resolves the endpoint's name, opens a non-blocking socket and begins to
  // connect; the clock of every bound starts at now. request is what
  // ComposeRequest made. Done at once when the name does not resolve or no
  // connection can even begin. Name resolution itself blocks (for a name
  // that is no address) and is not bounded by the connect time-out.
  // REQUIRES: the phase is Unstarted.
  void Start(const Endpoint& endpoint, const Bounds& bounds, std::string request,
             Clock::time_point now);

  // The socket to wait on; -1 once Done.
  int Socket() const { return m_socket; }
  // The poll events waited for: POLLOUT while connecting and sending,
  // POLLIN while receiving; 0 once Done.
  short Events() const;
  // When the next bound runs out; Step is due then even when the socket
  // has not become ready. Clock::time_point::max() when no bound runs.
  Clock::time_point Deadline() const;
  // Moves the exchange on: revents as poll gave them for Socket() (0 when
  // only the deadline came), now the time of the call. Any phase's work is
  // done as far as the socket allows without waiting, then the bounds are
  // looked at.
  void Step(short revents, Clock::time_point now);
  // Ends the exchange where it stands with failure, closing the socket.
  void Abandon(Failure failure);

  Phase CurrentPhase() const { return m_phase; }
  bool Done() const { return m_phase == Phase::Done; }
  bool Failed() const { return m_failure != Failure::None; }
  Failure FailureCause() const { return m_failure; }
  // errno, or getaddrinfo's code for Resolve.
  int SystemError() const { return m_systemError; }
  // The head line or value that a failure refused, as it came.
  const std::string& Refused() const { return m_refused; }
  const Bounds& Limits() const { return m_bounds; }
  const Endpoint& Target() const { return m_endpoint; }

  // The response; the status and the lines are there once the head has
  // ended, the body as it arrives.
  int StatusCode() const { return m_status; }
  const HeaderLines& Headers() const { return m_headers; }
  std::vector<char>& Body() { return m_body; }
  // The body's bytes that have arrived, those handed to a sink included.
  std::uint64_t BodyBytes() const { return m_handed + m_body.size(); }
  // Hands the body's bytes to sink as they arrive, once the head has ended,
  // rather than keeping them in Body(); when sink returns false the bytes
  // stay, and the body is kept from then on. What sink throws leaves Step.
  void SetBodySink(std::function<bool(const char*, std::size_t)> sink) { m_sink = std::move(sink); }
  // The head's Content-Length; -1 when it gives none.
  std::int64_t AnnouncedLength() const { return m_announced; }

 private:
  void BeginConnect(Clock::time_point now);
  void Connected(Clock::time_point now);
  void Send(Clock::time_point now);
  void Receive(Clock::time_point now);
  // Takes the head once it has ended; false when it is refused (failed).
  bool ReadHead(std::size_t headLength);
  bool TakeBodyBytes(const char* data, std::size_t count);
  // The body's bytes to the sink, if one takes them.
  void HandOut();
  void CheckBounds(Clock::time_point now);
  void Finish();
  void Fail(Failure failure, int systemError = 0);
  void CloseSocket();

  Phase m_phase = Phase::Unstarted;
  Failure m_failure = Failure::None;
  int m_systemError = 0;
  int m_socket = -1;
  Endpoint m_endpoint;
  Bounds m_bounds;
  addrinfo* m_addresses = nullptr;
  const addrinfo* m_nextAddress = nullptr;

  std::string m_request;
  std::size_t m_sent = 0;

  std::string m_head;
  std::string m_refused;
  int m_status = 0;
  HeaderLines m_headers;
  std::int64_t m_announced = -1;
  std::vector<char> m_body;
  std::uint64_t m_handed = 0;  // the body's bytes handed to m_sink
  std::function<bool(const char*, std::size_t)> m_sink;

  Clock::time_point m_started;
  Clock::time_point m_lastActivity;
  // The least rate's window: when it began and what had moved by then.
  Clock::time_point m_windowStart;
  std::uint64_t m_windowMark = 0;
  std::uint64_t m_moved = 0;
};

// Runs exchange, started already, to its end, waiting with poll.
ORVPLATFORM_API void RunExchange(Exchange& exchange);

}  // namespace orvplatform::scgi

#endif
