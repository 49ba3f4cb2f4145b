/*
 * Accepts loopback connections on one thread and answers each on a thread of its own with whatever
 * bytes the handler returns. AcceptLoop takes a connection, records its socket and starts Serve,
 * which reads requests until the reply, the peer or a stop ends the connection. The listener, the
 * open sockets and the workers are shared under m_mutex, while m_stopping is polled in short
 * slices so that no thread sleeps through a shutdown.
 */
#include "RpcServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace orvtest {

namespace {

constexpr int kPollMilliseconds = 50;
constexpr int kIdleMilliseconds = 10000;  // a silent client is dropped

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The value of header name (lower case) in head, or empty.
std::string HeaderValue(const std::string& head, const std::string& name) {
  const std::string lowered = Lower(head);
  // The leading line break makes name match only at the start of a header line, so head must keep
  // the one before its first header. In "\r\nContent-Length: 42\r\n" the value begins at + 3 + 14,
  // on the blank, which the loop skips to give "42".
  const std::size_t at = lowered.find("\r\n" + name + ":");
  if (at == std::string::npos) {
    return std::string();
  }
  std::size_t begin = at + 3 + name.size();
  const std::size_t end = head.find("\r\n", begin);
  while (begin < end && head[begin] == ' ') {
    ++begin;
  }
  return head.substr(begin, end - begin);
}

bool WriteAll(int socket, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a vanished peer into
    // an error instead of a SIGPIPE that would end the process.
    const ssize_t n = ::send(socket, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

Reply HTTPReply(int status, const std::string& body) {
  Reply reply;
  reply.bytes = "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Type: text/xml\r\n" +
                "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return reply;
}

RpcRequest ParseRpcRequest(const std::string& body) {
  RpcRequest request;
  const std::string nameOpen = "<methodName>";
  const std::size_t nameAt = body.find(nameOpen);
  if (nameAt != std::string::npos) {
    const std::size_t begin = nameAt + nameOpen.size();
    request.methodName = body.substr(begin, body.find("</methodName>", begin) - begin);
  }
  const std::string paramOpen = "<param><value>";
  const std::size_t paramAt = body.find(paramOpen);
  const std::size_t paramEnd = body.find("</value></param>");
  if (paramAt != std::string::npos && paramEnd != std::string::npos) {
    const std::size_t begin = paramAt + paramOpen.size();
    // The writer is compact, so the first param ends where the first
    // "</value></param>" that is not inside it does: with one parameter, the
    // last one.
    request.firstParam = body.substr(begin, body.rfind("</value></param>") - begin);
  }
  return request;
}

RpcServer::RpcServer(Handler handler) : m_handler(std::move(handler)) {
  // Before the thread starts, so the port is known and a failure throws with no thread to clean
  // up.
  Listen();
  m_acceptor = std::thread([this] { AcceptLoop(); });
}

RpcServer::~RpcServer() {
  m_stopping = true;
  // The acceptor goes first, so no worker can be added after the swap below. StopListening then
  // wakes the workers. They are joined without the lock, because Serve needs it to remove its
  // socket.
  m_acceptor.join();
  StopListening();
  std::vector<Worker> workers;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    workers.swap(m_workers);
  }
  for (Worker& worker : workers) {
    worker.thread.join();
  }
}

void RpcServer::Listen() {
  // Non-blocking, so that accepting never waits on a socket that
  // StopListening has swapped meanwhile.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener < 0) {
    throw std::runtime_error("socket failed");
  }
  const int yes = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // On the first call m_port is 0 and the system picks a free port, which getsockname reports;
  // later calls bind that same port again.
  address.sin_port = htons(static_cast<std::uint16_t>(m_port));
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 64) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listener);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  m_port = ntohs(address.sin_port);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_listener = listener;
}

void RpcServer::StopListening() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_listener >= 0) {
    ::close(m_listener);
    m_listener = -1;
  }
  for (int socket : m_sockets) {
    ::shutdown(socket, SHUT_RDWR);  // the serving thread closes it
  }
}

