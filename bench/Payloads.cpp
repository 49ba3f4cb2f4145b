/*
 * Turns payload names into document text and supplies the call benchmarks with request bodies and
 * a server address. A name is resolved through the data folder to a file, and the loaded text is
 * then cut down to its returned value or scanned for its value count. The environment is read
 * afresh on each call; only the list of names is kept.
 */
#include "Payloads.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace orvbench {

const std::vector<std::string>& CodecPayloadNames() {
  static const std::vector<std::string> names = {"P1",    "P2",    "P3",     "P1x2",  "P2x2",
                                                 "P3d10", "P3d50", "P3d100", "P3d250"};
  return names;
}

std::string DataDir() {
  // A variable that is set but empty counts as unset.
  if (const char* dir = std::getenv("ORVNET_BENCH_DATA"); dir != nullptr && *dir != '\0') {
    return dir;
  }
  return ORVNET_BENCH_DEFAULT_DATA_DIR;
}

std::string LoadPayload(const std::string& name) {
  const std::string path = DataDir() + "/" + name + ".xml";
  // Read straight into a string of the file's size: the memory probe counts
  // this text as the body, and a stream copy would hold it twice.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::string text;
  if (in) {
    // The stream was opened at its end, so tellg gives the file's size.
    text.resize(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
  }
  // Catches a failed open and a short read alike, since read sets failbit when fewer bytes arrive.
  if (!in) {
    std::fprintf(stderr, "cannot read payload %s (build the orvnet_bench_payloads target)\n",
                 path.c_str());
    std::exit(2);
  }
  return text;
}

std::string ResultValueText(const std::string& document) {
  const std::string open = "<param><value>";
  const std::string close = "</value></param>";
  const std::size_t begin = document.find(open);
  const std::size_t end = document.rfind(close);
  // The last test keeps the unsigned length below from wrapping when the closing tags come before
  // the opening ones end.
  if (begin == std::string::npos || end == std::string::npos || end < begin + open.size()) {
    return std::string();
  }
  return document.substr(begin + open.size(), end - begin - open.size());
}

std::size_t CountValues(const std::string& document) {
  std::size_t count = 0;
  for (std::size_t at = document.find("<value>"); at != std::string::npos;
       at = document.find("<value>", at + 7)) {
    ++count;
  }
  return count;
}

int ServerPort() {
  const char* port = std::getenv("ORVNET_BENCH_PORT");
  if (port == nullptr) {
    return 0;
  }
  const long value = std::strtol(port, nullptr, 10);
  // Text that is not a number parses as 0, so it reads as no server, as 70000 does.
  return value > 0 && value < 65536 ? static_cast<int>(value) : 0;
}

std::string ServerURL(const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(ServerPort()) + path;
}

std::string Printable(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) {
    // wchar_t may be signed, hence the lower bound; a null character also becomes '?'.
    out += c > 0 && c < 128 ? static_cast<char>(c) : '?';
  }
  return out;
}

std::string SmallCallDocument() {
  return "<?xml version=\"1.0\"?><methodCall><methodName>bench.small</methodName>"
         "<params><param><value><int>42</int></value></param></params></methodCall>";
}

std::string LargeCallString() {
  std::string text(64 * 1024, 'x');
  for (std::size_t i = 0; i < text.size(); i += 64) {
    // Each 64-byte block starts with the next letter: offset 64 gets 'b', and offset 1664 is back
    // to 'a'.
    text[i] = static_cast<char>('a' + (i / 64) % 26);
  }
  return text;
}

std::string LargeCallDocument() {
  return "<?xml version=\"1.0\"?><methodCall><methodName>bench.large</methodName>"
         "<params><param><value><string>" +
         LargeCallString() + "</string></value></param></params></methodCall>";
}

long PeakKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 6, "VmHWM:") == 0) {
      // strtol skips the padding after the colon and stops at the unit.
      return std::strtol(line.c_str() + 6, nullptr, 10);
    }
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace orvbench
