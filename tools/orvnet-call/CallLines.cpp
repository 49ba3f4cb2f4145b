/*
 * Reads a stream line by line and builds the batch of calls, along with the values that came from
 * the environment. ReadCallLines takes a raw line from ReadLine, skips it if blank, parses it as
 * JSON and passes the result to AddCall, which checks the members and appends one call. The first
 * problem ends the run with a UsageError, so a batch is returned only when each line was usable.
 */
#include "CallLines.h"

#include <string>
#include <utility>

#include "CallArguments.h"
#include "JSONReader.h"
#include "UTF8.h"
#include "UsageError.h"

namespace orvcall {

using Orv_Net_XMLRPC::XMLRPCCall;
using Orv_Net_XMLRPC::XMLRPCValue;

namespace {

const char kShape[] =
    "a call is {\"method\": NAME, \"params\": [...]} or {\"method\": NAME, "
    "\"args\": [\"i:5\", ...]}";

// Callers go on to dereference what they have just checked, so this must never return.
[[noreturn]] void Refuse(unsigned long line, const std::string& problem) {
  throw UsageError("standard input, line " + std::to_string(line) + ": " + problem);
}

// One line into text, without its line feed; false at the end of the
// stream when nothing was read.
bool ReadLine(std::istream& in, unsigned long number, std::string& text) {
  // Reads the stream buffer directly, so the stream's own state flags are not updated. A last line
  // without a line feed still counts, and an empty line returns true with empty text.
  text.clear();
  std::streambuf* buffer = in.rdbuf();
  bool any = false;
  for (int c = buffer->sbumpc(); c != std::char_traits<char>::eof(); c = buffer->sbumpc()) {
    any = true;
    if (c == '\n') {
      return true;
    }
    // Tested after the line feed, so a line of exactly the limit passes and one byte more is
    // refused before it is stored.
    if (text.size() == kMaxCallLineBytes) {
      Refuse(number, "longer than " + std::to_string(kMaxCallLineBytes >> 20) + " MiB");
    }
    text.push_back(static_cast<char>(c));
  }
  return any;
}

// The carriage return is included so that blank lines ending in CR LF are skipped too.
bool IsBlank(const std::string& text) {
  return text.find_first_not_of(" \t\r") == std::string::npos;
}

// Moves the parameters out of line, which is not to be used afterwards.
void AddCall(XMLRPCValue& line, unsigned long number, CallBatch& batch) {
  if (!line.IsStruct()) {
    Refuse(number, kShape);
  }
  // Unknown names are refused first; otherwise a misspelt "params" would pass as a call without
  // parameters.
  for (const auto& member : line.Members()) {
    if (member.first != "method" && member.first != "params" && member.first != "args") {
      Refuse(number, "a call has no member \"" + member.first + "\"; " + kShape);
    }
  }
  XMLRPCValue* method = line.FindMember("method");
  XMLRPCValue* params = line.FindMember("params");
  XMLRPCValue* args = line.FindMember("args");
  if (method == nullptr || !method->IsString()) {
    Refuse(number, "the member \"method\", a string, is missing");
  }
  if (params != nullptr && args != nullptr) {
    Refuse(number, "a call has \"params\" or \"args\", not both");
  }
  XMLRPCCall call;
  call.methodName = WideFromUTF8(static_cast<std::string&>(*method));
  if (params != nullptr) {
    if (!params->IsArray()) {
      Refuse(number, "\"params\" is an array of JSON values");
    }
    for (XMLRPCValue& param : params->Elements()) {
      call.params.push_back(std::move(param));
    }
  } else if (args != nullptr) {
    if (!args->IsArray()) {
      Refuse(number, "\"args\" is an array of strings such as \"i:5\"");
    }
    unsigned int index = 0;
    for (XMLRPCValue& text : args->Elements()) {
      ++index;
      if (!text.IsString()) {
        Refuse(number, "argument " + std::to_string(index) + " of \"args\" is no string");
      }
      Argument argument;
      // ParseArgument knows neither line nor position, so its error is raised again with both, the
      // position counted from 1.
      try {
        argument = ParseArgument(static_cast<std::string&>(text));
      } catch (const UsageError& e) {
        Refuse(number, "argument " + std::to_string(index) + " of \"args\": " + e.what());
      }
      // The copy must come before the move below, which may leave the value empty.
      if (argument.fromEnvironment) {
        batch.secrets.push_back(argument.value);
      }
      call.params.push_back(std::move(argument.value));
    }
  }
  batch.calls.push_back(std::move(call));
}

}  // namespace

CallBatch ReadCallLines(std::istream& in) {
  CallBatch batch;
  std::string text;
  // Blank lines are counted too, so the number matches the line in the input.
  for (unsigned long number = 1; ReadLine(in, number, text); ++number) {
    if (IsBlank(text)) {
      continue;
    }
    XMLRPCValue line;
    try {
      // ReadJSON is given the number for its own message, so the prefix added below names only the
      // source.
      line = ReadJSON(text, number);
    } catch (const JSONError& e) {
      throw UsageError(std::string("standard input, ") + e.what());
    }
    AddCall(line, number, batch);
  }
  return batch;
}

}  // namespace orvcall
