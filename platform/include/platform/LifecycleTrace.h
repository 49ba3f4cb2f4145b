// A short record of module start-up and shut-down events, in the order they
// happened: "init-instance" and "exit-instance" (the module hooks, just
// before they call the application object), "app-destroyed" (~CWinApp),
// "observer-created:<resource name>:<module file>" and
// "observer-destroyed:<resource name>" (the locale observer). It lets a
// program that loads and unloads a module check what ran, and in which
// order. Always on; it keeps the latest 256 events. Safe to use from several
// threads.
#ifndef ORVPLATFORM_LIFECYCLETRACE_H
#define ORVPLATFORM_LIFECYCLETRACE_H

#include <string>
#include <vector>

#include "platform/PlatformExport.h"

namespace orvplatform {

// Appends an event; when 256 are kept, the oldest is dropped. Never throws.
ORVPLATFORM_API void RecordLifecycleEvent(const std::string& event);
// The kept events, oldest first.
ORVPLATFORM_API std::vector<std::string> LifecycleEvents();
ORVPLATFORM_API void ClearLifecycleEvents();

}  // namespace orvplatform

#endif
