#include "xmlrpc/encoding/DocumentEncoding.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "frame/ErrorReporting.h"
#include "frame/TextConversion.h"
#include "platform/CException.h"
#include "platform/HeaderText.h"
#include "xmlrpc/encoding/ScalarText.h"

namespace Orv_Net_XMLRPC {

namespace {

namespace msg = orvan::msg;

struct NamedCharset {
  const char* name;
  DocumentCharset charset;
  bool eitherOrder = false;  // UTF-16 in the order that the text shows
};

// The names of the sets, as IANA registers them with the aliases that
// servers write; compared without case.
constexpr NamedCharset kNames[] = {
    {"utf-8", DocumentCharset::kUTF8},
    {"utf8", DocumentCharset::kUTF8},
    {"iso-8859-1", DocumentCharset::kLatin1},
    {"iso8859-1", DocumentCharset::kLatin1},
    {"iso_8859-1", DocumentCharset::kLatin1},
    {"iso_8859-1:1987", DocumentCharset::kLatin1},
    {"iso-ir-100", DocumentCharset::kLatin1},
    {"latin1", DocumentCharset::kLatin1},
    {"latin-1", DocumentCharset::kLatin1},
    {"l1", DocumentCharset::kLatin1},
    {"ibm819", DocumentCharset::kLatin1},
    {"cp819", DocumentCharset::kLatin1},
    {"csisolatin1", DocumentCharset::kLatin1},
    {"windows-1252", DocumentCharset::kWindows1252},
    {"cp1252", DocumentCharset::kWindows1252},
    {"x-cp1252", DocumentCharset::kWindows1252},
    {"cswindows1252", DocumentCharset::kWindows1252},
    {"us-ascii", DocumentCharset::kASCII},
    {"ascii", DocumentCharset::kASCII},
    {"us", DocumentCharset::kASCII},
    {"iso646-us", DocumentCharset::kASCII},
    {"iso-ir-6", DocumentCharset::kASCII},
    {"ansi_x3.4-1968", DocumentCharset::kASCII},
    {"ansi_x3.4-1986", DocumentCharset::kASCII},
    {"iso_646.irv:1991", DocumentCharset::kASCII},
    {"ibm367", DocumentCharset::kASCII},
    {"cp367", DocumentCharset::kASCII},
    {"csascii", DocumentCharset::kASCII},
    {"utf-16", DocumentCharset::kUTF16BE, true},
    {"utf-16le", DocumentCharset::kUTF16LE},
    {"utf-16be", DocumentCharset::kUTF16BE},
};

// windows-1252's characters for the bytes 0x80 to 0x9F. The five bytes it
// leaves unassigned stand for the C1 controls of their value, as the
// system's own conversion and browsers read them: nothing is lost.
constexpr std::uint16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool IsXMLSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

const char* NameOf(DocumentCharset charset) {
  switch (charset) {
    case DocumentCharset::kUTF8:
      return "UTF-8";
    case DocumentCharset::kLatin1:
      return "ISO-8859-1";
    case DocumentCharset::kWindows1252:
      return "windows-1252";
    case DocumentCharset::kASCII:
      return "US-ASCII";
    case DocumentCharset::kUTF16LE:
      return "UTF-16LE";
    case DocumentCharset::kUTF16BE:
      return "UTF-16BE";
  }
  return "";
}

bool IsUTF16(DocumentCharset charset) {
  return charset == DocumentCharset::kUTF16LE || charset == DocumentCharset::kUTF16BE;
}

// Whether the text holds at least count bytes, without reading past the
// zero byte that ends a text of unknown length.
bool Holds(const char* text, std::size_t length, std::size_t count) {
  if (length != kZeroTerminated) {
    return length >= count;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (text[i] == '\0') {
      return false;
    }
  }
  return true;
}

// The value of the encoding pseudo-attribute of an XML declaration at the
// start of text (its first n bytes, or up to its zero byte); empty when it
// holds no declaration or one without it. A declaration that does not parse
// names nothing here: the readers say what is wrong with it. The scan ends
// with the declaration: no character of text beyond it is read.
std::string_view DeclaredEncoding(const char* text, std::size_t n) {
  std::size_t i = 0;
  // The character at i; a zero byte also past the end, which ends every loop.
  const auto at = [&](std::size_t k) { return k < n ? text[k] : '\0'; };
  const auto skipSpace = [&] {
    while (IsXMLSpace(at(i))) {
      ++i;
    }
  };
  for (const char c : std::string_view("<?xml")) {
    if (at(i++) != c) {
      return std::string_view();
    }
  }
  if (!IsXMLSpace(at(i))) {
    return std::string_view();
  }
  for (;;) {
    skipSpace();
    const std::size_t name = i;
    while ((at(i) >= 'a' && at(i) <= 'z') || (at(i) >= 'A' && at(i) <= 'Z')) {
      ++i;
    }
    const std::string_view attribute(text + name, i - name);
    if (attribute.empty()) {
      return std::string_view();  // "?>", or something that is no pseudo-attribute
    }
    skipSpace();
    if (at(i) != '=') {
      return std::string_view();
    }
    ++i;
    skipSpace();
    const char quote = at(i);
    if (quote != '"' && quote != '\'') {
      return std::string_view();
    }
    const std::size_t value = ++i;
    while (at(i) != quote && at(i) != '\0' && at(i) != '<' && at(i) != '>') {
      ++i;
    }
    if (at(i) != quote) {
      return std::string_view();
    }
    if (attribute == "encoding") {
      return std::string_view(text + value, i - value);
    }
    ++i;
  }
}

const NamedCharset& CharsetNamed(std::string_view name) {
  for (const NamedCharset& known : kNames) {
    if (orvplatform::EqualsNoCase(name, known.name)) {
      return known;
    }
  }
  orvan::ThrowMessage(msg::kUnknownCharset, {ShownText(name)});
}

[[noreturn]] void RaiseNotInCharset(DocumentCharset charset, const char* bytes, std::size_t count,
                                    std::size_t offset) {
  std::string shown;
  for (std::size_t i = 0; i < count; ++i) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%s0x%02X", i == 0 ? "" : " ",
                  static_cast<unsigned char>(bytes[i]));
    shown += hex;
  }
  orvan::ThrowMessage(msg::kNotInCharset, {NameOf(charset), shown, std::to_string(offset)});
}

