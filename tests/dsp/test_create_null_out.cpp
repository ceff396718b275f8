// Every creation function of the library that hands its object out through a pointer refuses a
// null one with the argument error, whatever its other arguments, instead of writing through it.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "buffers/CRingBuffer.h"
#include "engine/CTessalineProV3DirectIf.h"
#include "eq/CEQ.h"
#include "fft/CvntfFFT_If.h"
#include "fft/FFTLevels.h"
#include "filters/CSimpleFIRFilter.h"
#include "filters/CSimpleIIRFilter.h"
#include "formant/FFTSplitV3.h"
#include "formant/SpectralEnvelopeV3.h"
#include "pitchtrack/CPSOLAAnalysisRT.h"
#include "pitchtrack/CPSOLAAnalysisTracked.h"
#include "pitchtrack/CPTAnalysisNew.h"
#include "pitchtrack/CPTPreProcess.h"
#include "pitchtrack/CPitchTrack.h"
#include "psola/CKKF.h"
#include "psola/CPSOLAAnalysis.h"
#include "psola/CPSOLASynthesis.h"
#include "psola/CPitchMarks.h"
#include "resample/ResampleBase.h"
#include "vocoder/CFFT.h"
#include "vocoder/PhaseVocoderV3.h"
#include "vntResult.h"

