// The locale observer: it keeps the catalog of the message locale's language
// registered while it lives, and a message raised meanwhile carries that
// language's text.
#include "utility/DynLinkLibraryLocaleObserver.h"

#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <locale.h>

#include "errors/COrvException.h"
#include "frame/ErrorReporting.h"
#include "http/HTTPStatusCode.h"
#include "platform/LifecycleTrace.h"
#include "platform/Resources.h"

using orvan::utility::DynLinkLibraryLocaleObserver;

namespace {

const int kThisProgram = 0;
constexpr unsigned int kMessage = orvan::msg::kIndexOutOfRange;
// The text of the status 404, as GetHTTPStatusCodeDescription gives it.
constexpr unsigned int kNotFoundDescription = 12828;

// Starts from the library that holds FreeResourceModule, so the catalogs are found wherever it
// lies: /x/lib.so and "de" give /x/OrvCommonResources/de/OrvCommonResources.cat.
std::string CatalogPath(const std::string& language) {
  const std::string library = orvplatform::GetModuleFileName(
      reinterpret_cast<const void*>(&orvplatform::FreeResourceModule));
  return library.substr(0, library.rfind('/')) + "/OrvCommonResources/" + language +
         "/OrvCommonResources.cat";
}

// Reads the text straight from the catalog file, past the registered modules, so the expected
// value does not depend on the observer under test. The text is in its own string before the
// module is freed.
std::wstring CatalogText(const std::string& language, unsigned int id) {
  orvplatform::HRESOURCE module = orvplatform::LoadResourceModule(CatalogPath(language));
  EXPECT_NE(module, nullptr);
  std::wstring text = orvplatform::LoadStringW(module, id);
  orvplatform::FreeResourceModule(module);
  return text;
}

std::wstring RaisedMessage(unsigned int id) {
  try {
    orvan::ThrowMessage(id);
  } catch (const orvan::COrvException& e) {
    return e.GetMessage();
  }
  // Reached when ThrowMessage returns normally; the marker then fails the comparison with a
  // readable reason.
  return L"(nothing raised)";
}

class LocaleObserver : public ::testing::Test {
 protected:
  // A null name only asks for the current setting. The answer is copied because a later setlocale
  // may overwrite the storage it points to.
  void SetUp() override { m_previous = std::setlocale(LC_MESSAGES, nullptr); }
  void TearDown() override { std::setlocale(LC_MESSAGES, m_previous.c_str()); }

  static void SetMessageLocale(const char* name) {
    ASSERT_NE(std::setlocale(LC_MESSAGES, name), nullptr) << name << " is not installed";
  }

  static std::unique_ptr<DynLinkLibraryLocaleObserver> Observe(const wchar_t* name) {
    return std::make_unique<DynLinkLibraryLocaleObserver>(&kThisProgram, name);
  }

  std::string m_previous;
};

}  // namespace

TEST_F(LocaleObserver, GermanMessageLocaleGivesGermanTexts) {
  const std::wstring german = CatalogText("de", kMessage);
  const std::wstring before = orvplatform::LoadStringW(kMessage);
  SetMessageLocale("de_DE.UTF-8");
  auto observer = Observe(L"OrvCommonResources");
  EXPECT_EQ(RaisedMessage(kMessage), german);
  EXPECT_EQ(orvplatform::LoadStringW(orvan::msg::kHTTPErrorStatus),
            CatalogText("de", orvan::msg::kHTTPErrorStatus));
  observer.reset();
  // The library's own module follows the language too; a module freed but
  // still registered would be read here, which the sanitizers see.
  EXPECT_EQ(orvplatform::LoadStringW(kMessage), german);
  SetMessageLocale("C");
  EXPECT_EQ(orvplatform::LoadStringW(kMessage), before);
}

// The library registers its module when it is loaded, before main sets a
// locale: its messages follow the language of the moment, not that of its
// loading, on each thread as that thread's locale has it.
TEST_F(LocaleObserver, TheLibrarysMessagesFollowTheLanguageOfTheMoment) {
  const std::wstring english = CatalogText("en", kMessage);
  const std::wstring german = CatalogText("de", kMessage);
  ASSERT_NE(english, german);
  EXPECT_EQ(RaisedMessage(kMessage), english) << "a program that never set a locale";
  EXPECT_EQ(orvplatform::MessageLanguage(), "en");
  SetMessageLocale("de_DE.UTF-8");
  EXPECT_EQ(orvplatform::MessageLanguage(), "de");
  EXPECT_EQ(RaisedMessage(kMessage), german);
  EXPECT_EQ(Orv_Net_HTTP::HTTPUtil::GetHTTPStatusCodeDescription(Orv_Net_HTTP::NotFound),
            CatalogText("de", kNotFoundDescription));

  // Another thread in its own locale: English there, German here.
  std::wstring onThread;
  std::thread([&] {
    const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    ASSERT_NE(c, static_cast<locale_t>(nullptr));
    const locale_t previous = uselocale(c);
    onThread = RaisedMessage(kMessage);
    uselocale(previous);
    freelocale(c);
  }).join();
  EXPECT_EQ(onThread, english);
  EXPECT_EQ(RaisedMessage(kMessage), german);

  SetMessageLocale("C");
  EXPECT_EQ(RaisedMessage(kMessage), english);
  EXPECT_EQ(Orv_Net_HTTP::HTTPUtil::GetHTTPStatusCodeDescription(Orv_Net_HTTP::NotFound),
            CatalogText("en", kNotFoundDescription));
}

