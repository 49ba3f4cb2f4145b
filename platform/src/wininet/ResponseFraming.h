// How a response head frames the body that follows it, read from the head's
// lines as libcurl hands them over. Internal to liborvplatform.
#ifndef ORVPLATFORM_SRC_WININET_RESPONSEFRAMING_H
#define ORVPLATFORM_SRC_WININET_RESPONSEFRAMING_H

#include <cstdint>
#include <string>
#include <string_view>

namespace orvplatform::wininet {

// libcurl takes the last Content-Length of a head and the leading digits of
// its value, so that "5" and "10" in two lines, or "5, 10" in one, frame a
// body as one of them. The framing is then not the server's word but a
// guess, and a guess at where one response ends and the next begins. These
// are refused instead, as RFC 9112 (section 6.3) asks: every Content-Length
// value, in every line, must be the same number of decimal digits (a list of
// one number repeated passes).
class ResponseFraming {
 public:
  // A new head begins: its status line has arrived.
  void Reset() { *this = ResponseFraming(); }

  // Takes one header line of the head, with or without its line end. False
  // when the line makes the framing unreadable; Refused() then quotes it.
  bool Take(std::string_view line);

  bool HasLength() const { return m_hasLength; }
  // The announced body length; the largest number when it does not fit.
  // REQUIRES: HasLength().
  std::uint64_t Length() const { return m_length; }
  // A Transfer-Encoding whose last coding is chunked: the chunks frame the
  // body, whatever Content-Length says.
  bool Chunked() const { return m_chunked; }
  // A body that only the connection's close can end.
  bool CloseDelimited() const { return !m_hasLength && !m_chunked; }
  // A Content-Encoding that names a coding other than identity: the body's
  // Content-Length counts its coded bytes.
  bool Coded() const { return m_coded; }

  const std::string& Refused() const { return m_refused; }

 private:
  bool TakeLength(std::string_view value);

  std::uint64_t m_length = 0;
  bool m_hasLength = false;
  bool m_chunked = false;
  bool m_coded = false;
  std::string m_refused;
};

}  // namespace orvplatform::wininet

#endif
