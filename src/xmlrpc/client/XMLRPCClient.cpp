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
#include "xmlrpc/encoding/XMLEscaping.h"
#include "xmlrpc/encoding/ReparsingReader.h"
#include "xmlrpc/encoding/SinglePassReader.h"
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
    : orvan::COrvException(faultString), m_faultCode(faultCode) {}

XMLRPCFault::~XMLRPCFault() = default;

int XMLRPCFault::GetFaultCode() const {
  return m_faultCode;
}

XMLRPCClientImpl::XMLRPCClientImpl(const wchar_t* host, int port, const wchar_t* requestURI,
                                   bool secure)
    : m_requestURI(ThroughCodePage(requestURI)),
      m_pHTTPClient(HTTPClientFactory::GetHTTPClient(host, port, secure)) {}

XMLRPCClientImpl::XMLRPCClientImpl(std::wstring requestURI,
                                   std::unique_ptr<IHTTPClient> httpClient)
    : m_requestURI(std::move(requestURI)), m_pHTTPClient(std::move(httpClient)) {}

std::string XMLRPCClientImpl::BuildMethodCall(const wchar_t* methodName,
                                              const std::vector<XMLRPCValue>& params) {
  std::string document;
  WriteMethodCall(methodName, params, document);
  return document;
}

void XMLRPCClientImpl::WriteMethodCall(const wchar_t* methodName,
                                       const std::vector<XMLRPCValue>& params,
                                       std::string& document) {
  document.assign("<?xml version=\"1.0\"?><methodCall><methodName>");
  if (methodName != nullptr) {
    AppendEscapedText(document, orvan::ToNarrow(methodName, orvplatform::CP_ACP));
  }
  document += "</methodName><params>";
  for (const XMLRPCValue& param : params) {
    document += "<param><value>";
    // Written straight into the document, as ToXML would write it.
    if (const ValueBase* kind = ValueAccess::Kind(param)) {
      kind->AppendXML(document);
    }
    document += "</value></param>";
  }
  document += "</params></methodCall>";
}

void XMLRPCClientImpl::ThrowIfFault(const XMLTree& tree) {
  const XMLTree* valueNode = FindPath(tree, {"methodResponse", "fault", "value"});
  if (valueNode == nullptr) {
    return;
  }
  XMLRPCValue fault;
  ReadValueElement(fault, *valueNode);
  RaiseFault(fault);
}

void XMLRPCClientImpl::RaiseFault(XMLRPCValue& fault) {
  // Member access raises 12813 for a kind other than a struct, and adds an
  // empty member when the struct has none, which the test below rejects.
  XMLRPCValue& faultString = fault["faultString"];
  if (!faultString.IsString()) {
    orvan::ThrowMessage(msg::kNotString);
  }
  const std::string& text = faultString;
  // faultCode is a courtesy for callers: a missing or odd one is no error.
  XMLRPCValue& faultCode = fault["faultCode"];
  int code = 0;
  if (faultCode.IsInt()) {
    code = faultCode;
  }
  throw XMLRPCFault(orvan::ToWide(text, orvplatform::CP_ACP), code);
}

void XMLRPCClientImpl::ParseMethodResponse(const char* text, XMLRPCValue& result) {
  ResponseValues values;
  if (!ReadResponseOnce(text, values)) {
    ParseMethodResponseByTree(text, result);
    return;
  }
  if (values.hasFault) {
    if (values.faultError) {
      std::rethrow_exception(values.faultError);
    }
    RaiseFault(values.fault);
  }
  if (!values.hasParams) {
    return;
  }
  if (!values.hasValue) {
    orvan::ThrowMessage(msg::kResponseReadFailed,
                        {std::string(NoSuchNode("methodResponse/params/param/value").what())});
  }
  if (values.valueError) {
    std::rethrow_exception(values.valueError);
  }
  result = std::move(values.value);
}

void XMLRPCClientImpl::ParseMethodResponseByTree(const char* text, XMLRPCValue& result) {
  XMLRPCValue value;
  try {
    const XMLTree tree = ParseXMLText(text);
    ThrowIfFault(tree);
    if (FindPath(tree, {"methodResponse", "params"}) == nullptr) {
      return;
    }
    const XMLTree* valueNode = FindPath(tree, {"methodResponse", "params", "param", "value"});
    if (valueNode == nullptr) {
      throw NoSuchNode("methodResponse/params/param/value");
    }
    ReadValueElement(value, *valueNode);
  } catch (const pt::ptree_error& error) {
    orvan::ThrowMessage(msg::kResponseReadFailed, {std::string(error.what())});
  }
  result = std::move(value);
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
    WriteMethodCall(methodName, params, document);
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

  HTTPResponseMessage response;
  m_pHTTPClient->SendRequest(response, request);
  if (!response.IsSuccessStatusCode()) {
    const HTTPStatusCode status = response.StatusCode();
    orvan::ThrowMessage(msg::kHTTPErrorStatus,
                        {static_cast<std::int32_t>(status),
                         HTTPUtil::GetHTTPStatusCodeDescription(status)});
  }
  const std::vector<char>& body = response.GetContent().GetContent();
  if (body.empty()) {
    return;
  }
  // The text is the body up to its first zero byte; the HTTP client ends
  // every body with one, but a text without it is read only as far as it
  // goes.
  if (std::find(body.begin(), body.end(), '\0') != body.end()) {
    ParseMethodResponse(body.data(), result);
  } else {
    const std::string text(body.begin(), body.end());
    ParseMethodResponse(text.c_str(), result);
  }
}

XMLRPCClient::XMLRPCClient(const wchar_t* host, int port, const wchar_t* requestURI,
                           bool secure)
    : m_pImpl(std::make_unique<XMLRPCClientImpl>(host, port, requestURI, secure)) {}

XMLRPCClient::~XMLRPCClient() = default;

void XMLRPCClient::ExecuteRequest(const wchar_t* methodName, XMLRPCValue& result) {
  m_pImpl->Execute(methodName, std::vector<XMLRPCValue>(), result);
}

void XMLRPCClient::ExecuteRequest(const wchar_t* methodName,
                                  const std::vector<XMLRPCValue>& params, XMLRPCValue& result) {
  m_pImpl->Execute(methodName, params, result);
}

void XMLRPCClient::SetCredentials(const wchar_t* userName, const wchar_t* password,
                                  int authMode) {
  m_pImpl->m_pHTTPClient->SetCredentials(userName, password, authMode);
}

void XMLRPCClient::SetSessionToken(const wchar_t* token) {
  m_pImpl->m_pHTTPClient->SetSessionToken(token);
}

}  // namespace Orv_Net_XMLRPC
