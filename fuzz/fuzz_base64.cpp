// Base64Util on arbitrary bytes, both ways: the input encoded decodes to the
// input; the input decoded, when the decoder accepts it, encodes to a text
// that decodes to the same bytes. Every array is released as the caller
// must, so the leak checker sees a missed release.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "FuzzInput.h"
#include "utility/Base64Util.h"

using orvan::utility::Base64Util;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const unsigned int length = static_cast<unsigned int>(size);

  unsigned int textCount = 0;
  const std::unique_ptr<char[]> text(Base64Util::Encode(data, length, &textCount));
  orvfuzz::Check(text != nullptr, "Encode returned no array");
  orvfuzz::Check(textCount == (length + 2) / 3 * 4, "Encode wrote a text of the wrong length");
  orvfuzz::Check(text[textCount] == '\0', "Encode's text does not end with a NUL");
  unsigned int byteCount = 0;
  const std::unique_ptr<unsigned char[]> bytes(
      Base64Util::Decode(text.get(), textCount, &byteCount));
  orvfuzz::Check(byteCount == length, "Decode of Encode's text gave another length");
  orvfuzz::Check(length == 0 || std::memcmp(bytes.get(), data, length) == 0,
                 "Decode of Encode's text gave other bytes");

  unsigned int decodedCount = 0;
  const std::unique_ptr<unsigned char[]> decoded(
      Base64Util::Decode(reinterpret_cast<const char*>(data), length, &decodedCount));
  if (decodedCount == 0) {
    return 0;
  }
  orvfuzz::Check(decoded != nullptr, "Decode gave a count without an array");
  orvfuzz::Check(decodedCount <= length, "Decode gave more bytes than text characters");
  unsigned int againCount = 0;
  const std::unique_ptr<char[]> again(Base64Util::Encode(decoded.get(), decodedCount, &againCount));
  unsigned int roundCount = 0;
  const std::unique_ptr<unsigned char[]> round(
      Base64Util::Decode(again.get(), againCount, &roundCount));
  orvfuzz::Check(
      roundCount == decodedCount && std::memcmp(round.get(), decoded.get(), decodedCount) == 0,
      "decoded bytes do not survive Encode and Decode");
  return 0;
}
