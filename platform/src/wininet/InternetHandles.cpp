/*
 * Keeps a mutex-guarded set of open handle addresses, against which lookups check a caller's
 * handle before anything reads through it.
 */
#include "InternetHandles.h"

#include <mutex>
#include <unordered_set>

#include "platform/SystemError.h"

namespace orvplatform::wininet {

namespace {

// Built on first use, so callers don't depend on the initialization order of other files' statics.
std::mutex& RegistryMutex() {
  static std::mutex mutex;
  return mutex;
}

std::unordered_set<InternetHandle*>& Registry() {
  static std::unordered_set<InternetHandle*> handles;
  return handles;
}

}  // namespace

void Register(InternetHandle* handle) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  Registry().insert(handle);
}

bool Unregister(InternetHandle* handle) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  // When two threads unregister the same handle, only one gets true.
  return Registry().erase(handle) == 1;
}

InternetHandle* FindOpen(HINTERNET handle) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  if (handle == nullptr || Registry().count(handle) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return handle;
}

InternetHandle* Find(HINTERNET handle, InternetHandle::Kind kind) {
  if (FindOpen(handle) == nullptr) {
    return nullptr;
  }
  // Reads the object, so it must follow the registry check: a stale pointer may refer to freed
  // memory.
  if (handle->m_kind != kind) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  return handle;
}

}  // namespace orvplatform::wininet
