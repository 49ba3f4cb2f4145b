// XMLRPCClient: a remote method call is one POST of a <methodCall> document
// and the reading of the <methodResponse> that comes back.
#include "xmlrpc/XMLRPCClient.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <exception>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/property_tree/exceptions.hpp>

#include "errors/COrvException.h"
#include "errors/GenericException.h"
#include "frame/ErrorReporting.h"
#include "frame/TextConversion.h"
#include "http/HTTPMessages.h"
#include "http/HTTPStatusCode.h"
#include "http/ServerURL.h"
#include "platform/CException.h"
#include "platform/Fibers.h"
#include "xmlrpc/client/ResponseFeed.h"
#include "xmlrpc/client/Retry.h"
#include "xmlrpc/client/XMLRPCClientImpl.h"
#include "xmlrpc/encoding/DocumentEncoding.h"
#include "xmlrpc/encoding/IncrementalReader.h"
#include "xmlrpc/encoding/ReaderErrors.h"
#include "xmlrpc/encoding/ReparsingReader.h"
#include "xmlrpc/encoding/ValueWriter.h"
#include "xmlrpc/encoding/XMLEscaping.h"
#include "xmlrpc/value/ValueKinds.h"

namespace Orv_Net_XMLRPC {

namespace {

namespace msg = orvan::msg;
namespace pt = boost::property_tree;
using namespace Orv_Net_HTTP;

// requestURI as the calling thread's ANSI code page can hold it: characters
// outside it come back replaced, as the system's conversion replaces them.
std::wstring ThroughCodePage(const wchar_t* text) {
  if (text == nullptr) {
    return std::wstring();
  }
  return orvan::ToWide(orvan::ToNarrow(text, orvplatform::CP_ACP), orvplatform::CP_ACP);
}

// A URL's path and query as a request URI: the bytes beyond ASCII (UTF-8)
// percent-encoded, everything else as it stands. A request line is ASCII,
// and left to itself the transport would encode them in the path only.
std::wstring RequestURIOfPath(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::wstring uri;
  uri.reserve(path.size());
  for (const char c : path) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      uri += static_cast<wchar_t>(byte);
    } else {
      uri += L'%';
      uri += static_cast<wchar_t>(kHex[byte >> 4]);
      uri += static_cast<wchar_t>(kHex[byte & 0xF]);
    }
  }
  return uri;
}

const XMLTree* FindPath(const XMLTree& root, std::initializer_list<const char*> names) {
  const XMLTree* node = &root;
  for (const char* name : names) {
    node = FindFirstChild(*node, name);
    if (node == nullptr) {
      return nullptr;
    }
  }
  return node;
}

// Runs setting, an operation of the HTTP client that refuses what a caller
// gave it with a GenericException*, and raises such a refusal in the
// XML-RPC client's family for it, with the same number and text. The text
// is taken over, so that nothing can fail before the caught object is
// released.
template <typename Setting>
void WithCallersError(Setting&& setting) {
  try {
    setting();
  } catch (GenericException* e) {
    std::wstring text;
    text.swap(e->m_message);
    const unsigned int id = e->GetMessageId();
    e->Delete();
    throw orvan::COrvException(text, id);
  }
}

}  // namespace

XMLRPCFault::XMLRPCFault(const std::wstring& faultString, int faultCode)
    : orvan::COrvException(faultString), m_faultCode(faultCode) {
}

XMLRPCFault::XMLRPCFault(std::wstring&& faultString, int faultCode)
    : XMLRPCFault(std::move(faultString), XMLRPCValue(faultCode)) {
}

XMLRPCFault::XMLRPCFault(std::wstring faultString, XMLRPCValue faultCode)
    : XMLRPCFault(std::move(faultString), std::string(), std::move(faultCode)) {
}

XMLRPCFault::XMLRPCFault(std::wstring faultString, std::string faultStringUTF8,
                         XMLRPCValue faultCode)
    : orvan::COrvException(std::wstring()),
      m_faultCode(std::move(faultCode)),
      m_faultStringUTF8(std::move(faultStringUTF8)) {
  m_message = std::move(faultString);
}

XMLRPCFault::~XMLRPCFault() = default;

