// Keeps a module's resource module registered, in the language of the
// process's message locale, for as long as the observer lives.
#ifndef ORVUTILITY_DYNLINKLIBRARYLOCALEOBSERVER_H
#define ORVUTILITY_DYNLINKLIBRARYLOCALEOBSERVER_H

#include <string>

#include "platform/Resources.h"
#include "platform/Types.h"
#include "utility/Observer.h"
#include "utility/UtilityExport.h"

namespace orvan::utility {

class ORVUTILITY_API DynLinkLibraryLocaleObserver : public Observer {
 public:
  // Opens the resource module resourceName of the module hInstance in the
  // language of the process's message locale (LC_MESSAGES), English when
  // that language has no catalog, and registers it.
  DynLinkLibraryLocaleObserver(orvplatform::HINSTANCE hInstance, const wchar_t* resourceName);
  // Unregisters and closes the resource module.
  ~DynLinkLibraryLocaleObserver() override;

  DynLinkLibraryLocaleObserver(const DynLinkLibraryLocaleObserver&) = delete;
  DynLinkLibraryLocaleObserver& operator=(const DynLinkLibraryLocaleObserver&) = delete;

  // Selects the language again, from the message locale as it is now.
  void Update(Subject* subject) override;

 private:
  orvplatform::HINSTANCE m_hInstance;
  std::wstring m_resourceName;
  orvplatform::HRESOURCE m_hResource = nullptr;
};

}  // namespace orvan::utility

#endif
