// XMLRPCError, the exception of typed calls, the translation of a call's
// failures into it, and the raises of the conversions: a conversion error's text is made from the
// catalog again each time its path grows, so that nothing is made until one is raised.
#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frame/ErrorReporting.h"
#include "frame/TextConversion.h"
#include "xmlrpc/XMLRPCTyped.h"
#include "xmlrpc/encoding/ScalarText.h"

namespace Orv_Net_XMLRPC {

namespace msg = orvan::msg;

// Carries typed-call failures as one exception type whose data sits in a Detail held by shared
// pointer, which the accessors read. A conversion failure starts in a Raise function with an empty
// path. Code that catches it on the way out calls PrependIndex or PrependMember, innermost level
// first, because each segment goes in front of those already there. Failures of the call itself
// pass through RethrowAsXMLRPCError, which sorts the exception in flight by its C++ type and, for
// a COrvException, by its message number.
struct XMLRPCError::Detail {
  Kind kind;
  unsigned int messageId;
  std::string message;  // UTF-8, without the number
  std::string what;     // "error <number>: " and message
  int status = 0;
  std::string body;
  XMLRPCValue faultCode;
  std::string faultString;
  std::string path;
  GenericException::Cause cause = GenericException::Cause::None;
  std::vector<std::string> inserts;  // a conversion's inserts after the path

  // Needs messageId to be set already, because what embeds it: number 12 with text "bad" gives
  // "error 12: bad". Replacing both strings here keeps them in step.
  void SetMessage(std::string text) {
    message = std::move(text);
    what = "error " + std::to_string(messageId) + ": " + message;
  }

