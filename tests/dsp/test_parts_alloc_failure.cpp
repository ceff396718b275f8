// The parts below the engines that hold memory and sub-parts of their own, each created with
// every allocation refused in turn: a failed creation reports 1000001, hands out nothing and
// leaves no block behind (what it had built is released with it); the part built at last
// releases every block when destroyed.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "eq/CEQ.h"
#include "formant/FFTSplitV3.h"
#include "formant/SpectralEnvelopeV3.h"
#include "pitchtrack/CPTAnalysisNew.h"
#include "pitchtrack/CPTPreProcess.h"
#include "psola/CKKF.h"
#include "psola/CPSOLAAnalysis.h"
#include "psola/CPSOLASynthesis.h"
#include "psola/CPitchMarks.h"
#include "resample/ResampleBase.h"
#include "support/AllocationProbe.h"
#include "vector/VectorOps.h"
#include "vntResult.h"

namespace
{
struct Part
{
    std::string name;
    int fewest;                    // refused allocations before the creation succeeds, at least
    std::function<int()> create;   // the part's CreateInstance: 0 or the failure's code
    std::function<bool()> handed;  // whether the last create left an object in its out pointer
    std::function<void()> destroy; // the part's DestroyInstance
};

template <typename T, typename Create, typename Destroy>
Part MakePart(std::string name, int fewest, Create create, Destroy destroy)
{
    auto slot = std::make_shared<T*>(nullptr);
    return {std::move(name), fewest,
            [slot, create] {
                *slot = nullptr;
                return create(slot.get());
            },
            [slot] { return *slot != nullptr; }, [slot, destroy] { destroy(slot.get()); }};
}

// Pitch-mark placers and the synthesis append to a list; its room is reserved before the probe
// so that the list never allocates during a creation.
std::vector<Part> Parts(CPitchMarks* marks)
{
    using PSOLASynthForTessalineProV3::CPSOLASynthesis;
    using PSOLASynthForTessalineProV3::CPSOLASynthesisIf;
    using vntSPAdapter::CKKF;
    auto placer = [marks](int mode, bool tracking, int type) {
        return [=](CPSOLAAnalysisIf** p) {
            return CPSOLAAnalysis::CreateInstance(p, marks, 44100.0f, mode, 2, tracking, type, 0);
        };
    };
    const auto destroyPlacer = [](CPSOLAAnalysisIf** p) { CPSOLAAnalysis::DestroyInstance(p); };
    const auto destroyResampler = [](CResampleBase** p) { CResampleBase::DestroyInstance(p); };
    return {
        MakePart<CPSOLAAnalysisIf>("mark placer", 3, placer(-1, false, 1), destroyPlacer),
        MakePart<CPSOLAAnalysisIf>("tracked mark placer", 6, placer(512, true, 1), destroyPlacer),
        MakePart<CPSOLAAnalysisIf>("light mark placer", 3, placer(-1, false, 0), destroyPlacer),
        MakePart<CKKF>("correlator", 4, [](CKKF** p) { return CKKF::CreateInstance(p, 1024); },
                       [](CKKF** p) { CKKF::DestroyInstance(p); }),
        MakePart<CPSOLASynthesisIf>(
            "pitch-synchronous synthesis", 3,
            [marks](CPSOLASynthesisIf** p) { return CPSOLASynthesis::CreateInstance(p, marks, 256, 2, 8192); },
            [](CPSOLASynthesisIf** p) { CPSOLASynthesis::DestroyInstance(p); }),
        MakePart<CFFTSplitV3>(
            "band splitter", 8,
            [](CFFTSplitV3** p) { return CFFTSplitV3::CreateInstance(p, 44100, 2, 1500.0f, 4096, 0); },
            [](CFFTSplitV3** p) { CFFTSplitV3::DestroyInstance(*p); }),
        MakePart<CSpectralEnvelopeV3>(
            "spectral envelope", 4, [](CSpectralEnvelopeV3** p) { return CSpectralEnvelopeV3::CreateInstance(p, 4096); },
            [](CSpectralEnvelopeV3** p) { CSpectralEnvelopeV3::DestroyInstance(p); }),
        MakePart<CResampleBase>(
            "float resampler", 3, [](CResampleBase** p) { return CResampleBase::CreateInstance(p, 8, 1024, 2, 0); },
            destroyResampler),
        MakePart<CResampleBase>(
            "16-bit resampler", 3, [](CResampleBase** p) { return CResampleBase::CreateInstance(p, 8, 1024, 2, 1); },
            destroyResampler),
        MakePart<vCANTUS::CEQ>(
            "equaliser", 3,
            [](vCANTUS::CEQ** p) { return vCANTUS::CEQ::CreateInstance(p, 44100, 2, vCANTUS::CEQ::kLowPass); },
            [](vCANTUS::CEQ** p) { vCANTUS::CEQ::DestroyInstance(p); }),
        MakePart<CPTPreProcess>(
            "pitch pre-processing", 4, [](CPTPreProcess** p) { return CPTPreProcess::CreateInstance(p, 44100, 1); },
            [](CPTPreProcess** p) { CPTPreProcess::DestroyInstance(p); }),
        MakePart<CPTAnalysisNew>(
            "pitch analysis", 8,
            [](CPTAnalysisNew** p) { return CPTAnalysisNew::CreateInstance(p, 11025, 4096, 1024); },
            [](CPTAnalysisNew** p) { CPTAnalysisNew::DestroyInstance(p); }),
    };
}
} // namespace

TEST(PartsAllocFailure, EveryRefusedAllocationLeavesNothingBehind)
{
    vntfInitVectorOps(-1);
    CPitchMarks* marks = nullptr;
    ASSERT_EQ(CPitchMarks::CreateInstance(&marks), kVntOk);
    ASSERT_EQ(marks->SetCapacity(1 << 16), kVntOk);
    for (const Part& part : Parts(marks))
    {
        SCOPED_TRACE(part.name);
        AllocationProbe probe(AllocationProbe::Reallocation::Pass);
        probe.RefuseEachInTurn(part.name.c_str(), part.fewest, 400,
                               [&] {
                                   const int result = part.create();
                                   if (result == kVntOk)
                                       return part.handed();
                                   EXPECT_EQ(result, kVntOutOfMemory);
                                   EXPECT_FALSE(part.handed()) << "a failed creation hands out an object";
                                   return false;
                               },
                               part.destroy);
    }
    CPitchMarks::DestroyInstance(&marks);
}
