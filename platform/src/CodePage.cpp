#include "platform/CodePage.h"

#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "TextCodec.h"
#include "platform/SystemError.h"

namespace orvplatform {

namespace {

constexpr wchar_t kReplacementCharacter = 0xFFFD;
constexpr char kDefaultCharacter = '?';

// Where converted characters go: a caller's buffer of fixed capacity, or, in
// a size query, nowhere (only counted). Put fails once the buffer is full.
template <typename Char>
class BufferSink {
 public:
  BufferSink(Char* buffer, std::size_t capacity) : m_buffer(buffer), m_capacity(capacity) {}

  bool Put(Char c) {
    if (m_buffer != nullptr) {
      if (m_count == m_capacity) {
        return false;
      }
      m_buffer[m_count] = c;
    }
    ++m_count;
    return true;
  }

  std::size_t Count() const { return m_count; }

 private:
  Char* m_buffer;
  std::size_t m_capacity;
  std::size_t m_count = 0;
};

// Appends to a string; never full.
template <typename String>
class StringSink {
 public:
  explicit StringSink(String& out) : m_out(out) {}
  bool Put(typename String::value_type c) {
    m_out.push_back(c);
    return true;
  }

 private:
  String& m_out;
};

// UTF-8 by hand. An ill-formed sequence is replaced by one U+FFFD for each
// maximal subpart (the longest prefix of a well-formed sequence), so a bad
// byte never swallows the valid characters after it. Overlong forms,
// surrogates and values above U+10FFFF are ill-formed.
template <typename Sink>
bool DecodeUtf8(const unsigned char* text, std::size_t length, Sink& sink) {
  std::size_t i = 0;
  while (i < length) {
    const unsigned int lead = text[i];
    if (lead < 0x80) {
      if (!sink.Put(static_cast<wchar_t>(lead))) {
        return false;
      }
      ++i;
      continue;
    }
    std::size_t trailing = 0;
    std::uint32_t codePoint = 0;
    unsigned int low = 0x80;
    unsigned int high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      trailing = 1;
      codePoint = lead & 0x1FU;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      trailing = 2;
      codePoint = lead & 0x0FU;
      if (lead == 0xE0) {
        low = 0xA0;  // overlong below U+0800
      } else if (lead == 0xED) {
        high = 0x9F;  // surrogates
      }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      trailing = 3;
      codePoint = lead & 0x07U;
      if (lead == 0xF0) {
        low = 0x90;  // overlong below U+10000
      } else if (lead == 0xF4) {
        high = 0x8F;  // above U+10FFFF
      }
    } else {
      if (!sink.Put(kReplacementCharacter)) {
        return false;
      }
      ++i;
      continue;
    }
    std::size_t next = i + 1;
    std::size_t seen = 0;
    for (; seen < trailing && next < length; ++seen, ++next) {
      const unsigned int byte = text[next];
      if (byte < low || byte > high) {
        break;
      }
      low = 0x80;
      high = 0xBF;
      codePoint = (codePoint << 6) | (byte & 0x3FU);
    }
    const wchar_t decoded =
        seen == trailing ? static_cast<wchar_t>(codePoint) : kReplacementCharacter;
    if (!sink.Put(decoded)) {
      return false;
    }
    // On a failure next stands on the offending byte, which starts afresh.
    i = next;
  }
  return true;
}

template <typename Sink>
bool EncodeUtf8(const wchar_t* text, std::size_t length, Sink& sink, char defaultChar,
                bool& usedDefault) {
  for (std::size_t i = 0; i < length; ++i) {
    // A negative wchar_t becomes a number beyond U+10FFFF, which no branch
    // below encodes.
    // NOLINTNEXTLINE(bugprone-signed-char-misuse)
    const auto c = static_cast<std::uint32_t>(text[i]);
    bool ok = true;
    if (c < 0x80) {
      ok = sink.Put(static_cast<char>(c));
    } else if (c < 0x800) {
      ok = sink.Put(static_cast<char>(0xC0 | (c >> 6))) &&
           sink.Put(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000 && (c < 0xD800 || c > 0xDFFF)) {
      ok = sink.Put(static_cast<char>(0xE0 | (c >> 12))) &&
           sink.Put(static_cast<char>(0x80 | ((c >> 6) & 0x3F))) &&
           sink.Put(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c >= 0x10000 && c <= 0x10FFFF) {
      ok = sink.Put(static_cast<char>(0xF0 | (c >> 18))) &&
           sink.Put(static_cast<char>(0x80 | ((c >> 12) & 0x3F))) &&
           sink.Put(static_cast<char>(0x80 | ((c >> 6) & 0x3F))) &&
           sink.Put(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      // A lone surrogate or a value outside Unicode has no UTF-8 form.
      usedDefault = true;
      ok = sink.Put(defaultChar);
    }
    if (!ok) {
      return false;
    }
  }
  return true;
}

// The name of the calling thread's current C locale's character set.
const char* ThreadCharset() {
  const locale_t current = uselocale(static_cast<locale_t>(nullptr));
  const char* codeset =
      current == LC_GLOBAL_LOCALE ? nl_langinfo(CODESET) : nl_langinfo_l(CODESET, current);
  return codeset != nullptr ? codeset : "";
}

// Whether the thread's character set turns each ASCII character into the
// byte of the same value and back, as the C library's usual sets do. The
// conversion functions take a few hundred instructions a character; with
// this known, ASCII text skips them. Checked once for each character set a
// thread meets; the memory is plain, so nothing runs at thread exit (the
// library may be unloaded by then).
bool ThreadCharsetKeepsAscii() {
  struct Known {
    char name[64];
    bool keepsAscii;
  };
  thread_local Known known = {{}, false};
  const char* const codeset = ThreadCharset();
  if (known.name[0] != '\0' && std::strcmp(known.name, codeset) == 0) {
    return known.keepsAscii;
  }
  bool keeps = true;
  for (int c = 1; c < 0x80 && keeps; ++c) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    wchar_t back = 0;
    const char byte = static_cast<char>(c);
    keeps = std::wcrtomb(bytes, static_cast<wchar_t>(c), &state) == 1 && bytes[0] == byte &&
            std::mbsinit(&state) != 0 && std::mbrtowc(&back, &byte, 1, &state) == 1 &&
            back == static_cast<wchar_t>(c);
  }
  if (std::strlen(codeset) < sizeof known.name) {
    std::strcpy(known.name, codeset);
    known.keepsAscii = keeps;
  }
  return keeps;
}

// Any other character set: the C library's conversion in the calling
// thread's locale, with the same replacement rules.
template <typename Sink>
bool DecodeLocale(const char* text, std::size_t length, Sink& sink) {
  const bool keepsAscii = ThreadCharsetKeepsAscii();
  std::mbstate_t state{};
  std::size_t i = 0;
  while (i < length) {
    wchar_t c = 0;
    const auto byte = static_cast<unsigned char>(text[i]);
    if (keepsAscii && byte < 0x80 && std::mbsinit(&state) != 0) {
      if (!sink.Put(static_cast<wchar_t>(byte))) {
        return false;
      }
      ++i;
      continue;
    }
    const std::size_t used = std::mbrtowc(&c, text + i, length - i, &state);
    if (used == static_cast<std::size_t>(-1)) {
      c = kReplacementCharacter;
      state = std::mbstate_t{};
      ++i;
    } else if (used == static_cast<std::size_t>(-2)) {
      // The text ends inside a character.
      c = kReplacementCharacter;
      i = length;
    } else if (used == 0) {
      c = L'\0';
      ++i;
    } else {
      i += used;
    }
    if (!sink.Put(c)) {
      return false;
    }
  }
  return true;
}

template <typename Sink>
bool EncodeLocale(const wchar_t* text, std::size_t length, Sink& sink, char defaultChar,
                  bool& usedDefault) {
  const bool keepsAscii = ThreadCharsetKeepsAscii();
  std::mbstate_t state{};
  char bytes[MB_LEN_MAX];
  for (std::size_t i = 0; i < length; ++i) {
    std::size_t count = 1;
    if (text[i] == L'\0') {
      bytes[0] = '\0';
    } else if (keepsAscii && text[i] > 0 && text[i] < 0x80 && std::mbsinit(&state) != 0) {
      bytes[0] = static_cast<char>(text[i]);
    } else {
      count = std::wcrtomb(bytes, text[i], &state);
      if (count == static_cast<std::size_t>(-1)) {
        state = std::mbstate_t{};
        usedDefault = true;
        bytes[0] = defaultChar;
        count = 1;
      }
    }
    for (std::size_t k = 0; k < count; ++k) {
      if (!sink.Put(bytes[k])) {
        return false;
      }
    }
  }
  return true;
}

enum class Charset { Utf8, Locale };

// The name of the calling thread's current C locale for its characters.
const char* ThreadCharacterLocale() {
  const locale_t current = uselocale(static_cast<locale_t>(nullptr));
  const char* name = current == LC_GLOBAL_LOCALE
                         ? nl_langinfo(_NL_LOCALE_NAME(LC_CTYPE))
                         : nl_langinfo_l(_NL_LOCALE_NAME(LC_CTYPE), current);
  return name != nullptr ? name : "";
}

// Whether the calling thread's code page converts as UTF-8: in a locale of
// that character set, and in the C and POSIX locales, which a program has
// until it chooses one. Their character set is ASCII alone, in which every
// other character would become U+FFFD or '?' and be lost; UTF-8 keeps
// ASCII as it is and loses nothing, as Python and glibc's C.UTF-8 read.
bool ThreadLocaleIsUtf8() {
  const char* const codeset = ThreadCharset();
  if (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0) {
    return true;
  }
  const char* const locale = ThreadCharacterLocale();
  return std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0;
}

bool SelectCharset(unsigned int codePage, Charset& charset) {
  if (codePage == CP_UTF8) {
    charset = Charset::Utf8;
    return true;
  }
  if (codePage == CP_ACP) {
    charset = ThreadLocaleIsUtf8() ? Charset::Utf8 : Charset::Locale;
    return true;
  }
  return false;
}

int Fail(DWORD code) {
  SetLastError(code);
  return 0;
}

// The argument checks that both directions share. As on the platform, an
// empty source (srcLength 0) is refused: a result of 0 always means failure.
bool ArgumentsValid(DWORD flags, const void* src, int srcLength, const void* dst, int dstLength) {
  return flags == 0 && src != nullptr && srcLength != 0 && srcLength >= -1 && dstLength >= 0 &&
         !(dst == nullptr && dstLength > 0);
}

int Finish(bool complete, std::size_t count) {
  if (!complete) {
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  if (count > static_cast<std::size_t>(INT_MAX)) {
    // The result cannot be reported in an int.
    return Fail(ERROR_INVALID_PARAMETER);
  }
  return static_cast<int>(count);
}

}  // namespace

int MultiByteToWideChar(unsigned int codePage, DWORD flags, const char* src, int srcLength,
                        wchar_t* dst, int dstLength) {
  Charset charset = Charset::Utf8;
  if (!ArgumentsValid(flags, src, srcLength, dst, dstLength) || !SelectCharset(codePage, charset)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const std::size_t length =
      srcLength == -1 ? std::strlen(src) + 1 : static_cast<std::size_t>(srcLength);
  BufferSink<wchar_t> sink(dstLength > 0 ? dst : nullptr, static_cast<std::size_t>(dstLength));
  const bool complete = charset == Charset::Utf8
                            ? DecodeUtf8(reinterpret_cast<const unsigned char*>(src), length, sink)
                            : DecodeLocale(src, length, sink);
  return Finish(complete, sink.Count());
}

int WideCharToMultiByte(unsigned int codePage, DWORD flags, const wchar_t* src, int srcLength,
                        char* dst, int dstLength, const char* defaultChar, bool* usedDefault) {
  Charset charset = Charset::Utf8;
  if (!ArgumentsValid(flags, src, srcLength, dst, dstLength) || !SelectCharset(codePage, charset) ||
      (codePage == CP_UTF8 && defaultChar != nullptr)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const std::size_t length =
      srcLength == -1 ? std::wcslen(src) + 1 : static_cast<std::size_t>(srcLength);
  BufferSink<char> sink(dstLength > 0 ? dst : nullptr, static_cast<std::size_t>(dstLength));
  bool replaced = false;
  const char replacement = defaultChar != nullptr ? *defaultChar : kDefaultCharacter;
  const bool complete = charset == Charset::Utf8
                            ? EncodeUtf8(src, length, sink, replacement, replaced)
                            : EncodeLocale(src, length, sink, replacement, replaced);
  if (usedDefault != nullptr) {
    *usedDefault = replaced;
  }
  return Finish(complete, sink.Count());
}

bool CodePageKeepsAscii(unsigned int codePage) {
  return codePage == CP_UTF8 || (codePage == CP_ACP && ThreadCharsetKeepsAscii());
}

namespace detail {

void AppendUtf8AsWide(std::string_view text, std::wstring& out) {
  StringSink<std::wstring> sink(out);
  DecodeUtf8(reinterpret_cast<const unsigned char*>(text.data()), text.size(), sink);
}

void AppendAcpAsWide(std::string_view text, std::wstring& out) {
  StringSink<std::wstring> sink(out);
  if (ThreadLocaleIsUtf8()) {
    DecodeUtf8(reinterpret_cast<const unsigned char*>(text.data()), text.size(), sink);
  } else {
    DecodeLocale(text.data(), text.size(), sink);
  }
}

void AppendWideAsUtf8(std::wstring_view text, std::string& out) {
  StringSink<std::string> sink(out);
  bool replaced = false;
  EncodeUtf8(text.data(), text.size(), sink, kDefaultCharacter, replaced);
}

}  // namespace detail

}  // namespace orvplatform
