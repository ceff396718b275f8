#include "ThreadCallCounter.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

// AddressSanitizer and ThreadSanitizer replace the allocator and the lock functions with their
// own (ThreadSanitizer calls malloc while it starts, before this program can count anything).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VNT_COUNT_CALLS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VNT_COUNT_CALLS 0
#endif
#endif
#ifndef VNT_COUNT_CALLS
#define VNT_COUNT_CALLS 1
#endif

namespace
{
// Initial-exec: the executable's own thread-local storage is static, reading it never allocates.
__attribute__((tls_model("initial-exec"))) thread_local bool counting = false;
__attribute__((tls_model("initial-exec"))) thread_local bool loadedModulesOnly = false;
__attribute__((tls_model("initial-exec"))) thread_local bool memoryOnly = false;
__attribute__((tls_model("initial-exec"))) thread_local vnt::test::ThreadCalls counts;
} // namespace

namespace vnt::test
{

bool callCountingAvailable() noexcept
{
    return VNT_COUNT_CALLS != 0;
}

void startCountingCalls(CallOrigin origin, CallKinds kinds) noexcept
{
    counts = {};
    loadedModulesOnly = origin == CallOrigin::loadedModules;
    memoryOnly = kinds == CallKinds::memory;
    counting = true;
}

ThreadCalls stopCountingCalls() noexcept
{
    counting = false;
    return counts;
}

} // namespace vnt::test

#if VNT_COUNT_CALLS
extern "C"
{
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace
{
using LockFunction = int (*)(pthread_mutex_t*);
using ReadWriteLockFunction = int (*)(pthread_rwlock_t*);
using WriteFunction = ssize_t (*)(int, const void*, std::size_t);
LockFunction realLock = nullptr;
LockFunction realTryLock = nullptr;
ReadWriteLockFunction realReadLock = nullptr;
ReadWriteLockFunction realWriteLock = nullptr;
WriteFunction realWrite = nullptr;
// VNT_TRACE_CALLS set: every counted call prints where it came from (to find its origin).
bool tracing = false;
// Where this program is loaded: calls made by its own code are not a loaded module's.
const void* programBase = nullptr;

// Resolved before main, while nothing counts.
__attribute__((constructor)) void resolveRealFunctions()
{
    realLock = reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    realTryLock = reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, "pthread_mutex_trylock"));
    realReadLock = reinterpret_cast<ReadWriteLockFunction>(dlsym(RTLD_NEXT, "pthread_rwlock_rdlock"));
    realWriteLock = reinterpret_cast<ReadWriteLockFunction>(dlsym(RTLD_NEXT, "pthread_rwlock_wrlock"));
    realWrite = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
    tracing = std::getenv("VNT_TRACE_CALLS") != nullptr;
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&resolveRealFunctions), &info) != 0)
        programBase = info.dli_fbase;
    // The unwinder loads itself (and allocates) at its first use.
    void* frames[4];
    backtrace(frames, 4);
}

bool isSystemLibrary(const char* path) noexcept
{
    return path != nullptr && (std::strncmp(path, "/lib/", 5) == 0 || std::strncmp(path, "/usr/lib/", 9) == 0);
}

// Whether the call whose return address is caller counts: always, or when counting only a
// loaded module's calls, when the first caller outside the system's libraries is not this
// program (a host's own work on the thread is not the plug-in's).
bool countsFrom(const void* caller) noexcept
{
    if (!loadedModulesOnly)
        return true;
    void* frames[64];
    const int n = backtrace(frames, 64);
    int i = 0;
    while (i < n && frames[i] != caller)
        ++i;
    for (; i < n; ++i)
    {
        Dl_info info{};
        if (dladdr(frames[i], &info) == 0)
            continue;
        if (info.dli_fbase == programBase)
            return false;
        if (!isSystemLibrary(info.dli_fname))
            return true;
    }
    return true;
}

void trace(const char* what) noexcept
{
    if (!tracing)
        return;
    realWrite(2, what, std::strlen(what));
    void* frames[32];
    backtrace_symbols_fd(frames, backtrace(frames, 32), 2);
}

// Counts one call into field if this thread counts and the call's origin does.
inline void note(int vnt::test::ThreadCalls::*field, const char* what, const void* caller) noexcept
{
    if (!counting)
        return;
    counting = false;
    if (countsFrom(caller))
    {
        ++(counts.*field);
        trace(what);
    }
    counting = true;
}
} // namespace

#define VNT_NOTE(field, what) note(&vnt::test::ThreadCalls::field, what, __builtin_return_address(0))
// Locks and writes, which a count of memory calls leaves alone.
#define VNT_NOTE_OTHER(field, what)                                                            \
    if (!memoryOnly)                                                                           \
    note(&vnt::test::ThreadCalls::field, what, __builtin_return_address(0))

extern "C"
{
__attribute__((visibility("default"))) void* malloc(std::size_t size)
{
    VNT_NOTE(allocations, "--- allocation\n");
    return __libc_malloc(size);
}

__attribute__((visibility("default"))) void* calloc(std::size_t count, std::size_t size)
{
    VNT_NOTE(allocations, "--- allocation\n");
    return __libc_calloc(count, size);
}

__attribute__((visibility("default"))) void* realloc(void* p, std::size_t size)
{
    VNT_NOTE(allocations, "--- allocation\n");
    return __libc_realloc(p, size);
}

__attribute__((visibility("default"))) void* memalign(std::size_t alignment, std::size_t size)
{
    VNT_NOTE(allocations, "--- allocation\n");
    return __libc_memalign(alignment, size);
}

__attribute__((visibility("default"))) void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    VNT_NOTE(allocations, "--- allocation\n");
    return __libc_memalign(alignment, size);
}

__attribute__((visibility("default"))) int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    VNT_NOTE(allocations, "--- allocation\n");
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}

__attribute__((visibility("default"))) void* valloc(std::size_t size)
{
    VNT_NOTE(allocations, "--- allocation\n");
    return __libc_memalign(std::size_t(sysconf(_SC_PAGESIZE)), size);
}

__attribute__((visibility("default"))) void free(void* p)
{
    if (p != nullptr)
        VNT_NOTE(frees, "--- free\n");
    __libc_free(p);
}

__attribute__((visibility("default"))) int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    VNT_NOTE_OTHER(locks, "--- lock\n");
    if (realLock == nullptr)
        resolveRealFunctions();
    return realLock(mutex);
}

__attribute__((visibility("default"))) int pthread_mutex_trylock(pthread_mutex_t* mutex)
{
    VNT_NOTE_OTHER(tryLocks, "--- try-lock\n");
    if (realTryLock == nullptr)
        resolveRealFunctions();
    return realTryLock(mutex);
}

__attribute__((visibility("default"))) int pthread_rwlock_rdlock(pthread_rwlock_t* lock)
{
    VNT_NOTE_OTHER(locks, "--- lock\n");
    if (realReadLock == nullptr)
        resolveRealFunctions();
    return realReadLock(lock);
}

__attribute__((visibility("default"))) int pthread_rwlock_wrlock(pthread_rwlock_t* lock)
{
    VNT_NOTE_OTHER(locks, "--- lock\n");
    if (realWriteLock == nullptr)
        resolveRealFunctions();
    return realWriteLock(lock);
}

__attribute__((visibility("default"))) ssize_t write(int fd, const void* data, std::size_t size)
{
    VNT_NOTE_OTHER(writes, "--- write\n");
    if (realWrite == nullptr)
        resolveRealFunctions();
    return realWrite(fd, data, size);
}
}
#endif
