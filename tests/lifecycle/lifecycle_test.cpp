// Loading and unloading liborvnet.so: the application object keeps exactly
// one locale observer for the message catalogs alive while the library is
// loaded, and releases it before the application object goes.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/LifecycleTrace.h"
#include "platform/Resources.h"

namespace {

constexpr unsigned int kStatusOkDescription = 12850;  // any number with a text will do
const std::string kObserverCreated = "observer-created:OrvCommonResources:";

std::vector<std::string> Events() {
  return orvplatform::LifecycleEvents();
}

long CountPrefix(const std::vector<std::string>& events, const std::string& prefix) {
  return std::count_if(events.begin(), events.end(),
                       [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
}

std::string Listing(const std::vector<std::string>& events) {
  std::string text;
  for (const auto& e : events) {
    text += "  " + e + "\n";
  }
  return text;
}

class ModuleLifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(dlopen(ORVNET_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD), nullptr)
        << "the library is loaded before the test loads it";
    orvplatform::ClearLifecycleEvents();
  }

  void* Load() {
    void* handle = dlopen(ORVNET_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << dlerror();
    return handle;
  }

  void Unload(void* handle) {
    ASSERT_EQ(dlclose(handle), 0) << dlerror();
    void* still = dlopen(ORVNET_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (still != nullptr) {
      dlclose(still);
      FAIL() << "dlclose left the library loaded";
    }
  }
};

TEST_F(ModuleLifecycleTest, OneObserverWhileLoaded) {
  EXPECT_EQ(orvplatform::LoadStringW(kStatusOkDescription), L"");

  void* handle = Load();
  ASSERT_NE(handle, nullptr);
  const std::vector<std::string> loaded = Events();
  SCOPED_TRACE("events after loading:\n" + Listing(loaded));
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0], "init-instance");
  ASSERT_EQ(loaded[1].rfind(kObserverCreated, 0), 0u);

  // The observer was given the library's own module.
  const std::filesystem::path moduleFile = loaded[1].substr(kObserverCreated.size());
  std::error_code error;
  EXPECT_TRUE(std::filesystem::equivalent(moduleFile, ORVNET_LIBRARY_FILE, error))
      << moduleFile << " is not " << ORVNET_LIBRARY_FILE;

  // While the library is loaded its catalogs are in the resource chain.
  EXPECT_NE(orvplatform::LoadStringW(kStatusOkDescription), L"");

  Unload(handle);
  // Exactly one observer, destroyed once by ExitInstance, before the
  // application object.
  const std::vector<std::string> expected = {"init-instance", loaded[1], "exit-instance",
                                             "observer-destroyed:OrvCommonResources",
                                             "app-destroyed"};
  EXPECT_EQ(Events(), expected) << "events after unloading:\n" << Listing(Events());

  EXPECT_EQ(orvplatform::LoadStringW(kStatusOkDescription), L"");
}

// A host may load the library again after unloading it; each load has an
// observer of its own.
TEST_F(ModuleLifecycleTest, LoadingAgainStartsAfresh) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    orvplatform::ClearLifecycleEvents();
    void* handle = Load();
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(orvplatform::LoadStringW(kStatusOkDescription), L"");
    Unload(handle);
    const std::vector<std::string> events = Events();
    EXPECT_EQ(CountPrefix(events, kObserverCreated), 1) << Listing(events);
    EXPECT_EQ(CountPrefix(events, "observer-destroyed:OrvCommonResources"), 1) << Listing(events);
    EXPECT_EQ(orvplatform::LoadStringW(kStatusOkDescription), L"");
  }
}

}  // namespace
