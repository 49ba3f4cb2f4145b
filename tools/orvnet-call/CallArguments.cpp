#include "CallArguments.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvcall {

using Orv_Net_XMLRPC::XMLRPCValue;

namespace {

std::string Lower(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

bool IsDigits(const std::string& text, std::size_t from = 0) {
  if (from >= text.size()) {
    return false;
  }
  for (std::size_t i = from; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
      return false;
    }
  }
  return true;
}

bool IsWholeNumber(const std::string& text) {
  const std::size_t from = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  return IsDigits(text, from);
}

std::int64_t ToInt64(const std::string& text, const std::string& argument) {
  if (!IsWholeNumber(text)) {
    throw UsageError("not a whole number: " + argument);
  }
  errno = 0;
  const long long number = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE) {
    throw UsageError("does not fit a 64-bit integer: " + argument);
  }
  return static_cast<std::int64_t>(number);
}

int ToInt(const std::string& text, const std::string& argument) {
  if (!IsWholeNumber(text)) {
    throw UsageError("not a whole number: " + argument);
  }
  errno = 0;
  const long long number = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE || number < INT_MIN || number > INT_MAX) {
    throw UsageError("does not fit a 32-bit int: " + argument);
  }
  return static_cast<int>(number);
}

// An int where the number fits 32 bits, else a 64-bit integer.
XMLRPCValue Integer(std::int64_t number) {
  if (number >= INT_MIN && number <= INT_MAX) {
    return XMLRPCValue(static_cast<int>(number));
  }
  return XMLRPCValue(number);
}

double ToDouble(const std::string& text, const std::string& argument) {
  char* end = nullptr;
  errno = 0;
  const double number = std::strtod(text.c_str(), &end);
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) ||
      end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(number)) {
    throw UsageError("not a finite number: " + argument);
  }
  return number;
}

// YYYYMMDD, optionally followed by THH:MM:SS, as XML-RPC writes date-times.
XMLRPCValue ToDateTime(const std::string& text, const std::string& argument) {
  const bool hasTime = text.size() == 17;
  const bool shapeOK =
      (text.size() == 8 && IsDigits(text)) ||
      (hasTime && IsDigits(text.substr(0, 8)) && text[8] == 'T' && IsDigits(text.substr(9, 2)) &&
       text[11] == ':' && IsDigits(text.substr(12, 2)) && text[14] == ':' &&
       IsDigits(text.substr(15, 2)));
  if (!shapeOK) {
    throw UsageError("not a date-time (YYYYMMDDTHH:MM:SS or YYYYMMDD): " + argument);
  }
  auto field = [&text](std::size_t at, std::size_t length) {
    return std::atoi(text.substr(at, length).c_str());
  };
  struct tm tm {};
  tm.tm_year = field(0, 4) - 1900;
  tm.tm_mon = field(4, 2) - 1;
  tm.tm_mday = field(6, 2);
  tm.tm_hour = hasTime ? field(9, 2) : -1;
  tm.tm_min = hasTime ? field(12, 2) : -1;
  tm.tm_sec = hasTime ? field(15, 2) : -1;
  tm.tm_wday = -1;
  tm.tm_yday = -1;
  tm.tm_isdst = -1;
  if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 ||
      (hasTime && (tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 60))) {
    throw UsageError("date-time out of range: " + argument);
  }
  return XMLRPCValue(tm);
}

XMLRPCValue ToBinary(const std::string& text, const std::string& argument) {
  std::size_t padding = 0;
  bool valid = text.size() % 4 == 0;
  for (std::size_t i = 0; valid && i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '=') {
      ++padding;
      valid = i + 2 >= text.size();  // only in the last two places
    } else {
      valid = padding == 0 && (std::isalnum(c) || c == '+' || c == '/');
    }
  }
  if (!valid) {
    throw UsageError("not Base64 text: " + argument);
  }
  return XMLRPCValue::FromBase64(text.c_str());
}

// JSON nests as deep as a command line allows; a value this deep is no
// honest argument, and the bound keeps the conversion's recursion short.
constexpr unsigned int kMaxJSONDepth = XMLRPCValue::kMaxReadDepth;

