#include "frame/TextConversion.h"

#include <algorithm>
#include <climits>

#include "frame/ErrorReporting.h"
#include "platform/CException.h"
#include "platform/SystemError.h"

namespace orvan {

namespace {

[[noreturn]] void ThrowLastConversionError() {
  ThrowConversionError(orvplatform::HResultFromSystemError(orvplatform::GetLastError()));
}

// Runs convert(destination, capacity) into a buffer of the size that
// measure() asks for, retrying once with the exact size that the system
// reports when the buffer turns out too small, as the platform's conversion
// helpers do.
template <typename Target, typename Measure, typename Convert>
Target ConvertWithRetry(std::size_t sourceLength, Measure measure, Convert convert) {
  if (sourceLength == 0) {
    return Target();
  }
  if (sourceLength > static_cast<std::size_t>(INT_MAX)) {
    ThrowConversionError(orvplatform::E_INVALIDARG);
  }
  Target result;
  int size = measure();
  for (int attempt = 0;; ++attempt) {
    if (size <= 0) {
      ThrowLastConversionError();
    }
    orvplatform::WithMemoryException([&] { result.resize(static_cast<std::size_t>(size)); });
    const int written = convert(result.data(), size);
    if (written > 0) {
      result.resize(static_cast<std::size_t>(written));
      return result;
    }
    if (orvplatform::GetLastError() != orvplatform::ERROR_INSUFFICIENT_BUFFER || attempt > 0) {
      ThrowLastConversionError();
    }
    size = measure();
  }
}

// Text of ASCII characters alone, in a code page that keeps them as they
// are, converts by copying; most texts that cross the code page (names,
// header values, paths) are of that kind.
template <typename Target, typename Source>
bool CopyIfAscii(Source text, unsigned int codePage, Target& target) {
  for (const auto c : text) {
    if (static_cast<unsigned long>(c) >= 0x80) {
      return false;
    }
  }
  if (text.size() > static_cast<std::size_t>(INT_MAX) ||
      !orvplatform::CodePageKeepsAscii(codePage)) {
    return false;
  }
  // Sized once and filled: assigning a range of another character type
  // would build the whole text twice.
  orvplatform::WithMemoryException([&] { target.resize(text.size()); });
  std::copy(text.begin(), text.end(), target.begin());
  return true;
}

}  // namespace

std::wstring ToWide(std::string_view text, unsigned int codePage) {
  std::wstring copied;
  if (CopyIfAscii(text, codePage, copied)) {
    return copied;
  }
  const int length = static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX));
  return ConvertWithRetry<std::wstring>(
      text.size(),
      [&] {
        return orvplatform::MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
      },
      [&](wchar_t* out, int capacity) {
        return orvplatform::MultiByteToWideChar(codePage, 0, text.data(), length, out, capacity);
      });
}

std::string ToNarrow(std::wstring_view text, unsigned int codePage) {
  std::string copied;
  if (CopyIfAscii(text, codePage, copied)) {
    return copied;
  }
  const int length = static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX));
  return ConvertWithRetry<std::string>(
      text.size(),
      [&] {
        return orvplatform::WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0,
                                                nullptr, nullptr);
      },
      [&](char* out, int capacity) {
        return orvplatform::WideCharToMultiByte(codePage, 0, text.data(), length, out, capacity,
                                                nullptr, nullptr);
      });
}

bool IsUTF8(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      return ToNarrow(ToWide(text, orvplatform::CP_UTF8), orvplatform::CP_UTF8) == text;
    }
  }
  return true;
}

void AppendUTF8(std::string& out, unsigned long code) {
  char bytes[4];
  std::size_t n;
  if (code < 0x80) {
    bytes[0] = static_cast<char>(code);
    n = 1;
  } else if (code < 0x800) {
    bytes[0] = static_cast<char>(0xC0 | (code >> 6));
    bytes[1] = static_cast<char>(0x80 | (code & 0x3F));
    n = 2;
  } else if (code < 0x10000) {
    bytes[0] = static_cast<char>(0xE0 | (code >> 12));
    bytes[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (code & 0x3F));
    n = 3;
  } else {
    bytes[0] = static_cast<char>(0xF0 | (code >> 18));
    bytes[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    bytes[3] = static_cast<char>(0x80 | (code & 0x3F));
    n = 4;
  }
  out.append(bytes, n);
}

void AppendLatin1AsUTF8(std::string_view text, std::string& out) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
}

}  // namespace orvan
