// JSON text read into an XML-RPC value, for the tool's json: arguments and
// its --multicall lines. The grammar is JSON's (RFC 8259), strictly: no
// comments, no trailing commas, strings in well-formed UTF-8.
//
// Objects become structs, arrays arrays, strings strings, true and false
// booleans. A number without a fraction or an exponent is an int, or an i8
// when it does not fit 32 bits; any other number is a double. Refused, as
// XML-RPC cannot hold them: null, a member name given twice in one object,
// a member name holding "\u0000", a whole number beyond 64 bits and a number
// beyond the range of a double.
//
// An error names the line, the column and what was expected there, and
// never quotes the text: the text may be a secret (an env: argument).
#ifndef ORVNET_TOOLS_JSONREADER_H
#define ORVNET_TOOLS_JSONREADER_H

#include <stdexcept>
#include <string>

#include "xmlrpc/XMLRPCValue.h"

namespace orvcall {

// Text that is no JSON, or JSON that has no XML-RPC value. what() is
// "line L, column C: problem".
class JSONError : public std::runtime_error {
 public:
  JSONError(const std::string& problem, unsigned long line, unsigned long column);

  // What is wrong, without the position.
  const std::string& Problem() const { return m_problem; }
  // The line, counted from the first line that ReadJSON was given.
  unsigned long Line() const { return m_line; }
  // The column in characters, from 1.
  unsigned long Column() const { return m_column; }

 private:
  std::string m_problem;
  unsigned long m_line;
  unsigned long m_column;
};

// The deepest nesting of objects and arrays that ReadJSON reads: as deep as
// the library reads values from a server. The reader recurses once per
// level, so the bound also keeps its stack short.
constexpr unsigned int kMaxJSONDepth = Orv_Net_XMLRPC::XMLRPCValue::kMaxReadDepth;

// The value of text, which holds one JSON value with optional white space
// around it. firstLine is the number of text's first line in the errors.
// Raises JSONError.
Orv_Net_XMLRPC::XMLRPCValue ReadJSON(const std::string& text, unsigned long firstLine = 1);

}  // namespace orvcall

#endif
