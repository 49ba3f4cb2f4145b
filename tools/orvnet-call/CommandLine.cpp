/*
 * Fills an Options from argv with getopt_long and refuses combinations that exclude each other.
 * ParseOptions loops over the codes that getopt_long reports, storing each value or passing it
 * through a parser first, while SetMode and SetForm catch a conflict as soon as the second option
 * appears. Rules that span other options wait until the loop is over, so the order on the command
 * line does not matter to them. Errors leave as UsageError, with the Options possibly half filled.
 */
#include "CommandLine.h"

#include <getopt.h>

#include <cstring>

#include "OptionValues.h"
#include "ParallelLines.h"
#include "UsageError.h"

namespace orvcall {

namespace {

// getopt_long's codes of the options without a short form, beyond every
// character.
enum LongCode : int {
  kPasswordEnv = 256,
  kTokenEnv,
  kList,
  kMulticall,
  kMulticallForm,
  kJSON,
  kTimeout,
  kHeader,
  kNoCompress,
  kXML,
  kStrict,
  kVersion,
  kPassword,
  kRetry,
  kRetryAllErrors,
  kCACert,
  kCAPath,
  kCert,
  kKey,
  kPassEnv,
  kPinnedPubKey,
  kProxy,
  kProxyPassEnv,
  kNoProxy,
  kCookie,
  kCookieJar,
  kDigest,
  kParallel,
  kParallelMax,
  kURL,
  kURLFile,
  kRaw,
  kStream,
};

// "-" first: every argument comes back in order, positional ones as code 1,
// so that none is moved; ":" next: a missing value comes back as ':'.
constexpr char kShortOptions[] = "-:hu:vp";

// The null third member makes getopt_long return the fourth, so --user, --verbose and --help share
// a case with their short forms. The all-zero row ends the table. password takes an optional value
// so that both --password and --password=x reach the same refusal.
const option kLongOptions[] = {
    {"user", required_argument, nullptr, 'u'},
    {"password-env", required_argument, nullptr, kPasswordEnv},
    {"token-env", required_argument, nullptr, kTokenEnv},
    {"list", no_argument, nullptr, kList},
    {"multicall", no_argument, nullptr, kMulticall},
    {"multicall-form", required_argument, nullptr, kMulticallForm},
    {"json", no_argument, nullptr, kJSON},
    {"timeout", required_argument, nullptr, kTimeout},
    {"header", required_argument, nullptr, kHeader},
    {"no-compress", no_argument, nullptr, kNoCompress},
    {"verbose", no_argument, nullptr, 'v'},
    {"xml", no_argument, nullptr, kXML},
    {"strict", no_argument, nullptr, kStrict},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {"retry", required_argument, nullptr, kRetry},
    {"retry-all-errors", no_argument, nullptr, kRetryAllErrors},
    {"cacert", required_argument, nullptr, kCACert},
    {"capath", required_argument, nullptr, kCAPath},
    {"cert", required_argument, nullptr, kCert},
    {"key", required_argument, nullptr, kKey},
    {"pass-env", required_argument, nullptr, kPassEnv},
    {"pinnedpubkey", required_argument, nullptr, kPinnedPubKey},
    {"proxy", required_argument, nullptr, kProxy},
    {"proxy-pass-env", required_argument, nullptr, kProxyPassEnv},
    {"noproxy", required_argument, nullptr, kNoProxy},
    {"cookie", required_argument, nullptr, kCookie},
    {"cookie-jar", required_argument, nullptr, kCookieJar},
    {"digest", no_argument, nullptr, kDigest},
    {"parallel", no_argument, nullptr, kParallel},
    {"parallel-max", required_argument, nullptr, kParallelMax},
    {"url", required_argument, nullptr, kURL},
    {"url-file", required_argument, nullptr, kURLFile},
    {"raw", no_argument, nullptr, kRaw},
    {"stream", no_argument, nullptr, kStream},
    // Known only to refuse it with the reason.
    {"password", optional_argument, nullptr, kPassword},
    {nullptr, 0, nullptr, 0},
};

void SetMode(Options& options, Mode mode) {
  // kCall is the default and also means that no mode was chosen. Repeating --list is therefore
  // accepted, while --list and --multicall fail in either order.
  if (options.mode != Mode::kCall && options.mode != mode) {
    throw UsageError("--list and --multicall exclude each other");
  }
  options.mode = mode;
}

void SetForm(Options& options, OutputForm form) {
  // No option selects kReadable, so any other value here comes from an earlier --xml or --json.
  if (options.form != OutputForm::kReadable && options.form != form) {
    throw UsageError("--xml and --json exclude each other");
  }
  options.form = form;
}

Orv_Net_XMLRPC::MulticallForm ParseMulticallForm(const std::string& text) {
  using Orv_Net_XMLRPC::MulticallForm;
  if (text == "detect") {
    return MulticallForm::kDetect;
  }
  if (text == "standard") {
    return MulticallForm::kStandard;
  }
  if (text == "bare") {
    return MulticallForm::kBare;
  }
  throw UsageError("--multicall-form takes standard, bare or detect, not " + text);
}

// A negative number such as -5 is an argument, not the options 5.
bool IsNegativeNumber(const char* argument) {
  // The tests run left to right, so an empty argument is never read past its terminator, and a
  // lone "-" fails at the second test.
  return argument[0] == '-' && argument[1] >= '0' && argument[1] <= '9';
}

// The name that a long option's argument gives, without its value.
std::string LongName(const char* argument) {
  // strcspn gives the full length where there is no equals sign, so "--user" and "--user=ann" both
  // yield "--user". Leaving the value out also keeps it out of the error messages.
  return std::string(argument, std::strcspn(argument, "="));
}

// The option that getopt_long reports (its code, or 0 for an unknown long
// option) as the command line wrote it.
std::string OptionName(int code, const char* argument) {
  if (std::strncmp(argument, "--", 2) == 0) {
    return LongName(argument);
  }
  // Short options can be combined, so the code names the one at fault: for -vx this gives "-x",
  // not the whole argument.
  return std::string("-") + static_cast<char>(code);
}

// --stream prints JSON lines of a call's or a batch's results.
void CheckStream(Options& options) {
  if (!options.stream) {
    return;
  }
  if (options.form == OutputForm::kXML || options.raw) {
    throw UsageError(std::string("--stream and ") + (options.raw ? "--raw" : "--xml") +
                     " exclude each other");
  }
  // --parallel is refused here even though its mode is kCall, because the mode alone does not show
  // it.
  if (options.mode == Mode::kList || options.parallel) {
    throw UsageError(std::string("--stream prints one server's results: not with ") +
                     (options.parallel ? "--parallel" : "--list"));
  }
  // Only the readable and JSON forms get this far, and both end as JSON, so --stream does not need
  // --json beside it.
  options.form = OutputForm::kJSON;
}

// --raw prints one value's bytes: not in another form, nor a list or a
// batch of values.
void CheckRaw(const Options& options) {
  if (!options.raw) {
    return;
  }
  // CheckStream has run before and refused --raw with --stream, so a JSON form found here was
  // asked for with --json itself.
  if (options.form != OutputForm::kReadable) {
    throw UsageError(std::string("--raw and ") +
                     (options.form == OutputForm::kJSON ? "--json" : "--xml") +
                     " exclude each other");
  }
  if (options.mode != Mode::kCall) {
    throw UsageError(std::string("--raw prints one call's result, not ") +
                     (options.mode == Mode::kList ? "--list's" : "--multicall's"));
  }
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options& options) {
  // getopt_long reads a copy, so that a negative number can be shown to it
  // as a positional argument without its hyphen; the argument is then taken
  // from argv.
  std::vector<char*> arguments(argv, argv + argc);
  // The copy above stops before argv's closing null pointer, which is put back so that the copy
  // ends as argv does.
  arguments.push_back(nullptr);
  // Keeps getopt_long from printing its own messages; the errors are thrown instead.
  opterr = 0;
  optind = 0;  // a new scan, whatever an earlier one left
  for (;;) {
    // The element that the next getopt_long call looks at. optind is still 0 on the first pass,
    // where scanning starts at 1. Within combined flags such as -vh it stays on the same element
    // until the last flag is read.
    const int at = optind == 0 ? 1 : optind;
    if (at < argc && IsNegativeNumber(arguments[at])) {
      // Moves the copy's pointer past the hyphen, so -5 is seen as the positional 5; argv keeps
      // the original. The -5 in "--timeout -5" does not come through here, as getopt_long takes it
      // together with its option.
      arguments[at] = argv[at] + 1;
    }
    int index = -1;
    const int code = getopt_long(argc, arguments.data(), kShortOptions, kLongOptions, &index);
    if (code == -1) {
      break;
    }
    // index stays -1 for short options and positional arguments, which have no long name to
    // compare.
    if (index >= 0) {
      // getopt_long also takes a long option's unambiguous beginning.
      const std::string written = LongName(arguments[at]);
      // For --time=5 getopt_long reports timeout; the written name "--time" differs from
      // "--timeout" and is refused.
      if (written != std::string("--") + kLongOptions[index].name) {
        throw UsageError("unknown option " + written);
      }
    }
    // optarg is null for an option without a value, and a std::string must not be built from null.
    const std::string value = optarg != nullptr ? optarg : "";
    switch (code) {
      case 1:
        // optind already points past the argument. Reading argv rather than optarg brings back the
        // hyphen of a negative number.
        options.positional.emplace_back(argv[optind - 1]);
        break;
      case '?':
        // For a long option, optopt holds its code if it is known but was given a value it does
        // not take, as in --list=x, and 0 if it is unknown. An unknown short option sets optopt
        // too, hence the test for the two hyphens.
        if (optopt != 0 && std::strncmp(arguments[at], "--", 2) == 0) {
          throw UsageError("option " + LongName(arguments[at]) + " takes no value");
        }
        throw UsageError("unknown option " + OptionName(optopt, arguments[at]));
      case ':':
        throw UsageError("option " + OptionName(optopt, arguments[at]) + " needs a value");
      case 'h':
        return false;
      case kVersion:
        // Returns at once, so the checks after the loop cannot turn a request for the version into
        // an error.
        options.version = true;
        return true;
      case 'u':
        // A value glued to -u may follow an equals sign, as a long option's
        // does (-u=ann), which the tool has always taken.
        options.user = optarg != arguments[optind - 1] && value[0] == '=' ? value.substr(1) : value;
        // Kept apart from the name so that an empty user name still counts as given.
        options.hasUser = true;
        break;
      case kPasswordEnv:
        // Only the variable's name is stored; the environment is not read at this point.
        options.passwordVariable = value;
        break;
      case kTokenEnv:
        options.tokenVariable = value;
        break;
      case kXML:
        SetForm(options, OutputForm::kXML);
        break;
      case kJSON:
        SetForm(options, OutputForm::kJSON);
        break;
      case kTimeout:
        options.timeout = ParseTimeout(value);
        break;
      case kHeader:
        // Headers, --url and --url-file add up when repeated; for an option that stores a single
        // value, the last one wins.
        options.headers.push_back(ParseHeader(value));
        break;
      case kNoCompress:
        options.compress = false;
        break;
      case 'v':
        options.verbose = true;
        break;
      case kList:
        SetMode(options, Mode::kList);
        break;
      case kMulticall:
        SetMode(options, Mode::kMulticall);
        break;
      case kMulticallForm:
        options.multicallForm = ParseMulticallForm(value);
        break;
      case kStrict:
        options.strict = true;
        break;
      case kRetry:
        options.retry = ParseRetries(value);
        break;
      case kRetryAllErrors:
        options.retryAllErrors = true;
        break;
      case kCACert:
        options.caFile = value;
        break;
      case kCAPath:
        options.caDirectory = value;
        break;
      case kCert:
        options.certificateFile = value;
        break;
      case kKey:
        options.keyFile = value;
        break;
      case kPassEnv:
        options.passphraseVariable = value;
        break;
      case kPinnedPubKey:
        options.pinnedPublicKey = value;
        break;
      case kProxy:
        options.proxy = value;
        break;
      case kProxyPassEnv:
        options.proxyPasswordVariable = value;
        break;
      case kNoProxy:
        // noProxy is optional, so an empty list given on purpose differs from no --noproxy at all.
        options.noProxy = value;
        break;
      case kCookie:
        options.cookieFile = value;
        break;
      case kCookieJar:
        options.cookieJar = value;
        break;
      case kDigest:
        options.digest = true;
        break;
      case kParallel:
        options.parallel = true;
        break;
      case kParallelMax:
        options.parallelMax = ParseParallelMax(value);
        break;
      case kURL:
        options.urls.push_back(value);
        break;
      case kURLFile:
        options.urlFiles.push_back(value);
        break;
      case kRaw:
        options.raw = true;
        break;
      case kStream:
        options.stream = true;
        break;
      case 'p':
      case kPassword:
        // The p in kShortOptions takes no value, so -pTEXT already stops at the p. The message
        // does not repeat what was typed.
        throw UsageError(
            "the password is never taken from the command line; use "
            "--password-env VAR or type it when asked");
      default:
        // A table entry without a case above ends here instead of being silently ignored.
        throw UsageError("unknown option " + OptionName(code, arguments[at]));
    }
  }
  // What follows "--".
  for (int i = optind; i < argc; ++i) {
    // Positional arguments before this point came one by one as code 1, so this loop has work only
    // when "--" ended the scan early.
    options.positional.emplace_back(argv[i]);
  }
  // Tests whether --retry was given, not its number.
  if (options.retryAllErrors && !options.retry) {
    throw UsageError("--retry-all-errors needs --retry N");
  }
  // If several of these options are given, the message names --parallel-max first.
  if (!options.parallel &&
      (options.parallelMax || !options.urls.empty() || !options.urlFiles.empty())) {
    throw UsageError(std::string(options.parallelMax ? "--parallel-max" : "--url or --url-file") +
                     " needs --parallel");
  }
  if (options.parallel && options.mode != Mode::kCall) {
    throw UsageError("--parallel calls one method: not with --list or --multicall");
  }
  CheckStream(options);
  CheckRaw(options);
  return true;
}

}  // namespace orvcall
