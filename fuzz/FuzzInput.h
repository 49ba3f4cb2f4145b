// A reader that cuts a fuzzer's input into the pieces a target needs. Every
// read is defined on every input: past the end it yields zeros and empty
// texts, so a target never has to check the length itself.
#ifndef ORVNET_FUZZ_FUZZINPUT_H
#define ORVNET_FUZZ_FUZZINPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace orvfuzz {

// A broken property of the code under test: report it and abort, which both
// libFuzzer and the replay take for a finding.
inline void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

  bool Empty() const { return m_position >= m_size; }

  std::uint8_t Byte() { return Empty() ? 0 : m_data[m_position++]; }

  std::uint16_t Short() {
    const std::uint16_t high = Byte();
    return static_cast<std::uint16_t>((high << 8) | Byte());
  }

  std::int32_t Int() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      value = (value << 8) | Byte();
    }
    return static_cast<std::int32_t>(value);
  }

  // Bytes up to (not including) the next byte equal to stop, or to the end.
  std::string Until(std::uint8_t stop) {
    std::string text;
    while (!Empty()) {
      const std::uint8_t c = m_data[m_position++];
      if (c == stop) {
        break;
      }
      text.push_back(static_cast<char>(c));
    }
    return text;
  }

  // Wide text up to the byte stop: each byte below 0xF0 becomes that
  // character; a byte from 0xF0 up takes the next two bytes as one UTF-16
  // unit, so that surrogates and characters beyond Latin-1 occur as well.
  std::wstring WideUntil(std::uint8_t stop) {
    std::wstring text;
    while (!Empty()) {
      const std::uint8_t c = m_data[m_position++];
      if (c == stop) {
        break;
      }
      if (c >= 0xF0) {
        text.push_back(static_cast<wchar_t>(Short()));
      } else {
        text.push_back(static_cast<wchar_t>(c));
      }
    }
    return text;
  }

  std::string Rest() {
    std::string text;
    if (!Empty()) {
      text.assign(reinterpret_cast<const char*>(m_data + m_position), m_size - m_position);
      m_position = m_size;
    }
    return text;
  }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_position = 0;
};

}  // namespace orvfuzz

#endif
