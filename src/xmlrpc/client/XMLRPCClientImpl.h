// XMLRPCClientImpl: the state and the steps of XMLRPCClient's calls.
// Library-internal; the steps are static where they need no connection, so
// that they can be checked on their own.
#ifndef ORVNET_XMLRPC_CLIENT_XMLRPCCLIENTIMPL_H
#define ORVNET_XMLRPC_CLIENT_XMLRPCCLIENTIMPL_H

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/HTTPMessages.h"
#include "http/IHTTPClient.h"
#include "xmlrpc/XMLRPCClient.h"
#include "xmlrpc/XMLRPCValue.h"
#include "xmlrpc/encoding/XMLText.h"

namespace Orv_Net_XMLRPC {

class ResponseFeed;
class ResultSink;
struct ResponseValues;

class XMLRPCClientImpl {
 public:
  // requestURI goes through the calling thread's ANSI code page and back;
  // the HTTP client comes from HTTPClientFactory.
  XMLRPCClientImpl(const wchar_t* host, int port, const wchar_t* requestURI, bool secure);
  // Takes requestURI as it stands and carries every call over httpClient.
  XMLRPCClientImpl(std::wstring requestURI, std::unique_ptr<Orv_Net_HTTP::IHTTPClient> httpClient);

  // The client of a URL (XMLRPCClient's URL constructor): its path, or
  // "/RPC2", as the request URI, and credentials from its user information.
  // A malformed URL raises orvan::COrvException with its message's text.
  static std::unique_ptr<XMLRPCClientImpl> FromURL(const std::string& url);

  // One call: document, POST, status check, then the response's value into
  // result or its fault raised. result changes only on success. The wide
  // name goes through the calling thread's ANSI code page; nameBytes are
  // written as they stand.
  void Execute(const wchar_t* methodName, const std::vector<XMLRPCValue>& params,
               XMLRPCValue& result);
  void Execute(std::string_view nameBytes, const std::vector<XMLRPCValue>& params,
               XMLRPCValue& result);
  // The same, tried again as retry allows instead of as m_retry does.
  void Execute(std::string_view nameBytes, const std::vector<XMLRPCValue>& params,
               XMLRPCValue& result, const XMLRPCRetryPolicy& retry);

  // Sends request and leaves the answer, a success, in response: each try
  // shown to the observer, a status outside 200 to 299 raised as
  // XMLRPCStatusError, and a failure tried again as retry allows, after its
  // wait; the last failure is raised.
  // With a feed, a successful body goes to it as it arrives (unless an
  // observer is set, who is shown the body whole), and a try that failed
  // after the feed handed out a value is not tried again.
  void SendTried(const Orv_Net_HTTP::HTTPRequestMessage& request,
                 Orv_Net_HTTP::HTTPResponseMessage& response, const XMLRPCRetryPolicy& retry,
                 ResponseFeed* feed = nullptr);
  // One try of SendTried.
  void SendOnce(const Orv_Net_HTTP::HTTPRequestMessage& request,
                Orv_Net_HTTP::HTTPResponseMessage& response, ResponseFeed* feed = nullptr);

  // The compact <methodCall> document, with the escaped method name and a
  // <params> element that is there also when params is empty.
  // With extensions on, an empty parameter is written as <nil/>. A method
  // name, string or member name that XML cannot carry raises 13204 or 13220,
  // or 13030 to 13033 with its place in the parameters.
  static std::string BuildMethodCall(const wchar_t* methodName,
                                     const std::vector<XMLRPCValue>& params,
                                     const XMLRPCTextSettings& settings = XMLRPCTextSettings());
  // BuildMethodCall into document, which it replaces.
  static void WriteMethodCall(const wchar_t* methodName, const std::vector<XMLRPCValue>& params,
                              std::string& document,
                              const XMLRPCTextSettings& settings = XMLRPCTextSettings());
  // The same with the name's bytes, escaped but not converted.
  static void WriteMethodCall(std::string_view nameBytes, const std::vector<XMLRPCValue>& params,
                              std::string& document, const XMLRPCTextSettings& settings);

  // The exchange of request and response as the observer is shown it:
  // the lines that the HTTP client composes from request, the Authorization
  // value masked. authorizes: whether credentials add an Authorization line.
  static XMLRPCExchange DescribeExchange(const Orv_Net_HTTP::HTTPRequestMessage& request,
                                         Orv_Net_HTTP::HTTPResponseMessage& response,
                                         bool authorizes, bool sessionToken);

