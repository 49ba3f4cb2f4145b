// Every family of error carries its message number, and a failed request
// its cause and the transport's code, raised through the public interface:
// a program tells errors apart without reading their text.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "errors/COrvException.h"
#include "errors/GenericException.h"
#include "http/HTTPClientSettings.h"
#include "http/HTTPMessages.h"
#include "http/IHTTPClient.h"
#include "xmlrpc/XMLRPCBatch.h"
#include "xmlrpc/XMLRPCClient.h"
#include "xmlrpc/XMLRPCTyped.h"
#include "xmlrpc/XMLRPCValue.h"

#include "../xmlrpc/CannedHTTPServer.h"
#include "LoopbackPort.h"

using Orv_Net_HTTP::HTTPClientFactory;
using Orv_Net_HTTP::HTTPClientSettings;
using Orv_Net_XMLRPC::MulticallForm;
using Orv_Net_XMLRPC::XMLRPCClient;
using Orv_Net_XMLRPC::XMLRPCFault;
using Orv_Net_XMLRPC::XMLRPCStatusError;
using Orv_Net_XMLRPC::XMLRPCValue;
using Cause = GenericException::Cause;

namespace {

// How a row's error is thrown: an orvan::COrvException by value, its
// XMLRPCStatusError or XMLRPCFault, a GenericException by pointer, or the
// typed calls' XMLRPCError.
enum class Family { Value, Status, Fault, Pointer, Typed };

// A struct of one int member, for the typed rows.
struct Point {
  int x = 0;
};
// Ties the XML-RPC struct member x to Point::x, which lets from_xmlrpc and the typed Call below
// fill a Point.
ORVNET_XMLRPC_STRUCT(Point, x)

struct Row {
  const char* name;
  // Runs late: the table only stores it and the loop at the end of the test calls it, so whatever
  // a closure refers to has to live until then.
  std::function<void()> raise;
  Family family;
  // Stays 0 for Family::Fault, whose own code comes from the server and is held in status.
  unsigned int id;
  // The cause and the system error are compared for Family::Pointer only; in a row of another
  // family a wrong value here goes unnoticed.
  Cause cause = Cause::None;
  std::uint32_t systemError = 0;
  int status = 0;  // the HTTP status of Family::Status, the fault code of Family::Fault
};

// Runs row.raise and checks what it raised against the row.
void RaiseAsRow(const Row& row) {
  SCOPED_TRACE(row.name);
  // Handlers are tried in order, so the status error and the fault stand before
  // orvan::COrvException; a handler placed after one for its base class is not reached. An
  // exception of a type not listed leaves this function, and the rows after it do not run.
  try {
    row.raise();
    // Reached only if raise returned; the failure is recorded and the remaining rows still run.
    ADD_FAILURE() << "nothing was raised";
  } catch (const XMLRPCStatusError& e) {
    EXPECT_EQ(row.family, Family::Status) << "raised as a status error";
    EXPECT_EQ(e.GetMessageId(), row.id);
    EXPECT_EQ(e.GetStatus(), row.status);
  } catch (const XMLRPCFault& e) {
    EXPECT_EQ(row.family, Family::Fault) << "raised as a fault";
    EXPECT_EQ(e.GetMessageId(), row.id);
    EXPECT_EQ(e.GetFaultCode(), row.status);
  } catch (const orvan::COrvException& e) {
    EXPECT_EQ(row.family, Family::Value) << "raised by value";
    EXPECT_EQ(e.GetMessageId(), row.id);
    // Copying into a plain orvan::COrvException must keep the number, as a program may store the
    // exception and look at it later.
    EXPECT_EQ(orvan::COrvException(e).GetMessageId(), row.id) << "a copy";
    // Measured against an exception built from an empty text, which saves assuming what GetMessage
    // returns when there is nothing to say.
    EXPECT_NE(e.GetMessage(), orvan::COrvException(L"").GetMessage()) << "no text";
  } catch (const Orv_Net_XMLRPC::XMLRPCError& e) {
    EXPECT_EQ(row.family, Family::Typed) << "raised as an XMLRPCError";
    EXPECT_EQ(e.GetMessageId(), row.id);
    EXPECT_FALSE(e.GetMessageUTF8().empty()) << "no text";
  } catch (GenericException* e) {
    EXPECT_EQ(row.family, Family::Pointer) << "raised by pointer";
    EXPECT_EQ(e->GetMessageId(), row.id);
    EXPECT_EQ(e->GetCause(), row.cause);
    EXPECT_EQ(e->GetSystemError(), row.systemError);
    EXPECT_FALSE(e->m_message.empty()) << "no text";
    // An exception thrown by pointer is left to its catcher, so it is released here, after the
    // last read through e. The checks above are EXPECT and do not return early; a failing ASSERT
    // would skip this line and leak the object.
    e->Delete();
  }
}

// Reads text as a value.
std::function<void()> Read(std::string text) {
  // Captured by value, because the argument is gone by the time the row runs. It is passed on as a
  // C string, so the text ends at its first zero byte.
  return [text] { XMLRPCValue().FromXML(text.c_str()); };
}

// Writes value as XML.
std::function<void()> Write(XMLRPCValue value) {
  // The value is built along with the table, outside the handlers of RaiseAsRow, so this fits only
  // values that can be constructed but not written. One refused at construction needs a closure of
  // its own, as the row for ~0ULL has.
  return [value] { static_cast<void>(value.ToXML()); };
}

// A struct with one member of that name.
XMLRPCValue StructWithMember(const char* name) {
  XMLRPCValue value = XMLRPCValue::EmptyStruct();
  // Assigning through the index creates the member. A bad name must not raise here but only when
  // the struct is written, which the rows for 13032 and 13033 rely on.
  value[name] = 1;
  return value;
}

// A date-time read from text, such as 19980717T14:08:55.
XMLRPCValue DateTime(const std::string& text) {
  XMLRPCValue value;
  // Goes through the reader, so a malformed text throws from here; the rows call this inside their
  // closures, where RaiseAsRow catches it.
  value.FromXML(("<dateTime.iso8601>" + text + "</dateTime.iso8601>").c_str());
  return value;
}

// The caller supplies the inner element, either params or fault.
std::string Response(const std::string& inside) {
  return "<?xml version=\"1.0\"?><methodResponse>" + inside + "</methodResponse>";
}

// A caller's own HTTP client, which keeps the settings' defaults.
class OwnClient : public Orv_Net_HTTP::IHTTPClient {
 public:
  // The three overrides do nothing. SetSettings and AddCookies are left as inherited, and what
  // those raise is what the rows for 13104 and 13179 examine.
  void SetCredentials(const wchar_t*, const wchar_t*, int) override {}
  void SetSessionToken(const wchar_t*) override {}
  void SendRequest(Orv_Net_HTTP::HTTPResponseMessage&,
                   const Orv_Net_HTTP::HTTPRequestMessage&) override {}
};

}  // namespace

