// The command line's TLS identity, proxy, cookie files and Digest, checked
// and turned into the client's settings.
#ifndef ORVNET_TOOLS_CONNECTIONOPTIONS_H
#define ORVNET_TOOLS_CONNECTIONOPTIONS_H

#include <functional>
#include <string>

#include "CommandLine.h"
#include "SecretMask.h"
#include "http/HTTPClientSettings.h"
#include "xmlrpc/XMLRPCClient.h"

namespace orvcall {

// Reads an environment variable; null when it is not set.
using Environment = std::function<const char*(const std::string& name)>;

// Raises UsageError for options that need another one or exclude each
// other: --pass-env without --cert or --key, --proxy-pass-env without
// --proxy, --digest without --user or with --token-env.
void CheckConnectionOptions(const Options& options);

// The proxy URL that --proxy and --proxy-pass-env give: the URL as it
// stands, or with the variable's password put after its user name,
// percent-encoded. Raises UsageError for a password written in the URL
// (every user of the machine could read it), for --proxy-pass-env with a
// URL that names no user, and for a variable that is not set.
std::string ProxyURL(const Options& options, const Environment& environment);

// The options' TLS identity, proxy and cookie store into settings; the
// passphrase and the proxy's password come from the environment and are
// added to mask. The cookie store is on with --cookie or --cookie-jar.
void ApplyConnectionOptions(const Options& options, const Environment& environment,
                            Orv_Net_HTTP::HTTPClientSettings& settings, SecretMask& mask);

// The lines of --cookie's file, for XMLRPCClient::AddCookies; UsageError
// when the file cannot be read.
std::string ReadCookieFile(const std::string& path);

// The client's cookies into --cookie-jar's file, in the Netscape
// cookie-file form that --cookie reads; false when it cannot be written.
bool WriteCookieJar(const std::string& path, const Orv_Net_XMLRPC::XMLRPCClient& client);

}  // namespace orvcall

#endif
