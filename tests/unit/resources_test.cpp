// The message catalogs: every message number has a text in English and in
// German with the inserts its situation passes, the listing of all texts
// matches the committed golden files, and the string-resource chain loads
// from the modules registered in it.
#include "platform/Resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/CodePage.h"
#include "platform/SystemError.h"

using namespace orvplatform;

namespace {

// The inserts that each message receives, by number: S narrow text, s wide
// text, d integer.
struct Message {
  unsigned int id;
  // Entry k belongs to insert k + 1 and is compared with the whole text between the exclamation
  // marks, so a catalog text with "%1!5d!" would not match "d".
  std::vector<std::string> inserts;
};

const std::vector<Message>& Messages() {
  static const std::vector<Message> messages = [] {
    std::vector<Message> list = {
        {10056, {"S"}},
        {10057, {}},
        {10182, {"S"}},
        {10192, {}},
        {10265, {"S"}},
        {10318, {}},
        {10352, {}},
        {10353, {}},
        {10413, {"S"}},
        {10414, {}},
        {11450, {"S"}},
        {11477, {}},
        {11718, {"S"}},
        {11813, {"S"}},
        {12447, {}},
        {12565, {}},
        {12596, {}},
        {12799, {}},
        {12811, {"s"}},
        {12812, {}},
        {12813, {}},
        {12814, {"s"}},
        {12815, {"S"}},
        {12816, {"S"}},
        {12858, {"d", "s"}},
        {13000, {"S"}},
        {13001, {}},
        {13002, {}},
        {13003, {"S"}},
        {13004, {}},
        {13005, {"S"}},
        {13100, {"S", "S"}},
        {13101, {"S"}},
        {13102, {}},
        {13103, {}},
        {13104, {}},
        {13105, {"S", "s"}},
        {13106, {"S"}},
        {13107, {"S", "S"}},
        {13108, {"S"}},
        {13109, {"S"}},
        {13110, {"S", "S"}},
        {13111, {"S"}},
        {13112, {"s"}},
        {13190, {}},
        {13191, {}},
        {13192, {}},
        {13040, {"S"}},
        {13041, {"S", "S", "S"}},
        {13042, {"S"}},
    };
    // The value texts that are refused quote the text; the references that
    // XML does not define add their line; a tree past its bound names it.
    list.insert(list.end(), {{13006, {"S"}},
                             {13007, {"S"}},
                             {13008, {"S"}},
                             {13009, {"S"}},
                             {13010, {"S", "S"}},
                             {13011, {"S", "S"}},
                             {13012, {"S"}}});
    // A date-time with text after it quotes the text.
    list.insert(list.end(), {{13020, {"S"}}, {13021, {}}, {13022, {}}, {13023, {}}});
    // Text that XML cannot carry: where or the name, the offset, what is
    // there, and where a member name is.
    list.insert(list.end(), {{13030, {"S", "S", "S"}},
                             {13031, {"S", "S", "S"}},
                             {13032, {"S", "S", "S", "S"}},
                             {13033, {"S", "S", "S", "S"}}});
    // An unsigned number beyond the 64-bit integers is quoted.
    list.push_back({13050, {"S"}});
    // The URL messages quote the URL.
    for (unsigned int id = 13120; id <= 13133; ++id) {
      list.push_back({id, {"S"}});
    }
    // Credentials given in UTF-8 are never quoted.
    list.insert(list.end(), {{13140, {}}, {13141, {}}, {13142, {}}});
    // The TLS, proxy and cookie settings quote the field or the text.
    list.insert(list.end(), {{13170, {"S"}},
                             {13171, {"S", "S"}},
                             {13172, {}},
                             {13173, {"S"}},
                             {13174, {"S"}},
                             {13175, {"S"}},
                             {13176, {"S"}},
                             {13177, {}},
                             {13178, {}},
                             {13179, {}},
                             {13180, {"S"}}});
    list.insert(list.end(), {{13200, {}},
                             {13201, {"S"}},
                             {13202, {"S"}},
                             {13203, {}},
                             {13204, {"S", "S", "S"}},
                             {13205, {"d"}},
                             {13220, {"S", "S", "S"}},
                             {13245, {"S"}},
                             {13246, {"S"}}});
    // A refused retry policy names the attempts, or the wait and its value.
    list.insert(list.end(), {{13250, {"d"}}, {13251, {"S", "S"}}});
    // The typed calls' messages; each names the place first.
    list.insert(list.end(), {{13300, {"S", "S", "S"}},
                             {13301, {"S", "S", "S", "S", "S"}},
                             {13302, {"S"}},
                             {13303, {"S", "S"}},
                             {13304, {"S", "S", "S"}},
                             {13305, {"S"}},
                             {13306, {"S", "S"}},
                             {13307, {"S", "S"}},
                             {13308, {"S", "S"}},
                             {13309, {"S", "S"}}});
    // A batch's calls that were not sent, and its refused bounds.
    list.insert(list.end(), {{13252, {}}, {13253, {}}, {13254, {}}, {13255, {"S"}}, {13256, {}}});
    // The descriptions of the 39 HTTP status codes take no inserts.
    for (unsigned int id = 12819; id <= 12859; ++id) {
      if (id != 12846 && id != 12858) {
        list.push_back({id, {}});
      }
    }
    std::sort(list.begin(), list.end(),
              [](const Message& a, const Message& b) { return a.id < b.id; });
    return list;
  }();
  return messages;
}

std::string ToUtf8(const std::wstring& text) {
  // Returning early keeps a length of zero from both conversion calls.
  if (text.empty()) {
    return std::string();
  }
  // The first call has no buffer and only returns the number of bytes needed; the second fills a
  // string of that size. As the length is passed explicitly, no terminating null is counted: a
  // single ß gives 2.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size,
                      nullptr, nullptr);
  return narrow;
}

