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
    const vnt::CpuFeatures features = source ? source() : vnt::ReadCpuFeatures();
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
// Every block carries its own offset and size just before the aligned address, so that
// vntReallocate and vntDeallocate need no alignment argument of their own.
struct BlockHeader
{
    std::size_t offset; // bytes from the malloc'd start to the aligned address
    std::size_t bytes;  // usable bytes asked for
};

std::size_t NormalisedAlignment(int alignment)
{
    std::size_t a = alignment < 8 ? 8 : static_cast<std::size_t>(alignment);
    if (a & (a - 1))
        throw std::bad_alloc(); // not a power of two: a caller's error, refuse it loudly
    return a;
}
} // namespace

void* vntAllocate(int bytes, int alignment)
{
    if (bytes < 0)
        throw std::bad_alloc();
    const std::size_t align = NormalisedAlignment(alignment);
    const std::size_t header = sizeof(BlockHeader);
    const std::size_t total = static_cast<std::size_t>(bytes) + align + header;
    char* raw = static_cast<char*>(std::malloc(total));
    if (!raw)
        throw std::bad_alloc();
    std::size_t start = reinterpret_cast<std::size_t>(raw) + header;
    std::size_t aligned = (start + align - 1) & ~(align - 1);
    char* user = reinterpret_cast<char*>(aligned);
    auto* h = reinterpret_cast<BlockHeader*>(user) - 1;
    h->offset = static_cast<std::size_t>(user - raw);
    h->bytes = static_cast<std::size_t>(bytes);
    return user;
}

void* vntReallocate(void* p, int bytes, int alignment)
{
    if (!p)
        return vntAllocate(bytes, alignment);
    void* fresh = vntAllocate(bytes, alignment);
    const auto* h = static_cast<const BlockHeader*>(p) - 1;
    const std::size_t keep = h->bytes < static_cast<std::size_t>(bytes) ? h->bytes : static_cast<std::size_t>(bytes);
    std::memcpy(fresh, p, keep);
    vntDeallocate(p);
    return fresh;
}

void vntDeallocate(void* p) noexcept
{
    if (!p)
        return;
    const auto* h = static_cast<const BlockHeader*>(p) - 1;
    std::free(static_cast<char*>(p) - h->offset);
}
