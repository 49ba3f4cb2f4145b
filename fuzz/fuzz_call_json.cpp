// orvnet-call's JSON reader and writer on arbitrary bytes, and its reader of
// --multicall lines. The reader refuses with a JSONError whose position lies
// inside the text, or reads a value; that value written reads back as an
// equal value, and writing that one gives the same text again. The lines
// reader takes the same bytes as standard input and refuses with a
// UsageError or reads calls.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "CallLines.h"
#include "FuzzInput.h"
#include "JSONReader.h"
#include "JSONWriter.h"
#include "UsageError.h"

using Orv_Net_XMLRPC::XMLRPCValue;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  unsigned long lines = 1;
  for (char c : text) {
    lines += c == '\n' ? 1 : 0;
  }

  XMLRPCValue value;
  bool read = false;
  try {
    value = orvcall::ReadJSON(text);
    read = true;
  } catch (const orvcall::JSONError& e) {
    orvfuzz::Check(e.Line() >= 1 && e.Line() <= lines, "an error's line lies outside the text");
    orvfuzz::Check(e.Column() >= 1 && e.Column() <= size + 1,
                   "an error's column lies outside its line");
  }
  if (read) {
    const std::string written = orvcall::WriteJSON(value);
    XMLRPCValue again;
    try {
      again = orvcall::ReadJSON(written);
    } catch (const orvcall::JSONError&) {
      orvfuzz::Check(false, "the writer's text does not read");
    }
    orvfuzz::Check(again == value, "the writer's text reads as another value");
    orvfuzz::Check(orvcall::WriteJSON(again) == written, "the value read back writes another text");
  }

  std::istringstream in(text);
  try {
    orvcall::ReadCallLines(in);
  } catch (const orvcall::UsageError&) {
  }
  return 0;
}
