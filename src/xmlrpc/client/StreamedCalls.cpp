// XMLRPCClient's streamed calls: the result's elements or members handed to
// the caller as the response's body arrives (ResultSink, fed by the
// client's ResponseFeed).
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "frame/ErrorReporting.h"
#include "xmlrpc/XMLRPCClient.h"
#include "xmlrpc/client/XMLRPCClientImpl.h"
#include "xmlrpc/encoding/IncrementalReader.h"

namespace Orv_Net_XMLRPC {

namespace {

namespace msg = orvan::msg;

using ElementFunction = std::function<void(XMLRPCValue&&)>;
using MemberFunction = std::function<void(std::string&&, XMLRPCValue&&)>;

// Hands a result's elements (onElement set) or members (onMember set) to
// the caller's function as they arrive.
class Handout final : public ResultSink {
 public:
  Handout(const ElementFunction* onElement, const MemberFunction* onMember)
      : m_onElement(onElement), m_onMember(onMember) {}

  void Element(XMLRPCValue&& value) override {
    if (m_onElement == nullptr) {
      orvan::ThrowMessage(msg::kStreamedResultNotStruct, {"array"});
    }
    (*m_onElement)(std::move(value));
  }

  void Member(std::string&& name, XMLRPCValue&& value) override {
    if (m_onMember == nullptr) {
      orvan::ThrowMessage(msg::kStreamedResultNotArray, {"struct"});
    }
    (*m_onMember)(std::move(name), std::move(value));
  }

  // The response has ended with answer. The reader has handed out every
  // element or member of the result, which keeps only its kind.
  void Conclude(XMLRPCClientImpl::Answer answer, XMLRPCValue& value, XMLRPCValue& fault) const {
    if (answer == XMLRPCClientImpl::Answer::kFault) {
      XMLRPCClientImpl::RaiseFault(fault);
    }
    const bool wanted = m_onElement != nullptr ? value.IsArray() : value.IsStruct();
    if (answer == XMLRPCClientImpl::Answer::kNothing || !wanted) {
      const std::string what =
          answer == XMLRPCClientImpl::Answer::kNothing ? "no value" : DescribeValue(value);
      orvan::ThrowMessage(
          m_onElement != nullptr ? msg::kStreamedResultNotArray : msg::kStreamedResultNotStruct,
          {what});
    }
  }

 private:
  const ElementFunction* m_onElement;
  const MemberFunction* m_onMember;
};

void RunStreamed(XMLRPCClientImpl& impl, const std::string& methodName,
                 const std::vector<XMLRPCValue>& params, Handout& handout) {
  XMLRPCValue value;
  XMLRPCValue fault;
  const XMLRPCClientImpl::Answer answer =
      impl.Call(methodName, params, value, fault, impl.m_retry, &handout);
  handout.Conclude(answer, value, fault);
}

}  // namespace

void XMLRPCClient::StreamElements(const std::string& methodName,
                                  const std::vector<XMLRPCValue>& params,
                                  const std::function<void(XMLRPCValue&&)>& onElement) {
  Handout handout(&onElement, nullptr);
  RunStreamed(*m_pImpl, methodName, params, handout);
}

void XMLRPCClient::StreamMembers(
    const std::string& methodName, const std::vector<XMLRPCValue>& params,
    const std::function<void(std::string&&, XMLRPCValue&&)>& onMember) {
  Handout handout(nullptr, &onMember);
  RunStreamed(*m_pImpl, methodName, params, handout);
}

}  // namespace Orv_Net_XMLRPC
