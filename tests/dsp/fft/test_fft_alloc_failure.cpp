// Every allocation of the FFT and correlation creates refused in turn: nothing may leak.

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <optional>

#include "fft/CvntfCcf_If.h"
#include "fft/CvntfFFT_If.h"
#include "formant/SpectralEnvelopeV3.h"
#include "support/AllocationProbe.h"
#include "vector/VectorOps.h"
#include "vntResult.h"
#include "vocoder/CFFT.h"

namespace
{
class FftAllocFailure : public ::testing::Test
{
protected:
    void SetUp() override { probe.emplace(); }
    void TearDown() override { probe.reset(); }

    // Refuses allocation n = 0, 1, ... until a create succeeds; each refused create must
    // throw std::bad_alloc with a null object and no block left behind.
    template <typename Create, typename Release>
    void EveryAllocationFails(const char* what, Create create, Release release)
    {
        const auto createCatching = [&] {
            try
            {
                return static_cast<bool>(create());
            }
            catch (const std::bad_alloc&)
            {
                return false;
            }
        };
        probe->RefuseEachInTurn(what, 3, 50, createCatching, release);
    }

    std::optional<AllocationProbe> probe;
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
    ASSERT_GT(probe->LiveBlocks(), 0);
    vntfInitVectorOps(0);
    CvntfCcf_If::DestroyInstance(&ccf);
    EXPECT_EQ(ccf, nullptr);
    EXPECT_EQ(probe->LiveBlocks(), 0);
}

// Parts that own FFTs, made at the best level and destroyed after another level was installed:
// each FFT goes back through the level that made it, so nothing is left.
TEST_F(FftAllocFailure, PartsMadeAtOneLevelReleaseTheirTransformsAtAnother)
{
    struct Case
    {
        const char* what;
        std::function<std::function<void()>()> make; // makes the part, returns its release
    };
    const Case cases[] = {
        {"envelope",
         [] {
             CSpectralEnvelopeV3* e = nullptr;
             EXPECT_EQ(CSpectralEnvelopeV3::CreateInstance(&e, 1024), kVntOk);
             return std::function<void()>([e]() mutable { CSpectralEnvelopeV3::DestroyInstance(&e); });
         }},
        {"vocoder transform",
         [] {
             CFFT* f = nullptr;
             EXPECT_EQ(CFFT::Create(&f, 1024), kVntOk);
             return std::function<void()>([f] { delete f; });
         }},
    };
    for (const Case& c : cases)
    {
        vntfInitVectorOps(-1);
        const auto release = c.make();
        ASSERT_GT(probe->LiveBlocks(), 0) << c.what;
        vntfInitVectorOps(0);
        release();
        EXPECT_EQ(probe->LiveBlocks(), 0) << c.what;
    }
    vntfInitVectorOps(-1);
}
