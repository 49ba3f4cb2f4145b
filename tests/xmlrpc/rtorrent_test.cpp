// The XML-RPC client against a real rTorrent, which speaks XML-RPC over
// SCGI only: once listening on a 127.0.0.1 port, once on a Unix socket,
// each reached through both forms of its URL. rTorrent runs in daemon mode
// with a configuration of the test's own and its session in a temporary
// folder; every wait is bounded, and it is stopped by its PID.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackPort.h"
#include "errors/COrvException.h"
#include "errors/GenericException.h"
#include "xmlrpc/XMLRPCClient.h"
#include "xmlrpc/XMLRPCValue.h"

extern char** environ;

namespace {

using Orv_Net_XMLRPC::XMLRPCClient;
using Orv_Net_XMLRPC::XMLRPCTextSettings;
using Orv_Net_XMLRPC::XMLRPCValue;

constexpr auto kReadyWithin = std::chrono::seconds(20);

// A port of 127.0.0.1 that was free a moment ago, for rTorrent to take.
int FreePort() {
  return orvtest::LoopbackPort(false).Port();
}

std::string RTorrentProgram() {
  for (const char* folder : {"/usr/bin/", "/usr/local/bin/"}) {
    const std::string path = std::string(folder) + "rtorrent";
    if (access(path.c_str(), X_OK) == 0) {
      return path;
    }
  }
  return std::string();
}

// The text of a bencoded value: a string, a number or a dictionary of them
// (keys in order, as bencoding wants).
std::string Bencoded(const std::string& text) {
  return std::to_string(text.size()) + ":" + text;
}
std::string Bencoded(long number) {
  return "i" + std::to_string(number) + "e";
}

// The SHA-1 of the one piece that the torrent's file has: the tests only
// need the torrent to load, not its data to check, so any 20 bytes do.
const std::string kPieceHash(20, '\x5A');

// rTorrent with its session in a temporary folder, listening for SCGI on
// listen ("network.scgi.open_port = ..." or "network.scgi.open_local = ...").
class RTorrent {
 public:
  explicit RTorrent(const std::string& folder, const std::string& listen) {
    std::filesystem::create_directory(folder + "/session");
    const std::string config = folder + "/rtorrent.rc";
    const int peerPort = FreePort();
    std::ofstream(config) << "session.path.set = " << folder << "/session\n"
                          << "directory.default.set = " << folder << "\n"
                          << listen << "\n"
                          << "dht.mode.set = disable\n"
                          << "protocol.pex.set = no\n"
                          << "trackers.use_udp.set = no\n"
                          << "network.port_range.set = " << peerPort << "-" << peerPort << "\n";
    std::vector<std::string> argv = {RTorrentProgram(),  "-n", "-o",
                                     "import=" + config, "-o", "system.daemon.set=true"};
    std::vector<char*> args;
    for (std::string& a : argv) {
      args.push_back(a.data());
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
      m_pid = 0;
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  ~RTorrent() {
    if (m_pid <= 0) {
      return;
    }
    kill(m_pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  RTorrent(const RTorrent&) = delete;
  RTorrent& operator=(const RTorrent&) = delete;

  // Whether it answers at url within the bound.
  bool Answers(const std::string& url) const {
    const auto deadline = std::chrono::steady_clock::now() + kReadyWithin;
    while (m_pid > 0 && std::chrono::steady_clock::now() < deadline) {
      try {
        XMLRPCValue version;
        XMLRPCClient(url).ExecuteRequest(std::string("system.client_version"), version);
        return true;
      } catch (GenericException* e) {
        e->Delete();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

 private:
  pid_t m_pid = 0;
};

// What rTorrent answers, through each form of the URL of one listener.
void CheckCalls(const std::vector<std::string>& urls, const std::string& folder) {
  XMLRPCTextSettings settings;
  settings.extensions = true;  // its numbers are i8
  long rate = 1024000;
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    XMLRPCClient client(url);
    client.SetTextSettings(settings);
    XMLRPCValue version;
    client.ExecuteRequest(std::string("system.client_version"), version);
    EXPECT_FALSE(version.AsString().empty());

    const std::vector<std::string> methods = client.ListMethods();
    EXPECT_NE(std::find(methods.begin(), methods.end(), "d.multicall2"), methods.end());

    // A throttle set and read back: the target comes first, empty.
    rate += 1024;
    XMLRPCValue ignored;
    client.ExecuteRequest(std::string("throttle.global_down.max_rate.set"),
                          {XMLRPCValue(""), XMLRPCValue(rate)}, ignored);
    XMLRPCValue read;
    client.ExecuteRequest(std::string("throttle.global_down.max_rate"), read);
    EXPECT_EQ(read.AsInt64(), rate);

    // The same calls typed.
    EXPECT_EQ(client.Call<std::string>("system.client_version"), version.AsString());
    rate += 1024;
    client.Call("throttle.global_down.max_rate.set", "", rate);
    EXPECT_EQ(client.Call<long>("throttle.global_down.max_rate"), rate);
  }

  // A torrent of one small file, loaded and listed.
  const std::string info = "d" + Bencoded("length") + Bencoded(700L) + Bencoded("name") +
                           Bencoded("orvnet-test.bin") + Bencoded("piece length") +
                           Bencoded(16384L) + Bencoded("pieces") + Bencoded(kPieceHash) + "e";
  const std::string torrent = folder + "/orvnet-test.torrent";
  std::ofstream(torrent, std::ios::binary)
      << "d" << Bencoded("announce") << Bencoded("http://127.0.0.1:9/announce") << Bencoded("info")
      << info << "e";
  XMLRPCClient client(urls.back());
  client.SetTextSettings(settings);
  XMLRPCValue ignored;
  client.ExecuteRequest(std::string("load.normal"), {XMLRPCValue(""), XMLRPCValue(torrent.c_str())},
                        ignored);
  XMLRPCValue rows;
  const auto deadline = std::chrono::steady_clock::now() + kReadyWithin;
  do {
    client.ExecuteRequest(std::string("d.multicall2"),
                          {XMLRPCValue(""), XMLRPCValue("main"), XMLRPCValue("d.name="),
                           XMLRPCValue("d.size_bytes=")},
                          rows);
  } while (rows.Length() == 0 && std::chrono::steady_clock::now() < deadline);
  ASSERT_EQ(rows.Length(), 1u);
  ASSERT_EQ(rows[0].Length(), 2u);
  EXPECT_EQ(rows[0][0].AsString(), "orvnet-test.bin");
  EXPECT_EQ(rows[0][1].AsInt64(), 700);
  const auto typedRows = client.Call<std::vector<std::vector<XMLRPCValue>>>(
      "d.multicall2", "", "main", "d.name=", "d.size_bytes=");
  ASSERT_EQ(typedRows.size(), 1u);
  EXPECT_EQ(typedRows[0], (std::vector<XMLRPCValue>{rows[0][0], rows[0][1]}));
}

class RTorrentTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (RTorrentProgram().empty()) {
      GTEST_FAIL() << "rtorrent is not installed (Debian package rtorrent; scripts/install-deps)";
    }
    char pattern[] = "/tmp/orvnet-rtorrent.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
  }
  void TearDown() override {
    if (!m_folder.empty()) {
      std::filesystem::remove_all(m_folder);
    }
  }
  std::string m_folder;
};

TEST_P(RTorrentTest, AnswersThroughBothFormsOfItsSCGIURL) {
  const bool overSocket = GetParam();
  std::vector<std::string> urls;
  std::string listen;
  if (overSocket) {
    const std::string socketPath = m_folder + "/rpc.sock";
    listen = "network.scgi.open_local = " + socketPath;
    std::string encoded;
    for (const char c : socketPath) {
      encoded += c == '/' ? std::string("%2F") : std::string(1, c);
    }
    urls = {"scgi+unix://" + socketPath, "scgi+unix://" + encoded + "/RPC2"};
  } else {
    const int port = FreePort();
    listen = "network.scgi.open_port = 127.0.0.1:" + std::to_string(port);
    urls = {"scgi://127.0.0.1:" + std::to_string(port),
            "scgi://127.0.0.1:" + std::to_string(port) + "/RPC2"};
  }
  const RTorrent rtorrent(m_folder, listen);
  ASSERT_TRUE(rtorrent.Answers(urls.front())) << "rtorrent did not answer in time";
  try {
    CheckCalls(urls, m_folder);
  } catch (const orvan::COrvException& e) {
    ADD_FAILURE() << "raised: " << e.GetMessageUTF8();
  } catch (GenericException* e) {
    ADD_FAILURE() << "raised: " << e->GetMessageUTF8();
    e->Delete();
  }
}

INSTANTIATE_TEST_SUITE_P(Listeners, RTorrentTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& listener) {
                           return listener.param ? "UnixSocket" : "Port";
                         });

}  // namespace