// The conversions of the numbered inserts in text, ordered by number.
std::vector<std::string> InsertsOf(const std::wstring& text) {
  // Inserts are collected as pairs of number and conversion, in text order, and sorted at the end:
  // "%2!s! %1!d!" is found as (2, s), (1, d) and returned as d, s. A translation may therefore
  // change the order of its inserts.
  std::vector<std::pair<int, std::string>> found;
  // Written as i + 1 < size() because size() - 1 would wrap around for an empty text. A percent
  // sign at the very end is skipped too, having nothing after it.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != L'%') {
      continue;
    }
    if (text[i + 1] == L'%') {
      // Steps over the second sign as well; otherwise "%%1" would be taken for insert 1.
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    int number = 0;
    while (j < text.size() && text[j] >= L'0' && text[j] <= L'9') {
      number = number * 10 + (text[j] - L'0');
      ++j;
    }
    // Zero stands both for no digits, as in "%n", and for "%0", which ends a message; neither is
    // an insert.
    if (number == 0) {
      continue;
    }
    // Stays in place for a bare "%1" and for a conversion without its closing mark. No entry in
    // the table has this value, so such a text fails the comparison.
    std::string conversion = "(none)";
    if (j < text.size() && text[j] == L'!') {
      const std::size_t close = text.find(L'!', j + 1);
      if (close != std::wstring::npos) {
        conversion = ToUtf8(text.substr(j + 1, close - j - 1));
      }
    }
    found.emplace_back(number, conversion);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> conversions;
  for (std::size_t k = 0; k < found.size(); ++k) {
    // After sorting, the number must equal its position plus one, which reports gaps and repeats
    // alike: for 1 and 3, the second position expects 2 and finds 3.
    EXPECT_EQ(found[k].first, static_cast<int>(k + 1)) << "inserts must be numbered 1, 2, ...";
    conversions.push_back(found[k].second);
  }
  return conversions;
}

std::string Directory(const std::string& file) {
  // Without a slash, rfind gives npos and the name comes back whole.
  return file.substr(0, file.rfind('/'));
}

// The catalogs lie beside the libraries, as they are installed.
std::string CatalogPath(const std::string& language) {
  const std::string library =
      GetModuleFileName(reinterpret_cast<const void*>(&orvplatform::FreeResourceModule));
  return Directory(library) + "/OrvCommonResources/" + language + "/OrvCommonResources.cat";
}

// Opens both catalogs for each test without registering them. A test that registers one must
// unregister it before TearDown frees it, or the chain would keep a closed module. When an
// assertion in SetUp fails, the test body is skipped but TearDown still runs, possibly with null
// handles, which FreeResourceModule accepts.
class Catalogs : public ::testing::Test {
 protected:
  void SetUp() override {
    m_english = LoadResourceModule(CatalogPath("en"));
    m_german = LoadResourceModule(CatalogPath("de"));
    ASSERT_NE(m_english, nullptr) << ToUtf8(DescribeLastError());
    ASSERT_NE(m_german, nullptr) << ToUtf8(DescribeLastError());
  }
  void TearDown() override {
    FreeResourceModule(m_english);
    FreeResourceModule(m_german);
  }

