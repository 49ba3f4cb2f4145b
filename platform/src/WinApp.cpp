#include "platform/WinApp.h"

#include "platform/LifecycleTrace.h"

CWinApp::CWinApp(const wchar_t* appName) : m_pszAppName(appName) {
}

CWinApp::~CWinApp() {
  orvplatform::RecordLifecycleEvent("app-destroyed");
}

bool CWinApp::InitInstance() {
  return true;
}

int CWinApp::ExitInstance() {
  return 0;
}

namespace orvplatform {

namespace {

// The hooks run from static constructors and destructors, where an escaping
// exception ends the process; the application's shut-down is attempted and
// whatever it throws is dropped.
void RunExitInstance(CWinApp& app) noexcept {
  RecordLifecycleEvent("exit-instance");
  try {
    app.ExitInstance();
  } catch (...) {
  }
}

}  // namespace

ModuleHooks::ModuleHooks(CWinApp& app, HINSTANCE module) : m_app(app), m_loaded(false) {
  m_app.m_hInstance = module;
  RecordLifecycleEvent("init-instance");
  bool started = false;
  try {
    started = m_app.InitInstance();
  } catch (...) {
    // A start-up that throws fails the load, like one that returns false.
  }
  if (!started) {
    RunExitInstance(m_app);
    return;
  }
  m_loaded = true;
}

ModuleHooks::~ModuleHooks() {
  if (m_loaded) {
    m_loaded = false;
    RunExitInstance(m_app);
  }
}

}  // namespace orvplatform