// A set of single bytes into UTF-8, up to the first zero byte.
void ConvertBytes(DocumentCharset charset, const char* text, std::size_t length, std::string& out) {
  for (std::size_t i = 0; i < length && text[i] != '\0'; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      out += text[i];
    } else if (charset == DocumentCharset::kASCII) {
      RaiseNotInCharset(charset, text + i, 1, i);
    } else if (charset == DocumentCharset::kWindows1252 && byte < 0xA0) {
      orvan::AppendUTF8(out, kWindows1252High[byte - 0x80]);
    } else {
      orvan::AppendLatin1AsUTF8(std::string_view(text + i, 1), out);
    }
  }
}

void ConvertUTF16(DocumentCharset charset, const char* text, std::size_t length, std::string& out) {
  const bool little = charset == DocumentCharset::kUTF16LE;
  const auto unit = [&](std::size_t at) {
    const auto first = static_cast<unsigned char>(text[at]);
    const auto second = static_cast<unsigned char>(text[at + 1]);
    return little ? static_cast<unsigned int>(first | (second << 8))
                  : static_cast<unsigned int>((first << 8) | second);
  };
  std::size_t i = 0;
  if (length >= 2 && unit(0) == 0xFEFF) {
    i = 2;
  }
  for (; i + 1 < length; i += 2) {
    const unsigned int code = unit(i);
    if (code < 0xD800 || code > 0xDFFF) {
      orvan::AppendUTF8(out, code);
      continue;
    }
    const unsigned int low = i + 3 < length ? unit(i + 2) : 0;
    if (code > 0xDBFF || low < 0xDC00 || low > 0xDFFF) {
      RaiseNotInCharset(charset, text + i, i + 3 < length ? 4 : length - i, i);
    }
    orvan::AppendUTF8(out, 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00));
    i += 2;
  }
  if (i < length) {
    RaiseNotInCharset(charset, text + i, 1, i);
  }
}

}  // namespace

