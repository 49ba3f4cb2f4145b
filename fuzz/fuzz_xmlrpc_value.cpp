// XMLRPCValue::FromXML on arbitrary text. Random text may be refused with
// the library's own exception; the library's own output may not: whatever
// was read once writes a text that reads again, into a value that writes the
// same text and equals the first value. No reading gives an infinity or a
// NaN, which the writer would refuse. A value holding text that XML cannot
// carry, which a reading keeps as it came, is refused by the writer instead.
// Every value read prints with its control characters escaped.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "FuzzInput.h"
#include "RoundTrip.h"
#include "errors/COrvException.h"
#include "xmlrpc/XMLRPCValue.h"

using Orv_Net_XMLRPC::XMLRPCValue;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  XMLRPCValue first(7);
  try {
    first.FromXML(text.c_str());
  } catch (const orvan::COrvException&) {
    // A refused text leaves the value as it was.
    orvfuzz::Check(first.IsInt() && first == 7, "a failed FromXML changed the value");
    return 0;
  }

  orvfuzz::Check(!orvfuzz::HoldsNonFinite(first), "a reading gave an infinity or a NaN");
  // Whatever was read prints, with no control character but the print's
  // own line feeds, whatever bytes the text held.
  std::ostringstream printed;
  printed << first;
  for (const char c : printed.str()) {
    const auto byte = static_cast<unsigned char>(c);
    orvfuzz::Check(byte == '\n' || (byte >= 0x20 && byte != 0x7F),
                   "the printed value holds a control character");
  }
  if (orvfuzz::HoldsNonXMLText(first) || orvfuzz::HoldsFractionWithoutTime(first)) {
    bool refused = false;
    try {
      first.ToXML();
    } catch (const orvan::COrvException&) {
      refused = true;
    }
    orvfuzz::Check(refused, "ToXML wrote a value that has no text");
    return 0;
  }
  const std::string written = first.ToXML();
  if (orvfuzz::RoundTripMayDiffer(first, written)) {
    return 0;
  }
  if (first.IsEmpty()) {
    orvfuzz::Check(written.empty(), "an empty value wrote text");
    return 0;
  }

  XMLRPCValue second;
  try {
    second.FromXML(written.c_str());
  } catch (const orvan::COrvException&) {
    orvfuzz::Check(false, "FromXML refused the text that ToXML wrote");
  }
  orvfuzz::Check(second.GetType() == first.GetType(), "the round trip changed the type");
  orvfuzz::Check(second.ToXML() == written, "the round trip changed the written text");
  orvfuzz::Check(second == first, "the round trip changed the value");

  // A deep copy writes the same text.
  const XMLRPCValue copy(first);
  orvfuzz::Check(copy.ToXML() == written, "a copy writes another text");
  return 0;
}
