/*
 * Serves the store last handed to Use, which is not owned and must outlive its use, or a
 * process-wide fallback.
 */
#include "base/Prefs.h"

namespace Prefs {
namespace {
platform::PreferenceStore* gStore = nullptr;
}

platform::PreferenceStore& Store() {
    static platform::PreferenceStore memory;
    return gStore ? *gStore : memory;
}

void Use(platform::PreferenceStore* store) {
    gStore = store;
}
}  // namespace Prefs
