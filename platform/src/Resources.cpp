#include "platform/Resources.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <langinfo.h>
#include <link.h>
#include <nl_types.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "LastErrorScope.h"
#include "TextCodec.h"
#include "platform/SystemError.h"

namespace orvplatform {

// A resource module is one POSIX message catalog, whose texts are in set
// 1, under their message numbers, encoded in UTF-8; or one that follows the
// message locale, with the module of each language met so far.
struct ResourceModule {
  nl_catd catalog;
  std::string path;
  // Of a module that follows the message locale: what opens a language's
  // module, and the languages opened so far with their modules (null where
  // a language has none), guarded by languageLock. There are a few at most.
  std::function<HRESOURCE(const std::string&, bool&)> openLanguage;
  std::mutex languageLock;
  std::vector<std::pair<std::string, HRESOURCE>> languages;
};

namespace {

constexpr int kMessageSet = 1;

// catgets returns its default argument when the catalog lacks a message.
// The address of this object, not its contents, tells a missing text from an
// empty one.
const char kMissingText[] = "";

// The search chain, front first. Readers hold the lock while they read from
// a module, so a module is never closed under a reader: Unregister waits for
// them, and a module is freed only after it has been unregistered.
struct SearchChain {
  std::shared_mutex lock;
  std::vector<HRESOURCE> modules;
};

SearchChain& Chain() {
  // Never destroyed: modules may still be unregistered by other modules'
  // static destructors while the process exits.
  static SearchChain* chain = new SearchChain();
  return *chain;
}

constexpr const char* kFallbackLanguage = "en";

// The module of language in a module that follows the message locale,
// opened on first need. A language whose catalog is there but could not be
// opened now (no file descriptor was free, memory ran out) is tried again
// at the next lookup; only one that has none is remembered as such.
HRESOURCE LanguageModule(ResourceModule& family, const std::string& language) {
  std::lock_guard<std::mutex> guard(family.languageLock);
  for (const auto& [name, module] : family.languages) {
    if (name == language) {
      return module;
    }
  }
  // Opening a catalog sets the last error where it fails; a text looked up
  // to describe that very error must not change it.
  const detail::LastErrorScope keepLastError;
  bool absent = false;
  HRESOURCE opened = family.openLanguage(language, absent);
  if (opened == nullptr && !absent) {
    return nullptr;
  }
  try {
    family.languages.emplace_back(language, opened);
  } catch (...) {
    FreeResourceModule(opened);
    throw;
  }
  return opened;
}

bool LookUp(HRESOURCE module, unsigned int id, std::wstring& text);

bool LookUpInLanguage(ResourceModule& family, unsigned int id, std::wstring& text) {
  const std::string language = MessageLanguage();
  if (LookUp(LanguageModule(family, language), id, text)) {
    return true;
  }
  return language != kFallbackLanguage &&
         LookUp(LanguageModule(family, kFallbackLanguage), id, text);
}

bool LookUp(HRESOURCE module, unsigned int id, std::wstring& text) {
  if (module == nullptr || id > static_cast<unsigned int>(INT_MAX)) {
    return false;
  }
  if (module->openLanguage) {
    return LookUpInLanguage(*module, id, text);
  }
  const char* found = catgets(module->catalog, kMessageSet, static_cast<int>(id), kMissingText);
  if (found == nullptr || found == kMissingText) {
    return false;
  }
  text.clear();
  detail::AppendUtf8AsWide(found, text);
  return true;
}

std::string ErrnoText(int error) {
  char buffer[256];
  // The GNU form returns the text, which need not be in buffer.
  return strerror_r(error, buffer, sizeof buffer);
}

// The C library trusts a catalog file: a table size of zero makes catgets
// divide by zero, dimensions whose product overflows make catopen read past
// the file, and a damaged offset sends catgets past the end of its strings. A
// damaged catalog must cost its texts, not the process, so the whole file is
// checked here first. The layout is glibc's: a magic number (in the writer's
// byte order), the table's plane size and depth, then the table of
// 3 * size * depth 32-bit words (set, message, string offset) twice, in the
// writer's byte order and swapped, then the NUL-terminated strings.
bool CatalogIsSound(const std::string& file) {
#ifdef __GLIBC__
  constexpr std::uint32_t kMagic = 0x960408deU;
  // Far more than any catalog of ours; a bound on what is read into memory.
  constexpr std::uint64_t kMaxCatalogSize = 64U << 20;
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return true;  // catopen reports why it cannot open the file
  }
  struct stat status {};
  std::vector<std::uint32_t> words;
  bool read = fstat(fd, &status) == 0 && status.st_size >= 12 &&
              static_cast<std::uint64_t>(status.st_size) <= kMaxCatalogSize;
  if (read) {
    words.resize((static_cast<std::size_t>(status.st_size) + 3) / 4, 0);
    read = pread(fd, words.data(), static_cast<std::size_t>(status.st_size), 0) == status.st_size;
  }
  close(fd);
  if (!read) {
    return false;
  }
  const std::uint64_t fileSize = static_cast<std::uint64_t>(status.st_size);
  const bool swapped = words[0] == __builtin_bswap32(kMagic);
  if (words[0] != kMagic && !swapped) {
    return false;
  }
  const auto word = [&](std::uint32_t value) -> std::uint64_t {
    return swapped ? __builtin_bswap32(value) : value;
  };
  const std::uint64_t planeSize = word(words[1]);
  const std::uint64_t planeDepth = word(words[2]);
  const std::uint64_t tableWords = 3 * planeSize * planeDepth;
  const std::uint64_t stringsStart = 12 + 2 * tableWords * 4;
  if (planeSize == 0 || planeDepth == 0 || stringsStart >= fileSize) {
    return false;
  }
  // The reader takes the copy that is in its own byte order.
  const std::size_t table = 3 + (swapped ? static_cast<std::size_t>(tableWords) : 0);
  const std::uint64_t stringsSize = fileSize - stringsStart;
  for (std::size_t i = 2; i < tableWords; i += 3) {
    if (words[table + i] >= stringsSize) {
      return false;
    }
  }
  // Every string then ends at the latest at the file's last byte.
  const char* bytes = reinterpret_cast<const char*>(words.data());
  return bytes[fileSize - 1] == '\0';
#else
  (void)file;
  return true;
#endif
}

}  // namespace