  // What a <methodResponse> text holds.
  enum class Answer {
    kValue,    // the value of its first <param>
    kFault,    // a fault
    kNothing,  // neither <fault> nor <params>: a method that returns nothing
  };

  // Reads a <methodResponse> text into value or fault, which must be empty.
  // A <fault> element makes the answer a fault, whatever it holds: the
  // value of its first <value> or <struct> child (none: fault stays empty),
  // read without its faultCode members when it cannot be read whole (the
  // last of them read on its own with the extensions on, empty when even
  // that fails).
  // Raises 12816 when the text is not readable XML, holds no
  // <methodResponse>, or has <params> without a <param><value>, and the
  // value readers' messages. The document is read in one pass
  // (ReadResponseOnce), a fault that cannot be read whole once more from its
  // own text (SalvageFault); ReadMethodResponseByTree gives the same results
  // for every text.
  // The values are read with settings.
  static Answer ReadMethodResponse(const char* text, XMLRPCValue& value, XMLRPCValue& fault,
                                   const XMLRPCTextSettings& settings = XMLRPCTextSettings());
  // ReadMethodResponse once values holds what the single pass read.
  static Answer AnswerOf(ResponseValues& values, XMLRPCValue& value, XMLRPCValue& fault,
                         const XMLRPCTextSettings& settings);
  // Execute up to the reading of the response: its answer in value or
  // fault, the result's elements or members to result as they come when
  // it is not null (ResultSink).
  Answer Call(std::string_view nameBytes, const std::vector<XMLRPCValue>& params,
              XMLRPCValue& value, XMLRPCValue& fault, const XMLRPCRetryPolicy& retry,
              ResultSink* result);

  // ReadMethodResponse by the tree of the whole document: the reading that
  // the single pass is checked against.
  static Answer ReadMethodResponseByTree(const char* text, XMLRPCValue& value, XMLRPCValue& fault,
                                         const XMLRPCTextSettings& settings = XMLRPCTextSettings());

  // ReadMethodResponse, then the fault raised (RaiseFault) or the value
  // stored into result; kNothing leaves result unchanged.
  static void ParseMethodResponse(const char* text, XMLRPCValue& result,
                                  const XMLRPCTextSettings& settings = XMLRPCTextSettings());
  // The same by the tree.
  static void ParseMethodResponseByTree(const char* text, XMLRPCValue& result,
                                        const XMLRPCTextSettings& settings = XMLRPCTextSettings());

  // Raises fault, the value of a response's fault, which it empties: its
  // faultString as the message and its faultCode member as the code,
  // 12813 when the fault is no struct (an empty one included), 12596 when
  // faultString is missing or no string.
  [[noreturn]] static void RaiseFault(XMLRPCValue& fault);

  // A fault code as an int (XMLRPCFault::GetFaultCode): an int's value, an
  // i8's where it fits 32 bits, otherwise 0.
  static int FaultCodeOf(const XMLRPCValue& code);

  // The largest document buffer kept from one call for the next.
  static constexpr std::size_t kKeptDocumentCapacity = 1024 * 1024;

  std::wstring m_requestURI;
  std::unique_ptr<Orv_Net_HTTP::IHTTPClient> m_pHTTPClient;
  std::string m_document;
  // The request that the calls send, made by the first call (Execute);
  // dropped when the custom headers change, and after a call whose document
  // was larger than kKeptDocumentCapacity.
  std::unique_ptr<Orv_Net_HTTP::HTTPRequestMessage> m_request;
  // How the calls' values are written and read (XMLRPCClient::SetTextSettings).
  XMLRPCTextSettings m_textSettings;
  // How typed calls read structs (XMLRPCClient::SetConversionSettings).
  XMLRPCConversionSettings m_conversionSettings;
  // The custom headers (XMLRPCClient::SetHeader), names unique without case.
  std::vector<std::pair<std::wstring, std::wstring>> m_headers;
  // What the credentials given to the HTTP client make it send: an
  // Authorization line with authMode 1, of the Session scheme while a token
  // is set.
  int m_authMode = 0;
  bool m_hasSessionToken = false;
  // XMLRPCClient::SetRetryPolicy.
  XMLRPCRetryPolicy m_retry;
  // XMLRPCClient::SetExchangeObserver; empty: none.
  std::function<void(const XMLRPCExchange&)> m_observer;
};

// A value as the messages show what came: its kind, and a scalar's text
// ("int 5", "struct").
std::string DescribeValue(const XMLRPCValue& value);

}  // namespace Orv_Net_XMLRPC

#endif
