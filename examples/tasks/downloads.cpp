// A download manager (aria2, or the example server's stand-in): adds a URI
// paused, reads its status, removes it, each call with the secret token.
// downloads.py is the same program in Python.
//
//   downloads URL SECRET URI
#include <iostream>
#include <map>

#include <orvnet/xmlrpc/XMLRPCClient.h>

struct Status {
  std::string gid, status, completedLength, totalLength;
};
ORVNET_XMLRPC_STRUCT(Status, gid, status, completedLength, totalLength)

int main(int, char** argv) try {
  Orv_Net_XMLRPC::XMLRPCClient aria2{std::string(argv[1])};
  const std::string token = std::string("token:") + argv[2];
  const std::map<std::string, std::string> options = {{"pause", "true"}};
  auto gid = aria2.Call<std::string>("aria2.addUri", token, std::vector{argv[3]}, options);
  Status s = aria2.Call<Status>("aria2.tellStatus", token, gid);
  std::cout << s.gid << " " << s.status << " " << s.completedLength << "/" << s.totalLength << "\n";
  std::cout << "removed " << aria2.Call<std::string>("aria2.remove", token, gid) << "\n";
} catch (const std::exception& e) {
  std::cerr << "error: " << e.what() << "\n";
  return 1;
}
