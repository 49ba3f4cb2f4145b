#include "ResponseFraming.h"

#include <limits>

#include "platform/HeaderText.h"

namespace orvplatform::wininet {

namespace {

constexpr std::string_view kContentLength = "content-length:";
constexpr std::string_view kTransferEncoding = "transfer-encoding:";
constexpr std::string_view kContentEncoding = "content-encoding:";
// The longest piece of a refused line that a detail quotes.
constexpr std::size_t kQuoteLimit = 60;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && IsBlank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// The next element of a comma-separated list (RFC 9110, section 5.6.1),
// without its white space; text then starts after its comma.
std::string_view NextElement(std::string_view& text) {
  const std::size_t comma = text.find(',');
  const std::string_view element = Trimmed(text.substr(0, comma));
  text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
  return element;
}

}  // namespace

bool ResponseFraming::Take(std::string_view line) {
  // The three names begin with C or T; most lines of a head begin with
  // neither and are passed over without comparing names.
  const char first = static_cast<char>(line.empty() ? 0 : line[0] | 0x20);
  if (first != 'c' && first != 't') {
    return true;
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  if (StartsWithNoCase(line, kContentLength)) {
    if (TakeLength(line.substr(kContentLength.size()))) {
      return true;
    }
    m_refused.assign(line.substr(0, kQuoteLimit));
    return false;
  }
  if (StartsWithNoCase(line, kTransferEncoding)) {
    // Only the last coding counts; an earlier line's last one is followed
    // by this line's codings.
    std::string_view codings = line.substr(kTransferEncoding.size());
    std::string_view last;
    while (!codings.empty()) {
      const std::string_view element = NextElement(codings);
      if (!element.empty()) {
        last = element;
      }
    }
    if (!last.empty()) {
      m_chunked = EqualsNoCase(last, "chunked");
    }
  } else if (StartsWithNoCase(line, kContentEncoding)) {
    std::string_view codings = line.substr(kContentEncoding.size());
    while (!codings.empty()) {
      const std::string_view element = NextElement(codings);
      if (!element.empty() && !EqualsNoCase(element, "identity")) {
        m_coded = true;
      }
    }
  }
  return true;
}

bool ResponseFraming::TakeLength(std::string_view value) {
  bool any = false;
  while (!value.empty()) {
    const std::string_view element = NextElement(value);
    if (element.empty()) {
      continue;  // an empty list element, which a recipient ignores
    }
    std::uint64_t number = 0;
    for (char c : element) {
      if (c < '0' || c > '9') {
        return false;
      }
      const auto digit = static_cast<std::uint64_t>(c - '0');
      const std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
      number = number > (largest - digit) / 10 ? largest : number * 10 + digit;
    }
    if (m_hasLength && number != m_length) {
      return false;
    }
    m_length = number;
    m_hasLength = true;
    any = true;
  }
  return any;
}

}  // namespace orvplatform::wininet
