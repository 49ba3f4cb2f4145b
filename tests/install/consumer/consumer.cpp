// Uses the installed library as an application would: builds a request,
// then reads past the end of its content and prints the message that this
// raises. The text comes from the message catalogs that the installed
// library finds beside itself; without them the exception would answer with
// its class name. The client's header is included for what it includes in
// turn: every public header, the platform's among them.
//
// The headers are included as <orvnet/...>; built with
// ORVNET_CONSUMER_OLD_PATHS, by the paths without the prefix that programs
// written for 1.0 use.
#ifdef ORVNET_CONSUMER_OLD_PATHS
#include <errors/COrvException.h>
#include <http/HTTPMessages.h>
#include <xmlrpc/XMLRPCClient.h>
#else
#include <orvnet/errors/COrvException.h>
#include <orvnet/http/HTTPMessages.h>
#include <orvnet/xmlrpc/XMLRPCClient.h>
#endif

#include <clocale>
#include <cstdio>
#include <string>

namespace {

std::string ToUtf8(const std::wstring& text) {
  std::string out;
  for (wchar_t wc : text) {
    const auto c = static_cast<unsigned long>(wc);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

int main() {
  // The message language follows the environment, as in any program.
  std::setlocale(LC_ALL, "");
  using namespace Orv_Net_HTTP;
  HTTPRequestMessage request(HTTPMethod::POST, L"/RPC2");
  request.AddHeader(HeaderName::Accept, MediaType::TextXML);
  request.SetContent("<a/>", 4, MediaType::TextXML);
  HTTPContent content = request.GetContent();
  try {
    content[content.Length()];
  } catch (const orvan::COrvException& e) {
    std::printf("%s\n", ToUtf8(e.GetMessage()).c_str());
    return 0;
  }
  std::printf("no exception for an index past the end\n");
  return 1;
}
