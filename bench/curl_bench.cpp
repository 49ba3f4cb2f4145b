// The calls limit: a bare libcurl loop that posts the same documents as the
// XML-RPC clients over one reused handle (one kept-alive connection) and
// collects the body, without building or reading any XML.
#include "BenchReport.h"
#include "Payloads.h"

#include <curl/curl.h>

#include <memory>
#include <string>

namespace {

extern "C" size_t Collect(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

class Handle {
 public:
  Handle() : m_curl(curl_easy_init()) {
    m_headers = curl_slist_append(m_headers, "Content-Type: text/xml");
    // libcurl of this generation waits for "100 Continue" before a body of
    // more than 1 KiB; a bare loop sends at once.
    m_headers = curl_slist_append(m_headers, "Expect:");
  }
  ~Handle() {
    curl_slist_free_all(m_headers);
    curl_easy_cleanup(m_curl);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  // Returns the status code, or 0 with the message in error.
  long Post(const std::string& url, const std::string& body, std::string& response,
            std::string& error) {
    char message[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, m_headers);
    curl_easy_setopt(m_curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &response);
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, message);
    curl_easy_setopt(m_curl, CURLOPT_TIMEOUT, 30L);
    const CURLcode code = curl_easy_perform(m_curl);
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, nullptr);
    if (code != CURLE_OK) {
      error = *message != '\0' ? message : curl_easy_strerror(code);
      return 0;
    }
    long status = 0;
    curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }

 private:
  CURL* m_curl;
  curl_slist* m_headers = nullptr;
};

void Call(benchmark::State& state, Handle& handle, const std::string& path,
          const std::string& body) {
  if (orvbench::ServerPort() == 0) {
    state.SkipWithError("ORVNET_BENCH_PORT is not set: no server to call");
    return;
  }
  const std::string url = orvbench::ServerURL(path);
  std::string response;
  for (auto _ : state) {
    response.clear();
    std::string error;
    const long status = handle.Post(url, body, response, error);
    if (status != 200) {
      state.SkipWithError(status == 0 ? error.c_str() : "the server did not answer 200");
      break;
    }
    benchmark::DoNotOptimize(response.data());
  }
}

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  // One handle for every call of the run: the connection stays open.
  auto handle = std::make_shared<Handle>();
  const std::string small = orvbench::SmallCallDocument();
  const std::string large = orvbench::LargeCallDocument();
  benchmark::RegisterBenchmark("call/curl/small", [handle, small](benchmark::State& state) {
    Call(state, *handle, "/RPC2", small);
  })->UseRealTime();
  benchmark::RegisterBenchmark("call/curl/64k", [handle, large](benchmark::State& state) {
    Call(state, *handle, "/RPC2", large);
  })->UseRealTime();
  benchmark::RegisterBenchmark("call/curl/1m", [handle, small](benchmark::State& state) {
    Call(state, *handle, "/1m", small);
  })->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  benchmark::ClearRegisteredBenchmarks();
  handle.reset();
  curl_global_cleanup();
  return 0;
}
