// The single-pass reader against the reparsing reader: the first byte picks
// a value text (XMLRPCValue::FromXML) or a response document (the client's
// reading), and whether the extensions are on; the rest is the text. Both readings must give the
// same value, or exceptions of the same class with the same text, and so
// must the incremental reader fed the text in pieces (ReaderDiff.h).
//
// The reparsing reader costs the depth of the nesting times the size of the
// text, and a deep text of 100 KB takes it seconds (tens of them under the
// sanitizers), which the fuzzer reports as a hang of its own. A text past
// kReferenceBudget is read by the library's readers alone, the plain form
// still against the builder and the builder fed in pieces against itself
// fed whole; deep texts stay in reach at smaller sizes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzInput.h"
#include "ReaderDiff.h"

namespace {

constexpr std::size_t kReferenceBudget = std::size_t{2} << 20;

// The deepest nesting of elements in text, counted loosely: every '<' that
// does not begin an end tag opens one, every "</" closes one.
std::size_t NestingOf(const std::string& text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '<') {
      continue;
    }
    if (text[i + 1] == '/') {
      depth -= depth > 0 ? 1 : 0;
    } else {
      deepest = std::max(deepest, ++depth);
    }
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The second bit turns the extensions on.
  Orv_Net_XMLRPC::XMLRPCTextSettings settings;
  settings.extensions = (data[0] & 2) != 0;
  const bool value = (data[0] & 1) == 0;
  std::string difference;
  if (NestingOf(text) * text.size() > kReferenceBudget) {
    // The library's own reading, for what the sanitizers see in it.
    orvdiff::Capture([&text, &settings, value](Orv_Net_XMLRPC::XMLRPCValue& v) {
      if (value) {
        v.FromXML(text.c_str(), settings);
      } else {
        Orv_Net_XMLRPC::XMLRPCClientImpl::ParseMethodResponse(text.c_str(), v, settings);
      }
    });
    difference = value ? orvdiff::PlainValueDifference(text, settings)
                       : orvdiff::PlainResponseDifference(text, settings);
    if (difference.empty()) {
      difference = value ? orvdiff::SplitValueDifference(text, settings)
                         : orvdiff::SplitResponseDifference(text, settings);
    }
  } else {
    difference = value ? orvdiff::ValueDifference(text, settings)
                       : orvdiff::ResponseDifference(text, settings);
  }
  if (!difference.empty()) {
    std::fprintf(stderr, "%s\n", difference.c_str());
  }
  orvfuzz::Check(difference.empty(), "the two readers disagree");
  return 0;
}
