// The locale observer: it keeps the catalog of the message locale's language
// registered while it lives, and a message raised meanwhile carries that
// language's text.
#include "utility/DynLinkLibraryLocaleObserver.h"

#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>
#include <vector>

#include "errors/COrvException.h"
#include "frame/ErrorReporting.h"
#include "platform/LifecycleTrace.h"
#include "platform/Resources.h"

using orvan::utility::DynLinkLibraryLocaleObserver;

namespace {

// Only the address counts: it lies in this test program, and the creation event is expected to
// carry the path that GetModuleFileName gives for it.
const int kThisProgram = 0;
constexpr unsigned int kMessage = orvan::msg::kIndexOutOfRange;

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
  EXPECT_EQ(orvplatform::LoadStringW(kMessage), before) << "still registered after destruction";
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
