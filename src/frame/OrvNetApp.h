// The library's application object. The module's load hook runs its
// InitInstance, which keeps the resource module with the message texts
// registered for as long as the library is loaded; the unload hook runs its
// ExitInstance, which releases it again. Library-internal.
#ifndef ORVNET_FRAME_ORVNETAPP_H
#define ORVNET_FRAME_ORVNETAPP_H

#include <memory>

#include "platform/WinApp.h"
#include "utility/DynLinkLibraryLocaleObserver.h"

class COrvNetApp : public CWinApp {
 public:
  COrvNetApp();
  // Does not touch the observer: ExitInstance has released it.
  ~COrvNetApp() override;

  // Creates the locale observer for "OrvCommonResources" with the library's
  // own module handle. Always returns true: the load never fails here.
  bool InitInstance() override;
  // Destroys the observer, then returns the base's exit code.
  int ExitInstance() override;

  // The observer that keeps the message catalogs registered; null before
  // InitInstance and after ExitInstance.
  std::unique_ptr<orvan::utility::DynLinkLibraryLocaleObserver> m_pLocaleObserver;
};

#endif
