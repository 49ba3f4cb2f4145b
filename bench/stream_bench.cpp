// A streamed call over a large response: the peak resident memory of the
// calling process and the time until the first element, against a server
// of its own that makes the body as it writes it (nothing on disk), in a
// process of its own so that its memory is not counted.
//
//   orvnet-bench-stream <size>    size in bytes, or with k, m or g after it
//
// The body is a result array of records (an id, a name and a flag, as a
// torrent client's listing has them), sent chunked. Prints one JSON object
// in the form of orvnet-bench-rss, with the time to the first element and
// the elements handed out.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Payloads.h"

#include <errors/COrvException.h>
#include <errors/GenericException.h>
#include <http/HTTPClientSettings.h>
#include <xmlrpc/XMLRPCClient.h>

namespace {

bool WriteAll(int socket, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      return false;
    }
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

std::string Chunk(const std::string& bytes) {
  char size[24];
  std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
  return size + bytes + "\r\n";
}

// Serves one request on listener with a body of about size bytes.
void Serve(int listener, std::size_t size) {
  const int socket = accept(listener, nullptr, nullptr);
  if (socket < 0) {
    return;
  }
  // The request: its head and a small body, read until the document ends.
  std::string request;
  char buffer[4096];
  while (request.find("</methodCall>") == std::string::npos) {
    const ssize_t n = recv(socket, buffer, sizeof buffer, 0);
    if (n <= 0) {
      return;
    }
    request.append(buffer, static_cast<std::size_t>(n));
  }
  if (!WriteAll(
          socket,
          "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n")) {
    return;
  }
  std::string piece = "<?xml version=\"1.0\"?><methodResponse><params><param><value><array><data>";
  std::size_t written = 0;
  for (unsigned long id = 0; written < size; ++id) {
    piece += "<value><struct><member><name>id</name><value><int>" + std::to_string(id) +
             "</int></value></member><member><name>name</name><value><string>torrent-" +
             std::to_string(id) +
             ".iso</string></value></member><member><name>active</name><value><boolean>" +
             (id % 3 == 0 ? "1" : "0") + "</boolean></value></member></struct></value>";
    if (piece.size() >= 64 * 1024) {
      written += piece.size();
      if (!WriteAll(socket, Chunk(piece))) {
        return;
      }
      piece.clear();
    }
  }
  piece += "</data></array></value></param></params></methodResponse>";
  WriteAll(socket, Chunk(piece) + "0\r\n\r\n");
  shutdown(socket, SHUT_WR);
  while (recv(socket, buffer, sizeof buffer, 0) > 0) {
  }
  close(socket);
}

std::size_t ParseSize(const char* text) {
  char* end = nullptr;
  std::size_t size = std::strtoull(text, &end, 10);
  switch (*end) {
    case 'g':
      size <<= 30;
      break;
    case 'm':
      size <<= 20;
      break;
    case 'k':
      size <<= 10;
      break;
    default:
      break;
  }
  return size;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orvnet-bench-stream <size>\n");
    return 2;
  }
  const std::size_t size = ParseSize(argv[1]);
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("orvnet-bench-stream: listen");
    return 1;
  }
  const pid_t server = fork();
  if (server == 0) {
    Serve(listener, size);
    _exit(0);
  }
  close(listener);

  using Clock = std::chrono::steady_clock;
  Orv_Net_XMLRPC::XMLRPCClient client(
      "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/RPC2");
  Orv_Net_HTTP::HTTPClientSettings settings = client.GetClientSettings();
  settings.responseLimit = size + (size >> 4) + (1 << 20);
  client.SetClientSettings(settings);
  const long before = orvbench::PeakKiB();
  std::size_t elements = 0;
  double firstMs = -1;
  const Clock::time_point start = Clock::now();
  int status = 0;
  try {
    client.StreamElements("d.multicall2", {}, [&](Orv_Net_XMLRPC::XMLRPCValue&&) {
      if (elements++ == 0) {
        firstMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      }
    });
  } catch (const orvan::COrvException& e) {
    std::fprintf(stderr, "orvnet-bench-stream: %u %s\n", e.GetMessageId(),
                 e.GetMessageUTF8().c_str());
    status = 1;
  } catch (GenericException* e) {
    std::fprintf(stderr, "orvnet-bench-stream: %u %s\n", e->GetMessageId(),
                 e->GetMessageUTF8().c_str());
    e->Delete();
    status = 1;
  }
  const double totalMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  if (status != 0) {
    return status;
  }
  std::printf(
      "{\"name\": \"rss/orvnet-stream/%s\", \"body_bytes\": %zu, \"before_kib\": %ld, "
      "\"peak_kib\": %ld, \"first_element_ms\": %.1f, \"total_ms\": %.0f, \"elements\": %zu}\n",
      argv[1], size, before, orvbench::PeakKiB(), firstMs, totalMs, elements);
  return 0;
}
