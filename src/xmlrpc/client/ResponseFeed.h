// ResponseFeed: a response's body read as it arrives. Library-internal.
#ifndef ORVNET_XMLRPC_CLIENT_RESPONSEFEED_H
#define ORVNET_XMLRPC_CLIENT_RESPONSEFEED_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "http/HTTPMessages.h"
#include "http/IHTTPClient.h"
#include "xmlrpc/XMLRPCValue.h"
#include "xmlrpc/client/XMLRPCClientImpl.h"
#include "xmlrpc/encoding/IncrementalReader.h"

namespace Orv_Net_XMLRPC {

// The sink that the HTTP client hands a successful response's body to: the
// bytes go to an IncrementalReader as they come, with no copy of the whole
// body. A body in another character set than UTF-8 (by its byte-order mark,
// its declaration or its Content-Type's charset) is gathered whole and
// read converted once it has ended, as is the first piece of every body
// until its declaration has come. A body that announces at most
// kWholeBodyLimit bytes, of a call whose result is not handed out, is left
// to the HTTP client and read whole, by the plain form's reader first. Each
// try of a call starts a new reading.
class ResponseFeed final : public Orv_Net_HTTP::HTTPBodySink, private ResultSink {
 public:
  static constexpr std::size_t kWholeBodyLimit = 8 * 1024 * 1024;

  // result, when not null, takes the result's elements or members as they
  // close (ResultSink).
  ResponseFeed(const XMLRPCTextSettings& settings, ResultSink* result);

  bool TakesBody(Orv_Net_HTTP::HTTPResponseMessage& response) override;
  void Take(const char* bytes, std::size_t size) override;

  // The response has ended: what ReadMethodResponse gives for its body,
  // which the feed took, or else response holds (then read as it stands).
  XMLRPCClientImpl::Answer Finish(Orv_Net_HTTP::HTTPResponseMessage& response, XMLRPCValue& value,
                                  XMLRPCValue& fault);

  // The elements and members handed to the result's sink so far.
  std::size_t Handed() const { return m_handed; }

 private:
  enum class Mode { kDeclaration, kFed, kWhole };
  // The body that response holds, read whole.
  XMLRPCClientImpl::Answer ReadWhole(Orv_Net_HTTP::HTTPResponseMessage& response,
                                     XMLRPCValue& value, XMLRPCValue& fault);
  // The reading of the body of response.
  void Begin(Orv_Net_HTTP::HTTPResponseMessage& response);
  void Element(XMLRPCValue&& value) override;
  void Member(std::string&& name, XMLRPCValue&& value) override;
  // The text's set, once its declaration has come or the body has ended:
  // the reading goes on fed or whole.
  void Decide();
  // The reader, fed text first.
  void StartReader(const char* text, std::size_t size);

  const XMLRPCTextSettings& m_settings;
  ResultSink* m_result;
  std::size_t m_handed = 0;
  bool m_taken = false;
  Mode m_mode = Mode::kDeclaration;
  std::string m_charset;     // of the Content-Type
  std::vector<char> m_head;  // the bytes before the decision, or the whole body
  ResponseValues m_values;
  std::optional<IncrementalReader> m_reader;
};

}  // namespace Orv_Net_XMLRPC

#endif
