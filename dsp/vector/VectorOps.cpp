#include "vector/VectorOps.h"

#include <cpuid.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "vector/CpuFeatures.h"
#include "vector/VectorLevels.h"

namespace vnt::detail
{
std::atomic<const vntfVectorOps_t*> installedOps{nullptr};
}

namespace vnt
{
namespace
{
constexpr unsigned kEcxSse3 = 1u << 0;
constexpr unsigned kEcxSse42 = 1u << 20;
constexpr unsigned kEcxOsxsave = 1u << 27;
constexpr unsigned kEcxAvx = 1u << 28;
constexpr unsigned kEdxSse2 = 1u << 26;
constexpr unsigned long long kXcr0XmmYmm = 0x6;

std::atomic<CpuFeatureSource> featureSource{nullptr};
} // namespace

CpuFeatures ReadCpuFeatures() noexcept
{
    CpuFeatures f;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx))
    {
        f.cpuid1Ecx = ecx;
        f.cpuid1Edx = edx;
    }
    if (f.cpuid1Ecx & kEcxOsxsave)
    {
        unsigned lo = 0, hi = 0;
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        f.xcr0 = (static_cast<unsigned long long>(hi) << 32) | lo;
    }
    return f;
}

void SetCpuFeatureSource(CpuFeatureSource source) noexcept
{
    featureSource.store(source, std::memory_order_relaxed);
}

int SelectLevel(const CpuFeatures& f, int cap) noexcept
{
    const bool avx = (f.cpuid1Ecx & kEcxAvx) && (f.cpuid1Ecx & kEcxOsxsave) &&
                     (f.xcr0 & kXcr0XmmYmm) == kXcr0XmmYmm;
    if (avx && cap >= kVntLevelAVX)
        return kVntLevelAVX;
    if ((f.cpuid1Ecx & kEcxSse42) && cap >= kVntLevelSSE42)
        return kVntLevelSSE42;
    if ((f.cpuid1Ecx & kEcxSse3) && cap >= kVntLevelSSE3)
        return kVntLevelSSE3;
    if ((f.cpuid1Edx & kEdxSse2) && cap >= kVntLevelSSE2)
        return kVntLevelSSE2;
    return kVntLevelPortable;
}
} // namespace vnt

void vntfInitVectorOps(int maxLevel)
{
    const int cap = maxLevel < 0 ? kVntLevelAVX : maxLevel;
    const auto source = vnt::featureSource.load(std::memory_order_relaxed);
    // CPUID is slow (and traps under virtualisation): read the machine's features once.
    static const vnt::CpuFeatures machine = vnt::ReadCpuFeatures();
    const vnt::CpuFeatures features = source ? source() : machine;
    const int target = vnt::SelectLevel(features, cap);

    // Work out the level first and publish a complete table at once, so that a concurrent
    // caller never sees a mix of two levels.
    const vntfVectorOps_t* current = vnt::detail::installedOps.load(std::memory_order_acquire);
    if (current && current->level == target)
        return;

    const vntfVectorOps_t* table = nullptr;
    switch (target)
    {
    case kVntLevelAVX: table = vnt::vntfInitAVX(); break;
    case kVntLevelSSE42: table = vnt::vntfInitSSE42(); break;
    case kVntLevelSSE3: table = vnt::vntfInitSSE3(); break;
    case kVntLevelSSE2: table = vnt::vntfInitSSE2(); break;
    default: table = vnt::vntfInitGeneric(); break;
    }
    vnt::detail::installedOps.store(table, std::memory_order_release);
}

int vntfGetCpuLevel() noexcept
{
    const vntfVectorOps_t* t = vnt::detail::installedOps.load(std::memory_order_acquire);
    return t ? t->level : kVntLevelNone;
}