XMLRPCValue FromJSON(const nlohmann::json& json, const std::string& argument, unsigned int depth) {
  if (depth > kMaxJSONDepth) {
    throw UsageError("JSON nested deeper than " + std::to_string(kMaxJSONDepth) +
                     " levels: " + argument);
  }
  switch (json.type()) {
    case nlohmann::json::value_t::object: {
      XMLRPCValue members = XMLRPCValue::EmptyStruct();
      for (const auto& [name, member] : json.items()) {
        if (name.find('\0') != std::string::npos) {
          throw UsageError("a struct member name holds a NUL character: " + argument);
        }
        members[name.c_str()] = FromJSON(member, argument, depth + 1);
      }
      return members;
    }
    case nlohmann::json::value_t::array: {
      XMLRPCValue elements = XMLRPCValue::EmptyArray();
      for (const auto& element : json) {
        elements.AddElement(FromJSON(element, argument, depth + 1));
      }
      return elements;
    }
    case nlohmann::json::value_t::string:
      return XMLRPCValue(json.get<std::string>());
    case nlohmann::json::value_t::boolean:
      return XMLRPCValue(json.get<bool>());
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: {
      if (json.is_number_unsigned() && json.get<unsigned long long>() > INT64_MAX) {
        throw UsageError("a JSON number does not fit a 64-bit integer: " + argument);
      }
      return Integer(json.get<std::int64_t>());
    }
    case nlohmann::json::value_t::number_float:
      return XMLRPCValue(json.get<double>());
    default:
      throw UsageError("XML-RPC has no null value: " + argument);
  }
}

}  // namespace

Endpoint ParseURL(const std::string& url) {
  Endpoint endpoint;
  const std::size_t schemeEnd = url.find("://");
  const std::string scheme = schemeEnd == std::string::npos ? "" : Lower(url.substr(0, schemeEnd));
  if (scheme == "http") {
    endpoint.secure = false;
    endpoint.port = 80;
  } else if (scheme == "https") {
    endpoint.secure = true;
    endpoint.port = 443;
  } else {
    throw UsageError("the URL must begin with http:// or https://: " + url);
  }
  const std::size_t authorityStart = schemeEnd + 3;
  const std::size_t pathStart = url.find_first_of("/?#", authorityStart);
  const std::string authority = url.substr(authorityStart, pathStart - authorityStart);
  endpoint.path = pathStart == std::string::npos ? "/" : url.substr(pathStart);
  if (!endpoint.path.empty() && endpoint.path[0] != '/') {
    endpoint.path.insert(0, "/");
  }
  if (const std::size_t hash = endpoint.path.find('#'); hash != std::string::npos) {
    endpoint.path.erase(hash);  // a fragment never goes to the server
  }
  if (authority.find('@') != std::string::npos) {
    throw UsageError("credentials do not belong in the URL; use --user: " + url);
  }
  std::string port;
  if (!authority.empty() && authority[0] == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string::npos) {
      throw UsageError("unclosed '[' in the URL's host: " + url);
    }
    endpoint.host = authority.substr(1, close - 1);
    const std::string rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') {
        throw UsageError("unexpected text after the URL's host: " + url);
      }
      port = rest.substr(1);
      if (port.empty()) {
        throw UsageError("the URL's port is empty: " + url);
      }
    }
  } else {
    const std::size_t colon = authority.find(':');
    endpoint.host = authority.substr(0, colon);
    if (colon != std::string::npos) {
      port = authority.substr(colon + 1);
      if (port.empty()) {
        throw UsageError("the URL's port is empty: " + url);
      }
    }
  }
  if (endpoint.host.empty()) {
    throw UsageError("the URL has no host: " + url);
  }
  for (unsigned char c : endpoint.path) {
    if (c <= ' ' || c == 0x7F) {
      throw UsageError("the URL's path holds a space or control character: " + url);
    }
  }
  if (!port.empty()) {
    if (!IsDigits(port) || port.size() > 5 || std::atoi(port.c_str()) < 1 ||
        std::atoi(port.c_str()) > 65535) {
      throw UsageError("the URL's port must be a number from 1 to 65535: " + url);
    }
    endpoint.port = std::atoi(port.c_str());
  }
  return endpoint;
}

XMLRPCValue ParseArgument(const std::string& argument) {
  const std::size_t colon = argument.find(':');
  const std::string type = colon == std::string::npos ? "" : argument.substr(0, colon);
  const std::string text = colon == std::string::npos ? "" : argument.substr(colon + 1);
  if (type == "i") {
    return XMLRPCValue(ToInt(text, argument));
  }
  if (type == "i8") {
    return XMLRPCValue(ToInt64(text, argument));
  }
  if (type == "b") {
    const std::string flag = Lower(text);
    if (flag == "true" || flag == "1") {
      return XMLRPCValue(true);
    }
    if (flag == "false" || flag == "0") {
      return XMLRPCValue(false);
    }
    throw UsageError("a boolean is true, false, 1 or 0: " + argument);
  }
  if (type == "d") {
    return XMLRPCValue(ToDouble(text, argument));
  }
  if (type == "s") {
    return XMLRPCValue(text);
  }
  if (type == "t") {
    return ToDateTime(text, argument);
  }
  if (type == "b64") {
    return ToBinary(text, argument);
  }
  if (type == "json") {
    nlohmann::json json;
    try {
      json = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
      throw UsageError("not JSON: " + argument + " (" + e.what() + ")");
    }
    return FromJSON(json, argument, 0);
  }
  if (IsWholeNumber(argument)) {
    return Integer(ToInt64(argument, argument));
  }
  return XMLRPCValue(argument);
}

}  // namespace orvcall
