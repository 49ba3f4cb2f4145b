#include "platform/SCGIExchange.h"

#include "platform/Fibers.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

#include "platform/Fibers.h"
#include "platform/HeaderText.h"

namespace orvplatform::scgi {

namespace {

// The most that one receive asks for.
constexpr std::size_t kReceivePiece = 64 * 1024;

// The most that a body reserves ahead of its bytes when the head announces
// its length: the head is only the server's word.
constexpr std::size_t kReserveAhead = std::size_t{1} << 20;

// The longest single wait of RunExchange when no bound runs.
constexpr int kPollSliceMilliseconds = 1000;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A status code's three digits at the start of text, followed by nothing or
// a blank; -1 otherwise.
int StatusOf(std::string_view text) {
  if (text.size() < 3 || !IsDigit(text[0]) || !IsDigit(text[1]) || !IsDigit(text[2]) ||
      (text.size() > 3 && !IsBlank(text[3]))) {
    return -1;
  }
  const int status = (text[0] - '0') * 100 + (text[1] - '0') * 10 + (text[2] - '0');
  return status >= 100 && status <= 599 ? status : -1;
}

// Decimal digits alone, up to 18 of them; -1 otherwise.
std::int64_t LengthOf(std::string_view text) {
  if (text.empty() || text.size() > 18) {
    return -1;
  }
  std::int64_t value = 0;
  for (const char c : text) {
    if (!IsDigit(c)) {
      return -1;
    }
    value = value * 10 + (c - '0');
  }
  return value;
}

// Where the head that text begins with ends (after its empty line), or
// npos when the empty line has not come yet. from: where to look on, since
// the bytes before it were looked at already.
std::size_t HeadEnd(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] != '\n') {
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '\n') {
      return i + 2;
    }
    if (i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n') {
      return i + 3;
    }
  }
  return std::string_view::npos;
}

bool IsDescriptorShortage(int error) {
  return error == EMFILE || error == ENFILE;
}

}  // namespace

std::string ComposeRequest(const HeaderLines& variables, std::string_view body) {
  std::size_t length = 0;
  for (const auto& [name, value] : variables) {
    length += name.size() + value.size() + 2;
  }
  const std::string prefix = std::to_string(length) + ':';
  std::string request;
  request.reserve(prefix.size() + length + 1 + body.size());
  request += prefix;
  for (const auto& [name, value] : variables) {
    request += name;
    request += '\0';
    request += value;
    request += '\0';
  }
  request += ',';
  request.append(body.data(), body.size());
  return request;
}

Exchange::~Exchange() {
  CloseSocket();
  if (m_addresses != nullptr) {
    freeaddrinfo(m_addresses);
  }
}

void Exchange::Start(const Endpoint& endpoint, const Bounds& bounds, std::string request,
                     Clock::time_point now) {
  m_endpoint = endpoint;
  m_bounds = bounds;
  m_request = std::move(request);
  m_started = now;
  m_lastActivity = now;
  m_phase = Phase::Connecting;
  if (m_endpoint.socketPath.empty()) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // An address is read as it stands; only a name is looked up, and only
    // then are the machine's own addresses asked for (AI_ADDRCONFIG), which
    // costs more than the rest of a call on loopback.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    const std::string port = std::to_string(m_endpoint.port);
    int result = getaddrinfo(m_endpoint.host.c_str(), port.c_str(), &hints, &m_addresses);
    if (result == EAI_NONAME) {
      hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
      result = getaddrinfo(m_endpoint.host.c_str(), port.c_str(), &hints, &m_addresses);
    }
    if (result != 0) {
      m_addresses = nullptr;
      if (result == EAI_MEMORY) {
        Fail(Failure::NoMemory);
      } else {
        Fail(Failure::Resolve, result);
      }
      return;
    }
    m_nextAddress = m_addresses;
  }
  BeginConnect(now);
}

