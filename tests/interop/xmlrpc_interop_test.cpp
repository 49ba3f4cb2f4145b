// Python's xmlrpc.client as an independent peer: it must read every value
// the library writes as the same value, and the library must read what it
// writes (line-broken Base64, doubles in repr form, escaped strings, nested
// structs and arrays) as the same value. The oracle runs as a child process
// with bounded input and output and a time-out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ValueTestSupport.h"
#include "errors/COrvException.h"
#include "xmlrpc/XMLRPCValue.h"
#include "xmlrpc/encoding/ReparsingReader.h"
#include "xmlrpc/encoding/XMLText.h"
#include "xmlrpc/value/ValueKinds.h"

namespace {

using json = nlohmann::json;
using namespace Orv_Net_XMLRPC;
using Bytes = std::vector<unsigned char>;

// 64 MiB, checked after each read, so the output may pass it by at most one buffer.
constexpr std::size_t kMaxOutput = 64u << 20;
constexpr auto kTimeLimit = std::chrono::seconds(120);

// status is the raw value from waitpid, to be read with the WIFEXITED family. If finished is false
// the output may be incomplete and must not be parsed.
struct ChildResult {
  bool finished = false;
  int status = -1;
  std::string output;
};

// Runs program with args, feeding it input on stdin and collecting stdout,
// until it exits, its output exceeds kMaxOutput, or kTimeLimit passes; in
// the last two cases the child is killed.
ChildResult RunChild(const std::vector<std::string>& args, const std::string& input) {
  ChildResult result;
  // Named from the child's side: it reads in[0] and writes out[1], and the parent keeps the other
  // two ends.
  int in[2];
  int out[2];
  if (pipe(in) != 0 || pipe(out) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return result;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    // The originals are closed once they are duplicated. A child that kept in[1] open would hold
    // its own stdin open and never see its end.
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    // The pointers refer to the strings in args, which live until execv replaces the process. The
    // list must end with a null pointer.
    std::vector<char*> argv;
    for (const auto& a : args) {
      argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    // Does no search in PATH, so the first argument must be a path. It returns only on failure,
    // and _exit then leaves without running the exit handlers or flushing the buffers copied from
    // the test process.
    execv(argv[0], argv.data());
    _exit(127);
  }
  // While the parent held out[1] open, reading out[0] would never reach the end of the output.
  close(in[0]);
  close(out[1]);
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    close(in[1]);
    close(out[0]);
    return result;
  }
  // Writing to a child that has exited then fails with EPIPE instead of ending the test process.
  // Set after fork, because an ignored signal stays ignored across exec and the child should not
  // inherit that.
  signal(SIGPIPE, SIG_IGN);
  // A blocking write of a large input could stall while the child itself stalls on a full output
  // pipe, and neither would go on.
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  std::size_t written = 0;
  int toChild = in[1];
  // One deadline for the whole run; each poll gets only what is left of it.
  const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
  bool overflow = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || overflow) {
      break;
    }
    // Once the input is closed, only the first entry is polled, and the second keeps its revents
    // of 0.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {toChild, POLLOUT, 0}};
    const int ready = poll(fds, toChild >= 0 ? 2 : 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) {
      break;
    }
    if (toChild >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      const ssize_t n = write(toChild, input.data() + written, input.size() - written);
      if (n > 0) {
        written += static_cast<std::size_t>(n);
      }
      // After a failure such as EPIPE the rest of the input is given up, but the child's output is
      // still collected.
      if (n < 0 && errno != EAGAIN) {
        written = input.size();
      }
      // Closing the pipe is how the child learns that its input is complete.
      if (written == input.size()) {
        close(toChild);
        toChild = -1;
      }
    }
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char buffer[65536];
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) {
        result.finished = true;
        break;
      }
      result.output.append(buffer, static_cast<std::size_t>(n));
      overflow = result.output.size() > kMaxOutput;
    }
  }
  if (toChild >= 0) {
    close(toChild);
  }
  close(out[0]);
  // Must come before waitpid, which would otherwise wait for a child that may run on.
  if (!result.finished) {
    kill(pid, SIGKILL);
  }
  waitpid(pid, &result.status, 0);
  return result;
}

// The oracle's description of a value (see xmlrpc_oracle.py).
json Describe(XMLRPCValue& v) {
  switch (v.GetType()) {
    case XMLRPCValue::TypeInt:
      return {{"int", static_cast<int&>(v)}};
    case XMLRPCValue::TypeInt64:
      return {{"i8", static_cast<std::int64_t&>(v)}};
    case XMLRPCValue::TypeBoolean:
      return {{"boolean", static_cast<bool&>(v)}};
    case XMLRPCValue::TypeString:
      return {{"string", static_cast<std::string&>(v)}};
    case XMLRPCValue::TypeDouble:
      return {{"double", static_cast<double&>(v)}};
    // struct tm counts years from 1900 and months from 0, so 98 and 6 become 1998 and 7. "after"
    // joins fraction and zone as they follow the seconds: "25" without a zone gives ".25", and
    // "123456" with "+00:00" gives ".123456+00:00".
    case XMLRPCValue::TypeDateTime: {
      const struct tm& t = v;
      const std::string fraction = v.GetFractionalSeconds();
      return {{"dateTime",
               {{"y", t.tm_year + 1900},
                {"mo", t.tm_mon + 1},
                {"d", t.tm_mday},
                {"h", t.tm_hour},
                {"mi", t.tm_min},
                {"s", t.tm_sec},
                {"after", (fraction.empty() ? "" : "." + fraction) + v.GetTimeZone()}}}};
    }
    case XMLRPCValue::TypeBinary:
      return {{"base64", static_cast<Bytes&>(v)}};
    case XMLRPCValue::TypeStruct: {
      // Created as an object explicitly, so that an empty struct gives {} and not null; the array
      // below does likewise.
      json members = json::object();
      for (auto& [name, member] : v.Members()) {
        members[name] = Describe(member);
      }
      return {{"struct", members}};
    }
    case XMLRPCValue::TypeArray: {
      json elements = json::array();
      for (unsigned int i = 0; i < v.Length(); ++i) {
        elements.push_back(Describe(v[i]));
      }
      return {{"array", elements}};
    }
    case XMLRPCValue::TypeEmpty:
      break;
  }
  ADD_FAILURE() << "the oracle has no form for an empty value";
  return nullptr;
}