DocumentCharset FindDocumentCharset(const char* text, std::size_t length,
                                    std::string_view charset) {
  if (text == nullptr) {
    return DocumentCharset::kUTF8;
  }
  if (Holds(text, length, 2)) {
    const auto first = static_cast<unsigned char>(text[0]);
    const auto second = static_cast<unsigned char>(text[1]);
    if (first == 0xFF && second == 0xFE) {
      return DocumentCharset::kUTF16LE;
    }
    if (first == 0xFE && second == 0xFF) {
      return DocumentCharset::kUTF16BE;
    }
  }
  // A UTF-8 byte-order mark says UTF-8, whatever a declaration says after it.
  if (Holds(text, length, 3) && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
    return DocumentCharset::kUTF8;
  }
  std::size_t skipped = 0;
  while ((length == kZeroTerminated || skipped < length) && IsXMLSpace(text[skipped])) {
    ++skipped;
  }
  const std::string_view declared = DeclaredEncoding(
      text + skipped, length == kZeroTerminated ? kZeroTerminated : length - skipped);
  const std::string_view name = !declared.empty() ? declared : charset;
  if (name.empty()) {
    return DocumentCharset::kUTF8;
  }
  const NamedCharset& found = CharsetNamed(name);
  if (!IsUTF16(found.charset)) {
    return found.charset;
  }
  // Without a byte-order mark, UTF-16 is told by the "<" it begins with. A
  // declaration that the scan above could read is no UTF-16.
  if (declared.empty() && length != kZeroTerminated && length >= 2) {
    const bool lowFirst = text[0] == '<' && text[1] == '\0';
    const bool highFirst = text[0] == '\0' && text[1] == '<';
    if (lowFirst && (found.eitherOrder || found.charset == DocumentCharset::kUTF16LE)) {
      return DocumentCharset::kUTF16LE;
    }
    if (highFirst && (found.eitherOrder || found.charset == DocumentCharset::kUTF16BE)) {
      return DocumentCharset::kUTF16BE;
    }
  }
  orvan::ThrowMessage(msg::kNotUTF16, {ShownText(name)});
}

const char* DocumentInUTF8(const char* text, std::size_t length, std::string_view charset,
                           std::string& converted) {
  const DocumentCharset found = FindDocumentCharset(text, length, charset);
  if (found == DocumentCharset::kUTF8) {
    return nullptr;
  }
  orvplatform::WithMemoryException([&] {
    converted.clear();
    if (IsUTF16(found)) {
      if (length == kZeroTerminated) {
        length = std::strlen(text);
      } else if (length % 2 == 1 && text[length - 1] == '\0') {
        --length;
      }
      converted.reserve(length + length / 2);
      ConvertUTF16(found, text, length, converted);
    } else {
      const std::size_t bytes = length == kZeroTerminated ? std::strlen(text) : length;
      converted.reserve(bytes + bytes / 4);
      ConvertBytes(found, text, bytes, converted);
    }
  });
  return converted.c_str();
}

std::string_view CharsetOfContentType(std::string_view contentType) {
  std::size_t at = contentType.find(';');
  while (at != std::string_view::npos) {
    std::size_t begin = at + 1;
    while (begin < contentType.size() &&
           (contentType[begin] == ' ' || contentType[begin] == '\t')) {
      ++begin;
    }
    const std::size_t equals = contentType.find('=', begin);
    at = contentType.find(';', begin);
    if (equals == std::string_view::npos || (at != std::string_view::npos && equals > at)) {
      continue;
    }
    std::string_view name = contentType.substr(begin, equals - begin);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) {
      name.remove_suffix(1);
    }
    if (!orvplatform::EqualsNoCase(name, "charset")) {
      continue;
    }
    std::size_t valueBegin = equals + 1;
    while (valueBegin < contentType.size() &&
           (contentType[valueBegin] == ' ' || contentType[valueBegin] == '\t')) {
      ++valueBegin;
    }
    if (valueBegin < contentType.size() && contentType[valueBegin] == '"') {
      const std::size_t close = contentType.find('"', valueBegin + 1);
      return contentType.substr(valueBegin + 1, close == std::string_view::npos
                                                    ? std::string_view::npos
                                                    : close - valueBegin - 1);
    }
    std::string_view value = contentType.substr(
        valueBegin, at == std::string_view::npos ? std::string_view::npos : at - valueBegin);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
      value.remove_suffix(1);
    }
    return value;
  }
  return std::string_view();
}

}  // namespace Orv_Net_XMLRPC