  // "<number> <text>" for every message, one a line, in UTF-8.
  std::string Listing(HRESOURCE module) const {
    std::string listing;
    for (const Message& message : Messages()) {
      // A number without a text still gets its line, with nothing after the space, so a lost text
      // shows up as a difference at that number.
      listing += std::to_string(message.id) + " " + ToUtf8(LoadStringW(module, message.id)) + "\n";
    }
    return listing;
  }

  void ExpectGolden(HRESOURCE module, const std::string& language) const {
    const std::string golden =
        std::string(ORVNET_TEST_DATA_DIR) + "/data/messages." + language + ".txt";
    const std::string actual = Listing(module);
    // The mere presence of the variable counts, not its value. The temporary stream is closed at
    // the end of the statement, so the file is complete when it is opened again below, and the
    // comparison then runs against the listing just written.
    if (std::getenv("ORVNET_UPDATE_GOLDEN") != nullptr) {
      std::ofstream(golden, std::ios::binary) << actual;
    }
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << "missing " << golden;
    std::stringstream expected;
    expected << in.rdbuf();
    std::istringstream expectedLines(expected.str());
    std::istringstream actualLines(actual);
    std::string want;
    std::string got;
    int line = 0;
    for (;;) {
      // Both sides are read before either result is tested, which keeps them in step; the loop
      // ends only when both are used up.
      const bool haveWant = static_cast<bool>(std::getline(expectedLines, want));
      const bool haveGot = static_cast<bool>(std::getline(actualLines, got));
      if (!haveWant && !haveGot) {
        break;
      }
      ++line;
      // Stops at the first difference, since one missing line would shift all that follow.
      ASSERT_EQ(got, want)
          << golden << ", line " << line
          << " (run with ORVNET_UPDATE_GOLDEN=1 to rewrite after a deliberate change)";
      // At the end of its stream getline leaves the string untouched. Without clearing, the
      // shorter side would go on offering its last line instead of an empty one.
      want.clear();
      got.clear();
    }
  }

  HRESOURCE m_english = nullptr;
  HRESOURCE m_german = nullptr;
};

}  // namespace

TEST_F(Catalogs, EveryNumberHasATextWithTheInsertsItsSituationPasses) {
  for (const Message& message : Messages()) {
    for (HRESOURCE module : {m_english, m_german}) {
      SCOPED_TRACE(std::to_string(message.id) + (module == m_english ? " en" : " de"));
      const std::wstring text = LoadStringW(module, message.id);
      EXPECT_FALSE(text.empty());
      EXPECT_EQ(InsertsOf(text), message.inserts);
    }
    EXPECT_NE(LoadStringW(m_english, message.id), LoadStringW(m_german, message.id))
        << message.id << " is not translated";
  }
}

TEST_F(Catalogs, ListingsMatchTheGoldenFiles) {
  ExpectGolden(m_english, "en");
  ExpectGolden(m_german, "de");
}

TEST_F(Catalogs, NumbersOutsideTheTableHaveNoText) {
  // Besides small and large numbers the list has the gap at 12846 and the number just past the
  // last status code. The last two do not fit in an int, and the addition is done in unsigned
  // arithmetic so that it cannot overflow.
  for (unsigned int id :
       {0u, 1u, 12846u, 12860u, 99999u, static_cast<unsigned int>(INT_MAX) + 1u, UINT_MAX}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(LoadStringW(m_english, id), L"");
    EXPECT_EQ(LoadStringW(m_german, id), L"");
  }
}

TEST_F(Catalogs, TextsAreDecodedAsUtf8WhateverTheLocale) {
  // The German text of 10192 holds "außerhalb".
  EXPECT_NE(LoadStringW(m_german, 10192).find(L"au\u00DFerhalb"), std::wstring::npos);
}

// The registered modules behave like a stack here: English covers German, and removing English
// uncovers it again. The text noted at the start must return at the end, which shows that nothing
// stays registered.
TEST_F(Catalogs, TheChainIsSearchedMostRecentlyRegisteredFirst) {
  const unsigned int id = 10192;
  const std::wstring before = LoadStringW(id);
  RegisterResourceModule(m_german);
  EXPECT_EQ(LoadStringW(id), LoadStringW(m_german, id));
  RegisterResourceModule(m_english);
  EXPECT_EQ(LoadStringW(id), LoadStringW(m_english, id));
  UnregisterResourceModule(m_english);
  EXPECT_EQ(LoadStringW(id), LoadStringW(m_german, id));
  UnregisterResourceModule(m_german);
  EXPECT_EQ(LoadStringW(id), before);
}

