/*
 * Formats results, faults and method names as readable text, XML-RPC text or JSON, as the given
 * OutputForm says. FormatResult is the common path for a plain value; FormatCallResult and
 * FormatMethodNames hand over to it unless the form needs a layout of its own. Faults take their
 * code from FormatFaultCode. OneLine and ServerLine fit text into a single line, and ServerLine
 * also converts it to the locale's encoding.
 */
#include "Output.h"

#include "JSONWriter.h"
#include "LocaleText.h"
#include "TextEscapes.h"
#include "UTF8.h"
#include "UsageError.h"
#include "ValuePrinter.h"

namespace orvcall {

using Orv_Net_XMLRPC::XMLRPCCallResult;
using Orv_Net_XMLRPC::XMLRPCTextSettings;
using Orv_Net_XMLRPC::XMLRPCValue;

std::string FormatResult(XMLRPCValue& value, OutputForm form, const XMLRPCTextSettings& settings) {
  switch (form) {
    case OutputForm::kXML:
      return value.ToXML(settings) + "\n";
    case OutputForm::kJSON:
      return WriteJSON(value) + "\n";
    case OutputForm::kReadable:
      break;
  }
  return FormatValue(value);
}

namespace {

// The XML-RPC name of a value's kind, for a message.
const char* KindName(const XMLRPCValue& value) {
  switch (value.GetType()) {
    case XMLRPCValue::TypeInt:
      return "an int";
    case XMLRPCValue::TypeInt64:
      return "an i8";
    case XMLRPCValue::TypeBoolean:
      return "a boolean";
    case XMLRPCValue::TypeDouble:
      return "a double";
    case XMLRPCValue::TypeDateTime:
      return "a dateTime.iso8601";
    case XMLRPCValue::TypeStruct:
      return "a struct";
    case XMLRPCValue::TypeArray:
      return "an array";
    // FormatRaw has already returned for a string or a binary, so of these three only the empty
    // value gets here from it.
    case XMLRPCValue::TypeString:
    case XMLRPCValue::TypeBinary:
    case XMLRPCValue::TypeEmpty:
      break;
  }
  return "a nil";
}

}  // namespace

std::string FormatRaw(XMLRPCValue& value) {
  if (value.IsString()) {
    return static_cast<std::string&>(value);
  }
  if (value.IsBinary()) {
    const std::vector<unsigned char>& bytes = value.AsBytes();
    // Built from the range of bytes and not from a C string, so a NUL byte in the result does not
    // cut it short.
    return std::string(bytes.begin(), bytes.end());
  }
  throw UsageError("--raw prints a string or base64 result, not " + std::string(KindName(value)));
}

std::string FormatCallResult(XMLRPCCallResult& result, OutputForm form,
                             const XMLRPCTextSettings& settings, bool escape) {
  if (!result.isFault) {
    // In JSON the value is wrapped in an object, so that a reader can tell a value from a fault by
    // the key. The other forms print the value alone.
    if (form != OutputForm::kJSON) {
      return FormatResult(result.value, form, settings);
    }
    return "{\"value\":" + WriteJSON(result.value) + "}\n";
  }
  const std::string code = FormatFaultCode(result.faultCodeValue, result.faultCode, form);
  // The XML form shares this line with the readable one: a fault is not written as XML here.
  if (form != OutputForm::kJSON) {
    return "fault " + code + ": " + ServerLine(result.faultString, escape) + "\n";
  }
  std::string out = "{\"fault\":{\"faultCode\":" + code + ",\"faultString\":";
  // The wide text is converted to UTF-8, not to the locale's encoding as ServerLine does, and it
  // is escaped as JSON whatever escape says.
  AppendJSONString(out, UTF8FromWide(result.faultString));
  return out + "}}\n";
}

std::string FormatFaultCode(XMLRPCValue& code, int intCode, OutputForm form) {
  // WriteJSON gives bare digits for an int or an i8, which suits all the forms. A string comes
  // this way only in JSON, where it needs its quotes: the code E1 gives "E1" there and plain E1
  // elsewhere.
  if (code.IsInt() || code.IsInt64() || (code.IsString() && form == OutputForm::kJSON)) {
    return WriteJSON(code);
  }
  if (code.IsString()) {
    return OneLine(EscapeControls(static_cast<std::string&>(code)));
  }
  return std::to_string(intCode);
}

std::string FormatMethodNames(const std::vector<std::string>& names, OutputForm form,
                              const XMLRPCTextSettings& settings) {
  if (form == OutputForm::kReadable) {
    std::string out;
    for (const std::string& name : names) {
      out += EscapeControls(name) + "\n";
    }
    return out;
  }
  // XML and JSON share this path. The array is made before the loop, so that an empty list of
  // names is still written as an array.
  XMLRPCValue array = XMLRPCValue::EmptyArray();
  for (const std::string& name : names) {
    array.AddElement(XMLRPCValue(name));
  }
  return FormatResult(array, form, settings);
}

std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') {
      c = ' ';
    }
  }
  // Runs after the replacement, so that trailing line breaks, by now spaces, go too: "a\r\n" gives
  // "a". A break inside the text leaves one space for each character, so "a\r\nb" keeps two.
  while (!text.empty() && text.back() == ' ') {
    text.pop_back();
  }
  return text;
}

std::string ServerLine(const std::wstring& text, bool escape) {
  if (!escape) {
    return OneLine(Narrow(text));
  }
  // Escaped as UTF-8, then written in the locale's encoding: the escapes
  // are ASCII, and the other characters are converted as they would be.
  return OneLine(Narrow(WideFromUTF8(EscapeControls(UTF8FromWide(text)))));
}

}  // namespace orvcall
