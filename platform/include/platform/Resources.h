// String resources: numbered texts held by resource modules. A resource
// module is one message catalog in one language, or a module that follows
// the message locale and takes its texts from the catalog of the language
// current at each lookup; the modules registered in the search chain are
// searched, the most recently registered first, when a text is loaded by
// number alone.
#ifndef ORVPLATFORM_RESOURCES_H
#define ORVPLATFORM_RESOURCES_H

#include <functional>
#include <string>

#include "platform/PlatformExport.h"
#include "platform/Types.h"

namespace orvplatform {

struct ResourceModule;
using HRESOURCE = ResourceModule*;

// Opens the resource module stored in the file at path. Returns null, with
// the last error set, when the file cannot be opened as one.
ORVPLATFORM_API HRESOURCE LoadResourceModule(const std::string& path);
// A module that follows the message locale: each lookup takes the text
// from the module that open gives for the calling thread's message language
// (MessageLanguage), then from the one it gives for English. open is asked
// for English at once and for any other language on the first lookup in it;
// it returns null, with absent set, for a language that has no module, and
// null with absent left false where a module could not be opened now (it
// is asked again at the next lookup). What it gives is kept, and freed with
// this module. Lookups in a language met before touch no file.
ORVPLATFORM_API HRESOURCE LoadLanguageResourceModule(
    std::function<HRESOURCE(const std::string& language, bool& absent)> open);
// Closes a module; it must no longer be registered. Null is ignored.
ORVPLATFORM_API void FreeResourceModule(HRESOURCE module) noexcept;

// Adds a module to the front of the search chain, or takes it out. Safe to
// call while other threads load texts.
ORVPLATFORM_API void RegisterResourceModule(HRESOURCE module);
ORVPLATFORM_API void UnregisterResourceModule(HRESOURCE module) noexcept;

// Text number id of the registered modules, decoded to wide text; the empty
// text when no registered module holds it.
ORVPLATFORM_API std::wstring LoadStringW(unsigned int id);
// Text number id of one module; empty when it does not hold it.
ORVPLATFORM_API std::wstring LoadStringW(HRESOURCE module, unsigned int id);

// The language of the calling thread's message locale, LC_MESSAGES as
// setlocale (or, for this thread, uselocale) left it: "de" for
// "de_DE.UTF-8". The C and POSIX locales, and a name that is no plain
// language code (it becomes part of a path), give "en"; so does a program
// that never set a locale.
ORVPLATFORM_API std::string MessageLanguage();

// The file of the loaded module that contains the given address; empty when
// no module does.
ORVPLATFORM_API std::string GetModuleFileName(HINSTANCE module);

}  // namespace orvplatform

#endif