std::string XMLRPCFault::GetMessageUTF8() const {
  // An empty fault string gives what GetMessage() gives in its place.
  if (!m_faultStringUTF8.empty()) {
    return m_faultStringUTF8;
  }
  return orvan::COrvException::GetMessageUTF8();
}

void XMLRPCFault::SetMessage(const std::wstring& message) {
  orvan::COrvException::SetMessage(message);
  m_faultStringUTF8.clear();
}

XMLRPCStatusError::XMLRPCStatusError(const std::wstring& message, int status, std::string body)
    : orvan::COrvException(message, msg::kHTTPErrorStatus),
      m_status(status),
      m_body(std::move(body)) {
  if (m_body.size() > kKeptBodyBytes) {
    m_body.resize(kKeptBodyBytes);
  }
}

XMLRPCStatusError::~XMLRPCStatusError() = default;

int XMLRPCStatusError::GetStatus() const noexcept {
  return m_status;
}

const std::string& XMLRPCStatusError::GetBody() const noexcept {
  return m_body;
}

int XMLRPCFault::GetFaultCode() const {
  return XMLRPCClientImpl::FaultCodeOf(m_faultCode);
}

const XMLRPCValue& XMLRPCFault::GetFaultCodeValue() const {
  return m_faultCode;
}

int XMLRPCClientImpl::FaultCodeOf(const XMLRPCValue& code) {
  if (code.IsInt()) {
    return code.AsInt();
  }
  if (code.IsInt64()) {
    const std::int64_t value = code.AsInt64();
    if (value >= INT32_MIN && value <= INT32_MAX) {
      return static_cast<int>(value);
    }
  }
  return 0;
}

XMLRPCClientImpl::XMLRPCClientImpl(const wchar_t* host, int port, const wchar_t* requestURI,
                                   bool secure)
    : m_requestURI(ThroughCodePage(requestURI)),
      m_pHTTPClient(HTTPClientFactory::GetHTTPClient(host, port, secure)) {
}

XMLRPCClientImpl::XMLRPCClientImpl(std::wstring requestURI, std::unique_ptr<IHTTPClient> httpClient)
    : m_requestURI(std::move(requestURI)), m_pHTTPClient(std::move(httpClient)) {
}

std::string XMLRPCClientImpl::BuildMethodCall(const wchar_t* methodName,
                                              const std::vector<XMLRPCValue>& params,
                                              const XMLRPCTextSettings& settings) {
  std::string document;
  WriteMethodCall(methodName, params, document, settings);
  return document;
}

std::unique_ptr<XMLRPCClientImpl> XMLRPCClientImpl::FromURL(const std::string& url) {
  // The URL's errors are a caller's error here, of the client's family.
  ServerURL parts;
  std::unique_ptr<IHTTPClient> httpClient;
  WithCallersError([&] {
    parts = ServerURL::Parse(url);
    httpClient = HTTPClientFactory::FromURL(parts);
  });
  // No code page in between: the path's bytes are the URL's.
  std::wstring requestURI =
      parts.path.empty() ? std::wstring(L"/RPC2") : RequestURIOfPath(parts.path);
  auto impl = std::make_unique<XMLRPCClientImpl>(std::move(requestURI), std::move(httpClient));
  if (parts.hasUserInfo) {
    impl->m_authMode = 1;
  }
  return impl;
}

void XMLRPCClientImpl::WriteMethodCall(const wchar_t* methodName,
                                       const std::vector<XMLRPCValue>& params,
                                       std::string& document, const XMLRPCTextSettings& settings) {
  WriteMethodCall(
      methodName != nullptr ? orvan::ToNarrow(methodName, orvplatform::CP_ACP) : std::string(),
      params, document, settings);
}