void Exchange::BeginConnect(Clock::time_point now) {
  for (;;) {
    sockaddr_storage address{};
    socklen_t addressLength = 0;
    int family = AF_UNIX;
    if (m_endpoint.socketPath.empty()) {
      if (m_nextAddress == nullptr) {
        // m_systemError holds the last address's refusal.
        Fail(Failure::Connect, m_systemError);
        return;
      }
      family = m_nextAddress->ai_family;
      std::memcpy(&address, m_nextAddress->ai_addr, m_nextAddress->ai_addrlen);
      addressLength = m_nextAddress->ai_addrlen;
      m_nextAddress = m_nextAddress->ai_next;
    } else {
      auto* unixAddress = reinterpret_cast<sockaddr_un*>(&address);
      unixAddress->sun_family = AF_UNIX;
      if (m_endpoint.socketPath.size() >= sizeof unixAddress->sun_path) {
        Fail(Failure::Connect, ENAMETOOLONG);
        return;
      }
      std::memcpy(unixAddress->sun_path, m_endpoint.socketPath.data(),
                  m_endpoint.socketPath.size());
      addressLength = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) +
                                             m_endpoint.socketPath.size() + 1);
    }
    CloseSocket();
    m_socket = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_socket < 0) {
      Fail(IsDescriptorShortage(errno) ? Failure::NoDescriptor : Failure::Connect, errno);
      return;
    }
    if (family != AF_UNIX) {
      // The request goes out whole at once; nothing is gained by waiting
      // to fill a segment.
      const int on = 1;
      setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    if (connect(m_socket, reinterpret_cast<const sockaddr*>(&address), addressLength) == 0) {
      Connected(now);
      return;
    }
    if (errno == EINPROGRESS) {
      // On loopback the connection stands by now, as a rule: the request
      // goes out at once, and only a connection that takes longer waits for
      // the socket to become writable (the send then finds it unconnected).
      const ssize_t sent = send(m_socket, m_request.data(), m_request.size(), MSG_NOSIGNAL);
      if (sent >= 0) {
        m_sent = static_cast<std::size_t>(sent);
        m_moved += static_cast<std::uint64_t>(sent);
        Connected(now);
        return;
      }
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        return;  // Step sees the socket writable once it stands
      }
      int error = 0;
      socklen_t length = sizeof error;
      getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &length);
      errno = error != 0 ? error : errno;
    }
    m_systemError = errno;
    if (family == AF_UNIX) {
      Fail(Failure::Connect, m_systemError);
      return;
    }
    // The next address, if any.
  }
}

void Exchange::Connected(Clock::time_point now) {
  m_phase = Phase::Sending;
  m_lastActivity = now;
  m_windowStart = now;
  m_windowMark = m_moved;
  Send(now);
}

short Exchange::Events() const {
  switch (m_phase) {
    case Phase::Connecting:
    case Phase::Sending:
      return POLLOUT;
    case Phase::ReceivingHead:
    case Phase::ReceivingBody:
      return POLLIN;
    case Phase::Unstarted:
    case Phase::Done:
      break;
  }
  return 0;
}

Clock::time_point Exchange::Deadline() const {
  if (m_phase == Phase::Unstarted || m_phase == Phase::Done) {
    return Clock::time_point::max();
  }
  Clock::time_point deadline = Clock::time_point::max();
  if (m_bounds.totalTimeout.count() > 0) {
    deadline = m_started + m_bounds.totalTimeout;
  }
  if (m_phase == Phase::Connecting) {
    return std::min(deadline, m_started + m_bounds.connectTimeout);
  }
  deadline = std::min(deadline, m_lastActivity + m_bounds.idleTimeout);
  if (m_bounds.leastRateBytes > 0) {
    deadline = std::min(deadline, m_windowStart + m_bounds.leastRateWindow);
  }
  return deadline;
}

void Exchange::Step(short revents, Clock::time_point now) {
  if (m_phase == Phase::Connecting && revents != 0) {
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
      error = errno;
    }
    if (error == 0) {
      Connected(now);
    } else {
      m_systemError = error;
      BeginConnect(now);
    }
  } else if (m_phase == Phase::Sending && revents != 0) {
    Send(now);
  } else if ((m_phase == Phase::ReceivingHead || m_phase == Phase::ReceivingBody) && revents != 0) {
    Receive(now);
  }
  if (!Done()) {
    CheckBounds(now);
  }
}

void Exchange::Send(Clock::time_point now) {
  while (m_sent < m_request.size()) {
    const ssize_t sent =
        send(m_socket, m_request.data() + m_sent, m_request.size() - m_sent, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        return;
      }
      Fail(Failure::Broken, errno);
      return;
    }
    m_sent += static_cast<std::size_t>(sent);
    m_moved += static_cast<std::uint64_t>(sent);
    m_lastActivity = now;
  }
  // The request is out; its storage is not needed again.
  std::string().swap(m_request);
  m_phase = Phase::ReceivingHead;
}

