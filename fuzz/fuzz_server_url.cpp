// ServerURL::Parse on arbitrary text. Input: the URL's bytes. The URL is
// refused with the HTTP client's exception, whose message quotes it with
// the password masked, or its parts are sound (a host, a port from 1 to 65535, a path
// that is empty or starts with "/", nothing that could break a request), and
// the URL written again from them parses into the same parts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "errors/GenericException.h"
#include "frame/TextConversion.h"
#include "http/ServerURL.h"

using Orv_Net_HTTP::ServerURL;

namespace {

bool Breaks(const std::string& text) {
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) {
      return true;
    }
  }
  return false;
}

bool Printable(const std::string& text) {
  for (const char c : text) {
    if (c < 0x21 || c > 0x7E) {
      return false;
    }
  }
  return true;
}

// text with every byte other than a letter or a digit percent-encoded.
std::string Encoded(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    }
  }
  return out;
}

std::string Written(const ServerURL& url) {
  std::string text = url.secure ? "https://" : "http://";
  if (url.hasUserInfo) {
    text += Encoded(url.userName) + ":" + Encoded(url.password) + "@";
  }
  text += url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
  text += ":" + std::to_string(url.port) + url.path;
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ServerURL url;
  try {
    url = ServerURL::Parse(text);
  } catch (GenericException* e) {
    // The message quotes a URL of printable ASCII as it stands, but for
    // the mask from the first ":" after the scheme to the last "@".
    const std::size_t at = text.rfind('@');
    const std::size_t scheme = text.find("://");
    const std::size_t colon = text.find(':', scheme == std::string::npos ? 0 : scheme + 3);
    if (colon != std::string::npos && at != std::string::npos && colon + 1 < at &&
        Printable(text)) {
      const std::string quote =
          "\"" + text.substr(0, colon + 1) + "********" + text.substr(at) + "\"";
      orvfuzz::Check(
          orvan::ToNarrow(e->m_message, orvplatform::CP_UTF8).find(quote) != std::string::npos,
          "a message quotes the URL without its password masked");
    }
    e->Delete();
    return 0;
  }
  orvfuzz::Check(!url.host.empty(), "a URL without a host was taken");
  orvfuzz::Check(url.port >= 1 && url.port <= 65535, "a port out of range was taken");
  orvfuzz::Check(url.path.empty() || url.path[0] == '/', "the path does not start with /");
  orvfuzz::Check(!Breaks(url.host) && !Breaks(url.path), "the host or path could break a request");
  orvfuzz::Check(url.path.find('#') == std::string::npos, "the fragment was kept");
  const ServerURL again = ServerURL::Parse(Written(url));
  orvfuzz::Check(again.secure == url.secure && again.host == url.host && again.port == url.port &&
                     again.path == url.path && again.hasUserInfo == url.hasUserInfo &&
                     again.userName == url.userName && again.password == url.password,
                 "the URL written from its parts parses into other parts");
  return 0;
}
