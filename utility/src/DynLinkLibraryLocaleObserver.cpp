#include "utility/DynLinkLibraryLocaleObserver.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/LifecycleTrace.h"

namespace orvan::utility {

namespace {

// Any address inside this library names it for GetModuleFileName.
const char kThisLibrary = 0;

std::string Directory(const std::string& file) {
  const std::string::size_type slash = file.rfind('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

std::string ToUtf8(const std::wstring& text) {
  if (text.empty()) {
    return std::string();
  }
  const int size =
      orvplatform::WideCharToMultiByte(orvplatform::CP_UTF8, 0, text.data(),
                                       static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  if (size > 0) {
    orvplatform::WideCharToMultiByte(orvplatform::CP_UTF8, 0, text.data(),
                                     static_cast<int>(text.size()), narrow.data(), size, nullptr,
                                     nullptr);
  }
  return narrow;
}

// A module that takes its texts from the catalog of the message language
// current at each lookup, English where that language has none. The
// catalogs live under
//   <directory>/OrvCommonResources/<language>/<resource name>.cat
// where directory is first that of the owning module, then that of this
// library: a test program in <build>/bin finds the catalogs beside the
// libraries in <build>/lib, as an installed library finds them in
// <prefix>/lib. Null for a name that is no plain file name.
orvplatform::HRESOURCE OpenCatalogs(orvplatform::HINSTANCE hInstance, const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) {
    return nullptr;
  }
  std::vector<std::string> directories;
  for (const std::string& directory : {Directory(orvplatform::GetModuleFileName(hInstance)),
                                       Directory(orvplatform::GetModuleFileName(&kThisLibrary))}) {
    if (!directory.empty()) {
      directories.push_back(directory);
    }
  }
  return orvplatform::LoadLanguageResourceModule(
      [directories, name](const std::string& language, bool& absent) -> orvplatform::HRESOURCE {
        absent = true;
        for (const std::string& directory : directories) {
          const std::string path =
              directory + "/" ORVNET_RESOURCE_SUBDIR "/" + language + "/" + name + ".cat";
          if (orvplatform::HRESOURCE module = orvplatform::LoadResourceModule(path)) {
            return module;
          }
          // A file that is there but did not open (no descriptor was free)
          // may open at the next message.
          if (access(path.c_str(), F_OK) == 0) {
            absent = false;
          }
        }
        return nullptr;
      });
}

void RegisterOrFree(orvplatform::HRESOURCE module) {
  try {
    orvplatform::RegisterResourceModule(module);
  } catch (...) {
    orvplatform::FreeResourceModule(module);
    throw;
  }
}

}  // namespace

DynLinkLibraryLocaleObserver::DynLinkLibraryLocaleObserver(orvplatform::HINSTANCE hInstance,
                                                           const wchar_t* resourceName)
    : m_hInstance(hInstance), m_resourceName(resourceName != nullptr ? resourceName : L"") {
  const std::string name = ToUtf8(m_resourceName);
  orvplatform::RecordLifecycleEvent("observer-created:" + name + ":" +
                                    orvplatform::GetModuleFileName(m_hInstance));
  m_hResource = OpenCatalogs(m_hInstance, name);
  RegisterOrFree(m_hResource);
}

DynLinkLibraryLocaleObserver::~DynLinkLibraryLocaleObserver() {
  orvplatform::UnregisterResourceModule(m_hResource);
  orvplatform::FreeResourceModule(m_hResource);
  m_hResource = nullptr;
  try {
    orvplatform::RecordLifecycleEvent("observer-destroyed:" + ToUtf8(m_resourceName));
  } catch (...) {
    // Building the record ran out of memory; a destructor does not throw.
  }
}

void DynLinkLibraryLocaleObserver::Update(Subject* /*subject*/) {
  // The module follows the language by itself; a new one opens the catalogs
  // afresh, from the files as they are now. It goes into the chain before
  // the old one leaves it, so that a text loaded meanwhile on another thread
  // is never missing.
  orvplatform::HRESOURCE replacement = OpenCatalogs(m_hInstance, ToUtf8(m_resourceName));
  if (replacement == nullptr) {
    return;
  }
  RegisterOrFree(replacement);
  orvplatform::HRESOURCE previous = m_hResource;
  m_hResource = replacement;
  orvplatform::UnregisterResourceModule(previous);
  orvplatform::FreeResourceModule(previous);
}

}  // namespace orvan::utility