namespace
{
// Pairs two calls of one creation function. createWithNullOut passes a null out pointer.
// createAndDestroy uses a real pointer to show that the same arguments succeed, then releases what
// it got.
struct Creator
{
    std::string name;
    std::function<int()> createWithNullOut;
    std::function<int()> createAndDestroy; // the same arguments into a real pointer
};

// create(T**) with arguments that succeed; destroy(T**) releases what it made.
template <typename T, typename Create, typename Destroy>
Creator MakeCreator(std::string name, Create create, Destroy destroy)
{
    // Both lambdas capture create, and the second also captures destroy, by copy. The Creator
    // therefore stays usable after MakeCreator and Creators have returned. The null is passed as a
    // typed T**.
    return {std::move(name), [create] { return create(static_cast<T**>(nullptr)); },
            [create, destroy] {
                // object starts null, so the check below can tell whether create wrote an object
                // into it.
                T* object = nullptr;
                const int result = create(&object);
                // Destroys only when create filled the pointer, so a create that fails is reported
                // through its result and does not reach destroy with null.
                if (object != nullptr)
                    destroy(&object);
                // The create result is returned even though the object is already released, so the
                // test checks success apart from the null-out case.
                return result;
            }};
}

// Builds one Creator for each creation function, with fixed arguments expected to succeed. The
// three mark placers and the synthesis capture the marks pointer by value, so the list must stay
// alive for as long as the returned Creators are called.
std::vector<Creator> Creators(CPitchMarks* marks)
{
    using PSOLASynthForTessalineProV3::CPSOLASynthesis;
    using PSOLASynthForTessalineProV3::CPSOLASynthesisIf;
    using vCANTUS::CEQ;
    using vntSPAdapter::CKKF;
    // All three mark placers are released through CPSOLAAnalysis::DestroyInstance, whichever
    // CreateInstance made them.
    const auto destroyPlacer = [](CPSOLAAnalysisIf** p) { CPSOLAAnalysis::DestroyInstance(p); };
    // Destroy functions differ in form: some take the address of the out pointer, some take the
    // object itself, and the vocoder FFT is released with delete. Each destroy lambda adapts to
    // one of these forms.
    return {
        MakeCreator<CFFTSplitV3>(
            "band splitter", [](CFFTSplitV3** p) { return CFFTSplitV3::CreateInstance(p, 44100, 2, 1500.0f, 4096, 0); },
            [](CFFTSplitV3** p) { CFFTSplitV3::DestroyInstance(*p); }),
        MakeCreator<CSpectralEnvelopeV3>(
            "spectral envelope", [](CSpectralEnvelopeV3** p) { return CSpectralEnvelopeV3::CreateInstance(p, 4096); },
            [](CSpectralEnvelopeV3** p) { CSpectralEnvelopeV3::DestroyInstance(p); }),
        MakeCreator<CPTPreProcess>(
            "pitch-tracker pre-processing", [](CPTPreProcess** p) { return CPTPreProcess::CreateInstance(p, 44100, 4); },
            [](CPTPreProcess** p) { CPTPreProcess::DestroyInstance(p); }),
        MakeCreator<CEQ>(
            "equaliser", [](CEQ** p) { return CEQ::CreateInstance(p, 44100, 2, CEQ::kLowPass); },
            [](CEQ** p) { CEQ::DestroyInstance(p); }),
        MakeCreator<CPTAnalysisNew>(
            "pitch-tracker analysis", [](CPTAnalysisNew** p) { return CPTAnalysisNew::CreateInstance(p, 44100, 2048, 1024); },
            [](CPTAnalysisNew** p) { CPTAnalysisNew::DestroyInstance(p); }),
        MakeCreator<CPitchTrack>(
            "pitch tracker", [](CPitchTrack** p) { return CPitchTrack::CreateInstance(p, 44100, 4, 0); },
            [](CPitchTrack** p) { CPitchTrack::DestroyInstance(p); }),
        MakeCreator<CPSOLAAnalysisIf>(
            "real-time mark placer",
            [marks](CPSOLAAnalysisIf** p) { return CPSOLAAnalysisRT::CreateInstance(p, marks, 44100.0f, 2); }, destroyPlacer),
        MakeCreator<CPSOLAAnalysisIf>(
            "tracked mark placer",
            [marks](CPSOLAAnalysisIf** p) { return CPSOLAAnalysisTracked::CreateInstance(p, marks, 44100.0f, 512, 2, 0); },
            destroyPlacer),
        MakeCreator<CPSOLAAnalysisIf>(
            "mark placer",
            [marks](CPSOLAAnalysisIf** p) { return CPSOLAAnalysis::CreateInstance(p, marks, 44100.0f, -1, 2, false, 1, 0); },
            destroyPlacer),
        MakeCreator<CPSOLASynthesisIf>(
            "pitch-synchronous synthesis",
            [marks](CPSOLASynthesisIf** p) { return CPSOLASynthesis::CreateInstance(p, marks, 256, 2, 8192); },
            [](CPSOLASynthesisIf** p) { CPSOLASynthesis::DestroyInstance(p); }),
        MakeCreator<CKKF>(
            "correlator", [](CKKF** p) { return CKKF::CreateInstance(p, 1024); }, [](CKKF** p) { CKKF::DestroyInstance(p); }),
        MakeCreator<CPitchMarks>(
            "pitch marks", [](CPitchMarks** p) { return CPitchMarks::CreateInstance(p); },
            [](CPitchMarks** p) { CPitchMarks::DestroyInstance(p); }),
        MakeCreator<CSimpleIIRFilter>(
            "simple IIR filter", [](CSimpleIIRFilter** p) { return CSimpleIIRFilter::CreateInstance(p, 0.5f); },
            [](CSimpleIIRFilter** p) { CSimpleIIRFilter::DestroyInstance(p); }),
        MakeCreator<CSimpleFIRFilter>(
            "simple FIR filter", [](CSimpleFIRFilter** p) { return CSimpleFIRFilter::CreateInstance(p, 0.5f); },
            [](CSimpleFIRFilter** p) { CSimpleFIRFilter::DestroyInstance(p); }),
        MakeCreator<CFFT>(
            "vocoder FFT", [](CFFT** p) { return CFFT::Create(p, 1024); }, [](CFFT** p) { delete *p; }),
        MakeCreator<CvntfFFT_If>(
            "FFT", [](CvntfFFT_If** p) { return vntfCreateFFTGen(p, 1024, 1, CvntfFFT_If::kWindowRectangular); },
            [](CvntfFFT_If** p) { vntfDestroyFFTGen(p); }),
        MakeCreator<CPhaseVocoderV3>(
            "phase vocoder", [](CPhaseVocoderV3** p) { return CPhaseVocoderV3::CreateInstance(p, 2048, 512, 512, 1.0f, 2); },
            [](CPhaseVocoderV3** p) { CPhaseVocoderV3::DestroyInstance(p); }),
        MakeCreator<CResampleBase>(
            "resampler", [](CResampleBase** p) { return CResampleBase::CreateInstance(p, 3, 1024, 1, 0); },
            [](CResampleBase** p) { CResampleBase::DestroyInstance(p); }),
        MakeCreator<CRingBuffer>(
            "ring buffer", [](CRingBuffer** p) { return CRingBuffer::CreateInstance(p, 16); },
            [](CRingBuffer** p) { CRingBuffer::DestroyInstance(*p); }),
        MakeCreator<CTessalineProV3DirectIf>(
            "engine", [](CTessalineProV3DirectIf** p) { return CTessalineProV3DirectIf::CreateInstance(p, 2, 44100.0f, 0, 0.5f); },
            [](CTessalineProV3DirectIf** p) { CTessalineProV3DirectIf::DestroyInstance(*p); }),
    };
}
} // namespace

// Creates the shared marks list first, because the placers and the synthesis need a real one. The
// null-out call must then be refused even though every other argument is good.
TEST(CreateNullOut, EveryCreatorRefusesANullOutPointer)
{
    CPitchMarks* marks = nullptr;
    // ASSERT stops the test here if the list cannot be made, since otherwise every placer would be
    // handed a null list.
    ASSERT_EQ(CPitchMarks::CreateInstance(&marks), kVntOk);
    for (const auto& creator : Creators(marks))
    {
        // The arguments are good: only the missing out pointer is refused.
        EXPECT_EQ(creator.createAndDestroy(), kVntOk) << creator.name;
        // Runs after createAndDestroy has shown that the arguments work, so this result is caused
        // by the null out pointer alone. The result must be kVntInvalidArgument in particular; any
        // other failure code does not pass.
        EXPECT_EQ(creator.createWithNullOut(), kVntInvalidArgument) << creator.name;
    }
    // Released last, after every Creator holding its pointer has run.
    CPitchMarks::DestroyInstance(&marks);
}