void XMLRPCClientImpl::WriteMethodCall(std::string_view nameBytes,
                                       const std::vector<XMLRPCValue>& params,
                                       std::string& document, const XMLRPCTextSettings& settings) {
  document.assign("<?xml version=\"1.0\"?><methodCall><methodName>");
  // A name that XML cannot carry, and a string or member name in the
  // parameters, is refused here, before anything is sent. A NUL keeps the
  // message of the bytes that are not UTF-8, which it always had.
  if (const std::size_t refused = AppendEscapedText(document, nameBytes); refused != kWholeText) {
    RaiseNotXMLText(
        nameBytes[refused] == '\0' ? msg::kMethodNameNotUTF8 : msg::kMethodNameNotXMLCharacter,
        msg::kMethodNameNotUTF8, nameBytes, refused, ShownEscapedText(nameBytes));
  }
  document += "</methodName><params>";
  for (std::size_t i = 0; i < params.size(); ++i) {
    document += "<param><value>";
    // Written straight into the document, as ToXML would write it.
    AppendValueXML(document, params[i], settings, i);
    document += "</value></param>";
  }
  document += "</params></methodCall>";
}

void XMLRPCClientImpl::RaiseFault(XMLRPCValue& fault) {
  // An empty <fault/> holds no struct either.
  if (!fault.IsStruct()) {
    orvan::ThrowMessage(msg::kNotStruct);
  }
  XMLRPCValue* faultString = fault.FindMember("faultString");
  if (faultString == nullptr || !faultString->IsString()) {
    orvan::ThrowMessage(msg::kNotString);
  }
  // faultCode is a courtesy for callers: a missing or odd one is no error,
  // and goes with the fault as it came.
  XMLRPCValue code;
  if (XMLRPCValue* member = fault.FindMember("faultCode")) {
    code = std::move(*member);
  }
  // The fault keeps the text in both forms: in UTF-8 as it was read, and
  // wide. The rest of the fault goes before the wide text is made.
  std::string text = std::move(static_cast<std::string&>(*faultString));
  fault = XMLRPCValue();
  std::wstring message = orvan::ToWide(text, orvplatform::CP_ACP);
  throw XMLRPCFault(std::move(message), std::move(text), std::move(code));
}

namespace {

// The child of a <fault> element that holds its value: the first <value>,
// or the first <struct>, which some servers send without a <value> around
// it. Null when there is neither.
const XMLTree::value_type* FaultChild(const XMLTree& faultNode) {
  for (const auto& child : faultNode) {
    if (IsElementNamed(child.first, "value") || IsElementNamed(child.first, "struct")) {
      return &child;
    }
  }
  return nullptr;
}

// child (FaultChild) as the <value> element that holds the fault: itself,
// or a <struct> put inside one, which reads as the same struct would read
// inside <value>.
XMLTree FaultSlot(const XMLTree::value_type& child) {
  if (IsElementNamed(child.first, "value")) {
    return child.second;
  }
  XMLTree slot;
  slot.push_back(child);
  return slot;
}

void ReadFaultChild(XMLRPCValue& fault, const XMLTree::value_type& child,
                    const XMLRPCTextSettings& settings) {
  if (IsElementNamed(child.first, "value")) {
    ReadValueElement(fault, child.second, settings);
  } else {
    ReadValueElement(fault, FaultSlot(child), settings);
  }
}

// A fault whose value could not be read, read once more with its faultCode
// members set aside: the last of them is read on its own as if the
// extensions were on (an <i8>, an int beyond 32 bits), and left empty when
// even that fails, so that an error about the code never hides the fault's
// text. error, the first reading's, is raised when the rest of the fault
// cannot be read either. Faults are rare and small: the tree serves.
void ReadFaultWithoutCode(XMLRPCValue& fault, const XMLTree::value_type& child,
                          const XMLRPCTextSettings& settings, const std::exception_ptr& error) {
  XMLTree slot = FaultSlot(child);
  XMLTree* members = nullptr;
  for (auto& element : slot) {
    if (element.first != "<xmlcomment>" && element.first != "<xmlattr>") {
      members = IsElementNamed(element.first, "struct") ? &element.second : nullptr;
      break;
    }
  }
  if (members == nullptr) {
    std::rethrow_exception(error);
  }
  XMLRPCTextSettings extended = settings;
  extended.extensions = true;
  bool hasCode = false;
  XMLRPCValue code;
  for (auto member = members->begin(); member != members->end();) {
    const XMLTree* name =
        IsElementNamed(member->first, "member") ? FindFirstChild(member->second, "name") : nullptr;
    if (name == nullptr || name->data() != "faultCode") {
      ++member;
      continue;
    }
    hasCode = true;
    code = XMLRPCValue();
    if (const XMLTree* value = FindFirstChild(member->second, "value")) {
      try {
        ReadValueElement(code, *value, extended);
      } catch (const orvan::COrvException&) {
        code = XMLRPCValue();
      } catch (const pt::ptree_error&) {
        code = XMLRPCValue();
      }
    }
    member = members->erase(member);
  }
  if (!hasCode) {
    std::rethrow_exception(error);
  }
  XMLRPCValue rest;
  try {
    ReadValueElement(rest, slot, settings);
  } catch (const orvan::COrvException&) {
    std::rethrow_exception(error);
  } catch (const pt::ptree_error&) {
    std::rethrow_exception(error);
  }
  if (rest.IsStruct()) {
    rest["faultCode"] = std::move(code);
  }
  fault = std::move(rest);
}

}  // namespace