TEST_F(Catalogs, RegistrationWhileOtherThreadsLoadIsSafe) {
  const unsigned int id = 10192;
  const std::wstring english = LoadStringW(m_english, id);
  const std::wstring german = LoadStringW(m_german, id);
  const std::wstring before = LoadStringW(id);
  std::atomic<bool> done{false};
  std::atomic<int> unexpected{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([&] {
      while (!done.load()) {
        const std::wstring text = LoadStringW(id);
        // The earlier text is allowed too, because a reader may look between two rounds, when the
        // round's module is not registered.
        if (text != english && text != german && text != before) {
          ++unexpected;
        }
      }
    });
  }
  // Each round opens, registers, unregisters and closes a module, as a
  // change of language does.
  for (int round = 0; round < 200; ++round) {
    HRESOURCE module = LoadResourceModule(CatalogPath(round % 2 == 0 ? "de" : "en"));
    ASSERT_NE(module, nullptr);
    RegisterResourceModule(module);
    // Must come before the module is freed, so that no reader can still find a closed module in
    // the chain.
    UnregisterResourceModule(module);
    FreeResourceModule(module);
  }
  done = true;
  for (std::thread& reader : readers) {
    // All readers have ended before the counter is checked, so its value is final.
    reader.join();
  }
  EXPECT_EQ(unexpected.load(), 0);
}

TEST(ResourceModule, AMissingFileGivesNoModuleAndSaysWhy) {
  const std::string path = "/nonexistent-orvnet-dir/OrvCommonResources.cat";
  // Clears the error first, so that the code read below must come from this call.
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(LoadResourceModule(path), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_NE(ToUtf8(DescribeLastError()).find(path), std::string::npos);
  EXPECT_EQ(LoadResourceModule(""), nullptr);
  EXPECT_EQ(LoadStringW(nullptr, 10192), L"");
  RegisterResourceModule(nullptr);  // ignored
  UnregisterResourceModule(nullptr);
  FreeResourceModule(nullptr);
}

// A damaged catalog file once crashed the process inside the C library
// (catopen and catgets trust the file's table sizes and offsets); it must
// only cost its texts.
TEST(ResourceModule, ADamagedCatalogIsRefused) {
  std::ifstream in(CatalogPath("en"), std::ios::binary);
  ASSERT_TRUE(in);
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(good.size(), 64u);
  // Returns a copy of the intact catalog with one 32-bit word replaced, in the machine's byte
  // order. The index counts words, so 5 changes bytes 20 to 23; the size check above keeps the
  // indexes used below inside the file.
  const auto withWord = [&good](std::size_t index, std::uint32_t value) {
    std::string bytes = good;
    std::memcpy(&bytes[index * 4], &value, 4);
    return bytes;
  };
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"plane size zero", withWord(1, 0)},
      {"plane depth zero", withWord(2, 0)},
      {"table larger than the file", withWord(1, 0x40000000)},
      {"table size overflowing 32 bits", withWord(1, 0x55555556)},
      {"string offset past the end", withWord(5, 0x7FFFFFFF)},
      {"wrong magic number", withWord(0, 0x12345678)},
      {"strings not terminated", good.substr(0, good.size() - 1) + "x"},
      {"truncated", good.substr(0, good.size() / 2)},
      {"empty", ""},
  };
  const std::string path = ::testing::TempDir() + "/damaged-orvnet-catalog.cat";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one path, so the old content is cut off first. The stream closes at the end
    // of the statement, and the loader sees the complete file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    HRESOURCE module = LoadResourceModule(path);
    EXPECT_EQ(module, nullptr);
    FreeResourceModule(module);
  }
  // The counter-check: the same path with the undamaged bytes must load, so the refusals above
  // come from the content and not from the place or the way of writing.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << good;
  HRESOURCE module = LoadResourceModule(path);
  EXPECT_NE(module, nullptr) << "an intact copy loads";
  FreeResourceModule(module);
  std::remove(path.c_str());
}

TEST(ResourceModule, ModuleFileNamesAreAbsolute) {
  // Static, so that its address lies in the program's own image; a variable on the stack would
  // belong to no module.
  static const int anchor = 0;
  const std::string program = GetModuleFileName(&anchor);
  EXPECT_EQ(program.substr(program.rfind('/') + 1), "resources_test");
  const std::string library =
      GetModuleFileName(reinterpret_cast<const void*>(&orvplatform::FreeResourceModule));
  EXPECT_EQ(library.front(), '/');
  EXPECT_NE(library.find("liborvplatform.so"), std::string::npos);
  EXPECT_EQ(GetModuleFileName(nullptr), "");
}
