// A scalar's type element in the form that writers write, read in place:
// the builder's short way through what nearly every server sends.
// Library-internal.
#ifndef ORVNET_XMLRPC_ENCODING_PLAINSCALARS_H
#define ORVNET_XMLRPC_ENCODING_PLAINSCALARS_H

#include <cstddef>
#include <cstring>
#include <string>

#include "xmlrpc/XMLRPCValue.h"

namespace Orv_Net_XMLRPC {

// p past literal when the text goes on with it before end, else null.
template <std::size_t N>
const char* PastLiteral(const char* p, const char* end, const char (&literal)[N]) {
  if (static_cast<std::size_t>(end - p) < N - 1 || std::memcmp(p, literal, N - 1) != 0) {
    return nullptr;
  }
  return p + N - 1;
}

// The plain form of a type element: its name as the writers spell it, no
// attributes, and a text in the writers' forms (an integer's digits with an
// optional '-', "0" or "1", a double's digits with an optional point, the
// date-time's two forms, Base64 without white space, a string's text with
// no carriage return and no references but the five named ones). Such a
// text converts as the kinds' own conversions convert it (ScalarText.h)
// and cannot be refused.
struct PlainScalarRules {
  bool extensions;         // an integer beyond 32 bits is a 64-bit integer
  bool dateTimeNameReads;  // the locale lets "dateTime.iso8601" name its kind
};

// The rules of a reading with settings, in the locales of the moment.
PlainScalarRules PlainScalarRulesOf(const XMLRPCTextSettings& settings);

// Reads the type element whose '<' is at p into value, which is empty, when
// it is in the plain form and ends before end, which is a NUL (the end of
// what has come, or of the text, read up to its first NUL). Returns the end of its end
// tag, with cost what the tree's bound counts for the content
// (TreeBudget.h); for any other text null, value untouched.
const char* ReadPlainScalar(const char* p, const char* end, const PlainScalarRules& rules,
                            XMLRPCValue& value, std::size_t& cost);

// A string's text from p up to the next '<' before end (a NUL, as above),
// as it stands but
// for the five named references, appended to text; null at a carriage
// return, at another reference, or at end.
const char* ReadPlainText(const char* p, const char* end, std::string& text);

}  // namespace Orv_Net_XMLRPC

#endif
