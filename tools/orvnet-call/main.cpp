// orvnet-call: calls one XML-RPC method, or a batch of them, or lists the
// server's methods, and prints what came back.
//
// Exit status: 0 the call (every call of a batch) returned a value; 1 the
// server answered with a fault (its fault string on standard error; in a
// batch, a fault of any call, printed in its place); 2 the command line,
// the transport or the HTTP exchange failed (one line on standard error).
#include <stdio.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CallArguments.h"
#include "CallLines.h"
#include "CommandLine.h"
#include "ConnectionOptions.h"
#include "ErrorLine.h"
#include "ExchangePrinter.h"
#include "LocaleText.h"
#include "OrvNetVersion.h"
#include "Output.h"
#include "ParallelLines.h"
#include "ResponseSummary.h"
#include "SecretMask.h"
#include "UTF8.h"
#include "errors/COrvException.h"
#include "errors/GenericException.h"
#include "http/HTTPClientSettings.h"
#include "http/ServerURL.h"
#include "platform/CException.h"
#include "xmlrpc/XMLRPCBatch.h"
#include "xmlrpc/XMLRPCClient.h"
#include "xmlrpc/XMLRPCValue.h"

namespace {

using Orv_Net_XMLRPC::XMLRPCCallResult;
using Orv_Net_XMLRPC::XMLRPCClient;
using Orv_Net_XMLRPC::XMLRPCFault;
using Orv_Net_XMLRPC::XMLRPCValue;
using orvcall::Mode;
using orvcall::Narrow;
using orvcall::OneLine;
using orvcall::Options;
using orvcall::OutputForm;
using orvcall::SecretMask;
using orvcall::ServerLine;
using orvcall::UsageError;
using orvcall::Widen;

// Run returns these to main as the process status. With --parallel the status is a count instead,
// so there 1 means one failed server, not a fault in particular.
constexpr int kExitOK = 0;
constexpr int kExitFault = 1;
constexpr int kExitError = 2;
// With --parallel the status is the number of servers that failed, up to
// this many.
constexpr int kMostFailuresCounted = 100;

// What the error line at the end needs to know of the run.
struct Report {
  // Texts from the server (fault strings, messages that quote them) are
  // escaped: standard error is a terminal, or --json was asked for.
  bool escape = isatty(STDERR_FILENO) == 1;
  // The last response that came, for the error line to describe.
  std::optional<orvcall::ResponseSummary> response;
};

// Printed on standard output when ParseOptions returns false. Numbers in it repeat constants by
// hand: 1000 and 50 for --parallel-max are kMaxParallel and kDefaultParallel, the 100 under the
// exit status is kMostFailuresCounted, and the waits of --retry are those that ReadTransfer sets.
// Change them together.
const char kUsage[] =
    "Usage: orvnet-call [OPTIONS] URL METHOD [ARG...]\n"
    "       orvnet-call [OPTIONS] --list URL\n"
    "       orvnet-call [OPTIONS] --multicall URL < CALLS\n"
    "       orvnet-call [OPTIONS] --parallel --url URL... METHOD [ARG...]\n"
    "\n"
    "Calls the XML-RPC method METHOD at URL and prints the value it returns;\n"
    "or lists the server's methods; or sends the calls that standard input\n"
    "holds as one system.multicall and prints each call's result.\n"
    "\n"
    "URL      http://HOST[:PORT][/PATH] or https://HOST[:PORT][/PATH]; the port\n"
    "         defaults to 80 and 443, the path to /RPC2. An IPv6 address goes\n"
    "         in brackets: http://[::1]:8080/RPC2. Credentials do not belong in\n"
    "         it: use --user. A Unix socket: unix:///PATH (HTTP, the path\n"
    "         /RPC2) or http+unix://%2FPATH/RPC2; SCGI: scgi://HOST:PORT[/PATH]\n"
    "         or scgi+unix:///PATH.\n"
    "METHOD   the method name, such as system.listMethods.\n"
    "ARG      one parameter each, in order, typed by a prefix:\n"
    "           i:5                    int (32-bit)\n"
    "           i8:5000000000          i8, a 64-bit integer\n"
    "           b:true  b:0            boolean (true, false, 1, 0)\n"
    "           d:2.5                  double\n"
    "           s:text                 string, taken as it stands\n"
    "           t:19980717T14:08:55    dateTime.iso8601 (or a date: t:19980717),\n"
    "                                  optionally with fractional seconds and a\n"
    "                                  zone: t:19980717T14:08:55.25+01:00\n"
    "           b64:SGVsbG8=           base64, the bytes of the Base64 text\n"
    "           json:{\"a\":1,\"b\":[1,\"x\"]}\n"
    "                                  any value written as JSON: objects are\n"
    "                                  structs, arrays arrays, whole numbers ints\n"
    "                                  (i8 beyond 32 bits), other numbers doubles\n"
    "           env:s:VAR              the text of a typed argument taken from\n"
    "                                  the environment variable VAR, any prefix\n"
    "                                  above after env: (env:i:VAR, env:json:VAR);\n"
    "                                  for a secret such as a token, which errors\n"
    "                                  never show\n"
    "         An argument without a prefix is an int when it is a whole number\n"
    "         (i8 beyond 32 bits), otherwise a string; write s:42 for the string\n"
    "         \"42\", s:env:x for the string \"env:x\".\n"
    "CALLS    for --multicall, one call a line, as a JSON object:\n"
    "           {\"method\": \"add\", \"params\": [2, 3]}\n"
    "           {\"method\": \"echo\", \"args\": [\"b64:SGVsbG8=\", \"env:s:TOKEN\"]}\n"
    "         \"params\" are JSON values, read as json: reads them; \"args\" are\n"
    "         strings in the ARG syntax above, for base64, dateTime.iso8601 and\n"
    "         env: values. Neither: no parameters. Blank lines are skipped.\n"
    "\n"
    "Options: anywhere before --; short ones combine, and a long one's value may\n"
    "follow an equals sign (--user=NAME). An unknown option is an error.\n"
    "  -u, --user NAME          send Basic credentials for NAME. The password is\n"
    "                           read from the variable that --password-env names,\n"
    "                           or else asked for at the terminal (not echoed); it\n"
    "                           is never taken from the command line, where every\n"
    "                           user of the machine could read it.\n"
    "      --password-env VAR   read the password from the environment variable VAR.\n"
    "      --token-env VAR      send \"Authorization: Session <token>\", the token read\n"
    "                           from the environment variable VAR (instead of Basic\n"
    "                           credentials).\n"
    "      --list               call system.listMethods and print the names, one a\n"
    "                           line; takes the URL alone.\n"
    "      --multicall          read CALLS from standard input, send them as one\n"
    "                           system.multicall, and print each call's value or\n"
    "                           fault, in order; takes the URL alone.\n"
    "      --multicall-form FORM\n"
    "                           how the server answers --multicall: standard (each\n"
    "                           value in an array of one), bare (each value as it\n"
    "                           is, as a process supervisor answers), or detect (the\n"
    "                           default: standard when every result is an array of\n"
    "                           one or a fault, otherwise bare).\n"
    "      --json               print the result as one line of JSON.\n"
    "      --timeout SECONDS    give up when connecting, a silence or the whole\n"
    "                           call takes longer than SECONDS (fractions allowed:\n"
    "                           0.5); by default 60 s to connect and 60 s of\n"
    "                           silence, and no bound on the whole call.\n"
    "      --header 'NAME: VALUE'\n"
    "                           send this header with the call; repeatable.\n"
    "      --no-compress        do not ask for a compressed response (by default\n"
    "                           gzip and deflate are asked for and decoded).\n"
    "      --retry N            try the call again up to N times where the server\n"
    "                           cannot have run it (no connection, a failed TLS\n"
    "                           handshake, a 503), waiting 1 s, then doubling.\n"
    "      --retry-all-errors   with --retry, also try again where the server may\n"
    "                           have run the call (a reset, a time-out, a 502 or\n"
    "                           504): only for calls that may run twice.\n"
    "      --cacert FILE        trust the CA certificates of the PEM file FILE;\n"
    "                           with it or --capath, the system's store,\n"
    "                           SSL_CERT_FILE and SSL_CERT_DIR are not used.\n"
    "      --capath DIR         trust the hashed CA certificates in DIR (openssl\n"
    "                           rehash).\n"
    "      --cert FILE          present the client certificate of the PEM file\n"
    "                           FILE (which may hold its key too).\n"
    "      --key FILE           the certificate's private key, a PEM file.\n"
    "      --pass-env VAR       read the key's passphrase from the environment\n"
    "                           variable VAR.\n"
    "      --pinnedpubkey sha256//BASE64[;sha256//BASE64...]\n"
    "                           accept only a server whose public key has one of\n"
    "                           these SHA-256 hashes.\n"
    "      --proxy URL          send through the proxy URL, in place of\n"
    "                           http_proxy, https_proxy and all_proxy: the scheme\n"
    "                           http, https, socks5 or socks5h, then\n"
    "                           ://[USER@]HOST[:PORT].\n"
    "      --proxy-pass-env VAR read the password of the --proxy URL's user from\n"
    "                           the environment variable VAR.\n"
    "      --noproxy HOSTS      reach these hosts (comma-separated, * for all)\n"
    "                           without a proxy, in place of no_proxy.\n"
    "      --cookie FILE        send the cookies of the cookie file FILE (Netscape\n"
    "                           form) and keep the ones that the server sets.\n"
    "      --cookie-jar FILE    keep the server's cookies and write them all to\n"
    "                           FILE at the end, in the form that --cookie reads.\n"
    "      --digest             answer the server's Digest challenge with --user's\n"
    "                           credentials instead of sending them as Basic.\n"
    "      --parallel           call METHOD on every server of --url and --url-file\n"
    "                           at once, and print one JSON line per server in\n"
    "                           their order: {\"url\": ..., \"value\": ...}, or\n"
    "                           \"fault\", or \"error\": {\"number\", \"cause\",\n"
    "                           \"message\"}.\n"
    "      --parallel-max N     with --parallel, at most N servers at once\n"
    "                           (1 to 1000; 50 by default).\n"
    "      --url URL            with --parallel, a server to call; repeatable.\n"
    "      --url-file FILE      with --parallel, the servers to call, one URL a\n"
    "                           line (blank lines and # lines skipped).\n"
    "  -v, --verbose            show each request and response on standard error:\n"
    "                           the request line, the headers, the XML sent, the\n"
    "                           HTTP status and the XML received. Credentials,\n"
    "                           the password, the token and env: values are\n"
    "                           shown as ********.\n"
    "      --xml                print the value's XML-RPC text instead of the\n"
    "                           readable form.\n"
    "      --raw                print a string or base64 result as its bytes alone:\n"
    "                           no quotes, no escapes, no line feed added; any\n"
    "                           other result is an error. Not with --json, --xml,\n"
    "                           --list or --multicall.\n"
    "      --stream             print each element of the result's array as one\n"
    "                           line of JSON as it arrives (with --multicall each\n"
    "                           call's result, as --json prints it), rather than\n"
    "                           the whole result once it has come. Not with --xml,\n"
    "                           --raw, --list or --parallel.\n"
    "      --strict             read and write XML-RPC as first defined: no <nil/>,\n"
    "                           no <i8> and no other extension in the response (by\n"
    "                           default they are read, and an empty value is <nil/>).\n"
    "  -h, --help               print this help and exit.\n"
    "      --version            print the versions of orvnet-call and of the\n"
    "                           library it runs with, and exit.\n"
    "      --                   end of options: what follows is URL, METHOD, ARG.\n"
    "\n"
    "Output: the returned value, indented: strings in double quotes, structs in\n"
    "{ } with one \"name: value\" line per member, arrays in [ ].\n"
    "With --json: structs are objects, arrays arrays, strings strings (UTF-8),\n"
    "ints and i8s whole numbers, booleans true and false, doubles numbers that\n"
    "read back as the same double (an infinity or a NaN as a string: \"NaN\",\n"
    "\"Infinity\" with its sign), date-times ISO 8601 text such as\n"
    "\"1998-07-17T14:08:55\", base64 its Base64 text, and a nil or no value\n"
    "null. A fault goes to standard error as without --json.\n"
    "With --multicall: each call's value, or the line \"fault CODE: STRING\",\n"
    "in the order of the calls; with --json one line a call, {\"value\": ...}\n"
    "or {\"fault\": {\"faultCode\": CODE, \"faultString\": \"...\"}}. CODE is\n"
    "the fault code as the server sent it: a number, or a text (a JSON string).\n"
    "A server's control characters are escaped (\\n, \\t, \\x1b): in strings and\n"
    "names always, in fault strings and messages on a terminal and with --json.\n"
    "\n"
    "Exit status:\n"
    "  0  the method returned a value (printed on standard output); with\n"
    "     --multicall, every call did\n"
    "  1  the server answered with a fault (the fault string on standard error);\n"
    "     with --multicall, a call did (printed in its place on standard output)\n"
    "  2  a usage, transport or HTTP error (one line on standard error; the\n"
    "     library's as \"orvnet-call: error NUMBER: MESSAGE\", see the manual)\n"
    "  With --parallel: the number of servers whose call failed (a fault or an\n"
    "  error), up to 100; 2 also for a usage error, before any line.\n";

// The value of an environment variable, as a copy. Just an unset variable is an error; one that is
// set to nothing gives an empty string. what says in the message what the variable was for, and
// the value itself does not appear there: "the environment variable PW (password) is not set".
std::string FromEnvironment(const std::string& variable, const char* what) {
  const char* value = std::getenv(variable.c_str());
  if (value == nullptr) {
    throw UsageError(std::string("the environment variable ") + variable + " (" + what +
                     ") is not set");
  }
  return value;
}

// Asks for the password at the terminal without echoing it.
std::string PromptPassword(const std::string& user) {
  // The controlling terminal rather than standard input, which may be redirected: with --multicall
  // it holds the calls. The prompt goes there too, so it does not mix with the results on standard
  // output.
  FILE* tty = std::fopen("/dev/tty", "r+");
  if (tty == nullptr) {
    throw UsageError("no terminal to ask for the password of " + user + "; use --password-env VAR");
  }
  const int fd = fileno(tty);
  termios saved{};
  const bool isTerminal = tcgetattr(fd, &saved) == 0;
  if (isTerminal) {
    termios silent = saved;
    // ECHO is cleared in a copy, so that saved can put the terminal's modes back as they were.
    // TCSAFLUSH drops input that was typed but not yet read, so keys pressed before the prompt do
    // not become part of the password.
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(fd, TCSAFLUSH, &silent);
  }
  std::fprintf(tty, "Password for %s: ", user.c_str());
  // The stream is open for reading and writing, and C asks for a flush between a write and the
  // read that follows. Without it the prompt could also sit in the buffer while fgetc waits.
  std::fflush(tty);
  std::string password;
  int c = 0;
  // c is an int so that EOF stays apart from the byte FF. The line feed ends the password and is
  // not part of it.
  while ((c = std::fgetc(tty)) != EOF && c != '\n') {
    password.push_back(static_cast<char>(c));
  }
  if (isTerminal) {
    tcsetattr(fd, TCSAFLUSH, &saved);
  }
  std::fputc('\n', tty);
  std::fclose(tty);
  // An empty line is taken as an empty password; the end of input before a single character is an
  // error. Characters that came before an end of input count as the password.
  if (c == EOF && password.empty()) {
    throw UsageError("no password was typed for " + user);
  }
  return password;
}

// The positional arguments against the mode.
void CheckPositional(const Options& options) {
  // With --parallel the servers come from options, so positional[0] is METHOD and the ARGs follow
  // it. Otherwise positional[0] is the URL and, for a call, positional[1] is METHOD. Run and
  // RunParallel index these places without a check of their own, so this has to run before them.
  const std::vector<std::string>& positional = options.positional;
  if (options.parallel) {
    if (positional.empty()) {
      throw UsageError("METHOD is missing");
    }
    return;
  }
  if (positional.empty()) {
    throw UsageError(options.mode == Mode::kCall ? "URL and METHOD are missing" : "URL is missing");
  }
  if (options.mode == Mode::kCall && positional.size() < 2) {
    throw UsageError("METHOD is missing");
  }
  // --list and --multicall have no use for a second positional argument. The first surplus one is
  // named in the message, as in "--list takes the URL alone, not add".
  if (options.mode != Mode::kCall && positional.size() > 1) {
    throw UsageError(std::string(options.mode == Mode::kList ? "--list" : "--multicall") +
                     " takes the URL alone, not " + positional[1]);
  }
}

// The command line's URL in UTF-8, for the client to read (a URL without a
// path calls /RPC2, as the client's URL constructor does). The tool keeps
// one rule of its own on top of the library's: no credentials in the URL,
// where every user of the machine could read the password.
std::string ClientURL(const std::string& commandLineURL) {
  std::string url = orvcall::UTF8FromWide(Widen(commandLineURL, "the URL"));
  // Parse is called for hasUserInfo alone: its result is dropped and the client gets the text of
  // the URL. The exception that it raises for a URL it refuses passes through to the caller, and
  // RunParallel catches it.
  if (Orv_Net_HTTP::ServerURL::Parse(url).hasUserInfo) {
    throw UsageError("credentials do not belong in the URL; use --user");
  }
  return url;
}

// The credentials of the command line, read once (a password is asked for
// once, whatever the number of servers).
struct Credentials {
  // basic and session are not set together: ReadCredentials takes the first branch that fits, and
  // Run refuses --user along with --token-env. With neither set, SetAuthorization leaves the
  // client alone.
  bool basic = false;
  bool digest = false;  // with basic: answer a Digest challenge instead
  bool session = false;
  // Stays empty with a session token, which comes without a user name.
  std::wstring user;
  std::wstring secret;  // the password, or the session token
};

// The credentials, the secrets among them added to mask.
Credentials ReadCredentials(const Options& options, SecretMask& mask) {
  Credentials credentials;
  if (options.hasUser) {
    // The prompt is the fallback when --password-env gave no variable. It may block on the
    // terminal, so both callers get here before they send anything.
    const std::string password = options.passwordVariable.empty()
                                     ? PromptPassword(options.user)
                                     : FromEnvironment(options.passwordVariable, "password");
    // The mask takes the narrow text, the client the wide one. It has to be filled before the
    // first request, since --verbose prints an exchange as it happens.
    mask.AddText(password);
    credentials.basic = true;
    credentials.user = Widen(options.user, "the user name");
    credentials.secret = Widen(password, "the password");
    credentials.digest = options.digest;
  } else if (!options.tokenVariable.empty()) {
    const std::string token = FromEnvironment(options.tokenVariable, "session token");
    mask.AddText(token);
    credentials.session = true;
    credentials.secret = Widen(token, "the session token");
  }
  return credentials;
}

// Puts the credentials on one client. RunParallel calls it once for each client it makes, with the
// same Credentials, so the password is not asked for again.
void SetAuthorization(const Credentials& credentials, XMLRPCClient& client) {
  if (credentials.basic) {
    // Basic, or with --digest the answer to the server's Digest challenge.
    client.SetCredentials(credentials.user.c_str(), credentials.secret.c_str(),
                          credentials.digest ? 2 : 1);
  } else if (credentials.session) {
    // A session has no user and no password, so both are null here; the secret goes in as the
    // token on the next line.
    client.SetCredentials(nullptr, nullptr, 1);
    client.SetSessionToken(credentials.secret.c_str());
  }
}

// What the command line sets on every client it calls: the time-outs,
// compression, TLS identity, proxy, retries and the --cookie file, read
// once (environment variables and the file alike), the secrets among them
// added to mask once.
struct Transfer {
  Orv_Net_HTTP::HTTPClientSettings settings;
  // None without --retry; SetTransfer then leaves the client's own policy as it is.
  std::optional<Orv_Net_XMLRPC::XMLRPCRetryPolicy> retry;
  std::string cookies;  // the --cookie file's lines
};

// base: the settings of a client that nothing was set on.
Transfer ReadTransfer(const Options& options, Orv_Net_HTTP::HTTPClientSettings base,
                      SecretMask& mask) {
  Transfer transfer;
  // base brings the values that no option touches, because SetTransfer later hands the whole
  // object to the client. Run passes its client's own settings; RunParallel passes default ones,
  // as it has no client yet at that point.
  transfer.settings = std::move(base);
  // The environment is handed over as a function that gives null for an unset variable. mask goes
  // along because these options can name variables that hold secrets, such as --pass-env and
  // --proxy-pass-env.
  orvcall::ApplyConnectionOptions(
      options, [](const std::string& name) { return std::getenv(name.c_str()); }, transfer.settings,
      mask);
  // One number sets three limits: the connection, a silence and the whole call. With --timeout 5,
  // a call that took 4 s to connect has 1 s left, although no silence has reached 5 s. Standing
  // after ApplyConnectionOptions, these values replace whatever that left in the three fields.
  if (options.timeout) {
    transfer.settings.connectTimeout = *options.timeout;
    transfer.settings.idleTimeout = *options.timeout;
    transfer.settings.totalTimeout = *options.timeout;
  }
  transfer.settings.acceptCompressed = options.compress;
  if (options.retry) {
    // curl's waits: a second, doubled for each try after it, up to ten
    // minutes.
    Orv_Net_XMLRPC::XMLRPCRetryPolicy retry;
    // attempts counts the first try as well: --retry 3 makes it 4, with waits that start at 1, 2
    // and 4 s between them. Doubling would bring the eleventh wait to 1024 s, which maxBackoff
    // holds to 600 s.
    retry.attempts = *options.retry + 1;
    retry.initialBackoff = std::chrono::seconds(1);
    retry.maxBackoff = std::chrono::minutes(10);
    // Tells the policy that a call may run twice. It is the user's word for it, given with
    // --retry-all-errors; without that option it stays false, and a call that the server may have
    // run is not repeated.
    retry.idempotent = options.retryAllErrors;
    transfer.retry = retry;
  }
  if (!options.cookieFile.empty()) {
    transfer.cookies = orvcall::ReadCookieFile(options.cookieFile);
  }
  return transfer;
}

// Sets transfer and the command line's headers on client.
void SetTransfer(const Options& options, const Transfer& transfer, XMLRPCClient& client) {
  // Replaces the client's settings as a whole, so a setting made on the client earlier lasts only
  // if ReadTransfer's base held it.
  client.SetClientSettings(transfer.settings);
  if (transfer.retry) {
    client.SetRetryPolicy(*transfer.retry);
  }
  // Tests the option and not the text, so a cookie file without a line in it still leads to the
  // call of AddCookies.
  if (!options.cookieFile.empty()) {
    client.AddCookies(transfer.cookies);
  }
  for (const auto& [name, value] : options.headers) {
    client.SetHeader(name, value);
  }
}

// The typed ARGs from positional[first] on; those taken from the
// environment also go into secrets, for --verbose to mask.
void ReadArguments(const std::vector<std::string>& positional, std::size_t first,
                   std::vector<XMLRPCValue>& params, std::vector<XMLRPCValue>& secrets) {
  // first is 2 for a plain call, after URL and METHOD, and 1 with --parallel, where METHOD stands
  // first. Without an ARG the loop does not run and params stays as it was.
  for (std::size_t i = first; i < positional.size(); ++i) {
    orvcall::Argument argument = orvcall::ParseArgument(positional[i]);
    if (argument.fromEnvironment) {
      // Copied here, before the move below takes the value away. The two lists differ in length:
      // for "5 env:s:TOKEN", params gets two values and secrets one.
      secrets.push_back(argument.value);
    }
    params.push_back(std::move(argument.value));
  }
}

// Shows each exchange on standard error with --verbose, and keeps the last
// response for the error line.
void ObserveExchanges(XMLRPCClient& client, const SecretMask& mask, Report& report, bool verbose) {
  // The observer holds mask and report by reference, so both have to live as long as the client
  // sends requests. It also means that a secret added to mask later is still masked in the
  // exchanges after it.
  client.SetExchangeObserver(
      [&mask, &report, verbose](const Orv_Net_XMLRPC::XMLRPCExchange& exchange) {
        // Done without --verbose too, since the error line needs it. Each exchange overwrites the
        // summary of the one before, so after retries the last one remains.
        report.response = orvcall::SummarizeResponse(exchange, mask);
        if (verbose) {
          std::cerr << orvcall::FormatExchange(exchange, mask) << std::flush;
        }
      });
}

// --parallel: METHOD on every server at once, one line per server in the
// order of the URLs; the status counts the servers that failed.
int RunParallel(const Options& options, Report& report) {
  std::vector<std::string> urls = options.urls;
  for (const std::string& file : options.urlFiles) {
    std::ifstream in(file);
    if (!in) {
      throw UsageError("the --url-file " + file + " cannot be read");
    }
    for (std::string& url : orvcall::ReadURLLines(in)) {
      urls.push_back(std::move(url));
    }
  }
  if (urls.empty()) {
    throw UsageError("--parallel needs the servers: --url URL or --url-file FILE");
  }
  Orv_Net_XMLRPC::XMLRPCCall call;
  call.methodName = Widen(options.positional[0], "METHOD");
  std::vector<XMLRPCValue> secrets;
  // CheckPositional has made sure of positional[0], the METHOD; the ARGs begin at 1. They are
  // parsed once, and the same call is then added for each server.
  ReadArguments(options.positional, 1, call.params, secrets);
  Orv_Net_XMLRPC::XMLRPCTextSettings settings;
  settings.extensions = !options.strict;
  // One mask serves the observers of all the clients. The arguments, the credentials and the
  // connection options add their secrets to it before the first client exists.
  SecretMask mask;
  for (const XMLRPCValue& secret : secrets) {
    mask.AddValue(secret, settings);
  }
  const Credentials credentials = ReadCredentials(options, mask);
  const Transfer transfer = ReadTransfer(options, Orv_Net_HTTP::HTTPClientSettings(), mask);

  Orv_Net_XMLRPC::XMLRPCBatch batch;
  batch.SetConcurrency(options.parallelMax.value_or(orvcall::kDefaultParallel));
  for (const std::string& url : urls) {
    // A URL that the library refuses is that server's error line.
    std::string clientURL;
    // A refused URL goes into the batch as the user wrote it, so that it keeps its place in the
    // output. The exception is thrown as a pointer and given back with Delete. The UsageError for
    // credentials in a URL is not caught here: it ends the whole run before any server is called.
    try {
      clientURL = ClientURL(url);
    } catch (GenericException* e) {
      e->Delete();
      batch.Add(url, call);
      continue;
    }
    // A pointer, because a reference could not be bound inside the try and used after it.
    XMLRPCClient* client = nullptr;
    try {
      client = &batch.ClientFor(clientURL);
    } catch (const orvan::COrvException&) {
      batch.Add(clientURL, call);
      continue;
    }
    // The client is set up in full before it joins the batch. The settings are the ones that mask
    // was filled with, so the masked elements match what this client writes.
    client->SetTextSettings(settings);
    SetAuthorization(credentials, *client);
    SetTransfer(options, transfer, *client);
    ObserveExchanges(*client, mask, report, options.verbose);
    batch.Add(*client, call);
  }
  // Each way through the loop above adds exactly one entry, so results[i] belongs to urls[i]. A
  // path that added none, or two, would put the wrong URL on the lines after it.
  std::vector<Orv_Net_XMLRPC::XMLRPCBatchResult> results = batch.Run();
  int failures = 0;
  for (std::size_t i = 0; i < results.size(); ++i) {
    // Prints the URL as it was given, not the UTF-8 text that the client got.
    std::cout << orvcall::FormatServerLine(urls[i], results[i]);
    if (!results[i].Ok()) {
      ++failures;
    }
  }
  std::cout.flush();
  // Lines that could not be written, on a full disk for instance, outrank the count: a script must
  // not take lost output for success. The flush comes first because a buffered write fails only
  // then.
  if (!std::cout) {
    return kExitError;
  }
  // A process status keeps eight bits, so without the limit 256 failed servers would read as 0, a
  // success. With it, 250 failures give 100.
  return std::min(failures, kMostFailuresCounted);
}

// --stream: each element of the result (each result of --multicall) as one
// JSON line, flushed as it arrives. The exit status of the results printed.
int RunStreamed(XMLRPCClient& client, const Options& options, const std::wstring& method,
                const std::vector<XMLRPCValue>& params,
                const std::vector<Orv_Net_XMLRPC::XMLRPCCall>& calls,
                const Orv_Net_XMLRPC::XMLRPCTextSettings& settings) {
  // The callback below changes this through its reference. A fault in one result sets it to 1 and
  // the stream goes on; a later value does not set it back.
  int status = kExitOK;
  // The flush lets a reader at the other end of a pipe have each line when it arrives, not when
  // the buffer fills. Lines printed before an exception stay printed; main then adds the error
  // line and picks the status.
  const auto print = [](const std::string& line) {
    std::cout << line;
    std::cout.flush();
  };
  // What remains for the else branch is the plain call, as Run deals with --list before it comes
  // here. A single call has no faults among its elements, so there status stays 0.
  if (options.mode == Mode::kMulticall) {
    client.StreamMulticall(
        calls,
        [&](XMLRPCCallResult&& result) {
          print(orvcall::FormatCallResult(result, OutputForm::kJSON, settings, true));
          if (result.isFault) {
            status = kExitFault;
          }
        },
        options.multicallForm.value_or(Orv_Net_XMLRPC::MulticallForm::kDetect));
  } else {
    // This call takes the method name in UTF-8, whereas ExecuteRequest in Run takes it as wide
    // text; hence the way back from wide.
    client.StreamElements(orvcall::UTF8FromWide(method), params, [&](XMLRPCValue&& element) {
      print(orvcall::FormatResult(element, OutputForm::kJSON, settings));
    });
  }
  return status;
}

// Carries out one command line and returns the process status. It prints results itself but lets
// errors pass as exceptions: main turns them into the error line, with the help of report, which
// outlives the locals here.
int Run(int argc, char** argv, Report& report) {
  Options options;
  if (!orvcall::ParseOptions(argc, argv, options)) {
    std::cout << kUsage;
    return kExitOK;
  }
  if (options.version) {
    std::cout << "orvnet-call " ORVNET_VERSION_STRING " (library " << Orv_Net::GetVersionString()
              << ")\n";
    return kExitOK;
  }
  // Settled before anything is sent, since main reads it once Run has been left. With --json the
  // escapes are on even when standard error goes to a file.
  report.escape = report.escape || options.form == OutputForm::kJSON;
  CheckPositional(options);
  // Each of these three combinations would otherwise drop an option in silence: ReadCredentials
  // looks at --password-env just with --user, passes over --token-env when a user is given, and
  // the multicall form has no effect on other calls.
  if (!options.passwordVariable.empty() && !options.hasUser) {
    throw UsageError("--password-env needs --user");
  }
  if (options.hasUser && !options.tokenVariable.empty()) {
    throw UsageError("--user and --token-env exclude each other");
  }
  if (options.multicallForm && options.mode != Mode::kMulticall) {
    throw UsageError("--multicall-form needs --multicall");
  }
  // Stands before the branch so that --parallel and the single server get the same check.
  orvcall::CheckConnectionOptions(options);
  if (options.parallel) {
    return RunParallel(options, report);
  }
  // Built before standard input is read and before a password is asked for, so a URL that is
  // refused ends the run without either.
  XMLRPCClient client(ClientURL(options.positional[0]));
  // Everything that the command line and standard input give is read before
  // anything is sent.
  std::wstring method;
  std::vector<XMLRPCValue> params;
  std::vector<XMLRPCValue> secrets;
  orvcall::CallBatch batch;
  if (options.mode == Mode::kCall) {
    method = Widen(options.positional[1], "METHOD");
    ReadArguments(options.positional, 2, params, secrets);
  } else if (options.mode == Mode::kMulticall) {
    // Reads the calls from standard input; a later password prompt opens the terminal itself and
    // does not compete for these lines. The secrets are moved out, while batch.calls stays for the
    // sending below.
    batch = orvcall::ReadCallLines(std::cin);
    secrets = std::move(batch.secrets);
  }

  // It exists to talk to whatever server is there: the extensions are on
  // unless asked otherwise.
  Orv_Net_XMLRPC::XMLRPCTextSettings settings;
  // The client and the mask have to share these settings. AddValue masks a parameter by the
  // element that the client writes, and with other settings that text could differ and go
  // unmasked.
  settings.extensions = !options.strict;
  client.SetTextSettings(settings);
  SecretMask mask;
  for (const XMLRPCValue& secret : secrets) {
    mask.AddValue(secret, settings);
  }
  SetAuthorization(ReadCredentials(options, mask), client);
  // Takes the client's current settings as the base and gives them back with the options applied.
  // This and the line before add their secrets to mask, which must be complete before the first
  // exchange below.
  SetTransfer(options, ReadTransfer(options, client.GetClientSettings(), mask), client);
  ObserveExchanges(client, mask, report, options.verbose);

  // --cookie-jar is written whatever the call ends with, as curl writes it.
  struct JarWriter {
    // References, not copies: locals are destroyed in reverse order, so jar goes before client and
    // options, and the destructor can still use both. As a destructor it also runs when an
    // exception leaves Run. An error before jar is declared, such as a missing password, writes no
    // file.
    const std::string& path;
    const XMLRPCClient& client;
    ~JarWriter() {
      if (path.empty()) {
        return;
      }
      bool written = false;
      // An exception that left the destructor while another one is on its way would end the
      // program at once. It is dropped here, and written, still false, leads to the message. The
      // exit status does not change.
      try {
        written = orvcall::WriteCookieJar(path, client);
      } catch (...) {
      }
      if (!written) {
        std::cerr << "orvnet-call: the cookie jar " << path << " cannot be written\n";
      }
    }
  } jar{options.cookieJar, client};

  int status = kExitOK;
  // --list is tested first, so RunStreamed sees just a plain call or --multicall. Each branch
  // leaves its text in std::cout for the check at the end.
  if (options.mode == Mode::kList) {
    std::cout << orvcall::FormatMethodNames(client.ListMethods(), options.form, settings);
  } else if (options.stream) {
    status = RunStreamed(client, options, method, params, batch.calls, settings);
  } else if (options.mode == Mode::kMulticall) {
    // A fault of one call is printed among the values, in its place, and the loop goes on. One
    // fault is enough for status 1, whatever follows it: value, fault, value gives 1.
    for (XMLRPCCallResult& result : client.ExecuteMulticall(
             batch.calls, options.multicallForm.value_or(Orv_Net_XMLRPC::MulticallForm::kDetect))) {
      std::cout << orvcall::FormatCallResult(result, options.form, settings,
                                             isatty(STDOUT_FILENO) == 1);
      if (result.isFault) {
        status = kExitFault;
      }
    }
  } else {
    XMLRPCValue result;
    // result is filled in by the call. When the call raises an exception, nothing has been printed
    // yet and main writes the error line.
    client.ExecuteRequest(method.c_str(), params, result);
    std::cout << (options.raw ? orvcall::FormatRaw(result)
                              : orvcall::FormatResult(result, options.form, settings));
  }
  // Output is buffered, so a full disk or a closed descriptor may show only after the flush. A
  // failed write gives 2, even where a fault had set the status to 1.
  std::cout.flush();
  return std::cout ? status : kExitError;
}

}  // namespace