void RpcServer::StartListening() {
  Listen();
}

void RpcServer::AcceptLoop() {
  while (!m_stopping) {
    int listener;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      listener = m_listener;
    }
    if (listener < 0) {
      ::usleep(1000);
      continue;
    }
    pollfd entry{listener, POLLIN, 0};
    if (::poll(&entry, 1, kPollMilliseconds) <= 0) {
      continue;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // The poll ran without the lock, so StopListening may have closed this listener since.
    if (m_listener != listener) {
      continue;  // closed meanwhile
    }
    const int socket = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) {
      continue;
    }
    for (auto it = m_workers.begin(); it != m_workers.end();) {
      // Joining under the lock cannot deadlock: done is set after Serve has returned, when the
      // worker no longer needs the mutex.
      if (it->done->load()) {
        it->thread.join();
        it = m_workers.erase(it);
      } else {
        ++it;
      }
    }
    m_sockets.push_back(socket);
    // Shared, because the Worker moves when the vector grows or shrinks while its thread still has
    // to reach the flag.
    auto done = std::make_shared<std::atomic<bool>>(false);
    m_workers.push_back({std::thread([this, socket, done] {
                           Serve(socket);
                           *done = true;
                         }),
                         done});
  }
}

void RpcServer::Serve(int socket) {
  std::string pending;
  // Reads more bytes into pending; false on end, error, idle time-out or stop.
  auto fill = [&]() {
    // Each call allows 200 polls of 50 ms. The count restarts with every fill, so it limits
    // silence, not the length of a request.
    for (int waited = 0; waited < kIdleMilliseconds && !m_stopping; waited += kPollMilliseconds) {
      pollfd entry{socket, POLLIN, 0};
      const int ready = ::poll(&entry, 1, kPollMilliseconds);
      if (ready < 0) {
        return false;
      }
      if (ready == 0) {
        continue;
      }
      char buffer[16384];
      const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
      if (n <= 0) {
        return false;
      }
      pending.append(buffer, static_cast<std::size_t>(n));
      return true;
    }
    return false;
  };

  Reply::After after = Reply::After::Keep;
  while (after == Reply::After::Keep) {
    std::size_t headEnd;
    while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
      if (!fill()) {
        after = Reply::After::Close;
        break;
      }
    }
    if (after != Reply::After::Keep) {
      break;
    }
    // Keeps the line break after the last header, which HeaderValue looks for; the erase drops all
    // four bytes.
    const std::string head = pending.substr(0, headEnd + 2);
    pending.erase(0, headEnd + 4);
    // Such a client may hold its body back until this line arrives, so it must go out before the
    // body is read.
    if (Lower(HeaderValue(head, "expect")) == "100-continue") {
      WriteAll(socket, "HTTP/1.1 100 Continue\r\n\r\n");
    }
    // Without the header strtoul reads an empty string as 0 and the body is empty.
    const std::size_t length =
        std::strtoul(HeaderValue(head, "content-length").c_str(), nullptr, 10);
    while (pending.size() < length) {
      if (!fill()) {
        after = Reply::After::Close;
        break;
      }
    }
    if (after != Reply::After::Keep) {
      break;
    }
    const std::string body = pending.substr(0, length);
    pending.erase(0, length);
    // Runs on this connection's thread without the lock, so handlers can overlap. An exception
    // leaving it would end the process.
    const Reply reply = m_handler(body);
    if (!WriteAll(socket, reply.bytes)) {
      break;
    }
    after = reply.after;
  }

  if (after == Reply::After::Reset) {
    // Lingering with a time of zero makes close send a reset instead of an orderly end.
    const linger abort{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  }
  {
    // Removed before close, so StopListening cannot shut down a descriptor number the system has
    // already given to another socket.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sockets.erase(std::remove(m_sockets.begin(), m_sockets.end(), socket), m_sockets.end());
  }
  ::close(socket);
}

}  // namespace orvtest