XMLRPCClientImpl::Answer XMLRPCClientImpl::ReadMethodResponse(const char* text, XMLRPCValue& value,
                                                              XMLRPCValue& fault,
                                                              const XMLRPCTextSettings& settings) {
  ResponseValues values;
  ReadResponseOnce(text, values, settings);
  return AnswerOf(values, value, fault, settings);
}

XMLRPCClientImpl::Answer XMLRPCClientImpl::AnswerOf(ResponseValues& values, XMLRPCValue& value,
                                                    XMLRPCValue& fault,
                                                    const XMLRPCTextSettings& settings) {
  if (values.textError) {
    std::rethrow_exception(values.textError);
  }
  if (!values.hasMethodResponse) {
    orvan::ThrowMessage(msg::kResponseReadFailed,
                        {std::string(NoSuchNode("methodResponse").what())});
  }
  if (values.hasFault) {
    if (values.faultError) {
      SalvageFault(values, fault, settings);
    } else {
      fault = std::move(values.fault);
    }
    return Answer::kFault;
  }
  if (!values.hasParams) {
    return Answer::kNothing;
  }
  if (!values.hasValue) {
    orvan::ThrowMessage(msg::kResponseReadFailed,
                        {std::string(NoSuchNode("methodResponse/params/param/value").what())});
  }
  if (values.valueError) {
    std::rethrow_exception(values.valueError);
  }
  value = std::move(values.value);
  return Answer::kValue;
}

XMLRPCClientImpl::Answer XMLRPCClientImpl::ReadMethodResponseByTree(
    const char* text, XMLRPCValue& value, XMLRPCValue& fault, const XMLRPCTextSettings& settings) {
  try {
    const XMLTree tree = ParseXMLText(text);
    if (FindPath(tree, {"methodResponse"}) == nullptr) {
      throw NoSuchNode("methodResponse");
    }
    if (const XMLTree* faultNode = FindPath(tree, {"methodResponse", "fault"})) {
      // A <fault> holding neither form leaves fault empty: no struct.
      if (const XMLTree::value_type* child = FaultChild(*faultNode)) {
        try {
          ReadFaultChild(fault, *child, settings);
        } catch (const orvan::COrvException&) {
          ReadFaultWithoutCode(fault, *child, settings, std::current_exception());
        }
      }
      return Answer::kFault;
    }
    if (FindPath(tree, {"methodResponse", "params"}) == nullptr) {
      return Answer::kNothing;
    }
    const XMLTree* valueNode = FindPath(tree, {"methodResponse", "params", "param", "value"});
    if (valueNode == nullptr) {
      throw NoSuchNode("methodResponse/params/param/value");
    }
    ReadValueElement(value, *valueNode, settings);
    return Answer::kValue;
  } catch (const pt::ptree_error& error) {
    orvan::ThrowMessage(msg::kResponseReadFailed, {std::string(error.what())});
  }
}

namespace {

void Conclude(XMLRPCClientImpl::Answer answer, XMLRPCValue& value, XMLRPCValue& fault,
              XMLRPCValue& result) {
  if (answer == XMLRPCClientImpl::Answer::kFault) {
    XMLRPCClientImpl::RaiseFault(fault);
  }
  if (answer == XMLRPCClientImpl::Answer::kValue) {
    result = std::move(value);
  }
}

}  // namespace

