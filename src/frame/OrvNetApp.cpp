#include "frame/OrvNetApp.h"

#include <exception>

#include "platform/CException.h"

namespace {

// The name of the resource module that holds the texts of every message
// number.
constexpr const wchar_t* kResourceModuleName = L"OrvCommonResources";

}  // namespace

COrvNetApp::COrvNetApp() = default;

COrvNetApp::~COrvNetApp() = default;

bool COrvNetApp::InitInstance() {
  CWinApp::InitInstance();
  // An exception must not leave a load hook: the host would be terminated
  // while loading us. Without the observer the library still works; its
  // messages are then empty and fall back to the exceptions' class names.
  try {
    m_pLocaleObserver = std::make_unique<orvan::utility::DynLinkLibraryLocaleObserver>(
        m_hInstance, kResourceModuleName);
  } catch (CException* e) {
    e->Delete();
  } catch (const std::exception&) {
  }
  return true;
}

int COrvNetApp::ExitInstance() {
  m_pLocaleObserver.reset();
  return CWinApp::ExitInstance();
}

// The single application object, followed by the hooks that run its
// InitInstance at load and its ExitInstance at unload. Both live in this one
// file so that their order of construction and destruction is fixed: the
// application exists before the load hook runs and after the unload hook.
// Any address inside the library names its module.
static COrvNetApp theApp;
static orvplatform::ModuleHooks theModuleHooks(theApp, &theApp);