// One row per number that a caller can meet, each raised through the
// public interface; the rows that need a server use one of their own on
// 127.0.0.1 and bounded settings.
TEST(ErrorNumbers, EachFamilyCarriesItsNumberAndCause) {
  // This port, the canned server and the silent port are locals of the test, so they outlive the
  // loop at its end, in which the closures use them.
  const orvtest::LoopbackPort refusing(false);
  const std::string refused = "http://127.0.0.1:" + std::to_string(refusing.Port()) + "/RPC2";
  orvtest::CannedHTTPServer canned;
  const std::string cannedURL = "http://127.0.0.1:" + std::to_string(canned.Port()) + "/RPC2";
  // Calls m on the canned server, which answers with head and body.
  const auto Answered = [&canned, cannedURL](std::string head, std::string body) {
    // The closure keeps copies of head and body but shares the server by reference. Reply is
    // called when the row runs rather than when the table is built; otherwise later rows would
    // overwrite the answers of earlier ones before any request was made.
    return [&canned, cannedURL, head, body] {
      canned.Reply(head, body);
      XMLRPCValue result;
      XMLRPCClient(cannedURL).ExecuteRequest(std::string("m"), {}, result);
    };
  };
  // Calls refused, a port that nothing listens on, with methodName.
  const auto Called = [refused](std::string methodName) {
    return [refused, methodName] {
      XMLRPCValue result;
      // A name that cannot be written gives 13204 or 13220 instead of the refused connection,
      // which shows that the name is checked before anything is sent.
      XMLRPCClient(refused).ExecuteRequest(methodName, {}, result);
    };
  };
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Type: text/xml";
  // Requests to this port end only by a bound the row sets, such as an idle timeout or a deadline
  // of 100 or 200 ms, or by a cancellation; a row without one would hold up the test.
  const orvtest::LoopbackPort silent(true);
  const std::string silentURL = "http://127.0.0.1:" + std::to_string(silent.Port()) + "/RPC2";

  // The braced rows are copied into the vector, so their closures have to be copyable; one that
  // captures a move-only object does not compile.
  std::vector<Row> rows = {
      // The typed access of each kind, on a value of another kind.
      {"an int of an empty value",
       [] {
         // A named variable, since the cast asks for a reference to the stored number; an empty
         // value holds none and must raise rather than turn into an int.
         XMLRPCValue value;
         static_cast<void>(static_cast<int&>(value));
       },
       Family::Value, 12447},
      {"a boolean of an int", [] { static_cast<void>(XMLRPCValue(1).operator bool&()); },
       Family::Value, 12565},
      {"a double of an int", [] { static_cast<void>(XMLRPCValue(1).operator double&()); },
       Family::Value, 12799},
      {"a date-time of an int", [] { static_cast<void>(XMLRPCValue(1).operator struct tm &()); },
       Family::Value, 12812},
      {"a string of an int", [] { static_cast<void>(XMLRPCValue(1).operator std::string&()); },
       Family::Value, 12596},
      {"bytes of an int",
       [] { static_cast<void>(XMLRPCValue(1).operator std::vector<unsigned char>&()); },
       Family::Value, 10057},
      {"an int64 of an int", [] { static_cast<void>(XMLRPCValue(1).operator std::int64_t&()); },
       Family::Value, 13002},
      // Structs and arrays.
      {"a member of an int", [] { XMLRPCValue(1)["pid"]; }, Family::Value, 12813},
      {"the members of an array", [] { XMLRPCValue::EmptyArray().MemberCount(); }, Family::Value,
       12813},
      {"an element of an int", [] { XMLRPCValue(1)[0]; }, Family::Value, 10353},
      {"an element added to a struct",
       [] { XMLRPCValue::EmptyStruct().AddElement(XMLRPCValue(1)); }, Family::Value, 10353},
      {"an index past the end", [] { XMLRPCValue::EmptyArray()[0]; }, Family::Value, 10192},
      {"a member that is not there",
       [] { static_cast<void>(XMLRPCValue::EmptyStruct().GetMember("pid")); }, Family::Value,
       13003},
      {"Base64 that is none", [] { XMLRPCValue::FromBase64("a!b="); }, Family::Value, 13004},
      // Texts that are read.
      {"text that is no XML", Read("<int>1</in"), Family::Value, 12814},
      {"an unknown value type", Read("<dom>x</dom>"), Family::Value, 10414},
      {"a struct member without a name",
       Read("<struct><member><value><int>1</int></value></member></struct>"), Family::Value, 11813},
      {"an array without data", Read("<array><value><int>1</int></value></array>"), Family::Value,
       10056},
      {"a string made of markup that is no string", [] { XMLRPCValue("<int>5</int>"); },
       Family::Value, 11718},
      {"a date that is none", Read("<dateTime.iso8601>soon</dateTime.iso8601>"), Family::Value,
       10318},
      {"a time of day cut short", Read("<dateTime.iso8601>19980717T14:08</dateTime.iso8601>"),
       Family::Value, 10352},
      {"an int past 32 bits", Read("<int>99999999999</int>"), Family::Value, 13000},
      {"an integer past 64 bits",
       [] {
         // The extensions are switched on for the i8 element. 9223372036854775808 is 2 to the
         // power of 63, one more than a signed 64-bit integer holds; the row for 13000 tests the
         // 32-bit limit with the plain int element.
         Orv_Net_XMLRPC::XMLRPCTextSettings extensions;
         extensions.extensions = true;
         XMLRPCValue().FromXML("<i8>9223372036854775808</i8>", extensions);
       },
       Family::Value, 13005},
      {"an int that is no number", Read("<int>12abc</int>"), Family::Value, 13006},
      {"a double that is no number", Read("<double>1,5</double>"), Family::Value, 13007},
      {"a boolean that is neither", Read("<boolean>2</boolean>"), Family::Value, 13008},
      {"a double past the doubles' range", Read("<double>1e400</double>"), Family::Value, 13009},
      {"an unknown entity", Read("<string>&nbsp;</string>"), Family::Value, 13010},
      {"a character XML does not allow", Read("<string>&#1;</string>"), Family::Value, 13011},
      {"a tree past its memory bound",
       [] {
         Orv_Net_XMLRPC::XMLRPCTextSettings bounded;
         // Small enough that three empty values in an array pass it; the text itself is well
         // formed, so only the size of the tree can raise the error.
         bounded.treeMemoryLimit = 100;
         XMLRPCValue().FromXML("<array><data><value/><value/><value/></data></array>", bounded);
       },
       Family::Value, 13012},
      {"text after a date-time", Read("<dateTime.iso8601>19980717T14:08:55 x</dateTime.iso8601>"),
       Family::Value, 13020},
      {"an unknown character set",
       Read("<?xml version=\"1.0\" encoding=\"x-unknown\"?><int>1</int>"), Family::Value, 13040},
      {"bytes outside the declared set",
       Read("<?xml version=\"1.0\" encoding=\"US-ASCII\"?><string>\xC3\xB6</string>"),
       Family::Value, 13041},
      {"UTF-16 declared, and not", Read("<?xml version=\"1.0\" encoding=\"UTF-16\"?><int>1</int>"),
       Family::Value, 13042},
      // Date-times' zones and fractions.
      {"a zone in no form", [] { DateTime("19980717T14:08:55").SetTimeZone("noon"); },
       Family::Value, 13021},
      {"a fraction of no digits", [] { DateTime("19980717T14:08:55").SetFractionalSeconds("5x"); },
       Family::Value, 13022},
      {"a fraction without a time of day", [] { DateTime("19980717").SetFractionalSeconds("5"); },
       Family::Value, 13023},
      // What the writer refuses.
      {"a string with a control character", Write(XMLRPCValue(std::string("a\x01"))), Family::Value,
       13030},
      {"a string that is no UTF-8", Write(XMLRPCValue(std::string("a\xFF"))), Family::Value, 13031},
      {"a member name with a control character", Write(StructWithMember("a\x01")), Family::Value,
       13032},
      {"a member name that is no UTF-8", Write(StructWithMember("a\xFF")), Family::Value, 13033},
      {"a double that is not finite", Write(XMLRPCValue(HUGE_VAL)), Family::Value, 13001},
      {"a method name that is no UTF-8", Called("a\xFF"), Family::Value, 13204},
      {"a method name with a control character", Called("a\x01"), Family::Value, 13220},
      // The custom headers.
      {"a header name that is no token",
       [] { XMLRPCClient("http://127.0.0.1/").SetHeader("X Y", "1"); }, Family::Value, 13200},
      {"a header value with a line break",
       [] { XMLRPCClient("http://127.0.0.1/").SetHeader("X-Y", "1\r\nZ: 2"); }, Family::Value,
       13201},
      {"a header the client writes",
       [] { XMLRPCClient("http://127.0.0.1/").SetHeader("Content-Length", "1"); }, Family::Value,
       13202},
      {"an Authorization header beside credentials",
       [] {
         XMLRPCClient client("http://127.0.0.1/");
         // The credentials come first, so that SetHeader meets them; it is the combination that
         // this row expects to be refused.
         client.SetCredentials(L"user", L"secret", 1);
         client.SetHeader("Authorization", "Bearer x");
       },
       Family::Value, 13203},
      // What a server answers.
      {"a status outside 200 to 299", Answered("HTTP/1.1 503 Service Unavailable", "busy"),
       Family::Status, 12858, Cause::None, 0, 503},
      {"a response that is no XML-RPC", Answered(ok, "<html>no</html>"), Family::Value, 12816},
      {"a fault",
       Answered(ok, Response("<fault><value><struct><member><name>faultCode</name><value><int>4"
                             "</int></value></member><member><name>faultString</name><value>"
                             "no</value></member></struct></value></fault>")),
       Family::Fault, 0, Cause::None, 0, 4},
      {"a fault without a struct",
       Answered(ok, Response("<fault><value><int>4</int></value></fault>")), Family::Value, 12813},
      {"a fault without a string faultString",
       Answered(ok, Response("<fault><value><struct><member><name>faultCode</name><value><int>4"
                             "</int></value></member><member><name>faultString</name><value>"
                             "<int>5</int></value></member></struct></value></fault>")),
       Family::Value, 12596},
      // Typed calls and their conversions.
      {"a typed result of another kind",
       [] {
         int number = 0;
         Orv_Net_XMLRPC::from_xmlrpc(XMLRPCValue("a"), number);
       },
       Family::Typed, 13300},
      {"a typed result past its range",
       [] {
         std::uint8_t small = 0;
         // 256 is one past 255, the largest std::uint8_t, so the kind fits and only the range
         // fails.
         from_xmlrpc(XMLRPCValue(256), small);
       },
       Family::Typed, 13301},
      {"a bound struct's member missing",
       [] {
         Point point;
         from_xmlrpc(XMLRPCValue::EmptyStruct(), point);
       },
       Family::Typed, 13302},
      {"an unknown member with the strict setting",
       [&canned, cannedURL, ok] {
         // The answer holds x as well as the unknown y; without x the missing member, 13302, could
         // be raised instead.
         canned.Reply(ok,
                      Response("<params><param><value><struct><member><name>y</name><value>"
                               "<int>1</int></value></member><member><name>x</name><value>"
                               "<int>1</int></value></member></struct></value></param></params>"));
         XMLRPCClient client(cannedURL);
         Orv_Net_XMLRPC::XMLRPCConversionSettings strict;
         strict.unknownMembersAreErrors = true;
         client.SetConversionSettings(strict);
         client.Call<Point>("m");
       },
       Family::Typed, 13303},
      {"a typed array of another length",
       [] {
         // Two elements are wanted and none arrive; a std::array cannot take on the length of what
         // was received.
         std::array<int, 2> pair{};
         from_xmlrpc(XMLRPCValue::EmptyArray(), pair);
       },
       Family::Typed, 13304},
      {"an empty optional without the extensions",
       [cannedURL] { XMLRPCClient(cannedURL).Call("m", std::optional<int>()); }, Family::Typed,
       13305},
      {"a date-time past the clock",
       [] {
         std::chrono::system_clock::time_point time;
         // Where the clock counts nanoseconds in 64 bits, as in libstdc++, it ends in the year
         // 2262, so 9999 is out of reach although the reader accepts the date-time.
         from_xmlrpc(DateTime("99990101T00:00:00"), time);
       },
       Family::Typed, 13306},
      {"a typed call's fault",
       [&canned, cannedURL, ok] {
         canned.Reply(
             ok, Response("<fault><value><struct><member><name>faultCode</name><value><int>3</int>"
                          "</value></member><member><name>faultString</name><value>no"
                          "</value></member></struct></value></fault>"));
         // The same kind of answer makes ExecuteRequest throw an XMLRPCFault with message number
         // 0; the typed Call raises an XMLRPCError with 13307.
         XMLRPCClient(cannedURL).Call("m");
       },
       Family::Typed, 13307},
      {"a typed batch's result read before it ran",
       [] {
         Orv_Net_XMLRPC::TypedMulticall batch;
         // Add hands back access to a result that exists only after the batch has run; nothing is
         // sent here.
         batch.Add("m").Get();
       },
       Family::Typed, 13308},
      {"a multicall result in neither standard form",
       [&canned, cannedURL, ok] {
         // The outer array is right, but its element is a bare 5, where the multicall convention
         // wants a one-element array for a result or a struct for a fault.
         canned.Reply(ok, Response("<params><param><value><array><data><value><int>5</int></value>"
                                   "</data></array></value></param></params>"));
         XMLRPCClient(cannedURL).ExecuteMulticall({{L"m", {}}}, MulticallForm::kStandard);
       },
       Family::Value, 13205},
      {"a streamed result that is no array",
       [&canned, cannedURL, ok] {
         canned.Reply(ok, Response("<params><param><value><int>5</int></value></param></params>"));
         // The callback ignores its argument: a single int has to be refused, not handed over as
         // if it were an array of one element.
         XMLRPCClient(cannedURL).StreamElements("m", {}, [](XMLRPCValue&&) {});
       },
       Family::Value, 13245},
      {"a streamed result that is no struct",
       [&canned, cannedURL, ok] {
         // Even an empty array is refused, so the kind of the result decides and not whether there
         // is something in it to stream.
         canned.Reply(ok, Response("<params><param><value><array><data></data></array></value>"
                                   "</param></params>"));
         XMLRPCClient(cannedURL).StreamMembers("m", {}, [](std::string&&, XMLRPCValue&&) {});
       },
       Family::Value, 13246},
      // Values built, and credentials that are no UTF-8 text.
      {"an unsigned number past 64 bits", [] { static_cast<void>(XMLRPCValue(~0ULL)); },
       Family::Value, 13050},
      {"a user name not UTF-8, HTTP client",
       [] {
         // The HTTP client raises by pointer, the XML-RPC client by value; the two session token
         // rows below show both ways with the same number, 13142.
         HTTPClientFactory::FromURL("http://127.0.0.1/")
             ->SetCredentials(std::string("\xFF"), std::string(), 1);
       },
       Family::Pointer, 13140},
      {"a password with a NUL, XML-RPC client",
       [] {
         // The length 2 is given for the password because a std::string made from the plain
         // literal would stop at the zero byte and hold just p.
         XMLRPCClient("http://127.0.0.1/")
             .SetCredentials(std::string("u"), std::string("p\0", 2), 1);
       },
       Family::Value, 13141},
      {"a session token not UTF-8, HTTP client",
       [] {
         // 0xC3 opens a two-byte UTF-8 sequence, and the text ends before the second byte.
         HTTPClientFactory::FromURL("http://127.0.0.1/")->SetSessionToken(std::string("\xC3"));
       },
       Family::Pointer, 13142},
      {"a session token not UTF-8, XML-RPC client",
       [] { XMLRPCClient("http://127.0.0.1/").SetSessionToken(std::string("\xC3")); },
       Family::Value, 13142},
      // What ends a request.
      {"a connection refused", Called("add"), Family::Pointer, 12811, Cause::Connect, 12029},
      {"a server that stays silent",
       [silentURL] {
         HTTPClientSettings settings;
         // The request ends once this much time passes in silence, so the value also sets roughly
         // how long the row takes.
         settings.idleTimeout = std::chrono::milliseconds(200);
         XMLRPCClient client(silentURL);
         client.SetClientSettings(settings);
         XMLRPCValue result;
         client.ExecuteRequest(std::string("add"), {}, result);
       },
       Family::Pointer, 12811, Cause::IdleTimeout, 12002},
      {"a kept connection closed after the request was sent",
       [] {
         // Separate from canned, because its script is to answer one request, keep the connection
         // and then close it on the next without an answer.
         orvtest::CannedHTTPServer dropping;
         dropping.KeepThenCloseUnanswered(
             "HTTP/1.1 200 OK\r\nContent-Type: text/xml",
             Response("<params><param><value><int>1</int></value></param></params>"));
         // One client for both requests, so that the second goes out on the connection kept from
         // the first; a fresh client would open a new one and not meet this case.
         XMLRPCClient client("http://127.0.0.1:" + std::to_string(dropping.Port()) + "/RPC2");
         XMLRPCValue result;
         // Has to succeed: an error here would end the closure before the second request and be
         // compared in its place.
         client.ExecuteRequest(std::string("first"), {}, result);
         client.ExecuteRequest(std::string("second"), {}, result);
       },
       Family::Pointer, 12811, Cause::ClosedAfterSent, 12031},
      // A batch's calls ended from outside, running and not yet sent, as
      // their results throw them; and its bounds that mean nothing.
      {"a call in a batch past its deadline",
       [silentURL] {
         Orv_Net_XMLRPC::XMLRPCBatch batch;
         batch.Add(silentURL, {"add"}, std::chrono::milliseconds(100));
         // Run does not throw for a failed call but keeps the error with the call's result;
         // Rethrow raises it where RaiseAsRow can catch it.
         batch.Run()[0].Rethrow();
       },
       Family::Pointer, 12811, Cause::Deadline, 12002},
      {"a call in a cancelled batch",
       [silentURL] {
         Orv_Net_XMLRPC::XMLRPCBatch batch;
         // Both calls share one client, so the second waits for the first. The first passes its
         // deadline of 100 ms, its result fires the callback, Cancel ends the batch, and the
         // second is still unsent: 13252, with system error 0 since no transport took part.
         XMLRPCClient client(silentURL);
         batch.Add(client, {"add"}, std::chrono::milliseconds(100));
         batch.Add(client, {"add"});
         batch.SetResultCallback([&](std::size_t, const auto&) { batch.Cancel(); });
         batch.Run()[1].Rethrow();
       },
       Family::Pointer, 13252, Cause::Cancelled},
      {"a call of a batch not sent before the batch's deadline",
       [silentURL] {
         Orv_Net_XMLRPC::XMLRPCBatch batch;
         XMLRPCClient client(silentURL);
         // Has no deadline of its own: it occupies the client until the batch's 100 ms are over,
         // and by then the second call, whose result is read below, has not been sent.
         batch.Add(client, {"add"});
         batch.Add(client, {"add"});
         batch.SetDeadline(std::chrono::milliseconds(100));
         batch.Run()[1].Rethrow();
       },
       Family::Pointer, 13253, Cause::Deadline},
      {"a batch cancelled while its call runs",
       [silentURL] {
         Orv_Net_XMLRPC::XMLRPCBatch batch;
         // Nothing is expected to listen on port 1, so this call fails quickly and its callback
         // cancels the batch while the call to the silent port is under way. That one then reports
         // 12811 with 12017, unlike the unsent call's 13252. Two separate targets let the calls
         // run side by side.
         batch.Add("http://127.0.0.1:1/", {"add"});
         batch.Add(silentURL, {"add"});
         batch.SetResultCallback([&](std::size_t, const auto&) { batch.Cancel(); });
         batch.Run()[1].Rethrow();
       },
       Family::Pointer, 12811, Cause::Cancelled, 12017},
      {"a batch of concurrency 0", [] { Orv_Net_XMLRPC::XMLRPCBatch().SetConcurrency(0); },
       Family::Value, 13254},
      {"a batch run again from its own result callback",
       [] {
         Orv_Net_XMLRPC::XMLRPCBatch batch;
         // An unusable URL yields a failed result without a server, and the callback then calls
         // Run from within Run. The inner error passes out through the outer Run, which is why no
         // Rethrow follows.
         batch.Add("nonsense", {"add"});
         batch.SetResultCallback([&](std::size_t, const auto&) { batch.Run(); });
         batch.Run();
       },
       Family::Value, 13256},
      {"a batch with a negative deadline",
       [] { Orv_Net_XMLRPC::XMLRPCBatch().SetDeadline(std::chrono::milliseconds(-1)); },
       Family::Value, 13255},
      // Retry policies that mean nothing.
      {"a retry policy of no attempt",
       [] {
         Orv_Net_XMLRPC::XMLRPCRetryPolicy retry;
         retry.attempts = 0;
         XMLRPCClient("http://127.0.0.1/").SetRetryPolicy(retry);
       },
       Family::Value, 13250},
      {"a call's retry policy with a negative wait",
       [] {
         Orv_Net_XMLRPC::XMLRPCRetryPolicy retry;
         retry.retryAfterCap = std::chrono::milliseconds(-1);
         XMLRPCValue result;
         // The policy comes with the call instead of being set on the client, so it has to be
         // checked on this path too, before a request can fail for another reason.
         XMLRPCClient("http://127.0.0.1/").ExecuteRequest(std::string("m"), {}, result, retry);
       },
       Family::Value, 13251},
      {"a retry policy whose first wait passes its longest",
       [] {
         Orv_Net_XMLRPC::XMLRPCRetryPolicy retry;
         // Only the first wait is changed, so the row depends on the default longest wait being
         // under 20 seconds.
         retry.initialBackoff = std::chrono::seconds(20);
         XMLRPCClient("http://127.0.0.1/").SetRetryPolicy(retry);
       },
       Family::Value, 13251},
      {"an SCGI server's port that refuses",
       [&refusing] {
         XMLRPCValue result;
         // The URL's scheme picks the transport. Cause and code are the same as for a refused HTTP
         // connection, so a caller can handle both alike.
         XMLRPCClient("scgi://127.0.0.1:" + std::to_string(refusing.Port()))
             .ExecuteRequest(std::string("add"), {}, result);
       },
       Family::Pointer, 12811, Cause::Connect, 12029},
      {"an SCGI socket that is not there",
       [] {
         XMLRPCValue result;
         // A missing socket file counts as a failed connection and gives 12029, just like a port
         // that refuses.
         XMLRPCClient("scgi+unix:///nonexistent/orvnet.sock")
             .ExecuteRequest(std::string("add"), {}, result);
       },
       Family::Pointer, 12811, Cause::Connect, 12029},
      {"an SCGI server that stays silent",
       [&silent] {
         HTTPClientSettings settings;
         settings.idleTimeout = std::chrono::milliseconds(200);
         XMLRPCClient client("scgi://127.0.0.1:" + std::to_string(silent.Port()));
         // The HTTP client's settings bound the SCGI request too, so 200 ms of silence end it with
         // the same numbers as over HTTP.
         client.SetClientSettings(settings);
         XMLRPCValue result;
         client.ExecuteRequest(std::string("add"), {}, result);
       },
       Family::Pointer, 12811, Cause::IdleTimeout, 12002},
  };

  // A URL refused by the HTTP client and by the XML-RPC client.
  const std::vector<std::pair<const char*, unsigned int>> urls = {
      {"127.0.0.1/RPC2", 13120},       {"ftp://127.0.0.1/", 13121},
      {"http://h/a b", 13122},         {"http://h/\xFF", 13123},
      {"http:///RPC2", 13124},         {"http://h%41/", 13125},
      {"http://[::1/", 13126},         {"http://[fe80::1%25eth0]/", 13127},
      {"http://256.1.1.1/", 13128},    {"http://h:0/", 13129},
      {"http://h/100%", 13130},        {"http://u:p@ss@h/", 13131},
      {"http://:secret@h/", 13132},    {"http://u:%FF@h/", 13133},
      {"unix://app.sock/RPC2", 13150}, {"scgi://h/RPC2", 13151},
  };
  for (const auto& [url, id] : urls) {
    // A copy, because C++17 does not let a lambda capture a structured binding. The row's name can
    // keep the pointer url, which refers to a string literal.
    const std::string text = url;
    // A URL becomes two rows with one number, by pointer here and by value from the XML-RPC client
    // below, so the 16 URLs add 32 rows.
    rows.push_back(
        {url, [text] { HTTPClientFactory::FromURL(text.c_str()); }, Family::Pointer, id});
    // The braces matter: as a statement, XMLRPCClient(text) would declare a new variable named
    // text instead of building a client from the captured one.
    rows.push_back({url, [text] { XMLRPCClient{text}; }, Family::Value, id});
  }

  // A setting refused by the HTTP client and by the XML-RPC client.
  const auto Changed = [](std::function<void(HTTPClientSettings&)> change) {
    // Starts from the defaults, so the result departs from them only in what change touches, and
    // the number raised can be traced to that.
    HTTPClientSettings settings;
    change(settings);
    return settings;
  };
  const std::vector<std::pair<HTTPClientSettings, unsigned int>> settings = {
      {Changed([](auto& s) { s.connectTimeout = std::chrono::milliseconds(0); }), 13100},
      {Changed([](auto& s) { s.totalTimeout = std::chrono::milliseconds(-1); }), 13101},
      {Changed([](auto& s) { s.responseLimit = 0; }), 13102},
      {Changed([](auto& s) { s.userAgent = "a\r\nb"; }), 13103},
      {Changed([](auto& s) { s.caFile = std::string("\0", 1); }), 13170},
      {Changed([](auto& s) {
         // Names two sources for one key. The next entry, with the key file alone, gives 13172;
         // with both set 13171 has to win, so that check must come first.
         s.clientKeyFile = "k";
         s.clientKeyPEM = "k";
       }),
       13171},
      {Changed([](auto& s) { s.clientKeyFile = "k"; }), 13172},
      {Changed([](auto& s) { s.pinnedPublicKey = "sha256//x"; }), 13173},
      {Changed([](auto& s) { s.leastTLSVersion = static_cast<Orv_Net_HTTP::TLSVersion>(-1); }),
       13174},
      {Changed([](auto& s) { s.proxy = "gopher://p"; }), 13175},
      {Changed([](auto& s) { s.noProxy = "\t"; }), 13176},
      {Changed([](auto& s) { s.unixSocketPath = "app.sock"; }), 13152},
  };
  for (const auto& [refusedSettings, id] : settings) {
    // A copy again, since a structured binding cannot be captured in C++17; the two closures then
    // hold settings of their own.
    const HTTPClientSettings s = refusedSettings;
    // These rows share one name, so in a failure the expected number tells which setting was
    // meant.
    rows.push_back({"a refused setting, HTTP client",
                    [s] { HTTPClientFactory::FromURL("http://127.0.0.1/")->SetSettings(s); },
                    Family::Pointer, id});
    rows.push_back({"a refused setting, XML-RPC client",
                    [s] { XMLRPCClient("http://127.0.0.1/").SetClientSettings(s); }, Family::Value,
                    id});
  }
  // A caller's own HTTP client takes only the defaults.
  rows.push_back({"settings for a client that takes none",
                  [Changed] {
                    OwnClient client;
                    // One departure from the defaults is enough to be refused by a client that
                    // does not override SetSettings.
                    client.SetSettings(Changed([](auto& s) { s.acceptCompressed = true; }));
                  },
                  Family::Pointer, 13104});

  // The cookie store: off, text with a NUL, a client that keeps none.
  rows.push_back({"cookies added with the store off, HTTP client",
                  [] { HTTPClientFactory::FromURL("http://127.0.0.1/")->AddCookies("a"); },
                  Family::Pointer, 13177});
  // No setting is changed beforehand, so the row also shows that the store is off by default.
  rows.push_back({"cookies added with the store off, XML-RPC client",
                  [] { XMLRPCClient("http://127.0.0.1/").AddCookies("a"); }, Family::Value, 13177});
  rows.push_back({"cookie text with a NUL",
                  [Changed] {
                    auto client = HTTPClientFactory::FromURL("http://127.0.0.1/");
                    // The store has to be on first; with it off the error would be 13177, as in
                    // the rows above, and not the one about the text.
                    client->SetSettings(Changed([](auto& s) { s.keepCookies = true; }));
                    client->AddCookies(std::string("a\0", 2));
                  },
                  Family::Pointer, 13178});
  // The store has not been switched on here either, yet the number is 13179 and not 13177: a
  // client without a store is told apart from one whose store is off.
  rows.push_back({"cookies for a client that keeps none", [] { OwnClient().AddCookies("a"); },
                  Family::Pointer, 13179});

  // The closures run only here, one after another in the order of the table. They share the canned
  // server, and the rows that expect an answer set it just before their request.
  for (const Row& row : rows) {
    RaiseAsRow(row);
  }
}