void XMLRPCClientImpl::ParseMethodResponse(const char* text, XMLRPCValue& result,
                                           const XMLRPCTextSettings& settings) {
  XMLRPCValue value;
  XMLRPCValue fault;
  const Answer answer = ReadMethodResponse(text, value, fault, settings);
  Conclude(answer, value, fault, result);
}

void XMLRPCClientImpl::ParseMethodResponseByTree(const char* text, XMLRPCValue& result,
                                                 const XMLRPCTextSettings& settings) {
  XMLRPCValue value;
  XMLRPCValue fault;
  const Answer answer = ReadMethodResponseByTree(text, value, fault, settings);
  Conclude(answer, value, fault, result);
}

void XMLRPCClientImpl::Execute(const wchar_t* methodName, const std::vector<XMLRPCValue>& params,
                               XMLRPCValue& result) {
  Execute(methodName != nullptr ? orvan::ToNarrow(methodName, orvplatform::CP_ACP) : std::string(),
          params, result);
}

void XMLRPCClientImpl::Execute(std::string_view nameBytes, const std::vector<XMLRPCValue>& params,
                               XMLRPCValue& result) {
  Execute(nameBytes, params, result, m_retry);
}

void XMLRPCClientImpl::SendOnce(const HTTPRequestMessage& request, HTTPResponseMessage& response,
                                ResponseFeed* feed) {
  // Without an observer nothing of it is done, and the try costs nothing
  // while nothing is thrown.
  const auto observe = [&] {
    if (m_observer) {
      m_observer(orvplatform::WithMemoryException(
          [&] { return DescribeExchange(request, response, m_authMode == 1, m_hasSessionToken); }));
    }
  };
  try {
    if (feed != nullptr && !m_observer) {
      m_pHTTPClient->SendRequestToSink(response, request, *feed);
    } else {
      m_pHTTPClient->SendRequest(response, request);
    }
  } catch (CException* e) {
    // What the observer throws takes the place of the transport's error.
    try {
      observe();
    } catch (...) {
      e->Delete();
      throw;
    }
    throw;
  } catch (...) {
    observe();
    throw;
  }
  observe();
  if (!response.IsSuccessStatusCode()) {
    const HTTPStatusCode status = response.StatusCode();
    // The client ends every body with a zero byte of its own.
    const std::vector<char>& sent = response.GetContent().GetContent();
    std::size_t length = std::min(sent.size(), XMLRPCStatusError::kKeptBodyBytes + 1);
    if (length > 0 && length == sent.size() && sent.back() == '\0') {
      --length;
    }
    throw XMLRPCStatusError(
        orvan::FormatMessageById(
            msg::kHTTPErrorStatus,
            {static_cast<std::int32_t>(status), HTTPUtil::GetHTTPStatusCodeDescription(status)}),
        static_cast<int>(status), std::string(sent.data(), length));
  }
}

void XMLRPCClientImpl::SendTried(const HTTPRequestMessage& request, HTTPResponseMessage& response,
                                 const XMLRPCRetryPolicy& retry, ResponseFeed* feed) {
  for (int attempt = 1;; ++attempt) {
    if (attempt == retry.attempts) {
      SendOnce(request, response, feed);
      return;
    }
    std::chrono::milliseconds wait;
    try {
      SendOnce(request, response, feed);
      return;
    } catch (GenericException* e) {
      // What was handed out cannot be taken back.
      if ((feed != nullptr && feed->Handed() > 0) ||
          !RetryAllowed(RetryKindOfCause(e->GetCause()), retry)) {
        throw;
      }
      e->Delete();
      wait = BackoffBefore(retry, attempt, JitterUnit());
    } catch (const XMLRPCStatusError& e) {
      if (!RetryAllowed(RetryKindOfStatus(e.GetStatus()), retry)) {
        throw;
      }
      wait = BackoffBefore(retry, attempt, JitterUnit());
      const std::string* after =
          e.GetStatus() == 503 ? response.FindHeader("Retry-After") : nullptr;
      if (after != nullptr) {
        if (const auto asked = RetryAfterWait(*after, std::time(nullptr))) {
          if (*asked > retry.retryAfterCap) {
            throw;
          }
          wait = *asked;
        }
      }
    }
    response = HTTPResponseMessage();
    // In a batch the other calls go on meanwhile; one ended from outside
    // (its deadline, the batch cancelled) is not tried again.
    if (orvplatform::PauseFor(wait) != orvplatform::WaitEnd::Ready) {
      SendOnce(request, response, feed);
      return;
    }
  }
}

