#include "http/ClientSettings.h"

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "frame/ErrorReporting.h"
#include "frame/TextConversion.h"
#include "platform/CodePage.h"
#include "platform/HeaderText.h"
#include "platform/Types.h"

namespace Orv_Net_HTTP {

using orvplatform::DWORD;

namespace {

[[noreturn]] void Refuse(unsigned int id, std::initializer_list<orvan::MessageInsert> inserts) {
  orvan::ThrowGenericException(id, orvan::FormatMessageById(id, inserts));
}

void CheckPositive(const char* field, std::chrono::milliseconds value) {
  if (value.count() <= 0) {
    Refuse(orvan::msg::kTimeoutNotPositive, {field, std::to_string(value.count())});
  }
}

bool SetNumber(orvplatform::HINTERNET handle, DWORD option, std::uint64_t value) {
  return orvplatform::InternetSetOptionW(handle, option, &value, sizeof value);
}

std::uint64_t Milliseconds(std::chrono::milliseconds value) {
  return static_cast<std::uint64_t>(value.count());
}

}  // namespace

void CheckSettings(const HTTPClientSettings& settings) {
  CheckPositive("connectTimeout", settings.connectTimeout);
  CheckPositive("idleTimeout", settings.idleTimeout);
  CheckPositive("leastRateWindow", settings.leastRateWindow);
  if (settings.totalTimeout.count() < 0) {
    Refuse(orvan::msg::kTotalTimeoutNegative, {std::to_string(settings.totalTimeout.count())});
  }
  if (settings.responseLimit == 0) {
    Refuse(orvan::msg::kResponseLimitZero, {});
  }
  if (orvplatform::HasLineBreakOrNul(settings.userAgent)) {
    Refuse(orvan::msg::kUserAgentBreaksRequest, {});
  }
  if (!settings.unixSocketPath.empty() && !IsSocketPath(settings.unixSocketPath)) {
    Refuse(orvan::msg::kSocketPathRefused, {});
  }
}

bool IsSocketPath(const std::string& path) {
  return !path.empty() && path[0] == '/' && path.size() <= kLongestSocketPath &&
         path.find('\0') == std::string::npos;
}

bool AreDefaults(const HTTPClientSettings& settings) {
  const HTTPClientSettings defaults;
  return settings.connectTimeout == defaults.connectTimeout &&
         settings.idleTimeout == defaults.idleTimeout &&
         settings.leastRateBytes == defaults.leastRateBytes &&
         settings.leastRateWindow == defaults.leastRateWindow &&
         settings.totalTimeout == defaults.totalTimeout &&
         settings.responseLimit == defaults.responseLimit &&
         settings.acceptCompressed == defaults.acceptCompressed &&
         settings.userAgent == defaults.userAgent &&
         settings.unixSocketPath == defaults.unixSocketPath;
}

bool ApplySettings(orvplatform::HINTERNET handle, const HTTPClientSettings& settings) {
  namespace p = orvplatform;
  const std::wstring agent = orvan::ToWide(settings.userAgent, p::CP_UTF8);
  const DWORD decoding = settings.acceptCompressed ? 1 : 0;
  const std::wstring socketPath = orvan::ToWide(settings.unixSocketPath, p::CP_UTF8);
  return SetNumber(handle, p::INTERNET_OPTION_CONNECT_TIMEOUT,
                   Milliseconds(settings.connectTimeout)) &&
         SetNumber(handle, p::INTERNET_OPTION_IDLE_TIMEOUT, Milliseconds(settings.idleTimeout)) &&
         SetNumber(handle, p::INTERNET_OPTION_LEAST_RATE_BYTES, settings.leastRateBytes) &&
         SetNumber(handle, p::INTERNET_OPTION_LEAST_RATE_WINDOW,
                   Milliseconds(settings.leastRateWindow)) &&
         SetNumber(handle, p::INTERNET_OPTION_TOTAL_TIMEOUT, Milliseconds(settings.totalTimeout)) &&
         SetNumber(handle, p::INTERNET_OPTION_RESPONSE_LIMIT, settings.responseLimit) &&
         p::InternetSetOptionW(handle, p::INTERNET_OPTION_USER_AGENT, agent.data(),
                               static_cast<DWORD>(agent.size())) &&
         p::InternetSetOptionW(handle, p::INTERNET_OPTION_HTTP_DECODING, &decoding,
                               sizeof decoding) &&
         p::InternetSetOptionW(handle, p::INTERNET_OPTION_UNIX_SOCKET_PATH, socketPath.data(),
                               static_cast<DWORD>(socketPath.size()));
}

}  // namespace Orv_Net_HTTP
