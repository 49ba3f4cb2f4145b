// orvnet-call: calls one XML-RPC method and prints what it returned.
//
// Exit status: 0 the call returned a value; 1 the server answered with a
// fault (its fault string on standard error); 2 the command line, the
// transport or the HTTP exchange failed (one line on standard error).
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "CallArguments.h"
#include "OrvNetVersion.h"
#include "ValuePrinter.h"
#include "errors/COrvException.h"
#include "errors/GenericException.h"
#include "platform/CException.h"
#include "xmlrpc/XMLRPCClient.h"
#include "xmlrpc/XMLRPCValue.h"

namespace {

using Orv_Net_XMLRPC::XMLRPCClient;
using Orv_Net_XMLRPC::XMLRPCFault;
using Orv_Net_XMLRPC::XMLRPCValue;
using orvcall::UsageError;

constexpr int kExitOK = 0;
constexpr int kExitFault = 1;
constexpr int kExitError = 2;

const char kUsage[] =
    "Usage: orvnet-call [OPTIONS] URL METHOD [ARG...]\n"
    "\n"
    "Calls the XML-RPC method METHOD at URL and prints the value it returns.\n"
    "\n"
    "URL      http://HOST[:PORT][/PATH] or https://HOST[:PORT][/PATH]; the port\n"
    "         defaults to 80 and 443, the path to /. An IPv6 address goes in\n"
    "         brackets: http://[::1]:8080/RPC2.\n"
    "METHOD   the method name, such as system.listMethods.\n"
    "ARG      one parameter each, in order, typed by a prefix:\n"
    "           i:5                    int (32-bit)\n"
    "           i8:5000000000          i8, a 64-bit integer\n"
    "           b:true  b:0            boolean (true, false, 1, 0)\n"
    "           d:2.5                  double\n"
    "           s:text                 string, taken as it stands\n"
    "           t:19980717T14:08:55    dateTime.iso8601 (or a date: t:19980717)\n"
    "           b64:SGVsbG8=           base64, the bytes of the Base64 text\n"
    "           json:{\"a\":1,\"b\":[1,\"x\"]}\n"
    "                                  any value written as JSON: objects are\n"
    "                                  structs, arrays arrays, whole numbers ints\n"
    "                                  (i8 beyond 32 bits), other numbers doubles\n"
    "         An argument without a prefix is an int when it is a whole number\n"
    "         (i8 beyond 32 bits), otherwise a string; write s:42 for the string\n"
    "         \"42\".\n"
    "\n"
    "Options:\n"
    "  -u, --user NAME          send Basic credentials for NAME. The password is\n"
    "                           read from the variable that --password-env names,\n"
    "                           or else asked for at the terminal (not echoed); it\n"
    "                           is never taken from the command line, where every\n"
    "                           user of the machine could read it.\n"
    "      --password-env VAR   read the password from the environment variable VAR.\n"
    "      --token-env VAR      send \"Authorization: Session <token>\", the token read\n"
    "                           from the environment variable VAR (instead of Basic\n"
    "                           credentials).\n"
    "      --xml                print the value's XML-RPC text instead of the\n"
    "                           readable form.\n"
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
    "\n"
    "Exit status:\n"
    "  0  the method returned a value (printed on standard output)\n"
    "  1  the server answered with a fault (the fault string on standard error)\n"
    "  2  a usage, transport or HTTP error (one line on standard error)\n";

struct Options {
  std::string user;
  bool hasUser = false;
  std::string passwordVariable;
  std::string tokenVariable;
  bool xml = false;
  bool strict = false;
  bool version = false;
  std::vector<std::string> positional;
};

// The value of an option: glued (--user=NAME) or the next argument.
std::string OptionValue(int argc, char** argv, int& i, const std::string& name,
                        const std::string& glued, bool isGlued) {
  if (isGlued) {
    return glued;
  }
  if (i + 1 >= argc) {
    throw UsageError("option " + name + " needs a value");
  }
  return argv[++i];
}

bool ParseOptions(int argc, char** argv, Options& options) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (optionsEnded || argument.size() < 2 || argument[0] != '-' ||
        (argument[1] != '-' && argument != "-h" && argument != "-u")) {
      // A lone "-" or "-5" is a positional argument, not an option.
      options.positional.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const std::string glued = equals == std::string::npos ? "" : argument.substr(equals + 1);
    const bool isGlued = equals != std::string::npos;
    if (name == "-h" || name == "--help") {
      return false;
    }
    if (name == "--version" && !isGlued) {
      options.version = true;
      return true;
    }
    if (name == "-u" || name == "--user") {
      options.user = OptionValue(argc, argv, i, name, glued, isGlued);
      options.hasUser = true;
    } else if (name == "--password-env") {
      options.passwordVariable = OptionValue(argc, argv, i, name, glued, isGlued);
    } else if (name == "--token-env") {
      options.tokenVariable = OptionValue(argc, argv, i, name, glued, isGlued);
    } else if (name == "--xml" && !isGlued) {
      options.xml = true;
    } else if (name == "--strict" && !isGlued) {
      options.strict = true;
    } else if (name == "--password" || name == "-p") {
      throw UsageError(
          "the password is never taken from the command line; use "
          "--password-env VAR or type it when asked");
    } else {
      throw UsageError("unknown option " + name);
    }
  }
  return true;
}