// A module that follows the language asks for each language's module once,
// and gives English where a language has none or lacks a text.
TEST_F(LocaleObserver, ALanguageModuleIsOpenedOnceAndEnglishFillsItsGaps) {
  std::vector<std::string> asked;
  orvplatform::HRESOURCE family = orvplatform::LoadLanguageResourceModule(
      [&asked](const std::string& language, bool& absent) -> orvplatform::HRESOURCE {
        asked.push_back(language);
        absent = true;
        return language == "en" ? orvplatform::LoadResourceModule(CatalogPath("en")) : nullptr;
      });
  ASSERT_NE(family, nullptr);
  const std::wstring english = CatalogText("en", kMessage);
  SetMessageLocale("de_DE.UTF-8");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(orvplatform::LoadStringW(family, kMessage), english);
  }
  EXPECT_EQ(orvplatform::LoadStringW(family, 1), L"") << "a number no catalog holds";
  SetMessageLocale("C");
  EXPECT_EQ(orvplatform::LoadStringW(family, kMessage), english);
  EXPECT_EQ(asked, (std::vector<std::string>{"en", "de"})) << "English at once";
  orvplatform::FreeResourceModule(family);
  EXPECT_EQ(orvplatform::LoadLanguageResourceModule(nullptr), nullptr);
}

// A catalog that is there but cannot be opened at the moment (no file
// descriptor free) is asked for again at the next message, not given up.
TEST_F(LocaleObserver, ACatalogThatCouldNotOpenIsTriedAgain) {
  int failures = 1;
  orvplatform::HRESOURCE family = orvplatform::LoadLanguageResourceModule(
      [&failures](const std::string& language, bool&) -> orvplatform::HRESOURCE {
        if (language == "de" && failures-- > 0) {
          return nullptr;
        }
        return orvplatform::LoadResourceModule(CatalogPath(language));
      });
  SetMessageLocale("de_DE.UTF-8");
  EXPECT_EQ(orvplatform::LoadStringW(family, kMessage), CatalogText("en", kMessage));
  EXPECT_EQ(orvplatform::LoadStringW(family, kMessage), CatalogText("de", kMessage));
  orvplatform::FreeResourceModule(family);
}

TEST_F(LocaleObserver, UpdateFollowsAChangeOfLanguage) {
  SetMessageLocale("de_DE.UTF-8");
  auto observer = Observe(L"OrvCommonResources");
  EXPECT_EQ(orvplatform::LoadStringW(kMessage), CatalogText("de", kMessage));
  // These three names carry no language and give English. After the first pass the English text is
  // already in force, so the later passes show that Update keeps it.
  for (const char* english : {"C", "POSIX", "C.UTF-8"}) {
    SCOPED_TRACE(english);
    SetMessageLocale(english);
    observer->Update(nullptr);
    EXPECT_EQ(orvplatform::LoadStringW(kMessage), CatalogText("en", kMessage));
  }
  SetMessageLocale("de_DE.UTF-8");
  observer->Update(nullptr);
  EXPECT_EQ(orvplatform::LoadStringW(kMessage), CatalogText("de", kMessage));
}

TEST_F(LocaleObserver, AMissingCatalogRegistersNothing) {
  const std::wstring before = orvplatform::LoadStringW(kMessage);
  const wchar_t* const names[] = {L"NoSuchResources", L"../OrvCommonResources", L"", nullptr};
  for (const wchar_t* name : names) {
    SCOPED_TRACE(name != nullptr ? std::wstring(name) : L"(null)");
    auto observer = Observe(name);
    observer->Update(nullptr);
    EXPECT_EQ(orvplatform::LoadStringW(kMessage), before);
  }
}

TEST_F(LocaleObserver, RecordsItsCreationAndDestruction) {
  // Earlier tests in the same run may have left events, and the whole list is compared below.
  orvplatform::ClearLifecycleEvents();
  // Resetting the temporary pointer at once puts both events on record before the list is read.
  Observe(L"OrvCommonResources").reset();
  const std::vector<std::string> expected = {
      "observer-created:OrvCommonResources:" + orvplatform::GetModuleFileName(&kThisProgram),
      "observer-destroyed:OrvCommonResources"};
  EXPECT_EQ(orvplatform::LifecycleEvents(), expected);
}