void Exchange::Receive(Clock::time_point now) {
  for (;;) {
    char piece[kReceivePiece];
    char* target = piece;
    std::size_t room = sizeof piece;
    // The body's bytes go straight into it.
    if (m_phase == Phase::ReceivingBody) {
      std::size_t wanted = kReceivePiece;
      if (m_announced >= 0) {
        wanted =
            std::min<std::uint64_t>(wanted, static_cast<std::uint64_t>(m_announced) - BodyBytes());
      }
      const std::uint64_t left = m_bounds.responseLimit - BodyBytes();
      // One byte past the limit shows that the body goes on past it.
      wanted = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, left + 1));
      try {
        if (m_body.capacity() - m_body.size() < wanted) {
          const std::size_t doubled = std::max(m_body.capacity() * 2, m_body.size() + wanted);
          const std::uint64_t most = m_bounds.responseLimit + 1;
          m_body.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(doubled, most)));
        }
      } catch (const std::bad_alloc&) {
        Fail(Failure::NoMemory);
        return;
      } catch (const std::length_error&) {
        Fail(Failure::NoMemory);
        return;
      }
      const std::size_t size = m_body.size();
      m_body.resize(size + wanted);
      target = m_body.data() + size;
      room = wanted;
    }
    const ssize_t got = recv(m_socket, target, room, 0);
    const int error = errno;
    if (m_phase == Phase::ReceivingBody) {
      m_body.resize(m_body.size() - room + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    }
    if (got < 0) {
      if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) {
        return;
      }
      Fail(Failure::Broken, error);
      return;
    }
    if (got == 0) {
      if (m_phase == Phase::ReceivingHead) {
        Fail(Failure::ClosedInHead);
      } else if (m_announced >= 0 && BodyBytes() < static_cast<std::uint64_t>(m_announced)) {
        Fail(Failure::ClosedInBody);
      } else {
        HandOut();
        Finish();
      }
      return;
    }
    m_moved += static_cast<std::uint64_t>(got);
    m_lastActivity = now;
    if (m_phase == Phase::ReceivingHead) {
      const std::size_t lookFrom = m_head.size() >= 2 ? m_head.size() - 2 : 0;
      try {
        m_head.append(piece, static_cast<std::size_t>(got));
      } catch (const std::bad_alloc&) {
        Fail(Failure::NoMemory);
        return;
      }
      const std::size_t end = HeadEnd(m_head, lookFrom);
      if (end == std::string::npos) {
        if (m_head.size() > m_bounds.headLimit) {
          Fail(Failure::HeadTooLarge);
        }
        if (Done()) {
          return;
        }
        continue;
      }
      if (end > m_bounds.headLimit) {
        Fail(Failure::HeadTooLarge);
        return;
      }
      if (!ReadHead(end)) {
        return;
      }
      m_phase = Phase::ReceivingBody;
      const std::string rest = m_head.substr(end);
      m_head.resize(end);
      if (!TakeBodyBytes(rest.data(), rest.size())) {
        return;
      }
    } else if (BodyBytes() > m_bounds.responseLimit) {
      m_body.resize(static_cast<std::size_t>(m_bounds.responseLimit - m_handed));
      Fail(Failure::ResponseTooLarge);
      return;
    }
    if (m_announced >= 0 && BodyBytes() >= static_cast<std::uint64_t>(m_announced)) {
      HandOut();
      Finish();
      return;
    }
    HandOut();
  }
}

void Exchange::HandOut() {
  if (!m_sink || m_phase != Phase::ReceivingBody || m_body.empty()) {
    return;
  }
  if (!m_sink(m_body.data(), m_body.size())) {
    m_sink = nullptr;
    return;
  }
  m_handed += m_body.size();
  m_body.clear();
}

