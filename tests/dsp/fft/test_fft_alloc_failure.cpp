// Every allocation of the FFT and correlation creates refused in turn: nothing may leak.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "fft/CvntfCcf_If.h"
#include "fft/CvntfFFT_If.h"
#include "vector/VectorOps.h"
#include "vntResult.h"

namespace
{
int liveBlocks = 0;
int allocationsLeft = -1; // -1: never refuse

void* CountingAllocate(std::size_t bytes, std::size_t alignment)
{
    if (allocationsLeft == 0)
        return nullptr;
    if (allocationsLeft > 0)
        --allocationsLeft;
    void* p = nullptr;
    if (posix_memalign(&p, alignment < sizeof(void*) ? sizeof(void*) : alignment, bytes ? bytes : 1) != 0)
        return nullptr;
    ++liveBlocks;
    return p;
}

void* NoReallocate(void*, std::size_t, std::size_t)
{
    return nullptr;
}

void CountingDeallocate(void* p)
{
    if (!p)
        return;
    --liveBlocks;
    std::free(p);
}

class FftAllocFailure : public ::testing::Test
{
protected:
    void SetUp() override
    {
        liveBlocks = 0;
        allocationsLeft = -1;
        previous = vntSetAllocationHooks({CountingAllocate, NoReallocate, CountingDeallocate});
    }
    void TearDown() override { vntSetAllocationHooks(previous); }

    // Refuses allocation n = 0, 1, ... until a create succeeds; each refused create must
    // throw std::bad_alloc with a null object and no block left behind.
    template <typename Create, typename Release>
    void EveryAllocationFails(const char* what, Create create, Release release)
    {
        for (int n = 0;; ++n)
        {
            ASSERT_LT(n, 50) << what;
            allocationsLeft = n;
            bool built = false;
            try
            {
                built = create();
            }
            catch (const std::bad_alloc&)
            {
            }
            allocationsLeft = -1;
            if (built)
            {
                EXPECT_GE(n, 3) << what << ": fewer allocations than expected";
                release();
                EXPECT_EQ(liveBlocks, 0) << what << ": a built object releases everything";
                return;
            }
            EXPECT_EQ(liveBlocks, 0) << what << ": allocation " << n << " refused leaves blocks behind";
        }
    }

    vntAllocationHooks_t previous{};
};
} // namespace

TEST_F(FftAllocFailure, FftCreateReleasesWhatItBuiltAtEveryLevel)
{
    for (int level : {0, 3, 4, 5, 6})
    {
        vntfInitVectorOps(level);
        ASSERT_EQ(vntfGetCpuLevel(), level);
        for (int window : {0, 2})
        {
            CvntfFFT_If* fft = nullptr;
            EveryAllocationFails(
                "fft",
                [&] {
                    fft = reinterpret_cast<CvntfFFT_If*>(0x10);
                    try
                    {
                        return vntfCreateFFT(&fft, 512, 2, window) == kVntOk;
                    }
                    catch (const std::bad_alloc&)
                    {
                        EXPECT_EQ(fft, nullptr);
                        throw;
                    }
                },
                [&] { EXPECT_EQ(vntfDestroyFFT(&fft), kVntOk); });
        }
    }
}

TEST_F(FftAllocFailure, CorrelationCreateReleasesWhatItBuilt)
{
    CvntfCcf_If* ccf = nullptr;
    EveryAllocationFails(
        "ccf",
        [&] {
            try
            {
                return CvntfCcf_If::CreateInstance(&ccf, 300, true) == kVntOk;
            }
            catch (const std::bad_alloc&)
            {
                EXPECT_EQ(ccf, nullptr);
                throw;
            }
        },
        [&] { CvntfCcf_If::DestroyInstance(&ccf); });
}

TEST_F(FftAllocFailure, CorrelationMadeAtOneLevelReleasesEverythingAtAnother)
{
    CvntfCcf_If* ccf = nullptr;
    ASSERT_EQ(CvntfCcf_If::CreateInstance(&ccf, 64, false), kVntOk); // at the best level
    ASSERT_GT(liveBlocks, 0);
    vntfInitVectorOps(0);
    CvntfCcf_If::DestroyInstance(&ccf);
    EXPECT_EQ(ccf, nullptr);
    EXPECT_EQ(liveBlocks, 0);
}