HRESOURCE LoadResourceModule(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A name without a slash would be searched along NLSPATH; a resource
  // module is always this very file.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  if (!CatalogIsSound(file)) {
    std::wstring detail;
    detail::AppendUtf8AsWide(file + " (not a valid message catalog)", detail);
    SetLastError(ERROR_FILE_NOT_FOUND, std::move(detail));
    return nullptr;
  }
  errno = 0;
  const nl_catd catalog = catopen(file.c_str(), 0);
  if (catalog == reinterpret_cast<nl_catd>(-1)) {
    const int error = errno != 0 ? errno : ENOENT;
    std::wstring detail;
    detail::AppendUtf8AsWide(file + " (" + ErrnoText(error) + ")", detail);
    SetLastError(ERROR_FILE_NOT_FOUND, std::move(detail));
    return nullptr;
  }
  std::unique_ptr<ResourceModule> module;
  try {
    // An aggregate, which make_unique cannot brace-initialise before C++20.
    module.reset(new ResourceModule{catalog, file, {}, {}, {}});  // NOLINT(modernize-make-unique)
  } catch (...) {
    catclose(catalog);
    throw;
  }
  return module.release();
}

HRESOURCE LoadLanguageResourceModule(
    std::function<HRESOURCE(const std::string& language, bool& absent)> open) {
  if (!open) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::unique_ptr<ResourceModule> family(
      new ResourceModule{reinterpret_cast<nl_catd>(-1), std::string(), std::move(open), {}, {}});
  // English, which fills every other language's gaps, at once: a program
  // whose first message comes when no file can be opened (it ran out of
  // descriptors) still has its text.
  LanguageModule(*family, kFallbackLanguage);
  return family.release();
}

void FreeResourceModule(HRESOURCE module) noexcept {
  if (module == nullptr) {
    return;
  }
  for (const auto& language : module->languages) {
    FreeResourceModule(language.second);
  }
  if (!module->openLanguage) {
    catclose(module->catalog);
  }
  delete module;
}

std::string MessageLanguage() {
  // The name of the thread's own locale where uselocale set one, else the
  // process's; nl_langinfo reads it without a lock, unlike a query through
  // setlocale.
  const char* name = nl_langinfo(_NL_LOCALE_NAME(LC_MESSAGES));
  const std::string locale = name != nullptr ? name : "";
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

void RegisterResourceModule(HRESOURCE module) {
  if (module == nullptr) {
    return;
  }
  SearchChain& chain = Chain();
  std::unique_lock<std::shared_mutex> guard(chain.lock);
  chain.modules.erase(std::remove(chain.modules.begin(), chain.modules.end(), module),
                      chain.modules.end());
  chain.modules.insert(chain.modules.begin(), module);
}

void UnregisterResourceModule(HRESOURCE module) noexcept {
  if (module == nullptr) {
    return;
  }
  SearchChain& chain = Chain();
  std::unique_lock<std::shared_mutex> guard(chain.lock);
  chain.modules.erase(std::remove(chain.modules.begin(), chain.modules.end(), module),
                      chain.modules.end());
}

std::wstring LoadStringW(unsigned int id) {
  std::wstring text;
  SearchChain& chain = Chain();
  std::shared_lock<std::shared_mutex> guard(chain.lock);
  for (HRESOURCE module : chain.modules) {
    if (LookUp(module, id, text)) {
      return text;
    }
  }
  return std::wstring();
}

std::wstring LoadStringW(HRESOURCE module, unsigned int id) {
  std::wstring text;
  if (!LookUp(module, id, text)) {
    return std::wstring();
  }
  return text;
}

std::string GetModuleFileName(HINSTANCE module) {
  Dl_info info{};
  link_map* map = nullptr;
  if (module == nullptr ||
      dladdr1(module, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
      map == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return std::string();
  }
  std::string file;
  if (map->l_name == nullptr || map->l_name[0] == '\0') {
    // The main program, whose link map has no name.
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length > 0) {
      file.assign(buffer, static_cast<std::size_t>(length));
    } else if (info.dli_fname != nullptr) {
      file = info.dli_fname;
    }
  } else {
    file = map->l_name;
  }
  // A module loaded by a relative name is reported as an absolute file, as
  // the platform does.
  if (!file.empty() && file[0] != '/') {
    char* resolved = realpath(file.c_str(), nullptr);
    if (resolved != nullptr) {
      file = resolved;
      std::free(resolved);
    }
  }
  return file;
}

}  // namespace orvplatform