void XMLRPCClientImpl::Execute(std::string_view nameBytes, const std::vector<XMLRPCValue>& params,
                               XMLRPCValue& result, const XMLRPCRetryPolicy& retry) {
  XMLRPCValue value;
  XMLRPCValue fault;
  const Answer answer = Call(nameBytes, params, value, fault, retry, nullptr);
  Conclude(answer, value, fault, result);
}

XMLRPCClientImpl::Answer XMLRPCClientImpl::Call(std::string_view nameBytes,
                                                const std::vector<XMLRPCValue>& params,
                                                XMLRPCValue& value, XMLRPCValue& fault,
                                                const XMLRPCRetryPolicy& retry,
                                                ResultSink* result) {
  // The request of the last call serves this one: only its content
  // changes from call to call, until the custom headers do.
  if (!m_request) {
    auto made = orvplatform::WithMemoryException(
        [&] { return std::make_unique<HTTPRequestMessage>(HTTPMethod::POST, m_requestURI); });
    made->AddHeader(HeaderName::Accept, MediaType::TextAll);
    for (const auto& [name, text] : m_headers) {
      made->AddHeader(name.c_str(), text.c_str());
    }
    m_request = std::move(made);
  }
  HTTPRequestMessage& request = *m_request;
  // A large document's copy goes with the call, as the document does.
  struct ReleaseLargeContent {
    std::unique_ptr<HTTPRequestMessage>& request;
    ~ReleaseLargeContent() {
      if (request && request->GetContent().Length() > kKeptDocumentCapacity) {
        request.reset();
      }
    }
  } releaseLargeContent{m_request};
  // The document is written into the buffer of the client's earlier calls,
  // which has mostly grown to its size already; a large one is let go once
  // the request holds its copy, and any one when the call fails here.
  std::string& document = m_document;
  try {
    WriteMethodCall(nameBytes, params, document, m_textSettings);
    // The request carries its length as an int; a larger document cannot
    // be sent, and is refused as the allocation it would need.
    if (document.size() > static_cast<std::size_t>(INT_MAX)) {
      orvan::ThrowConversionError(orvplatform::E_OUTOFMEMORY);
    }
    request.SetContent(document.data(), static_cast<int>(document.size()), MediaType::TextXML);
  } catch (...) {
    std::string().swap(document);
    throw;
  }
  if (document.capacity() > kKeptDocumentCapacity) {
    std::string().swap(document);
  }

  // The body is gone before a fault is raised.
  HTTPResponseMessage response;
  ResponseFeed feed(m_textSettings, result);
  SendTried(request, response, retry, &feed);
  return feed.Finish(response, value, fault);
}

XMLRPCClient::XMLRPCClient(const wchar_t* host, int port, const wchar_t* requestURI, bool secure)
    : m_pImpl(std::make_unique<XMLRPCClientImpl>(host, port, requestURI, secure)) {
}

XMLRPCClient::XMLRPCClient(const std::string& url) : m_pImpl(XMLRPCClientImpl::FromURL(url)) {
}

XMLRPCClient::XMLRPCClient(const wchar_t* url)
    : XMLRPCClient(url != nullptr ? orvan::ToNarrow(url, orvplatform::CP_UTF8) : std::string()) {
}

XMLRPCClient::~XMLRPCClient() = default;

void XMLRPCClient::ExecuteRequest(const wchar_t* methodName, XMLRPCValue& result) {
  m_pImpl->Execute(methodName, std::vector<XMLRPCValue>(), result);
}

