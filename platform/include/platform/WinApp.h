// The application object of a loadable module, and the hooks that run its
// start-up when the module is loaded and its shut-down when it is unloaded.
#ifndef ORVPLATFORM_WINAPP_H
#define ORVPLATFORM_WINAPP_H

#include "platform/CException.h"
#include "platform/PlatformExport.h"
#include "platform/Types.h"

class ORVPLATFORM_API CWinApp : public CObject {
 public:
  // appName null: the platform's default (none).
  explicit CWinApp(const wchar_t* appName = nullptr);
  ~CWinApp() override;

  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // Start-up and shut-down of the module; the base's do nothing and return
  // true and 0.
  virtual bool InitInstance();
  virtual int ExitInstance();

  // The module that this application object belongs to; set by the hooks
  // before InitInstance runs.
  orvplatform::HINSTANCE m_hInstance = nullptr;
  const wchar_t* m_pszAppName;
};

namespace orvplatform {

// The module's load and unload hooks. Define one static ModuleHooks right
// after the module's single application object, in the same translation
// unit: static objects of one unit are constructed in order and destroyed in
// reverse, so the hooks run InitInstance after the application object exists
// and ExitInstance before it is destroyed. When InitInstance returns false,
// ExitInstance runs at once and the module is marked as failed to load.
class ORVPLATFORM_API ModuleHooks {
 public:
  ModuleHooks(CWinApp& app, HINSTANCE module);
  ~ModuleHooks();

  ModuleHooks(const ModuleHooks&) = delete;
  ModuleHooks& operator=(const ModuleHooks&) = delete;

  bool IsLoaded() const { return m_loaded; }

 private:
  CWinApp& m_app;
  bool m_loaded;
};

}  // namespace orvplatform

#endif