// Sets the locale, runs the tool and turns whatever it throws into one line on standard error and
// a status. UsageError has to be caught before std::exception, its base, or its hint at --help
// would be lost.
int main(int argc, char** argv) {
  // The locale's encoding for texts and messages, but C number formatting:
  // the library writes doubles with the C library's decimal separator, and
  // XML-RPC wants a period.
  std::setlocale(LC_ALL, "");
  // Has to follow the call for LC_ALL, which sets this category too and would bring back a decimal
  // comma.
  std::setlocale(LC_NUMERIC, "C");
  // Declared outside the try, so that the handlers can still read the response and the escape flag
  // that Run stored.
  Report report;
  try {
    return Run(argc, argv, report);
  } catch (const UsageError& e) {
    std::cerr << "orvnet-call: " << OneLine(e.what()) << " (see orvnet-call --help)\n";
  } catch (const XMLRPCFault& e) {
    // The code goes in both as the value that the server sent and as GetFaultCode's result, since
    // a server may send a text in place of a number.
    XMLRPCValue code = e.GetFaultCodeValue();
    std::cerr << "orvnet-call: fault "
              << orvcall::FormatFaultCode(code, e.GetFaultCode(), orvcall::OutputForm::kReadable)
              << ": " << ServerLine(e.GetMessage(), report.escape) << "\n";
    // The one handler with a status of its own: the server did answer. The others go on to the
    // return of 2 at the end.
    return kExitFault;
  } catch (const orvan::COrvException& e) {
    // This exception type is reported without a cause, so None stands in its place.
    // report.response may be empty when no exchange was observed.
    std::cerr << orvcall::FormatErrorLine(e.GetMessageId(), GenericException::Cause::None,
                                          e.GetMessage(), report.escape, report.response);
  } catch (GenericException* e) {
    std::cerr << orvcall::FormatErrorLine(e->GetMessageId(), e->GetCause(), e->m_message,
                                          report.escape, report.response);
    // Thrown as a pointer, so it has to be released here, after its number, cause and message were
    // used.
    e->Delete();
  } catch (CException* e) {
    // 512 counts wide characters, not bytes. The array starts as zeros, so when no text is written
    // text[0] is still 0 and the line says "out of memory".
    wchar_t text[512] = {};
    e->GetErrorMessage(text, 512);
    std::cerr << "orvnet-call: " << (text[0] != 0 ? OneLine(Narrow(text)) : "out of memory")
              << "\n";
    e->Delete();
  } catch (const std::exception& e) {
    std::cerr << "orvnet-call: " << OneLine(e.what()) << "\n";
  }
  // Reached from each handler above except the one for a fault.
  return kExitError;
}