namespace
{
// The C runtime hooks. Every block carries its offset from the malloc'd start and its size
// just before the aligned address, so release and reallocation need no alignment of their own.
struct BlockHeader
{
    std::size_t offset; // bytes from the malloc'd start to the aligned address
    std::size_t bytes;  // usable bytes asked for
};

char* PlaceBlock(char* raw, std::size_t bytes, std::size_t align)
{
    const std::size_t start = reinterpret_cast<std::size_t>(raw) + sizeof(BlockHeader);
    char* user = reinterpret_cast<char*>((start + align - 1) & ~(align - 1));
    auto* h = reinterpret_cast<BlockHeader*>(user) - 1;
    h->offset = static_cast<std::size_t>(user - raw);
    h->bytes = bytes;
    return user;
}

void* RuntimeAllocate(std::size_t bytes, std::size_t align)
{
    char* raw = static_cast<char*>(std::malloc(bytes + align + sizeof(BlockHeader)));
    return raw ? PlaceBlock(raw, bytes, align) : nullptr;
}

void* RuntimeReallocate(void* p, std::size_t bytes, std::size_t align)
{
    const BlockHeader old = *(static_cast<const BlockHeader*>(p) - 1);
    const std::size_t keep = old.bytes < bytes ? old.bytes : bytes;
    // The kept contents still sit at the old offset right after realloc: size for both.
    std::size_t total = bytes + align + sizeof(BlockHeader);
    if (total < old.offset + keep)
        total = old.offset + keep;
    char* raw = static_cast<char*>(std::realloc(static_cast<char*>(p) - old.offset, total));
    if (!raw)
        return nullptr;
    const std::size_t start = reinterpret_cast<std::size_t>(raw) + sizeof(BlockHeader);
    const std::size_t offset = ((start + align - 1) & ~(align - 1)) - reinterpret_cast<std::size_t>(raw);
    if (offset != old.offset)
        std::memmove(raw + offset, raw + old.offset, keep);
    char* user = PlaceBlock(raw, bytes, align);
    // The grown part, written as a fresh block is.
    if (bytes > keep)
        std::memset(user + keep, 0, bytes - keep);
    return user;
}

void RuntimeDeallocate(void* p)
{
    std::free(static_cast<char*>(p) - (static_cast<const BlockHeader*>(p) - 1)->offset);
}

std::atomic<void* (*)(std::size_t, std::size_t)> allocateHook{RuntimeAllocate};
std::atomic<void* (*)(void*, std::size_t, std::size_t)> reallocateHook{RuntimeReallocate};
std::atomic<void (*)(void*)> deallocateHook{RuntimeDeallocate};

std::size_t CheckedBytes(int bytes)
{
    if (bytes < 0)
        throw std::bad_alloc();
    return static_cast<std::size_t>(bytes);
}

std::size_t NormalisedAlignment(int alignment)
{
    std::size_t a = alignment < 8 ? 8 : static_cast<std::size_t>(alignment);
    if (a & (a - 1))
        throw std::bad_alloc(); // not a power of two: a caller's error, refuse it loudly
    return a;
}
} // namespace

vntAllocationHooks_t vntSetAllocationHooks(const vntAllocationHooks_t& hooks) noexcept
{
    vntAllocationHooks_t previous{allocateHook.load(), reallocateHook.load(), deallocateHook.load()};
    allocateHook.store(hooks.allocate ? hooks.allocate : RuntimeAllocate);
    reallocateHook.store(hooks.reallocate ? hooks.reallocate : RuntimeReallocate);
    deallocateHook.store(hooks.deallocate ? hooks.deallocate : RuntimeDeallocate);
    return previous;
}

void* vntAllocate(int bytes, int alignment)
{
    const std::size_t size = CheckedBytes(bytes);
    void* p = allocateHook.load(std::memory_order_relaxed)(size, NormalisedAlignment(alignment));
    if (!p)
        throw std::bad_alloc();
    // Written here, on the set-up thread: fresh pages the processing thread would otherwise
    // touch first, a page fault in a block, once processing reaches them. The one pass for
    // every block, whichever hook made it; callers rely on the zeros.
    std::memset(p, 0, size);
    return p;
}

void* vntReallocate(void* p, int bytes, int alignment)
{
    if (!p)
        return vntAllocate(bytes, alignment);
    const std::size_t size = CheckedBytes(bytes);
    void* fresh = reallocateHook.load(std::memory_order_relaxed)(p, size, NormalisedAlignment(alignment));
    if (!fresh)
        throw std::bad_alloc();
    return fresh;
}

void vntDeallocate(void* p) noexcept
{
    if (p)
        deallocateHook.load(std::memory_order_relaxed)(p);
}
