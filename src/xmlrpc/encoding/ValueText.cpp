// XMLRPCValue's own text: ToXML through the kinds' writers, FromXML
// through the single-pass reader, with the reparsing reader for the texts
// that the single pass hands back.
#include <string>

#include "xmlrpc/XMLRPCValue.h"
#include "xmlrpc/encoding/ReparsingReader.h"
#include "xmlrpc/encoding/SinglePassReader.h"
#include "xmlrpc/value/ValueKinds.h"

namespace Orv_Net_XMLRPC {

std::string XMLRPCValue::ToXML() const {
  return m_pValue ? m_pValue->ToXML() : std::string();
}

void XMLRPCValue::FromXML(const char* text) {
  // The single pass gives what the reparsing reader gives; it hands the
  // texts whose reading it does not carry to that reader.
  if (!ReadValueOnce(*this, text)) {
    ReadValueByReparsing(*this, text);
  }
}

}  // namespace Orv_Net_XMLRPC
