// The module (shared object or program) behind a call an interposed function received: the
// first caller at or above `caller` on the stack outside the system's libraries, or "?".
#pragma once

#include <dlfcn.h>
#include <execinfo.h>

#include <cstring>
#include <string>

namespace vnthost
{
inline bool isSystemLibrary(const char* path)
{
    return path != nullptr && (std::strncmp(path, "/lib/", 5) == 0 || std::strncmp(path, "/usr/lib/", 9) == 0);
}

inline std::string callerModule(const void* caller)
{
    void* frames[64];
    const int count = backtrace(frames, 64);
    int i = 0;
    while (i < count && frames[i] != caller)
        ++i;
    for (; i < count; ++i)
    {
        Dl_info info{};
        if (dladdr(frames[i], &info) != 0 && !isSystemLibrary(info.dli_fname))
            return info.dli_fname != nullptr ? info.dli_fname : "?";
    }
    return "?";
}
} // namespace vnthost
