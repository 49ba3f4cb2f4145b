// What the tool writes on standard output, in the form that the command
// line chose: readable (ValuePrinter), the XML-RPC text (--xml) or JSON
// (--json, JSONWriter).
#ifndef ORVNET_TOOLS_OUTPUT_H
#define ORVNET_TOOLS_OUTPUT_H

#include <string>
#include <vector>

#include "xmlrpc/XMLRPCClient.h"
#include "xmlrpc/XMLRPCValue.h"

namespace orvcall {

enum class OutputForm {
  kReadable,  // indented, for a person
  kXML,       // the value's XML-RPC type element
  kJSON       // one line of JSON
};

// Each of the following ends with a line feed. The values are not changed;
// they are taken by non-const reference only because the typed access that
// reads them is non-const. settings are those of the calls (the XML form
// writes with them).

// The value that one call returned.
std::string FormatResult(Orv_Net_XMLRPC::XMLRPCValue& value, OutputForm form,
                         const Orv_Net_XMLRPC::XMLRPCTextSettings& settings);

// --raw: a string result's UTF-8 bytes or a base64 result's bytes, as they
// are: nothing escaped and nothing added, not even a line feed, so that a
// file or a log's tail comes out whole. Raises UsageError for a result of
// any other kind, naming it.
std::string FormatRaw(Orv_Net_XMLRPC::XMLRPCValue& value);

// One call of a batch: its value as FormatResult writes it, or its fault as
// the line "fault CODE: STRING", STRING as ServerLine writes it with escape;
// in JSON {"value": ...} or {"fault": {"faultCode": CODE, "faultString":
// "..."}}, CODE as FormatFaultCode writes it.
std::string FormatCallResult(Orv_Net_XMLRPC::XMLRPCCallResult& result, OutputForm form,
                             const Orv_Net_XMLRPC::XMLRPCTextSettings& settings, bool escape);

// The method names of system.listMethods: one a line (control characters
// escaped as in a readable string), an array of strings in XML-RPC, an
// array of strings in JSON.
std::string FormatMethodNames(const std::vector<std::string>& names, OutputForm form,
                              const Orv_Net_XMLRPC::XMLRPCTextSettings& settings);

// A fault's code as the server sent it, without a line feed: an int's or
// an i8's number, a string's text (control characters escaped; in JSON a
// string), and for any other kind or none the code as an int, intCode.
std::string FormatFaultCode(Orv_Net_XMLRPC::XMLRPCValue& code, int intCode, OutputForm form);

// text on one line: its line breaks become spaces, trailing spaces go.
std::string OneLine(std::string text);

// A text from a server, or a message that may quote one, for one line of
// the readable output, in the locale's encoding: with escape (the output is
// a terminal, or --json) its control characters escaped (TextEscapes.h),
// otherwise as OneLine leaves it.
std::string ServerLine(const std::wstring& text, bool escape);

}  // namespace orvcall

#endif
