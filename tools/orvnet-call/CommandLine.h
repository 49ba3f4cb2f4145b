// The tool's command line read into Options, with getopt_long: short flags
// combine (-v, -h), an option's value follows it as the next argument or,
// for a long option, after an equals sign (--user=ann), and "--" ends the
// options. Options may come anywhere before "--". A long option is taken
// only under its whole name, so that an option added later cannot make a
// shortened one ambiguous.
#ifndef ORVNET_TOOLS_COMMANDLINE_H
#define ORVNET_TOOLS_COMMANDLINE_H

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Output.h"
#include "xmlrpc/XMLRPCClient.h"

namespace orvcall {

// What the command line asks for.
enum class Mode {
  kCall,       // URL METHOD [ARG...]
  kList,       // --list URL
  kMulticall,  // --multicall URL, the calls on standard input
};

struct Options {
  std::string user;
  bool hasUser = false;
  std::string passwordVariable;
  std::string tokenVariable;
  Mode mode = Mode::kCall;
  OutputForm form = OutputForm::kReadable;
  std::optional<std::chrono::milliseconds> timeout;
  std::vector<std::pair<std::string, std::string>> headers;
  bool compress = true;
  bool verbose = false;
  bool strict = false;
  std::optional<Orv_Net_XMLRPC::MulticallForm> multicallForm;
  bool version = false;
  // --retry N: the tries after the first; --retry-all-errors also retries
  // where the server may have run the call.
  std::optional<int> retry;
  bool retryAllErrors = false;
  // TLS, proxy, cookies and Digest, under curl's names: --cacert,
  // --capath, --cert, --key, --pass-env (the variable that holds the key's
  // passphrase), --pinnedpubkey, --proxy, --proxy-pass-env (the variable
  // that holds the proxy's password), --noproxy, --cookie (a cookie file
  // read), --cookie-jar (a cookie file written) and --digest.
  std::string caFile;
  std::string caDirectory;
  std::string certificateFile;
  std::string keyFile;
  std::string passphraseVariable;
  std::string pinnedPublicKey;
  std::string proxy;
  std::string proxyPasswordVariable;
  std::optional<std::string> noProxy;
  std::string cookieFile;
  std::string cookieJar;
  bool digest = false;
  // --parallel: METHOD [ARG...] called on every server of --url and
  // --url-file at once, --parallel-max of them at a time.
  bool parallel = false;
  std::optional<std::size_t> parallelMax;
  std::vector<std::string> urls;
  std::vector<std::string> urlFiles;
  // --raw: a string or base64 result written as its bytes alone.
  bool raw = false;
  // --stream: each element of the result's array (each result of
  // --multicall) printed as one JSON line as it arrives.
  bool stream = false;
  // URL, METHOD and the ARGs in order. A lone "-" and an argument that
  // begins with a hyphen and a digit (a negative number) are positional.
  std::vector<std::string> positional;
};

// Reads argv[1] to argv[argc - 1] into options. Returns false when -h or
// --help asks for the usage text (the options after it are not read), and
// stops at --version with options.version set. Raises UsageError for an
// unknown option (naming it), a value that is missing or not allowed, and
// options that exclude each other. Not reentrant: it uses getopt_long's
// global state.
bool ParseOptions(int argc, char** argv, Options& options);

}  // namespace orvcall

#endif