// A process at its limit of file descriptors is told so, not that the
// server could not be reached; the message keeps its text.
TEST(ErrorNumbers, NoFreeDescriptorIsToldAsSuch) {
  const orvtest::LoopbackPort refusing(false);
  const std::string refused = "http://127.0.0.1:" + std::to_string(refusing.Port()) + "/RPC2";
  // One client serves both calls, so that what it opens for itself on first use is in place before
  // the descriptors run out.
  XMLRPCClient client(refused);
  XMLRPCValue result;
  // The client's own handles first, with a descriptor to spare.
  RaiseAsRow({"refused with descriptors to spare",
              [&] { client.ExecuteRequest(std::string("add"), {}, result); }, Family::Pointer,
              12811, Cause::Connect, 12029});
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  // Carries the hard limit over unchanged; an unprivileged process that lowered it could not raise
  // it again.
  rlimit low = limit;
  // Keeps the loop below to fewer than 256 copies, where the process's usual limit may be far
  // higher.
  low.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> taken;
  // dup returns the lowest free descriptor and -1 once none is left, so the loop ends with the
  // table full. Descriptor 0 has to be open, or the first dup fails and nothing is taken.
  for (int fd = dup(0); fd >= 0; fd = dup(0)) {
    taken.push_back(fd);
  }
  // Client, port and method are those of the first call, so the different cause and code come from
  // the lack of descriptors alone.
  RaiseAsRow({"no descriptor free", [&] { client.ExecuteRequest(std::string("add"), {}, result); },
              Family::Pointer, 12811, Cause::NoDescriptor, 4});
  // The checks in RaiseAsRow are not fatal, so the descriptors are given back even when the row
  // above fails.
  for (int fd : taken) {
    close(fd);
  }
  // Later tests in the same process need the old limit back; raising the soft limit again up to
  // the hard one takes no privilege.
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
}
