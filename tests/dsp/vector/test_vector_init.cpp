/*
 * Tests how vntfInitVectorOps chooses and publishes a vector-operation table. It covers the level
 * before any init, caps that limit the level, how SelectLevel reads CPU feature words, the level
 * found on this machine, and re-initialisation racing callers. Features are injected by pointing
 * SetCpuFeatureSource at Injected, which returns a global. InjectedFeatures puts the real source
 * back when it goes out of scope.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "vector/CpuFeatures.h"
#include "vector/VectorLevels.h"
#include "vector/VectorOps.h"

// Must stay the first test of this file: it checks the state before any initialisation
// (ctest runs every test in its own process; a plain run of the file runs it first).
TEST(VectorInit, LevelIsNoneBeforeInitAndPortableUnderLowCaps)
{
    // -1 is the level before any initialisation; caps 0, 1 and 2 all give the portable level 0.
    EXPECT_EQ(vntfGetCpuLevel(), -1);
    for (int cap : {0, 1, 2})
    {
        vntfInitVectorOps(cap);
        EXPECT_EQ(vntfGetCpuLevel(), 0) << "cap " << cap;
    }
}

namespace
{
// Bits as the tests place them in CpuFeatures: these go in the first word and SSE2 in the second.
// The third word is a state mask: clearing 0x4 is the case called "without YMM state", and
// clearing 0x2 the case called "without XMM state".
constexpr unsigned kSse3 = 1u << 0, kSse42 = 1u << 20, kOsxsave = 1u << 27, kAvx = 1u << 28;
constexpr unsigned kSse2 = 1u << 26; // EDX

// Injected returns this global, which InjectedFeatures sets before installing the source.
vnt::CpuFeatures injected;
vnt::CpuFeatures Injected()
{
    return injected;
}

// Restores the real feature source when a test ends.
struct InjectedFeatures
{
    explicit InjectedFeatures(vnt::CpuFeatures f)
    {
        injected = f;
        vnt::SetCpuFeatureSource(Injected);
    }
    // Passing nullptr puts the real feature source back.
    ~InjectedFeatures() { vnt::SetCpuFeatureSource(nullptr); }
};

// Maps a level to its table's address, so a test can check that the published table is exactly one
// level's own. Levels 1 and 2 map to null.
const vntfVectorOps_t* KnownTable(int level)
{
    switch (level)
    {
    case 0: return vnt::vntfInitGeneric();
    case 3: return vnt::vntfInitSSE2();
    case 4: return vnt::vntfInitSSE3();
    case 5: return vnt::vntfInitSSE42();
    case 6: return vnt::vntfInitAVX();
    default: return nullptr;
    }
}
} // namespace

TEST(VectorInit, CapsPickTheBestLevelBelowThem)
{
    // A full-featured processor, whatever this machine is.
    InjectedFeatures all({kSse3 | kSse42 | kOsxsave | kAvx, kSse2, 0x7});
    // Each pair is {cap, expected level}. A negative cap or one above 6 gives 6, and caps 1 and 2
    // give 0. The second {4, 4} follows cap 7, so it checks that lowering after raising works.
    const int expected[][2] = {{-1, 6}, {0, 0}, {1, 0}, {2, 0}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 6}, {4, 4}, {-5, 6}};
    for (const auto& [cap, level] : expected)
    {
        vntfInitVectorOps(cap);
        EXPECT_EQ(vntfGetCpuLevel(), level) << "cap " << cap;
        EXPECT_EQ(&vntfVectorOps(), KnownTable(level)) << "cap " << cap;
    }
}

TEST(VectorInit, DetectionNeedsEveryAvxCondition)
{
    struct Case
    {
        const char* what;
        vnt::CpuFeatures f;
        int level;
    };
    const unsigned sse = kSse3 | kSse42;
    const Case cases[] = {
        {"everything", {sse | kOsxsave | kAvx, kSse2, 0x7}, 6},
        {"AVX without OSXSAVE", {sse | kAvx, kSse2, 0x7}, 5},
        {"AVX without YMM state", {sse | kOsxsave | kAvx, kSse2, 0x3}, 5},
        {"AVX without XMM state", {sse | kOsxsave | kAvx, kSse2, 0x5}, 5},
        {"OSXSAVE and YMM state without AVX", {sse | kOsxsave, kSse2, 0x7}, 5},
        {"SSE3 and SSE2 only", {kSse3, kSse2, 0}, 4},
        {"SSE2 only", {0, kSse2, 0}, 3},
        {"nothing", {0, 0, 0}, 0},
        {"SSE4.2 without SSE3 bit", {kSse42, kSse2, 0}, 5},
    };
    for (const Case& c : cases)
    {
        // Each case is checked twice: through SelectLevel directly, and through a full init that
        // reads the same injected features.
        EXPECT_EQ(vnt::SelectLevel(c.f, 6), c.level) << c.what;
        InjectedFeatures f(c.f);
        vntfInitVectorOps(-1);
        EXPECT_EQ(vntfGetCpuLevel(), c.level) << c.what;
    }
}

TEST(VectorInit, ThisMachineGetsItsBestLevel)
{
    const int best = vnt::SelectLevel(vnt::ReadCpuFeatures(), 6);
    vntfInitVectorOps(-1);
    EXPECT_EQ(vntfGetCpuLevel(), best);
    // The check is one-way: where AVX is reported, the best level must be 6; otherwise only
    // SelectLevel's answer is compared.
    if (__builtin_cpu_supports("avx"))
    {
        EXPECT_EQ(best, 6);
    }
}

// Installers race callers: every caller must see the whole table of one level, and its
// operations must work, however the installs interleave.
TEST(VectorInit, ConcurrentInitNeverHandsOutAMixOfLevels)
{
    InjectedFeatures all({kSse3 | kSse42 | kOsxsave | kAvx, kSse2, 0x7});
    // Starts at level 0, so readers find a valid table from their first call.
    vntfInitVectorOps(0);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    // Two installers step through the caps with offsets 0 and 1, so at any moment they are
    // installing different levels.
    for (int w = 0; w < 2; ++w)
        threads.emplace_back([&, w] {
            const int caps[] = {0, 3, 4, 5, 6, -1, 2};
            for (int i = 0; !stop.load(); ++i)
                vntfInitVectorOps(caps[(i + w) % 7]);
        });
    // Two readers fetch the table on each iteration and use it; a mixed table fails the KnownTable
    // check or gives a wrong sum. 37 floats is not a multiple of 4 or 8, so the loop always has a
    // remainder.
    for (int r = 0; r < 2; ++r)
        threads.emplace_back([&] {
            float a[37], b[37];
            for (int i = 0; i < 20000; ++i)
            {
                const vntfVectorOps_t& t = vntfVectorOps();
                // Only whole, immutable per-level tables are ever published.
                if (&t != KnownTable(t.level))
                    ++bad;
                for (int k = 0; k < 37; ++k)
                    a[k] = static_cast<float>(k), b[k] = 1.0f;
                vntfAdd(a, b, 37);
                for (int k = 0; k < 37; ++k)
                    if (a[k] != static_cast<float>(k + 1))
                        ++bad;
            }
        });
    // Readers are joined first while the installers keep racing; the installers are stopped only
    // afterwards.
    for (std::size_t i = 2; i < threads.size(); ++i)
        threads[i].join();
    stop = true;
    threads[0].join();
    threads[1].join();
    EXPECT_EQ(bad.load(), 0);
}
