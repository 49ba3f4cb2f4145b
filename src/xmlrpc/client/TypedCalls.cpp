// What the typed calls of xmlrpc/XMLRPCTyped.h need compiled: the settings
// of the conversions in flight, the time points, and the typed batch sent
// as a multicall.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frame/ErrorReporting.h"
#include "frame/TextConversion.h"
#include "xmlrpc/XMLRPCTyped.h"
#include "xmlrpc/client/XMLRPCClientImpl.h"
#include "xmlrpc/encoding/ScalarText.h"

namespace Orv_Net_XMLRPC {

namespace msg = orvan::msg;

namespace typed {

namespace {

// The innermost scope of the calling thread; null outside every call.
thread_local const ConversionScope* t_scope = nullptr;

// The seconds east of UTC that a zone as written names: "Z", "+hh:mm",
// "+hhmm", "+hh"; "" is UTC too. False for another text.
bool ZoneOffset(std::string_view zone, long long& east) {
  east = 0;
  if (zone.empty() || zone == "Z" || zone == "z") {
    return true;
  }
  if (zone[0] != '+' && zone[0] != '-') {
    return false;
  }
  // Two digits leave the minutes at the zeros set here, so "+05" reads as "+0500".
  int digits[4] = {};
  std::size_t count = 0;
  for (std::size_t i = 1; i < zone.size(); ++i) {
    // The colon is skipped only after exactly two digits, so one placed elsewhere, as in "+5:30",
    // falls to the digit check and is refused.
    if (zone[i] == ':' && count == 2) {
      continue;
    }
    if (zone[i] < '0' || zone[i] > '9' || count == 4) {
      return false;
    }
    digits[count++] = zone[i] - '0';
  }
  if (count != 2 && count != 4) {
    return false;
  }
  // "+05:30" gives 5 * 3600 + 30 * 60 = 19800, and "-0800" gives -28800 once the sign is applied.
  east = (digits[0] * 10 + digits[1]) * 3600LL + (digits[2] * 10 + digits[3]) * 60LL;
  if (zone[0] == '-') {
    east = -east;
  }
  return true;
}

}  // namespace

// Gives the free functions below their one way to a scope's m_conversion and m_extensions.
struct ScopeAccess {
  static const XMLRPCConversionSettings& Conversion(const ConversionScope& scope) {
    return scope.m_conversion;
  }
  static bool Extensions(const ConversionScope& scope) { return scope.m_extensions; }
};

// The scopes of a thread form a chain: each remembers the one it covers and becomes the innermost,
// so a nested conversion reads its own settings. They must end on the same thread in the reverse
// order of their making, or t_scope would point at a scope that is gone.
ConversionScope::ConversionScope(const XMLRPCConversionSettings& conversion,
                                 bool extensions) noexcept
    : m_conversion(conversion), m_extensions(extensions), m_outer(t_scope) {
  t_scope = this;
}

ConversionScope::~ConversionScope() {
  t_scope = m_outer;
}

// Outside every scope nil passes; it is refused only when the innermost scope has the extensions
// off.
void CheckNilAllowed() {
  if (t_scope != nullptr && !ScopeAccess::Extensions(*t_scope)) {
    throw XMLRPCError::AtPath(msg::kTypedNilWithoutExtensions, std::string(), {});
  }
}

// Runs only under a scope that asks for it. The comparison is exact, names needs count valid
// entries, and the first member not among them ends the check with an error.
void CheckUnknownMembers(const XMLRPCValue& value, const char* const* names, std::size_t count) {
  if (t_scope == nullptr || !ScopeAccess::Conversion(*t_scope).unknownMembersAreErrors) {
    return;
  }
  for (const XMLRPCValue::Member& member : value.Members()) {
    bool named = false;
    for (std::size_t i = 0; i < count && !named; ++i) {
      named = member.first == names[i];
    }
    if (!named) {
      throw XMLRPCError::AtPath(msg::kTypedMemberUnknown, std::string(), {ShownText(member.first)});
    }
  }
}

void TimePointToValue(XMLRPCValue& value, std::chrono::system_clock::time_point time) {
  // Rounding down, not toward zero, keeps times before 1970 right: half a second before the epoch
  // becomes second -1, which is 23:59:59, where a plain cast would give 0. The part below a second
  // is dropped.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
  const std::time_t whole = static_cast<std::time_t>(seconds);
  std::tm fields{};
  gmtime_r(&whole, &fields);
  value = XMLRPCValue(fields);
}

std::chrono::system_clock::time_point TimePointFromValue(const XMLRPCValue& value) {
  using Clock = std::chrono::system_clock;
  if (!value.IsDateTime()) {
    RaiseWrongKind(value, "dateTime.iso8601");
  }
  // A copy, because timegm normalises the fields it is given, while the error text below prints
  // them as they came.
  std::tm fields = value.AsDateTime();
  long long east = 0;
  const std::string zone = value.GetTimeZone();
  const bool zoneRead = ZoneOffset(zone, east);
  // One second below the clock's greatest whole second leaves room for the fraction added at the
  // end. With a 64-bit clock of nanoseconds the maximum is 9223372036 seconds and some, so the
  // limit is 9223372035, on either side of the epoch.
  constexpr long long kMostSeconds =
      std::chrono::duration_cast<std::chrono::seconds>(Clock::duration::max()).count() - 1;
  // The fields are local to the zone, so its offset comes off: 12:00 at "+05:30" is 06:30 UTC.
  const long long seconds = static_cast<long long>(timegm(&fields)) - east;
  if (!zoneRead || seconds > kMostSeconds || seconds < -kMostSeconds) {
    char text[64];
    std::strftime(text, sizeof(text), "%Y%m%dT%H:%M:%S", &value.AsDateTime());
    throw XMLRPCError::AtPath(msg::kTypedDateTimeRange, std::string(), {std::string(text) + zone});
  }
  // The fraction's digits, to the clock's precision.
  Clock::duration fraction{};
  const std::string digits = value.GetFractionalSeconds();
  // The scale starts at the clock's ticks per second and loses a factor of ten per digit. In
  // nanoseconds "25" adds 2 * 100000000 and 5 * 10000000, a quarter of a second; digits past the
  // ninth are cut off, not rounded.
  long long scale = std::ratio_divide<std::ratio<1>, Clock::period>::num;
  long long ticks = 0;
  for (const char digit : digits) {
    if (scale < 10) {
      break;
    }
    scale /= 10;
    ticks += (digit - '0') * scale;
  }
  fraction = Clock::duration(ticks);
  return Clock::time_point(std::chrono::seconds(seconds)) + fraction;
}

// A fault is thrown at the moment its result is asked for, so one failed call does not hide the
// others' results. The index is not checked here and must be that of a call in the batch.
const XMLRPCCallResult& ResultOf(const BatchState& state, std::size_t index) {
  if (!state.executed) {
    const std::wstring text = orvan::FormatMessageById(
        msg::kTypedNotExecuted,
        {std::to_string(index),
         orvan::ToWide(ShownText(state.calls[index].methodNameUTF8), orvplatform::CP_UTF8)});
    throw XMLRPCError(XMLRPCError::Kind::Setting, msg::kTypedNotExecuted,
                      orvan::ToNarrow(text, orvplatform::CP_UTF8));
  }
  const XMLRPCCallResult& result = state.results[index];
  if (result.isFault) {
    throw XMLRPCError::FromFault(
        result.faultCodeValue.IsEmpty() ? XMLRPCValue(result.faultCode) : result.faultCodeValue,
        result.faultStringUTF8);
  }
  return result;
}

}  // namespace typed

void XMLRPCClient::Execute(TypedMulticall& batch) {
  typed::BatchState& state = *batch.m_state;
  std::vector<XMLRPCCallResult> results;
  if (!state.calls.empty()) {
    try {
      results = ExecuteMulticall(state.calls, state.form);
    } catch (...) {
      typed::RethrowAsXMLRPCError();
    }
  }
  // The state changes only once the batch has been answered, so a failed send leaves earlier
  // results as they were. An empty batch sends nothing, yet counts as executed. The conversion
  // settings of this moment are stored beside the results, and a later SetConversionSettings does
  // not alter them.
  state.results = std::move(results);
  state.conversion = m_pImpl->m_conversionSettings;
  state.executed = true;
}

void XMLRPCClient::SetConversionSettings(const XMLRPCConversionSettings& settings) {
  m_pImpl->m_conversionSettings = settings;
}

XMLRPCConversionSettings XMLRPCClient::GetConversionSettings() const {
  return m_pImpl->m_conversionSettings;
}

}  // namespace Orv_Net_XMLRPC
