// Peak resident memory of one reading of one payload, one process per
// measurement since the peak of a process only ever grows. A reading that
// OrvNet refuses (a tree past its memory bound) is measured all the same,
// and marked "refused".
//
//   orvnet-bench-rss <mode> <payload>
//
// Decode modes (text, pugixml, xmlrpc-c, orvnet) read <payload>.xml into
// memory and then decode it; call modes (curl-call, orvnet-call) fetch the
// body that nginx serves under /<payload> ($ORVNET_BENCH_PORT). Prints one
// JSON object: the body size, the peak resident size before the reading and
// after it (both KiB).
#include "Payloads.h"

#include <curl/curl.h>
#include <xmlrpc-c/base.h>
#include <pugixml.hpp>
#include <xmlrpc-c/base.hpp>
#include <xmlrpc-c/xml.hpp>

#ifdef ORVNET_BENCH_HAVE_VALUE
#include <errors/COrvException.h>
#include <xmlrpc/XMLRPCValue.h>
#endif
#ifdef ORVNET_BENCH_HAVE_CLIENT
#include <xmlrpc/XMLRPCClient.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A reading: gets the payload name, returns the body size in bytes and sets
// before to the peak just before the reading starts.
using Reading = std::function<std::size_t(const std::string& payload, long& before)>;

// The message of a reading that OrvNet refused, empty when it read.
std::string g_refused;

std::size_t TextOnly(const std::string& payload, long& before) {
  const std::string document = orvbench::LoadPayload(payload);
  before = orvbench::PeakKiB();
  return document.size();
}

std::size_t Pugixml(const std::string& payload, long& before) {
  const std::string document = orvbench::LoadPayload(payload);
  before = orvbench::PeakKiB();
  pugi::xml_document tree;
  if (!tree.load_buffer(document.data(), document.size())) {
    throw std::runtime_error("pugixml could not parse the payload");
  }
  return document.size();
}

std::size_t XmlrpcC(const std::string& payload, long& before) {
  xmlrpc_limit_set(XMLRPC_XML_SIZE_LIMIT_ID, 1UL << 30);
  xmlrpc_limit_set(XMLRPC_NESTING_LIMIT_ID, 100000);
  const std::string document = orvbench::LoadPayload(payload);
  before = orvbench::PeakKiB();
  xmlrpc_c::rpcOutcome outcome;
  xmlrpc_c::xml::parseResponse(document, &outcome);
  xmlrpc_c::value result = outcome.getResult();
  return document.size();
}

extern "C" size_t Collect(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

std::size_t CurlCall(const std::string& payload, long& before) {
  const std::string url = orvbench::ServerURL("/" + payload);
  const std::string request = orvbench::SmallCallDocument();
  before = orvbench::PeakKiB();
  std::string body;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK) {
    throw std::runtime_error(curl_easy_strerror(code));
  }
  return body.size();
}

#ifdef ORVNET_BENCH_HAVE_VALUE
std::size_t Orvnet(const std::string& payload, long& before) {
  std::string document = orvbench::LoadPayload(payload);
  // The returned value is read in place: ending it with a NUL where its
  // closing value tag starts spares a second copy of the text.
  const std::string value = "<param><value>";
  const std::size_t begin = document.find(value);
  const std::size_t end = document.rfind("</value></param>");
  if (begin == std::string::npos || end == std::string::npos) {
    throw std::runtime_error("the payload returns no value");
  }
  document[end] = '\0';
  before = orvbench::PeakKiB();
  Orv_Net_XMLRPC::XMLRPCValue result;
  try {
    result.FromXML(document.c_str() + begin + value.size());
  } catch (const orvan::COrvException& e) {
    g_refused = std::to_string(e.GetMessageId());
  }
  return document.size();
}
#endif

#ifdef ORVNET_BENCH_HAVE_CLIENT
std::size_t OrvnetCall(const std::string& payload, long& before) {
  const std::wstring path = L"/" + std::wstring(payload.begin(), payload.end());
  Orv_Net_XMLRPC::XMLRPCClient client(L"127.0.0.1", orvbench::ServerPort(), path.c_str(), false);
  before = orvbench::PeakKiB();
  Orv_Net_XMLRPC::XMLRPCValue result;
  std::vector<Orv_Net_XMLRPC::XMLRPCValue> params;
  params.push_back(Orv_Net_XMLRPC::XMLRPCValue(42));
  try {
    client.ExecuteRequest(L"bench.small", params, result);
  } catch (const orvan::COrvException& e) {
    g_refused = std::to_string(e.GetMessageId());
  }
  // The body size is the served file's: the client hands out the value only.
  std::ifstream file(orvbench::DataDir() + "/" + payload + ".xml",
                     std::ios::binary | std::ios::ate);
  return static_cast<std::size_t>(file.tellg());
}
#endif

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, Reading> modes = {
      {"text", TextOnly},          {"pugixml", Pugixml},
      {"xmlrpc-c", XmlrpcC},       {"curl-call", CurlCall},
#ifdef ORVNET_BENCH_HAVE_VALUE
      {"orvnet", Orvnet},
#endif
#ifdef ORVNET_BENCH_HAVE_CLIENT
      {"orvnet-call", OrvnetCall},
#endif
  };
  if (argc != 3 || modes.count(argv[1]) == 0) {
    std::fprintf(stderr, "usage: orvnet-bench-rss <mode> <payload>; modes:");
    for (const auto& mode : modes) {
      std::fprintf(stderr, " %s", mode.first.c_str());
    }
    std::fprintf(stderr, "\n");
    return 2;
  }
  long before = 0;
  std::size_t bytes = 0;
  try {
    bytes = modes[argv[1]](argv[2], before);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvnet-bench-rss %s %s: %s\n", argv[1], argv[2], e.what());
    return 1;
  }
  const std::string refused =
      g_refused.empty() ? std::string() : ", \"refused\": \"message " + g_refused + "\"";
  std::printf(
      "{\"name\": \"rss/%s/%s\", \"body_bytes\": %zu, \"before_kib\": %ld, \"peak_kib\": "
      "%ld%s}\n",
      argv[1], argv[2], bytes, before, orvbench::PeakKiB(), refused.c_str());
  return 0;
}
