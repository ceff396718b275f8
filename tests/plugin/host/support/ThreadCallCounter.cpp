#include "ThreadCallCounter.h"

#include <cerrno>
#include <cstddef>

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define VNT_COUNT_CALLS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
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
__attribute__((tls_model("initial-exec"))) thread_local vnt::test::ThreadCalls counts;
} // namespace

namespace vnt::test
{

bool callCountingAvailable() noexcept
{
    return VNT_COUNT_CALLS != 0;
}

void startCountingCalls() noexcept
{
    counts = {};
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
using WriteFunction = ssize_t (*)(int, const void*, std::size_t);
LockFunction realLock = nullptr;
WriteFunction realWrite = nullptr;

// Resolved before main, while nothing counts.
__attribute__((constructor)) void resolveRealFunctions()
{
    realLock = reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    realWrite = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
}

inline void noteAllocation() noexcept
{
    if (counting)
        ++counts.allocations;
}
} // namespace

extern "C"
{
__attribute__((visibility("default"))) void* malloc(std::size_t size)
{
    noteAllocation();
    return __libc_malloc(size);
}

__attribute__((visibility("default"))) void* calloc(std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc(count, size);
}

__attribute__((visibility("default"))) void* realloc(void* p, std::size_t size)
{
    noteAllocation();
    return __libc_realloc(p, size);
}

__attribute__((visibility("default"))) void* memalign(std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign(alignment, size);
}

__attribute__((visibility("default"))) void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign(alignment, size);
}

__attribute__((visibility("default"))) int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}

__attribute__((visibility("default"))) void* valloc(std::size_t size)
{
    noteAllocation();
    return __libc_memalign(std::size_t(sysconf(_SC_PAGESIZE)), size);
}

__attribute__((visibility("default"))) void free(void* p)
{
    if (p != nullptr && counting)
        ++counts.frees;
    __libc_free(p);
}

__attribute__((visibility("default"))) int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    if (counting)
        ++counts.locks;
    if (realLock == nullptr)
        resolveRealFunctions();
    return realLock(mutex);
}

__attribute__((visibility("default"))) ssize_t write(int fd, const void* data, std::size_t size)
{
    if (counting)
        ++counts.writes;
    if (realWrite == nullptr)
        resolveRealFunctions();
    return realWrite(fd, data, size);
}
}
#endif
