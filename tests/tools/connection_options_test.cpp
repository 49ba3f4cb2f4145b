// The TLS, proxy, cookie and Digest options: read from the command line,
// checked against each other, the proxy's password put into its URL from
// the environment, and the secrets masked.
#include "ConnectionOptions.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "UsageError.h"

namespace {

using orvcall::Options;

// The environment of the tests: these variables alone.
const char* Variable(const std::string& name) {
  // Static, because the caller gets a pointer into these strings and it must outlive the call. The
  // proxy password holds '@', ':' and '/', which each mean something in a URL, so a test notices
  // if it is put in without escaping.
  static const std::map<std::string, std::string> variables = {{"KEY_PASS", "open sesame"},
                                                               {"PROXY_PASS", "p@ss:w/rd"}};
  const auto found = variables.find(name);
  // A name that is not in the map gives null, as getenv does; the case with UNSET below depends on
  // it.
  return found == variables.end() ? nullptr : found->second.c_str();
}

// Takes the words by value, since it puts the program name in front and hands out writable
// pointers to them.
Options Parsed(std::vector<std::string> words) {
  words.insert(words.begin(), "orvnet-call");
  std::vector<char*> argv;
  // The pointers lead into the strings of words, so the vector must not change from here on; that
  // is why the program name went in first.
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  // The closing null that main's argv has too. It is not counted: the call passes words.size(),
  // not argv.size().
  argv.push_back(nullptr);
  Options options;
  // EXPECT and not ASSERT, as a fatal assertion returns without a value and does not compile in a
  // function that returns one.
  EXPECT_TRUE(orvcall::ParseOptions(static_cast<int>(words.size()), argv.data(), options));
  return options;
}

// The UsageError's text, or "" when there is none.
template <typename Action>
std::string Refusal(Action action) {
  // Any other exception passes through and fails the test, so a wrong exception type is not
  // mistaken for a refusal.
  try {
    action();
  } catch (const orvcall::UsageError& e) {
    return e.what();
  }
  return "";
}

TEST(ConnectionOptionsTest, ReadsEveryOptionIntoTheSettings) {
  // Each option that needs another has it here: --pass-env has --key and --cert, --proxy-pass-env
  // has --proxy, and --digest has -u. So the check below must find nothing to refuse.
  const Options options = Parsed({"--cacert",
                                  "ca.pem",
                                  "--capath",
                                  "cadir",
                                  "--cert",
                                  "c.pem",
                                  "--key",
                                  "k.pem",
                                  "--pass-env",
                                  "KEY_PASS",
                                  "--pinnedpubkey",
                                  "sha256//x",
                                  "--proxy",
                                  "socks5h://ann@p:1080",
                                  "--proxy-pass-env",
                                  "PROXY_PASS",
                                  "--noproxy",
                                  "a,b",
                                  "--cookie-jar",
                                  "jar",
                                  "--digest",
                                  "-u",
                                  "ann",
                                  "http://h/",
                                  "m"});
  EXPECT_TRUE(options.digest);
  EXPECT_EQ(options.cookieJar, "jar");
  EXPECT_EQ(Refusal([&] { orvcall::CheckConnectionOptions(options); }), "");

  Orv_Net_HTTP::HTTPClientSettings settings;
  orvcall::SecretMask mask;
  orvcall::ApplyConnectionOptions(options, Variable, settings, mask);
  EXPECT_EQ(settings.caFile, "ca.pem");
  EXPECT_EQ(settings.caDirectory, "cadir");
  EXPECT_EQ(settings.clientCertificateFile, "c.pem");
  EXPECT_EQ(settings.clientKeyFile, "k.pem");
  EXPECT_EQ(settings.keyPassphrase, "open sesame");
  EXPECT_EQ(settings.pinnedPublicKey, "sha256//x");
  // The password goes in after the user name with its delimiters percent-encoded: '@' as %40, ':'
  // as %3A and '/' as %2F. Left as they are, they would end the password or the host too early.
  EXPECT_EQ(settings.proxy, "socks5h://ann:p%40ss%3Aw%2Frd@p:1080");
  EXPECT_EQ(settings.noProxy, "a,b");
  EXPECT_TRUE(settings.keepCookies);
  // The mask learned both secrets while the options were applied, and in their plain form, not the
  // percent-encoded one. Both become eight asterisks, though one has 11 characters and the other
  // 9, so the length is not shown either.
  EXPECT_EQ(mask.Apply("key open sesame, proxy p@ss:w/rd"), "key ********, proxy ********");

  // Without them, the defaults stay; the environment's no_proxy among them.
  Orv_Net_HTTP::HTTPClientSettings defaults;
  orvcall::ApplyConnectionOptions(Parsed({"http://h/", "m"}), Variable, defaults, mask);
  EXPECT_TRUE(defaults.proxy.empty() && defaults.noProxy.empty() && !defaults.keepCookies);
}

TEST(ConnectionOptionsTest, RefusesWhatDoesNotGoTogether) {
  // Each row gives an option without the one it depends on, and the exact text that names the
  // missing one.
  const struct {
    std::vector<std::string> words;
    const char* refusal;
  } cases[] = {
      {{"--pass-env", "KEY_PASS"}, "--pass-env needs --key or --cert"},
      {{"--proxy-pass-env", "PROXY_PASS"}, "--proxy-pass-env needs --proxy"},
      {{"--digest"}, "--digest needs --user"},
  };
  for (const auto& c : cases) {
    // A copy, since the row is const. The URL and the method complete the command line, so that
    // parsing succeeds and the refusal can come from CheckConnectionOptions alone.
    std::vector<std::string> words = c.words;
    words.insert(words.end(), {"http://h/", "m"});
    const Options options = Parsed(words);
    EXPECT_EQ(Refusal([&] { orvcall::CheckConnectionOptions(options); }), c.refusal);
  }
}

TEST(ConnectionOptionsTest, ProxyURLTakesItsPasswordFromTheEnvironmentOnly) {
  // The rows cover what could confuse a search for the password: the colons of an IPv6 address in
  // brackets are no password, while "ann:@p" is refused although the password after its colon is
  // empty. Without a variable the URL comes back unchanged, its last slash included.
  const struct {
    const char* proxy;
    const char* variable;  // of --proxy-pass-env; "" for none
    const char* url;       // "" when refused
    const char* refusal;
  } cases[] = {
      {"http://p:3128", "", "http://p:3128", ""},
      {"http://ann@p:3128/", "", "http://ann@p:3128/", ""},
      {"https://ann@[::1]:3128", "PROXY_PASS", "https://ann:p%40ss%3Aw%2Frd@[::1]:3128", ""},
      {"http://ann:pw@p:3128", "", "",
       "a password does not belong in the --proxy URL; use --proxy-pass-env VAR"},
      {"http://ann:@p", "PROXY_PASS", "",
       "a password does not belong in the --proxy URL; use --proxy-pass-env VAR"},
      {"http://p:3128", "PROXY_PASS", "",
       "--proxy-pass-env needs a user name in the --proxy URL (USER@HOST)"},
      {"http://ann@p", "UNSET", "", "the environment variable UNSET (proxy password) is not set"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proxy);
    // The two fields are set directly, without the command line, so that ProxyURL is tested apart
    // from parsing and from CheckConnectionOptions.
    Options options;
    options.proxy = c.proxy;
    options.proxyPasswordVariable = c.variable;
    // Stays empty when ProxyURL throws, because the assignment in the lambda is then not reached;
    // the refused rows therefore expect "".
    std::string url;
    EXPECT_EQ(Refusal([&] { url = orvcall::ProxyURL(options, Variable); }), c.refusal);
    EXPECT_EQ(url, c.url);
  }
}

}  // namespace
