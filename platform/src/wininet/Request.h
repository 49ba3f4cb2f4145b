// The object behind a request handle. Internal to liborvplatform.
#ifndef ORVPLATFORM_SRC_WININET_REQUEST_H
#define ORVPLATFORM_SRC_WININET_REQUEST_H

#include <curl/curl.h>
#include <poll.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "InternetHandles.h"
#include "ResponseFraming.h"
#include "Transfer.h"
#include "TransportSettings.h"
#include "platform/WinInet.h"

namespace orvplatform::wininet {

// One request: its transfer on the connection's cache, and the window of
// body bytes that have arrived and not yet been read.
//
// The transfer goes through the phases in their order, except that Paused
// returns to Exchanging once the reader has emptied the window, and that it
// can end (Finished or Abandoned) from any phase after Unsent. Whether the
// response head has arrived is a matter of its own, told by the status code
// (the head may arrive before the connection is seen standing, and a
// transfer may end without one); why the transfer failed is the failure.
struct Request : InternetHandle {
  enum class Phase : unsigned char {
    Unsent,      // opened; Start has not run
    Connecting,  // in the pool's multi handle; the connection is not seen standing yet
    Exchanging,  // the connection stands: the request goes out, the response comes in
    Paused,      // the window is full; libcurl holds the transfer until the reader takes it
    Finished,    // libcurl ended it (Result() says how); it can serve the connection's next request
    Abandoned,   // ended here, or never started: not in the multi handle, never reused
  };

  enum class Failure : unsigned char {
    None,              // nothing has failed
    Transfer,          // libcurl ended it with Result(), or the answer was no HTTP response
    BodyNotStored,     // memory ran out for the window
    HeadNotStored,     // memory ran out for the response head's lines
    ConnectTimeout,    // no connection (TLS included) within the connect time-out
    Silence,           // nothing from the server for the idle time-out
    TooSlow,           // less than the least rate moved in a window of waiting
    TotalTimeout,      // the request went on past the total time-out
    HeadLineTooLong,   // a header line passed libcurl's bound on one line
    HeadTooLarge,      // the heads passed the settings' head limit together
    ResponseTooLarge,  // the body, announced or arrived, passed the response size limit
    BadLength,         // a Content-Length that is no number or disagrees with another
    NoCloseNotify,     // over TLS, the close that ends the body came without close_notify
    NotDecodable,      // the body came compressed and could not be decoded
    ClosedAfterSent,   // a kept connection closed after the request went out, before any answer
    TooManyCookies,    // the cookie store passed its bound (the store is emptied)
    Deadline,          // the deadline of the fiber it runs on passed (FiberGroup)
    Cancelled,         // the fiber group it runs on was cancelled
  };

  Request() : InternetHandle(Kind::Request) {}
  ~Request() override;

  // Sends the request with the given header lines (UTF-8, without CR LF)
  // and body, and waits until libcurl has taken the body and the response
  // head has arrived. False with the last error set. The body is read from
  // where it lies; should the response need its reader before all of it is
  // taken, it is copied, so the caller may release it once Start returns.
  // A request is started once, whatever comes of it.
  // REQUIRES: !Sent().
  bool Start(const std::vector<std::string>& headerLines, const void* body, std::size_t bodyLength);
  // Waits until body bytes are waiting or the body is complete. False, with
  // the last error set, when the transfer failed before either.
  // REQUIRES: HeadArrived().
  bool WaitForBody();
  std::size_t Unread() const { return m_transfer ? m_transfer->m_window.size() - m_windowRead : 0; }
  std::size_t Take(char* target, std::size_t count);
  // Reads up to count body bytes into target: those unread in the window,
  // or else the next to arrive, which libcurl's callback then writes
  // straight into target (the window takes what does not fit), so that a
  // reader with room for the body copies it once. read 0: the body is
  // complete. False, with the last error set, when the transfer failed
  // before a byte came.
  // REQUIRES: HeadArrived().
  bool Read(char* target, std::size_t count, std::size_t& read);
  // The body length that the response head announces; -1 when it announces
  // none.
  // REQUIRES: HeadArrived().
  curl_off_t AnnouncedLength() const;
  // The final response head's bytes as they arrived: the status line and
  // the header lines, each with its line end, without the blank line that
  // ends the head. Interim heads and trailers are not in it. A request
  // whose head arrived holds its transfer to its end.
  // REQUIRES: HeadArrived().
  const std::string& Head() const { return m_transfer->m_head; }

  bool Sent() const { return m_phase != Phase::Unsent; }
  // A final response head has arrived (interim ones do not count).
  bool HeadArrived() const { return m_statusCode != 0; }
  // Whether the pool's cookie store keeps no more than the settings' bound,
  // counted once in a while as Set-Cookie lines arrive; false, the pool
  // marked to empty it, when it went past.
  bool CookieStoreWithinBound();
  long StatusCode() const { return m_statusCode; }
  Failure FailureCause() const { return m_failure; }
  CURLcode Result() const { return m_result; }
  const TransportSettings& Settings() const { return *m_settings; }
  // The bounds in force for this request, read when it starts.
  TransferRate LeastRate() const { return m_leastRate; }
  std::uint64_t ResponseLimit() const { return m_responseLimit; }
  // Body bytes taken into the window so far.
  std::uint64_t BodyBytes() const { return m_bodyBytes; }
  // How the last head that arrived frames its body.
  const ResponseFraming& Framing() const { return m_framing; }
  // The body is handed over decoded: the request asked for coded bodies and
  // the head names a coding. Its Content-Length then counts coded bytes.
  bool Decoded() const { return Settings().decodeContent && m_framing.Coded(); }
  CURL* Easy() const { return m_transfer ? m_transfer->m_easy.get() : nullptr; }
  const char* ErrorText() const { return m_transfer ? m_transfer->m_errorBuffer : ""; }