  // The catalog's text of a conversion error, its place first: the path, or
  // "value" in front of a path that starts below the value.
  void MakeConversionText() {
    // Works on a copy: if "value" went into path itself, a later prepend would leave it in the
    // middle. The path "[2].id" shows as "value[2].id", an empty one as "value", and "params[0]"
    // stays as it is.
    std::string place = path;
    if (place.empty() || place[0] == '.' || place[0] == '[') {
      place.insert(0, "value");
    }
    std::vector<std::wstring> wide;
    wide.reserve(inserts.size() + 1);
    // The place takes the first insert position and the conversion's own inserts follow in order,
    // so the catalog text has to number them that way.
    wide.push_back(orvan::ToWide(place, orvplatform::CP_UTF8));
    for (const std::string& insert : inserts) {
      wide.push_back(orvan::ToWide(insert, orvplatform::CP_UTF8));
    }
    const std::vector<orvan::MessageInsert> formatted(wide.begin(), wide.end());
    const std::wstring text = orvplatform::FormatMessageText(orvan::LoadMessageText(messageId),
                                                             formatted.data(), formatted.size());
    SetMessage(orvan::ToNarrow(text, orvplatform::CP_UTF8));
  }
};

// The base class keeps the bare message, but what() answers from Detail, so the numbered and
// possibly rebuilt text is the one callers see.
XMLRPCError::XMLRPCError(Kind kind, unsigned int messageId, const std::string& message)
    : std::runtime_error(message), m_detail(std::make_shared<Detail>()) {
  m_detail->kind = kind;
  m_detail->messageId = messageId;
  m_detail->SetMessage(message);
}

XMLRPCError::~XMLRPCError() = default;

// The pointer goes stale when PrependPath rebuilds the text, so fetch it again after a path has
// grown.
const char* XMLRPCError::what() const noexcept {
  return m_detail->what.c_str();
}

XMLRPCError::Kind XMLRPCError::GetKind() const noexcept {
  return m_detail->kind;
}

unsigned int XMLRPCError::GetMessageId() const noexcept {
  return m_detail->messageId;
}

const std::string& XMLRPCError::GetMessageUTF8() const noexcept {
  return m_detail->message;
}

// Stays 0, with an empty body, unless the error was translated from an XMLRPCStatusError.
int XMLRPCError::GetStatus() const noexcept {
  return m_detail->status;
}

const std::string& XMLRPCError::GetBody() const noexcept {
  return m_detail->body;
}

const XMLRPCValue& XMLRPCError::GetFaultCode() const noexcept {
  return m_detail->faultCode;
}

const std::string& XMLRPCError::GetFaultString() const noexcept {
  return m_detail->faultString;
}

const std::string& XMLRPCError::GetPath() const noexcept {
  return m_detail->path;
}

GenericException::Cause XMLRPCError::GetCause() const noexcept {
  return m_detail->cause;
}

// Constructs with an empty message first, since the text can be made only once the path and
// inserts are in place.
XMLRPCError XMLRPCError::AtPath(unsigned int messageId, std::string path,
                                std::vector<std::string> inserts) {
  XMLRPCError error(Kind::Conversion, messageId, std::string());
  error.m_detail->path = std::move(path);
  error.m_detail->inserts = std::move(inserts);
  error.m_detail->MakeConversionText();
  return error;
}

// A segment brings its own dot or brackets, as nothing is added between it and the path. The test
// relies on the numbers of the placed errors being contiguous; a new one outside that range would
// silently keep an empty path.
void XMLRPCError::PrependPath(std::string_view segment) {
  // The other errors of kind Conversion are a parameter list's or method
  // name's as a whole, raised by the writer: they have no place of their own.
  if (m_detail->kind == Kind::Conversion && m_detail->messageId >= msg::kTypedWrongKind &&
      m_detail->messageId <= msg::kTypedBinaryTooLong) {
    m_detail->path.insert(0, segment);
    m_detail->MakeConversionText();
  }
}

std::string DescribeValue(const XMLRPCValue& value) {
  switch (value.GetType()) {
    case XMLRPCValue::TypeInt:
      return "int " + std::to_string(value.AsInt());
    case XMLRPCValue::TypeInt64:
      return "i8 " + std::to_string(value.AsInt64());
    case XMLRPCValue::TypeBoolean:
      return value.AsBool() ? "boolean true" : "boolean false";
    case XMLRPCValue::TypeString:
      return "string \"" + ShownText(value.AsString()) + "\"";
    case XMLRPCValue::TypeDouble: {
      // The shortest form that reads back to the same double takes at most 24 characters, as in
      // -2.2250738585072014e-308, so 32 suffice. to_chars writes no terminating zero, hence the
      // end pointer below.
      char text[32];
      const auto end = std::to_chars(text, text + sizeof(text), value.AsDouble()).ptr;
      return "double " + std::string(text, end);
    }
    case XMLRPCValue::TypeDateTime:
      return "dateTime.iso8601";
    case XMLRPCValue::TypeBinary:
      return "base64";
    case XMLRPCValue::TypeStruct:
      return "struct";
    case XMLRPCValue::TypeArray:
      return "array";
    case XMLRPCValue::TypeEmpty:
      break;
  }
  return "nil";
}

namespace {

// Accepts ASCII only and lets a digit come first, so "2nd" passes, while an empty name or one with
// UTF-8 bytes beyond ASCII does not.
bool IsIdentifier(std::string_view name) {
  if (name.empty()) {
    return false;
  }
  for (const char c : name) {
    if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
      return false;
    }
  }
  return true;
}

// The kind of a COrvException that a call raised, by its number.
XMLRPCError::Kind KindOfMessage(unsigned int id) {
  // The ranges include both ends and depend on the order of numbers in the catalog, so renumbering
  // messages can change the kind reported.
  if (id == msg::kDoubleNotFinite ||
      (id >= msg::kStringNotXMLCharacter && id <= msg::kMemberNameNotUTF8) ||
      id == msg::kUnsignedOutOfRange || id == msg::kMethodNameNotUTF8 ||
      id == msg::kMethodNameNotXMLCharacter) {
    return XMLRPCError::Kind::Conversion;
  }
  if ((id >= msg::kTimeoutNotPositive && id <= msg::kSessionTokenNotUTF8) ||
      (id >= msg::kHeaderNameInvalid && id <= msg::kHeaderAuthorizationWithCredentials)) {
    return XMLRPCError::Kind::Setting;
  }
  // Any number not listed above lands here, so a new message about a setting or a conversion must
  // be added to the tests before this.
  return XMLRPCError::Kind::Response;
}

// Releases an exception thrown by pointer when it goes out of scope.
struct Releaser {
  void operator()(CException* e) const noexcept { e->Delete(); }
};

}  // namespace

// Integers and strings appear without their type, as 4 or "4", so the quotes tell them apart;
// other kinds go through DescribeValue. Only the message uses the ShownText form: the detail keeps
// the code and string as received.
XMLRPCError XMLRPCError::FromFault(const XMLRPCValue& faultCode, const std::string& faultString) {
  std::string code;
  switch (faultCode.GetType()) {
    case XMLRPCValue::TypeInt:
      code = std::to_string(faultCode.AsInt());
      break;
    case XMLRPCValue::TypeInt64:
      code = std::to_string(faultCode.AsInt64());
      break;
    case XMLRPCValue::TypeString:
      code = "\"" + ShownText(faultCode.AsString()) + "\"";
      break;
    default:
      code = DescribeValue(faultCode);
      break;
  }
  const std::wstring text = orvan::FormatMessageById(
      msg::kTypedFault, {orvan::ToWide(code, orvplatform::CP_UTF8),
                         orvan::ToWide(ShownText(faultString), orvplatform::CP_UTF8)});
  XMLRPCError error(Kind::Fault, msg::kTypedFault, orvan::ToNarrow(text, orvplatform::CP_UTF8));
  error.m_detail->faultCode = faultCode;
  error.m_detail->faultString = faultString;
  return error;
}

