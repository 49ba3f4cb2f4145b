// The module hooks: start-up after the application object exists, shut-down
// once, and a start-up that fails shut down at once.
#include "platform/WinApp.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/LifecycleTrace.h"

namespace {

// Checks the module hooks and the lifecycle trace by recording events and comparing the list. A
// TestApp starts in one of three ways, and its overrides add an event each, so the order of calls
// can be read afterwards. The trace is shared by the tests, so a test that reads it clears it
// first.
enum class Start { Succeeds, Refuses, Throws };

class TestApp : public CWinApp {
 public:
  explicit TestApp(Start start) : m_start(start) {}

  bool InitInstance() override {
    // The address of m_start serves as a unique module handle: it matches only if the hooks stored
    // it before calling InitInstance.
    orvplatform::RecordLifecycleEvent(m_hInstance == &m_start ? "init:own-module" : "init:other");
    if (m_start == Start::Throws) {
      throw std::runtime_error("start-up failed");
    }
    return m_start == Start::Succeeds;
  }
  int ExitInstance() override {
    orvplatform::RecordLifecycleEvent("exit");
    return CWinApp::ExitInstance();
  }

  Start m_start;
};

}  // namespace

TEST(ModuleHooks, RunStartUpAndShutDownInOrder) {
  struct Case {
    const char* name;
    Start start;
    bool loaded;
  };
  const Case cases[] = {
      {"start-up succeeds", Start::Succeeds, true},
      {"start-up refuses", Start::Refuses, false},
      {"start-up throws", Start::Throws, false},
  };
  // One list fits all three cases: a failed start-up has already exited inside the constructor,
  // and the destructor must not add a second exit.
  const std::vector<std::string> expected = {"init-instance", "init:own-module", "exit-instance",
                                             "exit", "app-destroyed"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    orvplatform::ClearLifecycleEvents();
    {
      std::optional<TestApp> app(std::in_place, c.start);
      {
        orvplatform::ModuleHooks hooks(*app, &app->m_start);
        EXPECT_EQ(hooks.IsLoaded(), c.loaded);
      }
      app.reset();
    }
    EXPECT_EQ(orvplatform::LifecycleEvents(), expected);
  }
}

TEST(ModuleHooks, ApplicationHasNoNameByDefault) {
  TestApp app(Start::Succeeds);
  EXPECT_EQ(app.m_pszAppName, nullptr);
}

TEST(LifecycleTrace, KeepsTheLatestEvents) {
  orvplatform::ClearLifecycleEvents();
  for (int i = 0; i < 300; ++i) {
    orvplatform::RecordLifecycleEvent(std::to_string(i));
  }
  const std::vector<std::string> events = orvplatform::LifecycleEvents();
  // Of the 300 events, 0 to 43 are dropped, so 300 - 256 = 44 comes first.
  ASSERT_EQ(events.size(), 256u);
  EXPECT_EQ(events.front(), "44");
  EXPECT_EQ(events.back(), "299");
}