  // What the request was opened with; set before it is registered, never
  // changed after.
  std::shared_ptr<ConnectionPool> m_pool;  // destroyed last
  SharedSettings m_settings;               // the pool's when the request was opened
  std::string m_url;
  std::string m_method;
  std::string m_acceptLine;  // "Accept: ..." or empty
  std::wstring m_serverName;
  INTERNET_PORT m_port = 0;
  bool m_secure = false;
  bool m_keepConnection = false;
  bool m_http10 = false;

 private:
  // Start's steps: the transfer set up for this request.
  bool Configure(const std::vector<std::string>& headerLines, const void* body,
                 std::size_t bodyLength);
  bool TakeTransfer();
  bool SetHeaderList(CurlOptions& options);
  void SetTarget(CurlOptions& options);
  void SetMethodAndBody(CurlOptions& options, const void* body, std::size_t bodyLength);

  bool RunUntil(bool (*reached)(const Request&));
  // The wait of RunUntil's loop for the multi handle's sockets, at most
  // wait milliseconds; on a fiber the group's other tasks run meanwhile.
  // False with the failure set when the fiber's deadline passed or its
  // group was cancelled. ready: whether a socket was ready.
  bool WaitForSockets(CURLM* multi, long wait, bool& ready);
  // Whether a final head with status passes the bounds on the body it
  // announces; also notes a TLS body that only the connection's close ends.
  // False with the failure set.
  bool AcceptHead(long status);
  // What has moved in both directions: heads, body and request bytes.
  std::uint64_t Moved() const {
    return m_headBytes + m_bodyBytes + static_cast<std::uint64_t>(m_lastUploaded);
  }
  // REQUIRES: Paused.
  void Resume();
  // libcurl reports the transfer done.
  void Finish(CURLcode result);
  // Ends the transfer here: out of the multi handle, never reused.
  void Abandon();
  // Adds the transfer to the pool's multi handle, taken first when no
  // request runs; false, with the last error set, when that failed.
  bool EnterMulti();
  // Removes the transfer from the pool's multi handle, which the pool gives
  // up with the last transfer that leaves it.
  void LeaveMulti();
  // Sets the last error for the failure and returns false.
  // REQUIRES: FailureCause() != Failure::None.
  bool Fail();

  bool InMulti() const { return m_phase != Phase::Unsent && m_phase != Phase::Abandoned; }
  bool Ended() const { return m_phase == Phase::Finished || m_phase == Phase::Abandoned; }

  std::unique_ptr<Transfer> m_transfer;
  Phase m_phase = Phase::Unsent;
  Failure m_failure = Failure::None;
  CURLcode m_result = CURLE_OK;
  long m_statusCode = 0;
  std::size_t m_windowRead = 0;
  // While Read waits with the window empty: the reader's buffer, its room
  // and what the callback has written into it.
  char* m_reader = nullptr;
  std::size_t m_readerRoom = 0;
  std::size_t m_readerFilled = 0;
  std::chrono::steady_clock::time_point m_started;
  std::chrono::steady_clock::time_point m_lastActivity;
  // Bytes have moved since the wait loop last looked: the callbacks mark
  // it and the loop dates it, so that no callback reads the clock.
  bool m_moved = false;
  curl_off_t m_lastUploaded = 0;

  TransferRate m_leastRate{};
  std::uint64_t m_responseLimit = 0;
  // The response's heads, interim ones included, and its body so far.
  std::uint64_t m_headBytes = 0;
  std::uint64_t m_bodyBytes = 0;
  ResponseFraming m_framing;
  // The rate's current window: how long the request has waited for the
  // server in it, and what had moved when it began.
  std::chrono::steady_clock::duration m_rateWaited{};
  std::uint64_t m_rateMark = 0;
  // Over TLS, for a body that only the connection's close ends: OpenSSL's
  // session of the connection until the transfer finishes, and whether
  // the server's close_notify has arrived on it.
  void* m_tlsSession = nullptr;
  bool m_closeNotified = false;
  // How often libcurl has begun to send this request: more than once only
  // when it sends it again on a new connection (RequestCallbacks::OnPrereq).
  int m_sendings = 0;
  // With Digest credentials: whether the head arriving challenges for
  // Digest, and whether libcurl answers a challenge already, so that the
  // challenge's 401 passes as an interim head and a second one does not.
  bool m_digestChallenged = false;
  bool m_digestAnswered = false;
  // The sockets handed to a fiber's wait; the storage stays.
  std::vector<pollfd> m_pollFds;

  // The body being sent: the caller's bytes, or m_bodyCopy once Start has
  // returned before libcurl took all of them.
  const char* m_body = nullptr;
  std::size_t m_bodyLength = 0;
  std::size_t m_bodySent = 0;
  std::vector<char> m_bodyCopy;

  friend struct RequestCallbacks;
};

}  // namespace orvplatform::wininet

#endif