void XMLRPCClient::ExecuteRequest(const wchar_t* methodName, const std::vector<XMLRPCValue>& params,
                                  XMLRPCValue& result) {
  m_pImpl->Execute(methodName, params, result);
}

void XMLRPCClient::ExecuteRequest(const std::string& methodName, XMLRPCValue& result) {
  ExecuteRequest(methodName, std::vector<XMLRPCValue>(), result);
}

void XMLRPCClient::ExecuteRequest(const std::string& methodName,
                                  const std::vector<XMLRPCValue>& params, XMLRPCValue& result) {
  // The writing of the request refuses a name that XML cannot carry.
  m_pImpl->Execute(std::string_view(methodName), params, result);
}

namespace {

// What the client notes once its HTTP client took credentials of authMode.
void TookCredentials(XMLRPCClient& client, XMLRPCClientImpl& impl, int authMode) {
  impl.m_authMode = authMode;
  if (authMode == 1) {
    // The credentials' Authorization line takes the place of one set by hand.
    client.RemoveHeader("Authorization");
  }
}

}  // namespace

void XMLRPCClient::ExecuteRequest(const std::string& methodName,
                                  const std::vector<XMLRPCValue>& params, XMLRPCValue& result,
                                  const XMLRPCRetryPolicy& retry) {
  CheckRetryPolicy(retry);
  m_pImpl->Execute(std::string_view(methodName), params, result, retry);
}

void XMLRPCClient::SetRetryPolicy(const XMLRPCRetryPolicy& retry) {
  CheckRetryPolicy(retry);
  m_pImpl->m_retry = retry;
}

XMLRPCRetryPolicy XMLRPCClient::GetRetryPolicy() const {
  return m_pImpl->m_retry;
}

void XMLRPCClient::SetCredentials(const wchar_t* userName, const wchar_t* password, int authMode) {
  m_pImpl->m_pHTTPClient->SetCredentials(userName, password, authMode);
  TookCredentials(*this, *m_pImpl, authMode);
}

void XMLRPCClient::SetCredentials(const std::string& userName, const std::string& password,
                                  int authMode) {
  // Checked and widened by the HTTP client's own UTF-8 form, so that both
  // clients refuse the same texts with the same numbers.
  WithCallersError([&] { m_pImpl->m_pHTTPClient->SetCredentials(userName, password, authMode); });
  TookCredentials(*this, *m_pImpl, authMode);
}

void XMLRPCClient::SetSessionToken(const wchar_t* token) {
  m_pImpl->m_pHTTPClient->SetSessionToken(token);
  m_pImpl->m_hasSessionToken = token != nullptr && *token != L'\0';
}

void XMLRPCClient::SetSessionToken(const std::string& token) {
  WithCallersError([&] { m_pImpl->m_pHTTPClient->SetSessionToken(token); });
  m_pImpl->m_hasSessionToken = !token.empty();
}

void XMLRPCClient::SetExchangeObserver(std::function<void(const XMLRPCExchange&)> observer) {
  m_pImpl->m_observer = std::move(observer);
}

void XMLRPCClient::SetTextSettings(const XMLRPCTextSettings& settings) {
  m_pImpl->m_textSettings = settings;
}

XMLRPCTextSettings XMLRPCClient::GetTextSettings() const {
  return m_pImpl->m_textSettings;
}

void XMLRPCClient::SetClientSettings(const Orv_Net_HTTP::HTTPClientSettings& settings) {
  // A refused setting is the caller's error: the XML-RPC client's family.
  WithCallersError([&] { m_pImpl->m_pHTTPClient->SetSettings(settings); });
}

Orv_Net_HTTP::HTTPClientSettings XMLRPCClient::GetClientSettings() const {
  return m_pImpl->m_pHTTPClient->GetSettings();
}

std::vector<std::string> XMLRPCClient::GetCookies() const {
  return m_pImpl->m_pHTTPClient->GetCookies();
}

void XMLRPCClient::ClearCookies() {
  m_pImpl->m_pHTTPClient->ClearCookies();
}

void XMLRPCClient::AddCookies(const std::string& lines) {
  WithCallersError([&] { m_pImpl->m_pHTTPClient->AddCookies(lines); });
}

}  // namespace Orv_Net_XMLRPC
