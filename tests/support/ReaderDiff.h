// Two readings of the same text side by side: the single-pass reader that
// XMLRPCValue::FromXML and the client use, and the tree-based reparsing
// reader that it must agree with; and inside the single pass, the plain
// form's reader and the builder behind it. Shared by the differential test and the
// differential fuzz target.
#ifndef ORVNET_TESTS_SUPPORT_READERDIFF_H
#define ORVNET_TESTS_SUPPORT_READERDIFF_H

#include <cstdio>
#include <ctime>
#include <exception>
#include <random>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "errors/COrvException.h"
#include "xmlrpc/XMLRPCClient.h"
#include "xmlrpc/XMLRPCValue.h"
#include "xmlrpc/client/XMLRPCClientImpl.h"
#include "xmlrpc/encoding/DocumentEncoding.h"
#include "xmlrpc/encoding/IncrementalReader.h"
#include "xmlrpc/encoding/PlainFormReader.h"
#include "xmlrpc/encoding/ReparsingReader.h"
#include "xmlrpc/value/ValueKinds.h"

namespace orvdiff {

using Orv_Net_XMLRPC::XMLRPCValue;

// What a reading gave: the value, or the exception's class and text.
struct Outcome {
  bool threw = false;
  std::string exceptionClass;
  std::wstring message;
  int faultCode = 0;
  XMLRPCValue faultCodeValue;  // a fault's code as it was sent
  XMLRPCValue value;
};

// Runs read(value) on a value that holds an int beforehand, so that a
// reading that leaves the value alone shows.
template <typename Read>
Outcome Capture(Read read) {
  Outcome outcome;
  outcome.value = XMLRPCValue(-424242);
  try {
    read(outcome.value);
  } catch (const orvan::COrvException& e) {
    outcome.threw = true;
    outcome.exceptionClass = typeid(e).name();
    outcome.message = e.GetFullMessage();
    if (const auto* fault = dynamic_cast<const Orv_Net_XMLRPC::XMLRPCFault*>(&e)) {
      outcome.faultCode = fault->GetFaultCode();
      outcome.faultCodeValue = fault->GetFaultCodeValue();
    }
  } catch (...) {
    outcome.threw = true;
    outcome.exceptionClass = "another exception";
  }
  return outcome;
}

inline std::string Narrow(const std::wstring& text) {
  std::string narrow;
  for (const wchar_t c : text) {
    narrow += c < 128 ? static_cast<char>(c) : '?';
  }
  return narrow;
}

// text with the markup characters escaped and every other byte as it
// stands: readers hand out the control characters and the bytes that are
// not UTF-8 of a response, which the writer refuses.
inline std::string DumpText(const std::string& text) {
  std::string dumped;
  for (const char c : text) {
    switch (c) {
      case '&':
        dumped += "&amp;";
        break;
      case '<':
        dumped += "&lt;";
        break;
      case '>':
        dumped += "&gt;";
        break;
      default:
        dumped += c;
    }
  }
  return dumped;
}

// The value's text as ToXML writes it, but with every double exact in
// hexadecimal, NaNs and infinities included (ToXML refuses to write those,
// and a NaN equals nothing under ==), every string's bytes as they stand,
// and every field of a date-time. Two readings agree when their dumps do.
inline std::string Dump(const XMLRPCValue& value) {
  using namespace Orv_Net_XMLRPC;
  const ValueBase* kind = ValueAccess::Kind(value);
  switch (value.GetType()) {
    case XMLRPCValue::TypeDouble: {
      char text[64];
      std::snprintf(text, sizeof text, "<double>%a</double>", value.AsDouble());
      return text;
    }
    case XMLRPCValue::TypeDateTime: {
      // Every field, also those that the written text leaves out, and the
      // suffix (which ToXML refuses after a date alone).
      const auto* dateTime = static_cast<const DateTimeValue*>(kind);
      const struct tm& t = dateTime->m_value;
      char text[160];
      std::snprintf(text, sizeof text, "<dateTime.iso8601>%d %d %d %d %d %d %d %d %d ", t.tm_year,
                    t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_wday, t.tm_yday,
                    t.tm_isdst);
      return text + std::string(dateTime->Suffix()) + "</dateTime.iso8601>";
    }
    case XMLRPCValue::TypeStruct: {
      std::string text = "<struct>";
      for (const auto& member : static_cast<const StructValue*>(kind)->m_members) {
        text += "<member><name>" + DumpText(member.first) + "</name><value>" + Dump(member.second) +
                "</value></member>";
      }
      return text + "</struct>";
    }
    case XMLRPCValue::TypeArray: {
      std::string text = "<array><data>";
      for (const XMLRPCValue& element : static_cast<const ArrayValue*>(kind)->m_elements) {
        text += "<value>" + Dump(element) + "</value>";
      }
      return text + "</data></array>";
    }
    case XMLRPCValue::TypeString:
      return "<string>" + DumpText(static_cast<const StringValue*>(kind)->m_value) + "</string>";
    default:
      return value.ToXML();
  }
}

inline std::string Describe(const Outcome& outcome) {
  if (outcome.threw) {
    return outcome.exceptionClass + " \"" + Narrow(outcome.message) + "\" code " +
           std::to_string(outcome.faultCode) + " type " +
           std::to_string(outcome.faultCodeValue.GetType()) + " " + Dump(outcome.faultCodeValue);
  }
  return "type " + std::to_string(outcome.value.GetType()) + " " + Dump(outcome.value);
}

// Empty when the two agree; otherwise both outcomes.
inline std::string Difference(const Outcome& fast, const Outcome& reference) {
  bool same = fast.threw == reference.threw;
  if (same && fast.threw) {
    same = fast.exceptionClass == reference.exceptionClass && fast.message == reference.message &&
           fast.faultCode == reference.faultCode &&
           fast.faultCodeValue.GetType() == reference.faultCodeValue.GetType() &&
           Dump(fast.faultCodeValue) == Dump(reference.faultCodeValue);
  } else if (same) {
    same = fast.value.GetType() == reference.value.GetType() &&
           Dump(fast.value) == Dump(reference.value);
  }
  if (same) {
    return std::string();
  }
  return "single pass: " + Describe(fast) + "\nreference:   " + Describe(reference);
}

// The plain form's reader against the builder that it stands in front of:
// where the plain reading takes a text, the builder must read it to the
// same value, without an error. Empty when they agree, and when the plain
// reader hands the text back.
inline std::string PlainValueDifference(
    const std::string& text,
    const Orv_Net_XMLRPC::XMLRPCTextSettings& settings = Orv_Net_XMLRPC::XMLRPCTextSettings()) {
  bool plain = false;
  const Outcome fast = Capture([&text, &settings, &plain](XMLRPCValue& v) {
    plain = Orv_Net_XMLRPC::ReadPlainValue(v, text.c_str(), settings);
  });
  if (!plain && !fast.threw) {
    return std::string();
  }
  const Outcome reference = Capture([&text, &settings](XMLRPCValue& v) {
    Orv_Net_XMLRPC::BuildValue(v, text.c_str(), settings);
  });
  const std::string difference = Difference(fast, reference);
  return difference.empty() ? difference : "plain form against the builder\n" + difference;
}

// The same for response documents: every part that the client reads.
inline std::string PlainResponseDifference(
    const std::string& text,
    const Orv_Net_XMLRPC::XMLRPCTextSettings& settings = Orv_Net_XMLRPC::XMLRPCTextSettings()) {
  using Orv_Net_XMLRPC::ResponseValues;
  ResponseValues plain;
  if (!Orv_Net_XMLRPC::ReadPlainResponse(text.c_str(), plain, settings)) {
    return std::string();
  }
  ResponseValues built;
  Orv_Net_XMLRPC::BuildResponse(text.c_str(), built, settings);
  auto describe = [](const ResponseValues& v) {
    return std::to_string(v.hasMethodResponse) + std::to_string(v.hasFault) +
           std::to_string(v.hasParams) + std::to_string(v.hasValue) +
           std::to_string(static_cast<bool>(v.faultError)) +
           std::to_string(static_cast<bool>(v.valueError)) + " fault " + Dump(v.fault) + " value " +
           Dump(v.value);
  };
  const std::string a = describe(plain);
  const std::string b = describe(built);
  return a == b ? std::string() : "plain form: " + a + "\nbuilder:    " + b;
}

// The incremental reader fed text in pieces against the same reader fed
// it whole: every split in two and a byte at a time for a text of up to
// kEveryBoundary bytes, random splits for a longer one. Empty when each
// feeding agrees with the whole text.
inline constexpr std::size_t kEveryBoundary = 300;

// The ends of the pieces of each feeding of a text of size bytes.
inline std::vector<std::vector<std::size_t>> Splits(std::size_t size) {
  std::vector<std::vector<std::size_t>> splits;
  if (size <= kEveryBoundary) {
    for (std::size_t at = 0; at <= size; ++at) {
      splits.push_back({at, size});
    }
    std::vector<std::size_t> bytes;
    for (std::size_t at = 1; at <= size; ++at) {
      bytes.push_back(at);
    }
    splits.push_back(bytes);
    return splits;
  }
  std::mt19937 random(static_cast<std::mt19937::result_type>(size));
  for (int round = 0; round < 8; ++round) {
    // Pieces of up to 2^round * 8 bytes.
    std::uniform_int_distribution<std::size_t> length(1, std::size_t{8} << round);
    std::vector<std::size_t> ends;
    for (std::size_t at = length(random); at < size; at += length(random)) {
      ends.push_back(at);
    }
    ends.push_back(size);
    splits.push_back(ends);
  }
  return splits;
}

inline std::string SplitValueDifference(
    const std::string& text,
    const Orv_Net_XMLRPC::XMLRPCTextSettings& settings = Orv_Net_XMLRPC::XMLRPCTextSettings()) {
  auto read = [&text, &settings](const std::vector<std::size_t>& ends) {
    return Capture([&](XMLRPCValue& v) {
      Orv_Net_XMLRPC::IncrementalReader reader(v, settings);
      std::size_t from = 0;
      for (const std::size_t end : ends) {
        reader.Feed(text.data() + from, end - from);
        from = end;
      }
      reader.Finish();
    });
  };
  const Outcome whole = read({text.size()});
  for (const std::vector<std::size_t>& ends : Splits(text.size())) {
    const std::string difference = Difference(read(ends), whole);
    if (!difference.empty()) {
      return "fed in " + std::to_string(ends.size()) + " pieces, the first " +
             std::to_string(ends.front()) + " bytes, against the whole text\n" + difference;
    }
  }
  return std::string();
}

// What a reading of a response gave, every part.
inline std::string DescribeResponse(const Orv_Net_XMLRPC::ResponseValues& v) {
  auto error = [](const std::exception_ptr& e) {
    if (!e) {
      return std::string("-");
    }
    const Outcome outcome = Capture([&e](XMLRPCValue&) { std::rethrow_exception(e); });
    return outcome.exceptionClass + " \"" + Narrow(outcome.message) + "\"";
  };
  return error(v.textError) + " " + std::to_string(v.hasMethodResponse) +
         std::to_string(v.hasFault) + std::to_string(v.hasParams) + std::to_string(v.hasValue) +
         " fault " + Dump(v.fault) + " " + error(v.faultError) + " " + DumpText(v.faultText) +
         " value " + Dump(v.value) + " " + error(v.valueError);
}

inline std::string SplitResponseDifference(
    const std::string& text,
    const Orv_Net_XMLRPC::XMLRPCTextSettings& settings = Orv_Net_XMLRPC::XMLRPCTextSettings()) {
  auto read = [&text, &settings](const std::vector<std::size_t>& ends) {
    Orv_Net_XMLRPC::ResponseValues values;
    Orv_Net_XMLRPC::IncrementalReader reader(values, settings);
    std::size_t from = 0;
    for (const std::size_t end : ends) {
      reader.Feed(text.data() + from, end - from);
      from = end;
    }
    reader.Finish();
    return DescribeResponse(values);
  };
  const std::string whole = read({text.size()});
  for (const std::vector<std::size_t>& ends : Splits(text.size())) {
    const std::string split = read(ends);
    if (split != whole) {
      return "fed in " + std::to_string(ends.size()) + " pieces, the first " +
             std::to_string(ends.front()) + " bytes: " + split + "\nwhole text: " + whole;
    }
  }
  return std::string();
}

// XMLRPCValue::FromXML against the reparsing reader, with settings, and
// the plain form's reader against the builder.
inline std::string ValueDifference(
    const std::string& text,
    const Orv_Net_XMLRPC::XMLRPCTextSettings& settings = Orv_Net_XMLRPC::XMLRPCTextSettings()) {
  const Outcome fast =
      Capture([&text, &settings](XMLRPCValue& v) { v.FromXML(text.c_str(), settings); });
  // FromXML reads a text that declares another character set in UTF-8;
  // the readers below it read UTF-8 alone.
  std::string converted;
  const char* inUTF8 = nullptr;
  try {
    inUTF8 = Orv_Net_XMLRPC::DocumentInUTF8(text.c_str(), Orv_Net_XMLRPC::kZeroTerminated,
                                            std::string_view(), converted);
  } catch (const orvan::COrvException&) {
    return fast.threw ? std::string() : "FromXML read a text of a character set it refuses";
  }
  const std::string& read = inUTF8 != nullptr ? converted : text;
  const Outcome reference = Capture([&read, &settings](XMLRPCValue& v) {
    Orv_Net_XMLRPC::ReadValueByReparsing(v, read.c_str(), settings);
  });
  std::string difference = Difference(fast, reference);
  if (difference.empty()) {
    difference = PlainValueDifference(read, settings);
  }
  return difference.empty() ? SplitValueDifference(read, settings) : difference;
}

// The client's reading of a response document against the tree-based one,
// and the plain form's reader against the builder.
inline std::string ResponseDifference(
    const std::string& text,
    const Orv_Net_XMLRPC::XMLRPCTextSettings& settings = Orv_Net_XMLRPC::XMLRPCTextSettings()) {
  using Orv_Net_XMLRPC::XMLRPCClientImpl;
  const Outcome fast = Capture([&text, &settings](XMLRPCValue& v) {
    XMLRPCClientImpl::ParseMethodResponse(text.c_str(), v, settings);
  });
  const Outcome reference = Capture([&text, &settings](XMLRPCValue& v) {
    XMLRPCClientImpl::ParseMethodResponseByTree(text.c_str(), v, settings);
  });
  std::string difference = Difference(fast, reference);
  if (difference.empty()) {
    difference = PlainResponseDifference(text, settings);
  }
  return difference.empty() ? SplitResponseDifference(text, settings) : difference;
}

}  // namespace orvdiff

#endif
