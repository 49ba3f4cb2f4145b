#include "SecretMask.h"

#include <algorithm>

#include "errors/COrvException.h"

namespace orvcall {

using Orv_Net_XMLRPC::XMLRPCTextSettings;
using Orv_Net_XMLRPC::XMLRPCValue;

namespace {

constexpr char kMask[] = "********";

// The text between an element's opening and closing tags, as
// "<string>a&amp;b</string>" holds "a&amp;b".
std::string Content(const std::string& element) {
  const std::size_t open = element.find('>');
  const std::size_t close = element.rfind('<');
  if (open == std::string::npos || close == std::string::npos || close <= open) {
    return "";
  }
  return element.substr(open + 1, close - open - 1);
}

// value's element as the client writes it, or "" for a value that XML
// cannot carry: the call refuses that one with the library's message, and
// its text goes out in no request.
std::string WrittenElement(const XMLRPCValue& value, const XMLRPCTextSettings& settings) {
  try {
    return value.ToXML(settings);
  } catch (const orvan::COrvException&) {
    return "";
  }
}

// Escaped as the servers in the field escape text: only &, < and >.
std::string LeastEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

// Every string inside value, depth first, without recursion: an env:
// argument's JSON may nest as deep as the reader takes.
std::vector<std::string> Strings(const XMLRPCValue& value) {
  std::vector<std::string> strings;
  std::vector<const XMLRPCValue*> pending{&value};
  while (!pending.empty()) {
    const XMLRPCValue& next = *pending.back();
    pending.pop_back();
    if (next.IsString()) {
      // The typed access is non-const: it reads a copy of the string.
      XMLRPCValue copy = next;
      strings.push_back(static_cast<std::string&>(copy));
    } else if (next.IsStruct()) {
      for (const auto& member : next.Members()) {
        pending.push_back(&member.second);
      }
    } else if (next.IsArray()) {
      for (const XMLRPCValue& element : next.Elements()) {
        pending.push_back(&element);
      }
    }
  }
  return strings;
}

}  // namespace

void SecretMask::Add(std::string secret, std::string mask) {
  if (secret.empty()) {
    return;
  }
  m_masks.emplace_back(std::move(secret), std::move(mask));
  std::stable_sort(m_masks.begin(), m_masks.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
}

void SecretMask::AddText(const std::string& secret) {
  Add(secret, kMask);
  Add(Content(WrittenElement(XMLRPCValue(secret), XMLRPCTextSettings())), kMask);
  Add(LeastEscaped(secret), kMask);
}

void SecretMask::AddValue(const XMLRPCValue& value, const XMLRPCTextSettings& settings) {
  const std::string element = WrittenElement(value, settings);
  const std::size_t open = element.find('>');
  const std::size_t close = element.rfind('<');
  if (open != std::string::npos && close != std::string::npos && close > open) {
    Add(element, element.substr(0, open + 1) + kMask + element.substr(close));
  }
  for (const std::string& string : Strings(value)) {
    AddText(string);
  }
}

std::string SecretMask::Apply(std::string text) const {
  for (const auto& [secret, mask] : m_masks) {
    for (std::size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + mask.size())) {
      text.replace(at, secret.size(), mask);
    }
  }
  return text;
}

}  // namespace orvcall
