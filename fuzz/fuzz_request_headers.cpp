// The header block that the HTTP client composes, from an arbitrary header
// map, credentials, session token and content. Input: a flags byte (bit 0:
// authorize, bits 4 to 7: another mode, bit 1: unused, bit 2: content), then the user name,
// password, token and media type, then name and value pairs, each text ending at the byte 0x1E. The
// block is refused with the client's own exception, or it is a sequence of whole lines: each ends
// with CR LF and none holds another CR, LF or NUL, so no text of the caller can start a header of
// its own.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "errors/GenericException.h"
#include "http/HTTPMessages.h"
#include "http/RequestHeaders.h"
#include "platform/CException.h"

using namespace Orv_Net_HTTP;

namespace {

constexpr std::uint8_t kEnd = 0x1E;

// The number of lines of block, each ending with CR LF; -1 when the block
// is not made of such lines only.
long CountLines(const std::wstring& block) {
  long lines = 0;
  std::size_t start = 0;
  while (start < block.size()) {
    const std::size_t end = block.find(L"\r\n", start);
    if (end == std::wstring::npos) {
      return -1;
    }
    const std::wstring_view line(block.data() + start, end - start);
    if (line.find_first_of(std::wstring_view(L"\r\n\0", 3)) != std::wstring_view::npos) {
      return -1;
    }
    ++lines;
    start = end + 2;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orvfuzz::FuzzInput input(data, size);
  const std::uint8_t flags = input.Byte();
  // Bit 0 asks for authorization; otherwise the high bits give any other
  // mode, which must send none (1 is the only mode that does).
  const int authMode = (flags & 1) != 0 ? 1 : (flags >> 4);
  const bool authorize = authMode == 1;
  const std::wstring user = input.WideUntil(kEnd);
  const std::wstring password = input.WideUntil(kEnd);
  const std::wstring token = input.WideUntil(kEnd);
  const std::wstring mediaType = input.WideUntil(kEnd);

  Authorization authorization;
  authorization.SetCredentials(user.c_str(), password.c_str(), authMode);
  authorization.SetSessionToken(token.c_str());

  HTTPRequestMessage request(L"POST", L"/RPC2");
  const bool withContent = (flags & 4) != 0;
  if (withContent) {
    request.SetContent("<x/>", 4, mediaType.c_str());
  }
  long entries = 0;
  while (!input.Empty()) {
    const std::wstring name = input.WideUntil(kEnd);
    const std::wstring value = input.WideUntil(kEnd);
    if (request.Headers().emplace(name, value).second && name != L"Accept") {
      ++entries;
    }
  }

  std::wstring block;
  try {
    block = BuildRequestHeaders(request, authorization);
  } catch (GenericException* e) {
    e->Delete();
    return 0;
  } catch (CException* e) {
    // A credential that UTF-8 cannot hold (a lone surrogate).
    e->Delete();
    return 0;
  }
  const long expected = entries + (authorize ? 1 : 0) + (withContent ? 2 : 0);
  const long lines = CountLines(block);
  orvfuzz::Check(lines >= 0, "the header block holds a broken line");
  orvfuzz::Check(lines == expected, "the header block has another number of lines");
  return 0;
}