namespace typed {

// The detail that only the library's translation of a call's failures sets.
struct ErrorAccess {
  static void SetStatus(XMLRPCError& error, int status, std::string body) {
    error.m_detail->status = status;
    error.m_detail->body = std::move(body);
  }
  static void SetCause(XMLRPCError& error, GenericException::Cause cause) {
    error.m_detail->cause = cause;
  }
};

// The value is turned into text here, so the error does not depend on it once the stack unwinds.
void RaiseWrongKind(const XMLRPCValue& got, const char* expected) {
  throw XMLRPCError::AtPath(msg::kTypedWrongKind, std::string(), {expected, DescribeValue(got)});
}

// Expects an int or i8, as any kind but i8 is read with AsInt. The upper bound is unsigned so that
// the limit of a 64-bit unsigned type fits.
void RaiseOutOfRange(const XMLRPCValue& got, const char* type, long long least,
                     unsigned long long most) {
  const std::string number =
      got.IsInt64() ? std::to_string(got.AsInt64()) : std::to_string(got.AsInt());
  throw XMLRPCError::AtPath(msg::kTypedOutOfRange, std::string(),
                            {number, type, std::to_string(least), std::to_string(most)});
}

// Takes the bare number because no i8 can hold it: 9223372036854775808 is already one too many.
void RaiseUnsignedOutOfRange(unsigned long long value) {
  throw XMLRPCError::AtPath(
      msg::kTypedOutOfRange, std::string(),
      {std::to_string(value), "i8", std::to_string(std::numeric_limits<std::int64_t>::min()),
       std::to_string(std::numeric_limits<std::int64_t>::max())});
}

void RaiseArrayLength(std::size_t expected, std::size_t got) {
  throw XMLRPCError::AtPath(msg::kTypedArrayLength, std::string(),
                            {std::to_string(expected), std::to_string(got)});
}

// Has no inserts, so the missing member is named only once PrependMember puts it into the path.
void RaiseMemberMissing() {
  throw XMLRPCError::AtPath(msg::kTypedMemberMissing, std::string(), {});
}

void RaiseBinaryTooLong(std::size_t size) {
  throw XMLRPCError::AtPath(msg::kTypedBinaryTooLong, std::string(), {std::to_string(size)});
}

void RethrowAsXMLRPCError() {
  using Kind = XMLRPCError::Kind;
  try {
    // Rethrows the exception being handled, so this function must be called from within a catch
    // handler; with none active the program terminates. Types not caught below leave unchanged.
    throw;
  } catch (XMLRPCError&) {
    // Passes on the same object, keeping the path gathered so far.
    throw;
  } catch (GenericException* raised) {
    // Holds the exception until its text and cause are copied, and releases it even if building
    // the new error throws.
    const std::unique_ptr<CException, Releaser> owned(raised);
    XMLRPCError error(
        raised->GetCause() == GenericException::Cause::None ? Kind::Setting : Kind::Transport,
        raised->GetMessageId(), raised->GetMessageUTF8());
    ErrorAccess::SetCause(error, raised->GetCause());
    throw error;
  } catch (CMemoryException* raised) {
    raised->Delete();
    throw std::bad_alloc();
  } catch (CException* raised) {
    // A text that could not be converted (COleException).
    const std::unique_ptr<CException, Releaser> owned(raised);
    // Zeroed so that the text is empty if nothing gets written. Having no catalog number, this
    // error carries 0 and its what() starts with "error 0: ".
    wchar_t text[512] = {};
    raised->GetErrorMessage(text, sizeof(text) / sizeof(text[0]));
    throw XMLRPCError(Kind::Conversion, 0, orvan::ToNarrow(text, orvplatform::CP_UTF8));
  } catch (const XMLRPCFault& fault) {
    throw XMLRPCError::FromFault(fault.GetFaultCodeValue(), fault.GetMessageUTF8());
  } catch (const XMLRPCStatusError& status) {
    XMLRPCError error(Kind::HTTPStatus, status.GetMessageId(), status.GetMessageUTF8());
    ErrorAccess::SetStatus(error, status.GetStatus(), status.GetBody());
    throw error;
  } catch (const orvan::COrvException& raised) {
    throw XMLRPCError(KindOfMessage(raised.GetMessageId()), raised.GetMessageId(),
                      raised.GetMessageUTF8());
  }
}

void PrependIndex(XMLRPCError& error, std::size_t index) {
  error.PrependPath("[" + std::to_string(index) + "]");
}

// For a failure in member id of element 2, this adds ".id" and PrependIndex then makes it
// "[2].id". A name such as "first name" becomes ["first name"], so its characters cannot be
// mistaken for path syntax.
void PrependMember(XMLRPCError& error, std::string_view name) {
  if (IsIdentifier(name)) {
    error.PrependPath("." + std::string(name));
  } else {
    error.PrependPath("[\"" + ShownText(name) + "\"]");
  }
}

}  // namespace typed

}  // namespace Orv_Net_XMLRPC