bool Exchange::ReadHead(std::size_t headLength) {
  std::string_view head(m_head.data(), headLength);
  bool first = true;
  m_status = 200;
  while (!head.empty()) {
    const std::size_t lineEnd = head.find('\n');
    std::string_view line = head.substr(0, lineEnd);
    head.remove_prefix(lineEnd + 1);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (line.empty()) {
      break;
    }
    if (first && line.compare(0, 5, "HTTP/") == 0) {
      // A server that answers with an HTTP status line.
      first = false;
      const std::size_t space = line.find(' ');
      const int status = space == std::string_view::npos ? -1 : StatusOf(line.substr(space + 1));
      if (status < 0) {
        m_refused.assign(line);
        Fail(Failure::Status);
        return false;
      }
      m_status = status;
      continue;
    }
    first = false;
    if (IsBlank(line.front()) && !m_headers.empty()) {
      // A folded line goes on with the one before it.
      m_headers.back().second += ' ';
      m_headers.back().second.append(Trimmed(line));
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0 || IsBlank(line[colon - 1])) {
      m_refused.assign(line);
      Fail(Failure::HeadLine);
      return false;
    }
    m_headers.emplace_back(std::string(line.substr(0, colon)),
                           std::string(Trimmed(line.substr(colon + 1))));
  }
  for (const auto& [name, value] : m_headers) {
    if (EqualsNoCase(name, "Status")) {
      const int status = StatusOf(value);
      if (status < 0) {
        m_refused = value;
        Fail(Failure::Status);
        return false;
      }
      m_status = status;
    } else if (EqualsNoCase(name, "Content-Length")) {
      const std::int64_t length = LengthOf(value);
      if (length < 0 || (m_announced >= 0 && length != m_announced)) {
        m_refused = value;
        Fail(Failure::BadLength);
        return false;
      }
      m_announced = length;
    }
  }
  if (m_announced >= 0 && static_cast<std::uint64_t>(m_announced) > m_bounds.responseLimit) {
    Fail(Failure::AnnouncedTooLarge);
    return false;
  }
  if (m_announced > 0) {
    try {
      m_body.reserve(std::min<std::size_t>(static_cast<std::size_t>(m_announced), kReserveAhead));
    } catch (const std::bad_alloc&) {
      // The body grows as its bytes come, then.
    }
  }
  return true;
}

bool Exchange::TakeBodyBytes(const char* data, std::size_t count) {
  if (m_announced >= 0) {
    // What follows the announced body is not the response's.
    count = std::min<std::size_t>(count, static_cast<std::size_t>(m_announced));
  }
  if (count > m_bounds.responseLimit) {
    m_body.assign(data, data + m_bounds.responseLimit);
    Fail(Failure::ResponseTooLarge);
    return false;
  }
  try {
    m_body.insert(m_body.end(), data, data + count);
  } catch (const std::bad_alloc&) {
    Fail(Failure::NoMemory);
    return false;
  }
  return true;
}

void Exchange::CheckBounds(Clock::time_point now) {
  if (m_bounds.totalTimeout.count() > 0 && now >= m_started + m_bounds.totalTimeout) {
    Abandon(Failure::TotalTimeout);
    return;
  }
  if (m_phase == Phase::Connecting) {
    if (now >= m_started + m_bounds.connectTimeout) {
      Abandon(Failure::ConnectTimeout);
    }
    return;
  }
  if (now >= m_lastActivity + m_bounds.idleTimeout) {
    Abandon(Failure::Silence);
    return;
  }
  if (m_bounds.leastRateBytes > 0 && now >= m_windowStart + m_bounds.leastRateWindow) {
    if (m_moved - m_windowMark < m_bounds.leastRateBytes) {
      Abandon(Failure::TooSlow);
      return;
    }
    m_windowStart = now;
    m_windowMark = m_moved;
  }
}

void Exchange::Abandon(Failure failure) {
  Fail(failure);
}

void Exchange::Finish() {
  CloseSocket();
  m_phase = Phase::Done;
}

void Exchange::Fail(Failure failure, int systemError) {
  m_failure = failure;
  m_systemError = systemError;
  Finish();
}

void Exchange::CloseSocket() {
  if (m_socket >= 0) {
    close(m_socket);
    m_socket = -1;
  }
}

void RunExchange(Exchange& exchange) {
  while (!exchange.Done()) {
    const Clock::time_point now = Clock::now();
    const Clock::time_point deadline = exchange.Deadline();
    int wait = kPollSliceMilliseconds;
    if (deadline != Clock::time_point::max()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
      wait = static_cast<int>(std::clamp<long long>(left, 0, kPollSliceMilliseconds));
    }
    // In a batch's task the wait lets the batch's other calls run, and ends
    // with the task's deadline or the batch's cancelling; elsewhere it is
    // poll(2).
    pollfd entry{exchange.Socket(), exchange.Events(), 0};
    switch (FiberWait(&entry, 1, wait)) {
      case WaitEnd::Deadline:
        exchange.Abandon(Failure::Deadline);
        return;
      case WaitEnd::Cancelled:
        exchange.Abandon(Failure::Cancelled);
        return;
      case WaitEnd::Ready:
        break;
    }
    exchange.Step(entry.revents, Clock::now());
  }
}

}  // namespace orvplatform::scgi
