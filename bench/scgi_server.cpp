// The benchmarks' SCGI server: answers every request with a fixed
// methodResponse read from a file, one connection per request as SCGI
// servers do, on a 127.0.0.1 port and a Unix socket at once. One thread:
// the client sends one call at a time.
//
//   orvnet-bench-scgi-server PORT SOCKET_PATH RESPONSE_FILE
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

int Listen(int family, const sockaddr* address, socklen_t length) {
  const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (fd < 0 || bind(fd, address, length) != 0 || listen(fd, 64) != 0) {
    std::perror("orvnet-bench-scgi-server: listen");
    std::exit(1);
  }
  return fd;
}

// Reads the netstring and the body that its CONTENT_LENGTH announces,
// reading what has come in one go, as a server does: a small request comes
// whole in one read.
bool ReadRequest(int fd, std::string& buffer) {
  buffer.clear();
  std::size_t need = 0;  // the whole request's length, once the head is known
  char piece[16384];
  for (;;) {
    const ssize_t got = read(fd, piece, sizeof piece);
    if (got <= 0) {
      return false;
    }
    buffer.append(piece, static_cast<std::size_t>(got));
    if (need == 0) {
      const std::size_t colon = buffer.find(':');
      if (colon == std::string::npos) {
        continue;
      }
      const std::size_t length = std::strtoul(buffer.c_str(), nullptr, 10);
      if (buffer.size() < colon + 1 + length) {
        continue;
      }
      // CONTENT_LENGTH comes first: its value follows the first NUL.
      const char* value = buffer.c_str() + colon + 1 + std::strlen(buffer.c_str() + colon + 1) + 1;
      need = colon + 1 + length + 1 + std::strtoul(value, nullptr, 10);
    }
    if (buffer.size() >= need) {
      return true;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: orvnet-bench-scgi-server PORT SOCKET_PATH RESPONSE_FILE\n");
    return 2;
  }
  std::ifstream in(argv[3], std::ios::binary);
  std::stringstream body;
  body << in.rdbuf();
  const std::string reply = "Status: 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                            std::to_string(body.str().size()) + "\r\n\r\n" + body.str();

  sockaddr_in tcp{};
  tcp.sin_family = AF_INET;
  tcp.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  tcp.sin_port = htons(static_cast<unsigned short>(std::atoi(argv[1])));
  sockaddr_un local{};
  local.sun_family = AF_UNIX;
  std::strncpy(local.sun_path, argv[2], sizeof local.sun_path - 1);
  unlink(argv[2]);
  pollfd listeners[2] = {
      {Listen(AF_INET, reinterpret_cast<sockaddr*>(&tcp), sizeof tcp), POLLIN, 0},
      {Listen(AF_UNIX, reinterpret_cast<sockaddr*>(&local), sizeof local), POLLIN, 0}};

  std::string buffer;
  for (;;) {
    if (poll(listeners, 2, -1) < 0) {
      continue;
    }
    for (pollfd& listener : listeners) {
      if ((listener.revents & POLLIN) == 0) {
        continue;
      }
      const int fd = accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        continue;
      }
      if (ReadRequest(fd, buffer)) {
        const char* data = reply.data();
        std::size_t left = reply.size();
        while (left > 0) {
          const ssize_t sent = send(fd, data, left, MSG_NOSIGNAL);
          if (sent <= 0) {
            break;
          }
          data += sent;
          left -= static_cast<std::size_t>(sent);
        }
      }
      close(fd);
    }
  }
}
