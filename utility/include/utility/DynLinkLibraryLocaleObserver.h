// Keeps a module's resource module registered for as long as the observer
// lives, its texts in the language of the message locale current at each
// lookup.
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
  // Registers the resource module resourceName of the module hInstance,
  // which takes each text from the catalog of the calling thread's message
  // language (LC_MESSAGES, orvplatform::MessageLanguage) at the moment it is
  // looked up, English where that language has no catalog. Each language's
  // catalog is opened on first need and kept.
  DynLinkLibraryLocaleObserver(orvplatform::HINSTANCE hInstance, const wchar_t* resourceName);
  // Unregisters and closes the resource module.
  ~DynLinkLibraryLocaleObserver() override;

  DynLinkLibraryLocaleObserver(const DynLinkLibraryLocaleObserver&) = delete;
  DynLinkLibraryLocaleObserver& operator=(const DynLinkLibraryLocaleObserver&) = delete;

  // Opens the catalogs afresh, from their files as they are now.
  void Update(Subject* subject) override;

 private:
  orvplatform::HINSTANCE m_hInstance;
  std::wstring m_resourceName;
  orvplatform::HRESOURCE m_hResource = nullptr;
};

}  // namespace orvan::utility

#endif
