// Base64 of byte data: the texts Encode writes, the texts Decode accepts,
// and those it refuses.
#include "utility/Base64Util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using orvan::utility::Base64Util;

namespace {

std::string Encode(const std::string& bytes) {
  unsigned int count = 12345;
  std::unique_ptr<char[]> text(
      Base64Util::Encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                         static_cast<unsigned int>(bytes.size()), &count));
  EXPECT_NE(text, nullptr);
  EXPECT_EQ(text[count], '\0');
  return std::string(text.get(), count);
}

// Decodes from a heap copy of exactly the text's size, without a NUL after
// it, so that a read past the length shows under AddressSanitizer.
std::string Decode(const std::string& text, bool* refused = nullptr) {
  std::unique_ptr<char[]> exact(new char[text.size()]);
  std::memcpy(exact.get(), text.data(), text.size());
  unsigned int count = 12345;
  std::unique_ptr<unsigned char[]> data(
      Base64Util::Decode(exact.get(), static_cast<unsigned int>(text.size()), &count));
  EXPECT_NE(data, nullptr);
  if (refused != nullptr) {
    *refused = count == 0;
  }
  return std::string(reinterpret_cast<const char*>(data.get()), count);
}

}  // namespace

TEST(Base64, StandardVectorsBothWays) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xFB\xFF", "+/8="},
  };
  for (const auto& [bytes, text] : vectors) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Encode(bytes), text);
    EXPECT_EQ(Decode(text), bytes);
  }
}

TEST(Base64, EveryByteValueAndEveryTailLengthRoundTrip) {
  std::string all;
  for (int i = 0; i < 256; ++i) {
    all.push_back(static_cast<char>(i));
  }
  for (std::size_t cut = 0; cut < 4; ++cut) {
    SCOPED_TRACE(cut);
    const std::string bytes = all.substr(cut);
    EXPECT_EQ(Decode(Encode(bytes)), bytes);
  }
}

TEST(Base64, DecodeAcceptsWhiteSpaceAndMissingPadding) {
  const std::pair<std::string, std::string> accepted[] = {
      {"Zm9v YmFy", "foobar"},
      {"Zm9v\r\nYmFy\n", "foobar"},
      {" \tZm 9v Ym E=", "fooba"},
      {"Zg", "f"},
      {"Zm8", "fo"},
      {"Zg=", "f"},
      {"Zg = =", "f"},
      {"   ", ""},
  };
  for (const auto& [text, bytes] : accepted) {
    SCOPED_TRACE(text);
    bool refused = true;
    EXPECT_EQ(Decode(text, &refused), bytes);
    EXPECT_EQ(refused, bytes.empty());
  }
}

TEST(Base64, DecodeRefusesForeignCharactersAndImpossibleLengths) {
  const std::string refused[] = {
      "Zm9v!",         // foreign character
      "Zm9v-_",        // the URL alphabet
      "Zm9v\xC3\xA9",  // non-ASCII bytes
      std::string("Zm\0v", 4),
      "Z",  // one symbol carries no byte
      "Zm9vY",
      "Zg===",  // more padding than the group needs
      "Zm9v=",
      "====",
      "Zg==Zg==",  // data after the padding
      "Zg=a",
  };
  for (const std::string& text : refused) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Decode(text), "");
  }
}

TEST(Base64, NullInputGivesAnEmptyResult) {
  unsigned int count = 99;
  std::unique_ptr<unsigned char[]> data(Base64Util::Decode(nullptr, 8, &count));
  EXPECT_NE(data, nullptr);
  EXPECT_EQ(count, 0u);
  count = 99;
  std::unique_ptr<char[]> text(Base64Util::Encode(nullptr, 8, &count));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(text[0], '\0');
}

TEST(Base64, DecodeStopsAtTheGivenLength) {
  const std::string text = "Zm9vYmFy";
  unsigned int count = 0;
  std::unique_ptr<unsigned char[]> data(Base64Util::Decode(text.data(), 4, &count));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.get()), count), "foo");
}

// The one-pass decoding of written text against Decode: every text that
// Encode writes, and near misses (a changed, dropped or added character,
// white space, padding in the middle), decode alike or are left to Decode.
TEST(Base64, DecodeWrittenGivesWhatDecodeGives) {
  std::mt19937 random(1224);
  int written = 0;
  for (int i = 0; i < 3000; ++i) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(random() % 40));
    for (unsigned char& b : bytes) {
      b = static_cast<unsigned char>(random());
    }
    unsigned int length = 0;
    std::unique_ptr<char[]> encoded(
        Base64Util::Encode(bytes.data(), static_cast<unsigned int>(bytes.size()), &length));
    std::string text(encoded.get(), length);
    if (i % 2 == 1 && !text.empty()) {
      const char kEdits[] = "A=+/ \n!-_";
      const std::size_t at = random() % text.size();
      const char c = kEdits[random() % (sizeof kEdits - 1)];
      switch (random() % 3) {
        case 0:
          text[at] = c;
          break;
        case 1:
          text.erase(at, 1);
          break;
        default:
          text.insert(at, 1, c);
          break;
      }
    }
    SCOPED_TRACE(text);
    std::vector<unsigned char> fast(text.size() / 4 * 3 + 1);
    unsigned int fastCount = 0;
    const bool read = Base64Util::DecodeWritten(text.data(), static_cast<unsigned int>(text.size()),
                                                fast.data(), &fastCount);
    unsigned int count = 0;
    std::unique_ptr<unsigned char[]> decoded(
        Base64Util::Decode(text.data(), static_cast<unsigned int>(text.size()), &count));
    if (i % 2 == 0 && !text.empty()) {
      EXPECT_TRUE(read);  // what Encode writes is read in one pass
    }
    if (read) {
      ++written;
      ASSERT_EQ(fastCount, count);
      EXPECT_EQ(std::memcmp(fast.data(), decoded.get(), count), 0);
    }
  }
  EXPECT_GT(written, 1500);
}
