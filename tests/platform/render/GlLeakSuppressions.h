#pragma once
// The Mesa driver keeps a few allocations for the life of the process; they are not ours. The driver is
// pinned in memory (never unloaded when SDL lets go of it) so the leak checker can name it and skip it.

#include <dlfcn.h>

extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri\nleak:libEGL_mesa\nleak:libGLX_mesa\nleak:libLLVM\nleak:libgallium\nleak:"
           "libglapi\n";
}

namespace {
[[maybe_unused]] const bool kMesaPinned = [] {
    for (const char* lib : {"libEGL.so.1", "libEGL_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(lib, RTLD_NOW | RTLD_NODELETE);
    return true;
}();
}  // namespace
