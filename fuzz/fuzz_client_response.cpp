// A whole response, status and body, read by the XML-RPC client's response
// handling, with a stand-in transport in place of the network. Input: one
// byte that picks the status (most inputs get 200, the rest any code), then
// the body. Every call ends in the client's own exception or in success; on
// an exception the caller's result is unchanged, a status outside 200 to
// 299 always raises, and a value that was stored reads back from its text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FuzzInput.h"
#include "RoundTrip.h"
#include "errors/COrvException.h"
#include "http/HTTPMessages.h"
#include "http/IHTTPClient.h"
#include "xmlrpc/XMLRPCValue.h"
#include "xmlrpc/client/XMLRPCClientImpl.h"

using namespace Orv_Net_HTTP;
using Orv_Net_XMLRPC::XMLRPCClientImpl;
using Orv_Net_XMLRPC::XMLRPCValue;

namespace {

// Answers every request with one canned status and body, as the real
// client fills a response: the body bytes and one zero byte after them.
class CannedTransport : public IHTTPClient {
 public:
  CannedTransport(std::int32_t status, std::string body)
      : m_status(status), m_body(std::move(body)) {}

  void SetCredentials(const wchar_t*, const wchar_t*, int) override {}
  void SetSessionToken(const wchar_t*) override {}
  void SendRequest(HTTPResponseMessage& response, const HTTPRequestMessage& request) override {
    orvfuzz::Check(request.GetMethod() == L"POST", "the call was not a POST");
    orvfuzz::Check(request.HasContent(), "the call carried no document");
    response.SetStatusCode(static_cast<HTTPStatusCode>(m_status));
    if (!m_body.empty()) {
      std::vector<char>& bytes = response.Content();
      bytes.assign(m_body.begin(), m_body.end());
      bytes.push_back('\0');
    }
  }

 private:
  std::int32_t m_status;
  std::string m_body;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orvfuzz::FuzzInput input(data, size);
  const std::uint8_t pick = input.Byte();
  const std::int32_t status = pick < 0xE0 ? 200 : static_cast<std::int32_t>(input.Short()) - 0x100;
  const std::string body = input.Rest();

  XMLRPCClientImpl client(L"/RPC2", std::make_unique<CannedTransport>(status, body));
  const XMLRPCValue before("untouched");
  XMLRPCValue result(before);
  bool raised = false;
  try {
    client.Execute(L"fuzz.call", {XMLRPCValue(1), XMLRPCValue("two")}, result);
  } catch (const orvan::COrvException&) {
    raised = true;
  }

  const bool success = status >= 200 && status <= 299;
  orvfuzz::Check(success || raised, "an HTTP error status was not raised");
  if (raised) {
    orvfuzz::Check(result == before, "a failed call changed the result");
    return 0;
  }
  orvfuzz::Check(!orvfuzz::HoldsNonFinite(result), "a reading gave an infinity or a NaN");
  if (!(result == before) && !result.IsEmpty() && !orvfuzz::HoldsNonXMLText(result) &&
      !orvfuzz::HoldsFractionWithoutTime(result)) {
    const std::string written = result.ToXML();
    if (orvfuzz::RoundTripMayDiffer(result, written)) {
      return 0;
    }
    XMLRPCValue again;
    try {
      again.FromXML(written.c_str());
    } catch (const orvan::COrvException&) {
      orvfuzz::Check(false, "the stored result does not read back from its own text");
    }
    orvfuzz::Check(again.ToXML() == written, "the stored result writes another text");
  }
  return 0;
}
