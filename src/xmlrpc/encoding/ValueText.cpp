// XMLRPCValue's own text: ToXML through the kinds' writers, FromXML
// through the single-pass reader; and the Base64 text of binary data.
#include <cstring>
#include <string>

#include "frame/ErrorReporting.h"
#include "frame/MessageIds.h"
#include "xmlrpc/XMLRPCValue.h"
#include "xmlrpc/encoding/DocumentEncoding.h"
#include "xmlrpc/encoding/IncrementalReader.h"
#include "xmlrpc/encoding/ScalarText.h"
#include "xmlrpc/encoding/ValueWriter.h"
#include "xmlrpc/value/ValueKinds.h"

namespace Orv_Net_XMLRPC {

std::string XMLRPCValue::ToXML() const {
  return ToXML(XMLRPCTextSettings());
}

std::string XMLRPCValue::ToXML(const XMLRPCTextSettings& settings) const {
  std::string text;
  AppendValueXML(text, *this, settings);
  return text;
}

void XMLRPCValue::FromXML(const char* text) {
  FromXML(text, XMLRPCTextSettings());
}

void XMLRPCValue::FromXML(const char* text, const XMLRPCTextSettings& settings) {
  // A text that declares another character set than UTF-8 is read in
  // UTF-8; for any other, this looks at its declaration alone.
  std::string converted;
  if (const char* inUTF8 = DocumentInUTF8(text, kZeroTerminated, std::string_view(), converted)) {
    text = inUTF8;
  }
  ReadValueOnce(*this, text, settings);
}

std::string XMLRPCValue::ToBase64() const {
  const auto* binary = ValueAccess::As<BinaryValue>(*this);
  if (binary == nullptr) {
    ThrowExceptionFromResID(orvan::msg::kNotBinary);
  }
  std::string text;
  AppendBase64Text(text, binary->m_value);
  return text;
}

XMLRPCValue XMLRPCValue::FromBase64(const char* text) {
  const std::string_view base64(text == nullptr ? "" : text);
  auto kind = std::make_unique<BinaryValue>();
  BinaryFromText(base64, kind->m_value);
  // The decoder gives no bytes both for a refused text and for white space
  // alone.
  if (kind->m_value.empty() && base64.find_first_not_of(" \t\r\n") != std::string_view::npos) {
    ThrowExceptionFromResID(orvan::msg::kNotBase64);
  }
  XMLRPCValue value;
  ValueAccess::Replace(value, std::move(kind));
  return value;
}

}  // namespace Orv_Net_XMLRPC
