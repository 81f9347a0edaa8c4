/*
 * In AddressSanitizer builds, walks every loaded library and pins each driver library, matched by
 * name, so the leak report at exit still names it; in other builds the call is empty.
 */
#include "platform/leak_check_support.h"

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace {

// The libraries whose own allocations tests/lsan.supp suppresses, by name.
bool isDriverLibrary(const char* path) {
    // Matched as substrings anywhere in the path, so "libGL" also matches libGLX.
    static const char* const kNames[] = {"libGL",   "libEGL",   "libgallium", "_dri.so",
                                         "libLLVM", "libglapi", "libasound",  "libpulse"};
    for (const char* name : kNames)
        if (std::strstr(path, name))
            return true;
    return false;
}

// RTLD_NOLOAD only adds a reference to a library already loaded; RTLD_NODELETE keeps it mapped
// after its last close. Returning 0 continues the walk; nameless entries are skipped.
int keepResident(dl_phdr_info* info, size_t, void*) {
    if (info->dlpi_name && info->dlpi_name[0] && isDriverLibrary(info->dlpi_name))
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE); // never closed
    return 0;
}

} // namespace

void keepDriverLibrariesForLeakChecks() {
    dl_iterate_phdr(keepResident, nullptr);
}

#else

void keepDriverLibrariesForLeakChecks() {}

#endif
