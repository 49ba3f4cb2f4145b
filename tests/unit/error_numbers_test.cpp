// Every family of error carries its message number, and a failed request
// its cause and the transport's code, raised through the public interface:
// a program tells errors apart without reading their text.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "errors/COrvException.h"
#include "errors/GenericException.h"
#include "http/HTTPClientSettings.h"
#include "http/IHTTPClient.h"
#include "xmlrpc/XMLRPCClient.h"
#include "xmlrpc/XMLRPCValue.h"

using Orv_Net_HTTP::HTTPClientFactory;
using Orv_Net_HTTP::HTTPClientSettings;
using Orv_Net_XMLRPC::XMLRPCClient;
using Orv_Net_XMLRPC::XMLRPCValue;
using Cause = GenericException::Cause;

namespace {

enum class Family { Value, Pointer };

struct Row {
  const char* name;
  std::function<void()> raise;
  Family family;
  unsigned int id;
  Cause cause = Cause::None;
  std::uint32_t systemError = 0;
};

// A port on 127.0.0.1 that nothing listens on: bound, then closed.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ADD_FAILURE() << "no port";
  }
  close(fd);
  return ntohs(address.sin_port);
}

// Runs row.raise and checks what it raised against the row.
void RaiseAsRow(const Row& row) {
  SCOPED_TRACE(row.name);
  try {
    row.raise();
    ADD_FAILURE() << "nothing was raised";
  } catch (const orvan::COrvException& e) {
    EXPECT_EQ(row.family, Family::Value) << "raised by value";
    EXPECT_EQ(e.GetMessageId(), row.id);
    EXPECT_EQ(orvan::COrvException(e).GetMessageId(), row.id) << "a copy";
    EXPECT_NE(e.GetMessage(), orvan::COrvException(L"").GetMessage()) << "no text";
  } catch (GenericException* e) {
    EXPECT_EQ(row.family, Family::Pointer) << "raised by pointer";
    EXPECT_EQ(e->GetMessageId(), row.id);
    EXPECT_EQ(e->GetCause(), row.cause);
    EXPECT_EQ(e->GetSystemError(), row.systemError);
    EXPECT_FALSE(e->m_message.empty()) << "no text";
    e->Delete();
  }
}

HTTPClientSettings NoConnectTimeout() {
  HTTPClientSettings settings;
  settings.connectTimeout = std::chrono::milliseconds(0);
  return settings;
}

}  // namespace

TEST(ErrorNumbers, EachFamilyCarriesItsNumberAndCause) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(FreePort()) + "/RPC2";
  const std::vector<Row> rows = {
      {"a typed read of the wrong kind",
       [] {
         XMLRPCValue value;
         static_cast<void>(static_cast<int&>(value));
       },
       Family::Value, 12447},
      {"a member that is not there",
       [] { static_cast<void>(XMLRPCValue::EmptyStruct().GetMember("pid")); }, Family::Value,
       13003},
      {"an int past 32 bits", [] { XMLRPCValue().FromXML("<int>99999999999</int>"); },
       Family::Value, 13000},
      {"an unsigned number past 64 bits", [] { static_cast<void>(XMLRPCValue(~0ULL)); },
       Family::Value, 13050},
      {"a URL of another scheme, HTTP client",
       [] { HTTPClientFactory::FromURL("ftp://127.0.0.1/"); }, Family::Pointer, 13121},
      {"a URL of another scheme, XML-RPC client", [] { XMLRPCClient("ftp://127.0.0.1/"); },
       Family::Value, 13121},
      {"a refused setting, HTTP client",
       [] { HTTPClientFactory::FromURL("http://127.0.0.1/")->SetSettings(NoConnectTimeout()); },
       Family::Pointer, 13100},
      {"a refused setting, XML-RPC client",
       [] { XMLRPCClient("http://127.0.0.1/").SetClientSettings(NoConnectTimeout()); },
       Family::Value, 13100},
      {"a user name not UTF-8, HTTP client",
       [] {
         HTTPClientFactory::FromURL("http://127.0.0.1/")
             ->SetCredentials(std::string("\xFF"), std::string(), 1);
       },
       Family::Pointer, 13140},
      {"a password with a NUL, XML-RPC client",
       [] {
         XMLRPCClient("http://127.0.0.1/")
             .SetCredentials(std::string("u"), std::string("p\0", 2), 1);
       },
       Family::Value, 13141},
      {"a session token not UTF-8, HTTP client",
       [] {
         HTTPClientFactory::FromURL("http://127.0.0.1/")->SetSessionToken(std::string("\xC3"));
       },
       Family::Pointer, 13142},
      {"a session token not UTF-8, XML-RPC client",
       [] { XMLRPCClient("http://127.0.0.1/").SetSessionToken(std::string("\xC3")); },
       Family::Value, 13142},
      {"a connection refused",
       [refused] {
         XMLRPCValue result;
         XMLRPCClient(refused).ExecuteRequest(std::string("add"), {}, result);
       },
       Family::Pointer, 12811, Cause::Connect, 12029},
  };
  for (const Row& row : rows) {
    RaiseAsRow(row);
  }
}

// A process at its limit of file descriptors is told so, not that the
// server could not be reached; the message keeps its text.
TEST(ErrorNumbers, NoFreeDescriptorIsToldAsSuch) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(FreePort()) + "/RPC2";
  XMLRPCClient client(refused);
  XMLRPCValue result;
  // The client's own handles first, with a descriptor to spare.
  RaiseAsRow({"refused with descriptors to spare",
              [&] { client.ExecuteRequest(std::string("add"), {}, result); }, Family::Pointer,
              12811, Cause::Connect, 12029});
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  rlimit low = limit;
  low.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> taken;
  for (int fd = dup(0); fd >= 0; fd = dup(0)) {
    taken.push_back(fd);
  }
  RaiseAsRow({"no descriptor free", [&] { client.ExecuteRequest(std::string("add"), {}, result); },
              Family::Pointer, 12811, Cause::NoDescriptor, 4});
  for (int fd : taken) {
    close(fd);
  }
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
}
