// The single-pass reader against the reparsing reader: the first byte picks
// a value text (XMLRPCValue::FromXML) or a response document (the client's
// reading), and whether the extensions are on; the rest is the text. Both readings must give the
// same value, or exceptions of the same class with the same text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzInput.h"
#include "ReaderDiff.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The second bit turns the extensions on.
  Orv_Net_XMLRPC::XMLRPCTextSettings settings;
  settings.extensions = (data[0] & 2) != 0;
  const std::string difference = (data[0] & 1) == 0 ? orvdiff::ValueDifference(text, settings)
                                                    : orvdiff::ResponseDifference(text, settings);
  if (!difference.empty()) {
    std::fprintf(stderr, "%s\n", difference.c_str());
  }
  orvfuzz::Check(difference.empty(), "the two readers disagree");
  return 0;
}
