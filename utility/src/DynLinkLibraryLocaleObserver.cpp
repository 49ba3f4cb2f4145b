#include "utility/DynLinkLibraryLocaleObserver.h"

#include <clocale>
#include <string>

#include "platform/CodePage.h"
#include "platform/LifecycleTrace.h"

namespace orvan::utility {

namespace {

constexpr const char* kFallbackLanguage = "en";

// Any address inside this library names it for GetModuleFileName.
const char kThisLibrary = 0;

// The language part of the message locale: "de_DE.UTF-8" gives "de". The C
// and POSIX locales, and anything that is not a plain language code (it
// becomes part of a path), give English.
std::string MessageLanguage() {
  const char* name = std::setlocale(LC_MESSAGES, nullptr);
  std::string locale = name != nullptr ? name : "";
  std::string language = locale.substr(0, locale.find_first_of("_.@"));
  if (language.empty() || language == "C" || language == "POSIX" || language.size() > 8) {
    return kFallbackLanguage;
  }
  for (char& c : language) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    } else if (c < 'a' || c > 'z') {
      return kFallbackLanguage;
    }
  }
  return language;
}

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

// Opens the catalog of the current message language, English when that
// language has none. The catalogs live under
//   <directory>/OrvCommonResources/<language>/<resource name>.cat
// where directory is first that of the owning module, then that of this
// library: a test program in <build>/bin finds the catalogs beside the
// libraries in <build>/lib, as an installed library finds them in
// <prefix>/lib.
orvplatform::HRESOURCE OpenCatalog(orvplatform::HINSTANCE hInstance, const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) {
    return nullptr;
  }
  std::string directories[] = {Directory(orvplatform::GetModuleFileName(hInstance)),
                               Directory(orvplatform::GetModuleFileName(&kThisLibrary))};
  std::string languages[] = {MessageLanguage(), kFallbackLanguage};
  for (const std::string& language : languages) {
    for (const std::string& directory : directories) {
      if (directory.empty()) {
        continue;
      }
      const std::string path =
          directory + "/" ORVNET_RESOURCE_SUBDIR "/" + language + "/" + name + ".cat";
      if (orvplatform::HRESOURCE module = orvplatform::LoadResourceModule(path)) {
        return module;
      }
    }
  }
  return nullptr;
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
  m_hResource = OpenCatalog(m_hInstance, name);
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
  // The new catalog goes into the chain before the old one leaves it, so
  // that a text loaded meanwhile on another thread is never missing.
  orvplatform::HRESOURCE replacement = OpenCatalog(m_hInstance, ToUtf8(m_resourceName));
  if (replacement == nullptr) {
    // No catalog can be opened now (files removed?): keep the texts we have.
    return;
  }
  RegisterOrFree(replacement);
  orvplatform::HRESOURCE previous = m_hResource;
  m_hResource = replacement;
  orvplatform::UnregisterResourceModule(previous);
  orvplatform::FreeResourceModule(previous);
}

}  // namespace orvan::utility
