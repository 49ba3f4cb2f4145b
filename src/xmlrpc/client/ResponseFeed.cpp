#include "xmlrpc/client/ResponseFeed.h"

#include <charconv>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

#include "errors/COrvException.h"
#include "xmlrpc/encoding/DocumentEncoding.h"

namespace Orv_Net_XMLRPC {

using Orv_Net_HTTP::HTTPResponseMessage;

namespace {

// The charset that response's Content-Type names, or the empty text.
std::string_view CharsetOf(const HTTPResponseMessage& response) {
  const std::string* contentType = response.FindHeader("Content-Type");
  return contentType != nullptr ? CharsetOfContentType(*contentType) : std::string_view();
}

}  // namespace

ResponseFeed::ResponseFeed(const XMLRPCTextSettings& settings, ResultSink* result)
    : m_settings(settings), m_result(result) {
}

void ResponseFeed::Begin(HTTPResponseMessage& response) {
  m_taken = true;
  m_mode = Mode::kDeclaration;
  m_head.clear();
  m_values = ResponseValues();
  m_reader.reset();
  m_charset = std::string(CharsetOf(response));
}

bool ResponseFeed::TakesBody(HTTPResponseMessage& response) {
  if (!response.IsSuccessStatusCode()) {
    return false;  // kept for the status error
  }
  // A body of a known small length, whose result is not handed out, is
  // read whole: the plain form's reader reads it faster than the builder.
  if (m_result == nullptr) {
    if (const std::string* length = response.FindHeader("Content-Length")) {
      std::size_t size = 0;
      const auto [end, error] =
          std::from_chars(length->data(), length->data() + length->size(), size);
      if (error == std::errc() && end == length->data() + length->size() &&
          size <= kWholeBodyLimit) {
        return false;
      }
    }
  }
  Begin(response);
  return true;
}

void ResponseFeed::Take(const char* bytes, std::size_t size) {
  if (m_mode == Mode::kFed) {
    m_reader->Feed(bytes, size);
    return;
  }
  m_head.insert(m_head.end(), bytes, bytes + size);
  // The declaration ends at the first '>'.
  if (m_mode == Mode::kDeclaration && std::memchr(bytes, '>', size) != nullptr) {
    Decide();
  }
}

void ResponseFeed::Decide() {
  m_mode = Mode::kWhole;
  try {
    if (FindDocumentCharset(m_head.data(), m_head.size(), m_charset) != DocumentCharset::kUTF8) {
      return;
    }
  } catch (const orvan::COrvException&) {
    return;  // raised again once the body is read whole
  }
  StartReader(m_head.data(), m_head.size());
  std::vector<char>().swap(m_head);
}

void ResponseFeed::StartReader(const char* text, std::size_t size) {
  m_mode = Mode::kFed;
  if (m_result != nullptr) {
    m_reader.emplace(m_values, m_settings, static_cast<ResultSink&>(*this));
  } else {
    m_reader.emplace(m_values, m_settings);
  }
  m_reader->Feed(text, size);
}

XMLRPCClientImpl::Answer ResponseFeed::Finish(HTTPResponseMessage& response, XMLRPCValue& value,
                                              XMLRPCValue& fault) {
  if (!m_taken && m_result == nullptr) {
    return ReadWhole(response, value, fault);
  }
  if (!m_taken) {
    // Read whole by the HTTP client, which ends it with a zero byte.
    Begin(response);
    std::vector<char> body;
    body.swap(response.Content());
    if (!body.empty() && body.back() == '\0') {
      body.pop_back();
    }
    m_head.swap(body);
  }
  if (m_mode == Mode::kDeclaration) {
    Decide();
  }
  if (m_mode == Mode::kWhole) {
    // As the HTTP client keeps a body: a zero byte behind it.
    if (!m_head.empty()) {
      m_head.push_back('\0');
    }
    std::string converted;
    if (DocumentInUTF8(m_head.data(), m_head.size(), m_charset, converted) != nullptr) {
      std::vector<char>().swap(m_head);
      StartReader(converted.data(), converted.size());
    } else {
      StartReader(m_head.data(), m_head.empty() ? 0 : m_head.size() - 1);
    }
  }
  m_reader->Finish();
  return XMLRPCClientImpl::AnswerOf(m_values, value, fault, m_settings);
}

XMLRPCClientImpl::Answer ResponseFeed::ReadWhole(HTTPResponseMessage& response, XMLRPCValue& value,
                                                 XMLRPCValue& fault) {
  // A body in another character set than UTF-8, by its declaration or
  // else by its Content-Type, is read converted.
  std::vector<char>& body = response.Content();
  std::string converted;
  const char* inUTF8 = DocumentInUTF8(body.data(), body.size(), CharsetOf(response), converted);
  // Otherwise the text is the body up to its first zero byte; the HTTP
  // client ends every body with one, but a text without it is read only as
  // far as it goes. A body that ends in one needs no search for the first.
  if (inUTF8 != nullptr) {
    // The body's bytes are not needed beside their converted text.
    std::vector<char>().swap(body);
    return XMLRPCClientImpl::ReadMethodResponse(inUTF8, value, fault, m_settings);
  }
  if (!body.empty() &&
      (body.back() == '\0' || std::memchr(body.data(), '\0', body.size()) != nullptr)) {
    return XMLRPCClientImpl::ReadMethodResponse(body.data(), value, fault, m_settings);
  }
  const std::string text(body.begin(), body.end());
  return XMLRPCClientImpl::ReadMethodResponse(text.c_str(), value, fault, m_settings);
}

void ResponseFeed::Element(XMLRPCValue&& value) {
  ++m_handed;
  m_result->Element(std::move(value));
}

void ResponseFeed::Member(std::string&& name, XMLRPCValue&& value) {
  ++m_handed;
  m_result->Member(std::move(name), std::move(value));
}

}  // namespace Orv_Net_XMLRPC
