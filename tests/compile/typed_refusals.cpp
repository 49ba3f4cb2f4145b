// Each CASE is a use of the typed calls that must not compile, and must
// say why in the words of its static_assert; CASE 0 is the same program
// with types that convert, and must compile.
#include <string>
#include <string_view>

#include "xmlrpc/XMLRPCClient.h"

struct Opaque {
  int held = 0;
};

void Use(Orv_Net_XMLRPC::XMLRPCClient& client) {
#if CASE == 0
  client.Call<std::string>("m", std::string_view("text"), "text", 1);
#elif CASE == 1
  client.Call<std::string_view>("m");
#elif CASE == 2
  client.Call<const char*>("m");
#elif CASE == 3
  client.Call<int>("m", Opaque{});
#elif CASE == 4
  client.Call<Opaque>("m");
#elif CASE == 5
  Orv_Net_XMLRPC::TypedMulticall batch;
  batch.Add<std::string_view>("m");
#endif
}
