// The HTTP client on a Unix socket: a client made from parts reaches its
// server through the socket-path setting, with its credentials and its kept
// connection as over TCP; a bound that ends a request names the socket; and
// a kept client goes back to TCP when the setting is cleared.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestServer.h"
#include "errors/GenericException.h"
#include "http/HTTPClientSettings.h"
#include "http/HTTPMessages.h"
#include "http/IHTTPClient.h"
#include "platform/SystemError.h"

namespace {

using namespace Orv_Net_HTTP;
using orvtest::Reply;
using orvtest::ServerConnection;
using orvtest::TestServer;

class UnixSocketTest : public testing::Test {
 protected:
  void SetUp() override {
    // A writable array and not a pointer to a literal, because mkdtemp replaces the X's in place
    // with the name that it chose.
    char pattern[] = "/tmp/orvnet-unix.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
    m_socket = m_folder + "/http.sock";
  }
  // The servers are locals of the test bodies, so they are gone before the folder and the socket
  // file in it are removed.
  void TearDown() override { std::filesystem::remove_all(m_folder); }

  // Host and port are still given, though the socket path decides where the connection goes. The
  // host shows up in the Host header, and the port matters once the path is cleared.
  std::unique_ptr<IHTTPClient> ClientOnSocket(int port = 80) const {
    auto client = HTTPClientFactory::GetHTTPClient(L"localhost", port, false);
    HTTPClientSettings settings;
    settings.unixSocketPath = m_socket;
    client->SetSettings(settings);
    return client;
  }

  static std::string Body(HTTPResponseMessage& response) {
    const std::vector<char>& bytes = response.GetContent().GetContent();
    return bytes.empty() ? std::string() : std::string(bytes.data(), bytes.size() - 1);
  }

  std::string m_folder;
  std::string m_socket;
};

TEST_F(UnixSocketTest, AClientFromPartsGoesThroughTheSocketWithItsCredentials) {
  TestServer server(
      [](ServerConnection& connection) {
        // Answers request after request on one connection until the client leaves; a handler that
        // returned after one reply would close it and leave nothing to keep.
        while (connection.ReadRequest() && connection.Write(Reply(200, "ok"))) {
        }
      },
      m_socket);
  auto client = ClientOnSocket();
  client->SetCredentials(std::string("user"), std::string("secret"), 1);
  for (int i = 0; i < 2; ++i) {
    HTTPResponseMessage response;
    client->SendRequest(response, HTTPRequestMessage(HTTPMethod::POST, L"/RPC2"));
    EXPECT_EQ(Body(response), "ok");
  }
  // Both requests must have used the same connection; a client that reconnected for the second
  // would make this 2.
  EXPECT_EQ(server.ConnectionsAccepted(), 1) << "the connection is kept";
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].find("\r\nHost: localhost\r\n"), std::string::npos) << requests[0];
  EXPECT_NE(requests[0].find("\r\nAuthorization: Basic dXNlcjpzZWNyZXQ=\r\n"), std::string::npos)
      << requests[0];
}

TEST_F(UnixSocketTest, ABoundThatEndsARequestNamesTheSocket) {
  TestServer server(
      [](ServerConnection& connection) {
        // Reads the request but never answers, and holds the connection open so that the client
        // meets its idle time-out and not a close.
        if (connection.ReadRequest()) {
          connection.WaitForClientClose();
        }
      },
      m_socket);
  auto client = ClientOnSocket();
  // Starts from the client's current settings because SetSettings replaces them as a whole: a
  // fresh object would drop the socket path and send the request to TCP port 80.
  HTTPClientSettings settings = client->GetSettings();
  settings.idleTimeout = std::chrono::milliseconds(200);
  client->SetSettings(settings);
  HTTPResponseMessage response;
  try {
    client->SendRequest(response, HTTPRequestMessage(HTTPMethod::POST, L"/RPC2"));
    ADD_FAILURE() << "no error";
  } catch (GenericException* e) {
    EXPECT_EQ(e->GetCause(), GenericException::Cause::IdleTimeout);
    EXPECT_NE(e->GetMessageUTF8().find("(Unix socket " + m_socket + ")"), std::string::npos)
        << e->GetMessageUTF8();
    e->Delete();
  }
}

TEST_F(UnixSocketTest, AKeptClientGoesBackToTCPWhenTheSettingIsCleared) {
  TestServer onSocket(
      [](ServerConnection& connection) {
        while (connection.ReadRequest() && connection.Write(Reply(200, "socket"))) {
        }
      },
      m_socket);
  TestServer onPort([](ServerConnection& connection) {
    while (connection.ReadRequest() && connection.Write(Reply(200, "port"))) {
    }
  });
  // The client gets the TCP server's real port from the start, so it has somewhere to go when the
  // path is cleared.
  auto client = ClientOnSocket(onPort.Port());
  // Switches in both directions. Both servers keep their connections open after a reply, so a
  // client that reused the kept one after a change would receive the other server's body.
  for (const char* expected : {"socket", "port", "socket"}) {
    SCOPED_TRACE(expected);
    // Fresh settings in each round: for "port" the path is simply left unset, and that is what
    // clears the one from the round before.
    HTTPClientSettings settings;
    if (std::string(expected) == "socket") {
      settings.unixSocketPath = m_socket;
    }
    client->SetSettings(settings);
    HTTPResponseMessage response;
    client->SendRequest(response, HTTPRequestMessage(HTTPMethod::POST, L"/RPC2"));
    EXPECT_EQ(Body(response), expected);
  }
}

}  // namespace
