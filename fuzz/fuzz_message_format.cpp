// The message formatter with an arbitrary format and arbitrary inserts.
// Input: one byte of insert kinds (two bits each for up to three inserts,
// plus the count), the inserts, then the format. The formatter must neither
// read outside what it was given nor fail; a format without a percent sign
// comes out unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "platform/MessageFormat.h"

using orvplatform::MessageInsert;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orvfuzz::FuzzInput input(data, size);
  const std::uint8_t kinds = input.Byte();
  const unsigned count = kinds >> 6;
  std::vector<MessageInsert> inserts;
  for (unsigned i = 0; i < count; ++i) {
    switch ((kinds >> (2 * i)) & 3) {
      case 0:
        inserts.emplace_back(input.Until(0));
        break;
      case 1:
        inserts.emplace_back(input.WideUntil(0));
        break;
      default:
        inserts.emplace_back(input.Int());
        break;
    }
  }
  const std::wstring format = input.WideUntil(0);

  const std::wstring text = orvplatform::FormatMessageText(format, inserts.data(), inserts.size());
  if (format.find(L'%') == std::wstring::npos) {
    orvfuzz::Check(text == format, "a format without inserts changed");
  }
  return 0;
}