// Narrow command-line text to the wide text the library takes, in the
// locale's encoding.
std::wstring Widen(const std::string& text, const char* what) {
  std::wstring wide;
  std::mbstate_t state{};
  const char* at = text.data();
  const char* end = text.data() + text.size();
  while (at < end) {
    wchar_t c = 0;
    const std::size_t used = std::mbrtowc(&c, at, static_cast<std::size_t>(end - at), &state);
    if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
      throw UsageError(std::string(what) + " is not valid text in this locale's encoding");
    }
    if (used == 0) {
      throw UsageError(std::string(what) + " holds a NUL character");
    }
    wide.push_back(c);
    at += used;
  }
  return wide;
}

std::string Narrow(const std::wstring& text) {
  std::string narrow;
  std::mbstate_t state{};
  char buffer[MB_LEN_MAX];
  for (wchar_t c : text) {
    const std::size_t length = std::wcrtomb(buffer, c, &state);
    if (length == static_cast<std::size_t>(-1)) {
      narrow += '?';
    } else {
      narrow.append(buffer, length);
    }
  }
  return narrow;
}

// One line: the message's line breaks become spaces.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') {
      c = ' ';
    }
  }
  while (!text.empty() && text.back() == ' ') {
    text.pop_back();
  }
  return text;
}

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
  FILE* tty = std::fopen("/dev/tty", "r+");
  if (tty == nullptr) {
    throw UsageError("no terminal to ask for the password of " + user + "; use --password-env VAR");
  }
  const int fd = fileno(tty);
  termios saved{};
  const bool isTerminal = tcgetattr(fd, &saved) == 0;
  if (isTerminal) {
    termios silent = saved;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(fd, TCSAFLUSH, &silent);
  }
  std::fprintf(tty, "Password for %s: ", user.c_str());
  std::fflush(tty);
  std::string password;
  int c = 0;
  while ((c = std::fgetc(tty)) != EOF && c != '\n') {
    password.push_back(static_cast<char>(c));
  }
  if (isTerminal) {
    tcsetattr(fd, TCSAFLUSH, &saved);
  }
  std::fputc('\n', tty);
  std::fclose(tty);
  if (c == EOF && password.empty()) {
    throw UsageError("no password was typed for " + user);
  }
  return password;
}

int Run(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::cout << kUsage;
    return kExitOK;
  }
  if (options.version) {
    std::cout << "orvnet-call " ORVNET_VERSION_STRING " (library " << Orv_Net::GetVersionString()
              << ")\n";
    return kExitOK;
  }
  if (options.positional.size() < 2) {
    throw UsageError(options.positional.empty() ? "URL and METHOD are missing"
                                                : "METHOD is missing");
  }
  if (!options.passwordVariable.empty() && !options.hasUser) {
    throw UsageError("--password-env needs --user");
  }
  if (options.hasUser && !options.tokenVariable.empty()) {
    throw UsageError("--user and --token-env exclude each other");
  }
  const orvcall::Endpoint endpoint = orvcall::ParseURL(options.positional[0]);
  const std::wstring method = Widen(options.positional[1], "METHOD");
  std::vector<XMLRPCValue> params;
  for (std::size_t i = 2; i < options.positional.size(); ++i) {
    params.push_back(orvcall::ParseArgument(options.positional[i]));
  }

  XMLRPCClient client(Widen(endpoint.host, "the host").c_str(), endpoint.port,
                      Widen(endpoint.path, "the URL's path").c_str(), endpoint.secure);
  if (options.hasUser) {
    const std::string password = options.passwordVariable.empty()
                                     ? PromptPassword(options.user)
                                     : FromEnvironment(options.passwordVariable, "password");
    client.SetCredentials(Widen(options.user, "the user name").c_str(),
                          Widen(password, "the password").c_str(), 1);
  } else if (!options.tokenVariable.empty()) {
    const std::string token = FromEnvironment(options.tokenVariable, "session token");
    client.SetCredentials(nullptr, nullptr, 1);
    client.SetSessionToken(Widen(token, "the session token").c_str());
  }

  // It exists to talk to whatever server is there: the extensions are on
  // unless asked otherwise.
  Orv_Net_XMLRPC::XMLRPCTextSettings settings;
  settings.extensions = !options.strict;
  client.SetTextSettings(settings);

  XMLRPCValue result;
  client.ExecuteRequest(method.c_str(), params, result);
  if (options.xml) {
    std::cout << result.ToXML(settings) << "\n";
  } else {
    std::cout << orvcall::FormatValue(result);
  }
  std::cout.flush();
  return std::cout ? kExitOK : kExitError;
}

}  // namespace

int main(int argc, char** argv) {
  // The locale's encoding for texts and messages, but C number formatting:
  // the library writes doubles with the C library's decimal separator, and
  // XML-RPC wants a period.
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
  try {
    return Run(argc, argv);
  } catch (const UsageError& e) {
    std::cerr << "orvnet-call: " << OneLine(e.what()) << " (see orvnet-call --help)\n";
  } catch (const XMLRPCFault& e) {
    std::cerr << "orvnet-call: fault " << e.GetFaultCode() << ": "
              << OneLine(Narrow(e.GetMessage())) << "\n";
    return kExitFault;
  } catch (const orvan::COrvException& e) {
    std::cerr << "orvnet-call: " << OneLine(Narrow(e.GetMessage())) << "\n";
  } catch (GenericException* e) {
    std::cerr << "orvnet-call: " << OneLine(Narrow(e->m_message)) << "\n";
    e->Delete();
  } catch (CException* e) {
    wchar_t text[512] = {};
    e->GetErrorMessage(text, 512);
    std::cerr << "orvnet-call: " << (text[0] != 0 ? OneLine(Narrow(text)) : "out of memory")
              << "\n";
    e->Delete();
  } catch (const std::exception& e) {
    std::cerr << "orvnet-call: " << OneLine(e.what()) << "\n";
  }
  return kExitError;
}
