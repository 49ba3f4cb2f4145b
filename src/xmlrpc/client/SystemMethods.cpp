// XMLRPCClient's calls of the system.* methods: a batch of calls as one
// system.multicall, and the introspection methods.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "frame/ErrorReporting.h"
#include "frame/TextConversion.h"
#include "xmlrpc/XMLRPCClient.h"
#include "xmlrpc/client/XMLRPCClientImpl.h"

namespace Orv_Net_XMLRPC {

namespace {

namespace msg = orvan::msg;

// A method name as a string value, in the code page that a call's own
// method name is written in.
XMLRPCValue NameValue(const wchar_t* name) {
  return XMLRPCValue(name == nullptr ? std::string() : orvan::ToNarrow(name, orvplatform::CP_ACP));
}

// The {methodName, params} struct of one call in a batch. A name in UTF-8
// goes as it stands; the writer refuses one that XML cannot carry.
XMLRPCValue CallStruct(const XMLRPCCall& call) {
  XMLRPCValue entry = XMLRPCValue::EmptyStruct();
  entry["methodName"] = call.methodNameUTF8.empty() ? NameValue(call.methodName.c_str())
                                                    : XMLRPCValue(call.methodNameUTF8);
  XMLRPCValue& params = entry["params"];
  params = XMLRPCValue::EmptyArray();
  for (const XMLRPCValue& param : call.params) {
    params.AddElement(param);
  }
  return entry;
}

// Whether entry is a fault as a batch sends one: a struct of exactly
// faultCode and a string faultString.
bool IsFaultStruct(const XMLRPCValue& entry) {
  if (!entry.IsStruct() || entry.MemberCount() != 2 || !entry.HasMember("faultCode")) {
    return false;
  }
  const XMLRPCValue* faultString = entry.FindMember("faultString");
  return faultString != nullptr && faultString->IsString();
}

bool IsWrapper(const XMLRPCValue& entry) {
  return entry.IsArray() && entry.Length() == 1;
}

// The form of the whole batch: the standard one when every result is in
// it, which a bare-form batch only rarely is.
MulticallForm FormOf(const XMLRPCValue& answer) {
  for (const XMLRPCValue& entry : answer.Elements()) {
    if (!IsWrapper(entry) && !IsFaultStruct(entry)) {
      return MulticallForm::kBare;
    }
  }
  return MulticallForm::kStandard;
}

// Result index of a batch read in form (kStandard or kBare).
XMLRPCCallResult ReadEntry(XMLRPCValue& entry, MulticallForm form, unsigned int index) {
  XMLRPCCallResult result;
  if (IsFaultStruct(entry)) {
    result.isFault = true;
    result.faultCodeValue = std::move(entry["faultCode"]);
    result.faultCode = XMLRPCClientImpl::FaultCodeOf(result.faultCodeValue);
    XMLRPCValue& faultString = entry["faultString"];
    result.faultString = static_cast<std::wstring>(faultString);
    result.faultStringUTF8 = std::move(static_cast<std::string&>(faultString));
  } else if (form == MulticallForm::kBare) {
    result.value = std::move(entry);
  } else if (IsWrapper(entry)) {
    result.value = std::move(entry[0u]);
  } else {
    orvan::ThrowMessage(msg::kMulticallResultNotStandard, {static_cast<std::int32_t>(index)});
  }
  return result;
}

// The system.multicall parameter of calls.
XMLRPCValue Batch(const std::vector<XMLRPCCall>& calls) {
  XMLRPCValue batch = XMLRPCValue::EmptyArray();
  for (const XMLRPCCall& call : calls) {
    batch.AddElement(CallStruct(call));
  }
  return batch;
}

[[noreturn]] void RaiseResultCount(const std::string& count, std::size_t calls) {
  orvan::ThrowMessage(msg::kResponseReadFailed,
                      {"system.multicall sent back a different number of results (" + count +
                       ") than calls (" + std::to_string(calls) + ")"});
}

}  // namespace

std::vector<XMLRPCCallResult> XMLRPCClient::ExecuteMulticall(const std::vector<XMLRPCCall>& calls) {
  return ExecuteMulticall(calls, MulticallForm::kDetect);
}

std::vector<XMLRPCCallResult> XMLRPCClient::ExecuteMulticall(const std::vector<XMLRPCCall>& calls,
                                                             MulticallForm form) {
  std::vector<XMLRPCCallResult> results;
  if (calls.empty()) {
    return results;
  }
  XMLRPCValue answer;
  m_pImpl->Execute(L"system.multicall", {Batch(calls)}, answer);
  // Length raises 10353 when the answer is no array (or there was none).
  const unsigned int count = answer.Length();
  if (count != calls.size()) {
    RaiseResultCount(std::to_string(count), calls.size());
  }
  if (form == MulticallForm::kDetect) {
    form = FormOf(answer);
  }
  results.reserve(count);
  for (XMLRPCValue& entry : answer.Elements()) {
    results.push_back(ReadEntry(entry, form, static_cast<unsigned int>(results.size())));
  }
  return results;
}

void XMLRPCClient::StreamMulticall(const std::vector<XMLRPCCall>& calls,
                                   const std::function<void(XMLRPCCallResult&&)>& onResult,
                                   MulticallForm form) {
  if (calls.empty()) {
    return;
  }
  std::size_t index = 0;
  StreamElements("system.multicall", {Batch(calls)}, [&](XMLRPCValue&& entry) {
    if (index == calls.size()) {
      RaiseResultCount("more", calls.size());
    }
    // A fault reads alike in both forms; the first other result shows the
    // form.
    if (form == MulticallForm::kDetect && !IsFaultStruct(entry)) {
      form = IsWrapper(entry) ? MulticallForm::kStandard : MulticallForm::kBare;
    }
    const MulticallForm read = form == MulticallForm::kDetect ? MulticallForm::kStandard : form;
    onResult(ReadEntry(entry, read, static_cast<unsigned int>(index++)));
  });
  if (index != calls.size()) {
    RaiseResultCount(std::to_string(index), calls.size());
  }
}

std::vector<std::string> XMLRPCClient::ListMethods() {
  XMLRPCValue answer;
  m_pImpl->Execute(L"system.listMethods", std::vector<XMLRPCValue>(), answer);
  std::vector<std::string> names;
  // Elements raises 10353 and the string access 12596.
  for (XMLRPCValue& name : answer.Elements()) {
    names.push_back(std::move(static_cast<std::string&>(name)));
  }
  return names;
}

namespace {

// system.methodHelp and system.methodSignature of name, a string value.
std::string HelpOf(XMLRPCClientImpl& impl, XMLRPCValue name) {
  XMLRPCValue answer;
  impl.Execute(L"system.methodHelp", {std::move(name)}, answer);
  return std::move(static_cast<std::string&>(answer));
}

XMLRPCValue SignatureOf(XMLRPCClientImpl& impl, XMLRPCValue name) {
  XMLRPCValue answer;
  impl.Execute(L"system.methodSignature", {std::move(name)}, answer);
  return answer;
}

}  // namespace

std::string XMLRPCClient::MethodHelp(const wchar_t* methodName) {
  return HelpOf(*m_pImpl, NameValue(methodName));
}

std::string XMLRPCClient::MethodHelp(const std::string& methodName) {
  return HelpOf(*m_pImpl, XMLRPCValue(methodName));
}

XMLRPCValue XMLRPCClient::MethodSignature(const wchar_t* methodName) {
  return SignatureOf(*m_pImpl, NameValue(methodName));
}

XMLRPCValue XMLRPCClient::MethodSignature(const std::string& methodName) {
  return SignatureOf(*m_pImpl, XMLRPCValue(methodName));
}

}  // namespace Orv_Net_XMLRPC