// The cases that real peers are known to write in their own way, then
// random nested values.
std::vector<XMLRPCValue> Cases() {
  std::vector<XMLRPCValue> cases;
  XMLRPCValue entities("");
  // Holds the characters that XML text must escape, "]]>" included, which may not stand literally
  // in character data.
  static_cast<std::string&>(entities) = "a < b && c > d \"q\" 'a' ]]>";
  cases.push_back(entities);
  cases.push_back(XMLRPCValue(""));
  XMLRPCValue emptyArray;
  emptyArray.FromXML("<array><data/></array>");
  cases.push_back(emptyArray);
  XMLRPCValue emptyStruct;
  emptyStruct.FromXML("<struct/>");
  cases.push_back(emptyStruct);
  // 200 bytes make 268 characters of Base64. The values wrap at 256, so index 37 gives 259 - 256 =
  // 3.
  Bytes bytes(200);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<unsigned char>(i * 7);
  }
  cases.push_back(XMLRPCValue(bytes));  // several lines of Base64
  // The fraction is 1/64, which binary holds exactly, so the comparison needs no tolerance.
  cases.push_back(XMLRPCValue(-1234567.015625));
  cases.push_back(XMLRPCValue(0.5));
  struct tm t {};
  t.tm_year = 98;
  t.tm_mon = 6;
  t.tm_mday = 17;
  t.tm_hour = 14;
  t.tm_min = 8;
  t.tm_sec = 55;
  // -1 marks what the date's text does not carry.
  t.tm_wday = t.tm_yday = t.tm_isdst = -1;
  cases.push_back(XMLRPCValue(t));
  // A zone and fractional seconds, which Python's DateTime keeps as text.
  for (const auto& [fraction, zone] : {std::pair<const char*, const char*>{"", "Z"},
                                       {"", "+01:00"},
                                       {"", "-0530"},
                                       {"25", ""},
                                       {"123456", "+00:00"}}) {
    XMLRPCValue zoned(t);
    zoned.SetFractionalSeconds(fraction);
    zoned.SetTimeZone(zone);
    cases.push_back(zoned);
  }
  // A fixed seed gives the same values in every run, so a failing case number can be found again.
  orvtest::RandomValues random(424242);
  while (cases.size() < 400) {
    cases.push_back(random.Next(4));
  }
  return cases;
}

TEST(PythonOracle, AgreesInBothDirections) {
  std::vector<XMLRPCValue> values = Cases();
  json request = {{"cases", json::array()}};
  for (auto& v : values) {
    // The position in this list is the case's index: mismatches name it, and dumps must come back
    // in the same order.
    request["cases"].push_back(
        {{"xml", "<?xml version=\"1.0\"?><methodResponse><params><param><value>" + v.ToXML() +
                     "</value></param></params></methodResponse>"},
         {"value", Describe(v)}});
  }
  // -I runs Python isolated from its environment variables and the user's own packages.
  const ChildResult child = RunChild(
      {ORVNET_PYTHON, "-I", ORVNET_TEST_DATA_DIR "/interop/xmlrpc_oracle.py"}, request.dump());
  ASSERT_TRUE(child.finished) << "the oracle did not finish in time or wrote too much";
  ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0)
      << "the oracle failed; its output: " << child.output.substr(0, 2000);
  const json reply = json::parse(child.output);

  // Library to Python.
  for (const auto& m : reply["mismatches"]) {
    ADD_FAILURE() << "xmlrpc.client reads case " << m["index"] << " as " << m["got"].dump()
                  << ", expected " << m["expected"].dump();
  }

  // Python to library.
  const auto& dumps = reply["dumps"];
  // Fatal, because the loop below indexes dumps by the position in values.
  ASSERT_EQ(dumps.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string text = dumps[i].get<std::string>();
    SCOPED_TRACE(text);
    // Caught for each case, so one unreadable text does not keep the rest from being checked.
    try {
      const XMLTree tree = ParseXMLText(text.c_str());
      XMLRPCValue read;
      ReadValueElement(read, tree.get_child("methodResponse.params.param.value"));
      EXPECT_EQ(read, values[i]) << "case " << i;
    } catch (const orvan::COrvException& e) {
      ADD_FAILURE() << "case " << i << ": " << orvtest::Narrow(e.GetMessage());
    }
  }
}

}  // namespace
