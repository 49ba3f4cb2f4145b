// XMLRPCClient: a remote method call is one POST of a <methodCall> document
// and the reading of the <methodResponse> that comes back.
#include "xmlrpc/XMLRPCClient.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <utility>

#include <boost/property_tree/exceptions.hpp>

#include "errors/COrvException.h"
#include "frame/ErrorReporting.h"
#include "frame/TextConversion.h"
#include "http/HTTPMessages.h"
#include "http/HTTPStatusCode.h"
#include "platform/CException.h"
#include "xmlrpc/client/XMLRPCClientImpl.h"
#include "xmlrpc/encoding/ReaderErrors.h"
#include "xmlrpc/encoding/ReparsingReader.h"
#include "xmlrpc/encoding/SinglePassReader.h"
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

}  // namespace

XMLRPCFault::XMLRPCFault(const std::wstring& faultString, int faultCode)
    : orvan::COrvException(faultString), m_faultCode(faultCode) {
}

XMLRPCFault::XMLRPCFault(std::wstring&& faultString, int faultCode)
    : orvan::COrvException(std::wstring()), m_faultCode(faultCode) {
  m_message = std::move(faultString);
}

XMLRPCFault::~XMLRPCFault() = default;

int XMLRPCFault::GetFaultCode() const {
  return m_faultCode;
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

void XMLRPCClientImpl::WriteMethodCall(const wchar_t* methodName,
                                       const std::vector<XMLRPCValue>& params,
                                       std::string& document, const XMLRPCTextSettings& settings) {
  document.assign("<?xml version=\"1.0\"?><methodCall><methodName>");
  if (methodName != nullptr) {
    AppendEscapedText(document, orvan::ToNarrow(methodName, orvplatform::CP_ACP));
  }
  document += "</methodName><params>";
  for (const XMLRPCValue& param : params) {
    document += "<param><value>";
    // Written straight into the document, as ToXML would write it.
    AppendValueXML(document, param, settings);
    document += "</value></param>";
  }
  document += "</params></methodCall>";
}

void XMLRPCClientImpl::RaiseFault(XMLRPCValue& fault) {
  // Member access raises 12813 for a kind other than a struct, and adds an
  // empty member when the struct has none, which the test below rejects.
  XMLRPCValue& faultString = fault["faultString"];
  if (!faultString.IsString()) {
    orvan::ThrowMessage(msg::kNotString);
  }
  // faultCode is a courtesy for callers: a missing or odd one is no error.
  XMLRPCValue& faultCode = fault["faultCode"];
  const int code = faultCode.IsInt() ? static_cast<int>(faultCode) : 0;
  // A fault string may be long: the narrow text goes before the exception
  // takes the wide one, which needs four bytes a character.
  std::string text = std::move(static_cast<std::string&>(faultString));
  fault = XMLRPCValue();
  std::wstring message = orvan::ToWide(text, orvplatform::CP_ACP);
  std::string().swap(text);
  throw XMLRPCFault(std::move(message), code);
}

XMLRPCClientImpl::Answer XMLRPCClientImpl::ReadMethodResponse(const char* text, XMLRPCValue& value,
                                                              XMLRPCValue& fault,
                                                              const XMLRPCTextSettings& settings) {
  ResponseValues values;
  if (!ReadResponseOnce(text, values, settings)) {
    return ReadMethodResponseByTree(text, value, fault, settings);
  }
  if (!values.hasMethodResponse) {
    orvan::ThrowMessage(msg::kResponseReadFailed,
                        {std::string(NoSuchNode("methodResponse").what())});
  }
  if (values.hasFault) {
    if (values.faultError) {
      std::rethrow_exception(values.faultError);
    }
    fault = std::move(values.fault);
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
    if (const XMLTree* faultNode = FindPath(tree, {"methodResponse", "fault", "value"})) {
      ReadValueElement(fault, *faultNode, settings);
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
  HTTPRequestMessage request(HTTPMethod::POST, m_requestURI);
  request.AddHeader(HeaderName::Accept, MediaType::TextAll);
  // The document is written into the buffer of the client's earlier calls,
  // which has mostly grown to its size already; a large one is let go once
  // the request holds its copy, and any one when the call fails here.
  std::string& document = m_document;
  try {
    WriteMethodCall(methodName, params, document, m_textSettings);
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

  XMLRPCValue value;
  XMLRPCValue fault;
  Answer answer;
  {
    HTTPResponseMessage response;
    m_pHTTPClient->SendRequest(response, request);
    if (!response.IsSuccessStatusCode()) {
      const HTTPStatusCode status = response.StatusCode();
      orvan::ThrowMessage(msg::kHTTPErrorStatus, {static_cast<std::int32_t>(status),
                                                  HTTPUtil::GetHTTPStatusCodeDescription(status)});
    }
    // The text is the body up to its first zero byte; the HTTP client ends
    // every body with one, but a text without it is read only as far as it
    // goes.
    const std::vector<char>& body = response.GetContent().GetContent();
    if (std::find(body.begin(), body.end(), '\0') != body.end()) {
      answer = ReadMethodResponse(body.data(), value, fault, m_textSettings);
    } else {
      const std::string text(body.begin(), body.end());
      answer = ReadMethodResponse(text.c_str(), value, fault, m_textSettings);
    }
  }
  // The body is gone before a fault is raised.
  Conclude(answer, value, fault, result);
}

XMLRPCClient::XMLRPCClient(const wchar_t* host, int port, const wchar_t* requestURI, bool secure)
    : m_pImpl(std::make_unique<XMLRPCClientImpl>(host, port, requestURI, secure)) {
}

XMLRPCClient::~XMLRPCClient() = default;

void XMLRPCClient::ExecuteRequest(const wchar_t* methodName, XMLRPCValue& result) {
  m_pImpl->Execute(methodName, std::vector<XMLRPCValue>(), result);
}

void XMLRPCClient::ExecuteRequest(const wchar_t* methodName, const std::vector<XMLRPCValue>& params,
                                  XMLRPCValue& result) {
  m_pImpl->Execute(methodName, params, result);
}

void XMLRPCClient::SetCredentials(const wchar_t* userName, const wchar_t* password, int authMode) {
  m_pImpl->m_pHTTPClient->SetCredentials(userName, password, authMode);
}

void XMLRPCClient::SetSessionToken(const wchar_t* token) {
  m_pImpl->m_pHTTPClient->SetSessionToken(token);
}

void XMLRPCClient::SetTextSettings(const XMLRPCTextSettings& settings) {
  m_pImpl->m_textSettings = settings;
}

XMLRPCTextSettings XMLRPCClient::GetTextSettings() const {
  return m_pImpl->m_textSettings;
}

}  // namespace Orv_Net_XMLRPC
