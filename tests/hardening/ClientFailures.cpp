/*
 * Checks how an XML-RPC client reports bad replies, from a table that pairs a server reply with
 * the outcome expected of the call. AnswerByRow plays the server and CallRow the caller; the two
 * meet only through the method name, "row." followed by the row's name. CallRow gives an empty
 * string when the outcome fits and a description otherwise. CallRefused does the same for a server
 * that takes no connection. Both also check that a failed call leaves the caller's result as it
 * was.
 */
#include "ClientFailures.h"

#include <memory>
#include <string>

#include "errors/COrvException.h"
#include "errors/GenericException.h"
#include "errors/MessageIds.h"
#include "frame/ErrorReporting.h"
#include "http/HTTPStatusCode.h"
#include "platform/CException.h"

namespace orvtest {

namespace {

using Orv_Net_XMLRPC::XMLRPCClient;
using Orv_Net_XMLRPC::XMLRPCValue;
using Outcome = FailureRow::Outcome;

std::string Response(const std::string& inside) {
  return "<?xml version=\"1.0\"?><methodResponse>" + inside + "</methodResponse>";
}

std::string Params(const std::string& value) {
  return Response("<params><param><value>" + value + "</value></param></params>");
}

std::string Fault(const std::string& value) {
  return Response("<fault><value>" + value + "</value></fault>");
}

// The head of a 200 response announcing length bytes, with only some sent.
Reply CutBody(Reply::After after) {
  // The 1500 bytes cut off below are the 42 bytes of closing tags and 1458 of the 2000 x
  // characters, so the break falls in the middle of the text, well after the head.
  Reply reply = HTTPReply(200, std::string(100, ' ') + Params(std::string(2000, 'x')));
  reply.bytes.resize(reply.bytes.size() - 1500);
  reply.after = after;
  return reply;
}

std::wstring StatusText(int status) {
  // Builds the text expected of a status error from the same message and description table, so the
  // rows need not repeat the wording.
  return orvan::FormatMessageById(12858, {static_cast<std::int32_t>(status),
                                          Orv_Net_HTTP::HTTPUtil::GetHTTPStatusCodeDescription(
                                              static_cast<Orv_Net_HTTP::HTTPStatusCode>(status))});
}

std::wstring Text(unsigned int id) {
  return orvan::LoadMessageText(id);
}

std::string Narrow(const std::wstring& text) {
  std::string narrow;
  for (wchar_t c : text) {
    // Loses characters outside ASCII, which is acceptable in a report. The comparison in CallRow
    // uses the wide text.
    narrow += c < 0x80 ? static_cast<char>(c) : '?';
  }
  return narrow;
}

}  // namespace

const std::vector<FailureRow>& FailureRows() {
  // Built once, on the first call. After name, reply and outcome a row gives the expected text,
  // message id, status and cause. The http-500 row carries a well-formed result, so it fails if
  // the client reads the body in spite of the status.
  static const std::vector<FailureRow> rows = {
      {"ok", [](const RpcRequest& r) { return HTTPReply(200, Params(r.firstParam)); },
       Outcome::Value, nullptr},
      {"fault",
       [](const RpcRequest&) {
         // The message is the server's own text, hence id 0. The last number in this row, 4, is
         // the faultCode, which CallRow compares through the status field.
         return HTTPReply(200, Fault("<struct><member><name>faultCode</name><value><int>4"
                                     "</int></value></member><member><name>faultString</name>"
                                     "<value><string>Too many parameters</string></value>"
                                     "</member></struct>"));
       },
       Outcome::Message, [] { return std::wstring(L"Too many parameters"); }, 0, 4},
      {"fault-not-struct", [](const RpcRequest&) { return HTTPReply(200, Fault("<int>3</int>")); },
       Outcome::Message, [] { return Text(12813); }, 12813},
      {"fault-without-string",
       [](const RpcRequest&) {
         return HTTPReply(200, Fault("<struct><member><name>faultCode</name><value><int>1"
                                     "</int></value></member></struct>"));
       },
       Outcome::Message, [] { return Text(12596); }, 12596},
      {"http-404", [](const RpcRequest&) { return HTTPReply(404, "<html>gone</html>"); },
       Outcome::Message, [] { return StatusText(404); }, 12858, 404},
      {"http-500", [](const RpcRequest& r) { return HTTPReply(500, Params(r.firstParam)); },
       Outcome::Message, [] { return StatusText(500); }, 12858, 500},
      {"truncated-xml",
       [](const RpcRequest&) { return HTTPReply(200, Params("<string>cut").substr(0, 60)); },
       Outcome::Numbered, nullptr, 12816},
      {"params-without-param",
       [](const RpcRequest&) { return HTTPReply(200, Response("<params></params>")); },
       Outcome::Numbered, nullptr, 12816},
      {"undecodable-value",
       [](const RpcRequest&) {
         // The unreadable date sits inside an array, so the error has to come out of a nested
         // value.
         return HTTPReply(200, Params("<array><data><value><dateTime.iso8601>soon"
                                      "</dateTime.iso8601></value></data></array>"));
       },
       Outcome::Message, [] { return Text(10318); }, 10318},
      {"nul-in-body",
       [](const RpcRequest&) {
         // The length 20 is needed: 8 for the opening tag, 3 for a, NUL and b, 9 for the closing
         // tag. Without it the string would end at the NUL.
         return HTTPReply(200, Params(std::string("<string>a\0b</string>", 20)));
       },
       Outcome::Numbered, nullptr, 12816},
      {"empty-body", [](const RpcRequest&) { return HTTPReply(200, ""); }, Outcome::Numbered,
       nullptr, 12816},
      {"no-method-response",
       [](const RpcRequest&) { return HTTPReply(200, "<html><body>hello</body></html>"); },
       Outcome::Numbered, nullptr, 12816},
      {"method-returns-nothing", [](const RpcRequest&) { return HTTPReply(200, Response("")); },
       Outcome::Unchanged, nullptr},
      {"garbage-status",
       [](const RpcRequest&) {
         // Written out as raw bytes because the status line itself has to be malformed.
         return Reply{"SPLAT 12 nonsense\r\n\r\n", Reply::After::Close};
       },
       Outcome::Transport, nullptr, 12811, 0, GenericException::Cause::Protocol},
      {"reset-mid-body", [](const RpcRequest&) { return CutBody(Reply::After::Reset); },
       Outcome::Transport, nullptr, 12811, 0, GenericException::Cause::Reset},
      {"close-mid-body", [](const RpcRequest&) { return CutBody(Reply::After::Close); },
       Outcome::Transport, nullptr, 12811, 0, GenericException::Cause::Reset},
  };
  return rows;
}

Reply AnswerByRow(const std::string& body) {
  const RpcRequest request = ParseRpcRequest(body);
  for (const FailureRow& row : FailureRows()) {
    if (request.methodName == std::string("row.") + row.name) {
      return row.reply(request);
    }
  }
  // A row name that matches nothing shows up at the client as status 400, which no row expects, so
  // CallRow reports it.
  return HTTPReply(400, "unknown row " + request.methodName);
}

std::string CallRow(XMLRPCClient& client, const FailureRow& row, const XMLRPCValue& param) {
  // A known starting value, against which a change to result can be seen.
  const XMLRPCValue before("before");
  XMLRPCValue result(before);
  // Widens the name character by character, which is right for the plain ASCII names in the table.
  const std::wstring method =
      L"row." + std::wstring(row.name, row.name + std::char_traits<char>::length(row.name));
  const std::string where = std::string(row.name) + ": ";
  try {
    client.ExecuteRequest(method.c_str(), {param}, result);
  } catch (const orvan::COrvException& e) {
    // Tested before the message, so that a changed result is reported even when the error itself
    // is the expected one.
    if (!(result == before)) {
      return where + "the result changed on an error";
    }
    const auto* status = dynamic_cast<const Orv_Net_XMLRPC::XMLRPCStatusError*>(&e);
    const auto* fault = dynamic_cast<const Orv_Net_XMLRPC::XMLRPCFault*>(&e);
    // The status and the fault code share one number, and any other exception counts as 0. A row
    // that expects 0 therefore fails if a status error or a nonzero fault arrives.
    const int code = status != nullptr  ? status->GetStatus()
                     : fault != nullptr ? fault->GetFaultCode()
                                        : 0;
    const bool numbered = (row.outcome == Outcome::Message || row.outcome == Outcome::Numbered) &&
                          e.GetMessageId() == row.id && code == row.status;
    // Numbered rows have no expected text, only a null pointer, so the outcome must be tested
    // before expected is called.
    if (numbered && (row.outcome == Outcome::Numbered || e.GetMessage() == row.expected())) {
      return std::string();
    }
    return where + "unexpected message " + std::to_string(e.GetMessageId()) + " (" +
           std::to_string(code) + "): " + Narrow(e.GetMessage());
  } catch (GenericException* e) {
    // The exception is thrown by pointer and has to be released through Delete. The holder does so
    // on each return below, after the texts have been read from it.
    const std::unique_ptr<GenericException, void (*)(GenericException*)> owned(
        e, [](GenericException* p) { p->Delete(); });
    if (!(result == before)) {
      return where + "the result changed on a transport error";
    }
    if (row.outcome == Outcome::Transport && e->GetMessageId() == row.id &&
        e->GetCause() == row.cause) {
      return std::string();
    }
    return where + "unexpected transport error " + std::to_string(e->GetMessageId()) + ", cause " +
           std::to_string(static_cast<int>(e->GetCause())) + ": " + Narrow(e->m_message);
  } catch (CException* e) {
    e->Delete();
    return where + "a platform exception";
  }
  // Reached only when the call returned normally. That is right for a Value row, whose server
  // sends the parameter back, and for an Unchanged row; the rows that expect an error fail here.
  switch (row.outcome) {
    case Outcome::Value:
      return result == param ? std::string() : where + "the result is not the parameter";
    case Outcome::Unchanged:
      return result == before ? std::string() : where + "the result changed";
    default:
      return where + "the call succeeded";
  }
}

std::string CallRefused(XMLRPCClient& client) {
  const XMLRPCValue before("before");
  XMLRPCValue result(before);
  try {
    // With a server listening, row.ok would succeed, so a normal return means that the connection
    // was not refused.
    client.ExecuteRequest(L"row.ok", {XMLRPCValue(1)}, result);
  } catch (GenericException* e) {
    // A client that kept a connection to the server meets that connection
    // reset before it tries a new one.
    const bool documented = e->GetMessageId() == orvan::msg::kSystemError &&
                            (e->GetCause() == GenericException::Cause::Connect ||
                             e->GetCause() == GenericException::Cause::Reset);
    // Both this text and the verdict above are taken before Delete, since e must not be read after
    // it.
    const std::string got = std::to_string(e->GetMessageId()) + ", cause " +
                            std::to_string(static_cast<int>(e->GetCause())) + ": " +
                            Narrow(e->m_message);
    e->Delete();
    if (!(result == before)) {
      return "refused: the result changed";
    }
    return documented ? std::string() : "refused: another error, " + got;
  } catch (CException* e) {
    e->Delete();
    return "refused: another platform exception";
  } catch (const orvan::COrvException&) {
    return "refused: a message instead of a transport error";
  }
  return "refused: the call succeeded";
}

}  // namespace orvtest
