// Peak picking and identity phase locking of the phase vocoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "VocoderTestRig.h"
#include "support/AudioMeasures.h"
#include "support/TestSignals.h"
#include "vector/VectorOps.h"

using namespace vnttest;
using Inspect = CPhaseVocoderV3Inspector;

namespace
{
constexpr double kRate = 44100.0;
constexpr float kPi = 3.1415927f;

float Wrap(float x)
{
    return x - 2.0f * kPi * std::round(x / (2.0f * kPi));
}

// Feeds `hops` hops of x (Ha samples each, from `start`) through a mono vocoder.
void Feed(CPhaseVocoderV3& v, const std::vector<float>& x, int start, int hops)
{
    std::vector<float> in(static_cast<size_t>(v.GetAnalysisHopSize()));
    std::vector<float> out(static_cast<size_t>(v.GetSynthesisHopSize()));
    float* inPtr = in.data();
    float* outPtr = out.data();
    for (int h = 0; h < hops; ++h)
    {
        const size_t from = static_cast<size_t>(start + h * v.GetAnalysisHopSize());
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = from + i < x.size() ? x[from + i] : 0.0f;
        RunHop(v, &inPtr, nullptr, &outPtr, 1);
    }
}

// A steady sine gets one peak at its bin; its whole region turns by the same increment.
TEST(VocoderPeaks, SteadySineLocksItsRegionToOnePeak)
{
    const int N = 4096;
    const double bin = 50.3;
    auto v = MakeVocoder(N, 512, 768, 1);
    Feed(*v, MakeSine(bin * kRate / N, kRate, 40 * N, 0.5), 0, 24);
    const int numPeaks = Inspect::NumPeaks(*v);
    const int* peaks = Inspect::PeakList(*v);
    ASSERT_GT(numPeaks, 1);
    for (int j = 1; j < numPeaks; ++j)
        ASSERT_LT(peaks[j - 1], peaks[j]) << "ascending";
    EXPECT_EQ(peaks[numPeaks - 1], N / 2 - 1) << "the last entry is B - 1";
    const int* targets = Inspect::BinTargets(*v);
    const int k = targets[50];
    EXPECT_NEAR(k, 50, 1);
    const float* ana = Inspect::AnalysisPhases(*v, 0);
    const float* syn = Inspect::SynthesisPhases(*v, 0);
    const float increment = Wrap(syn[k] - ana[k]);
    for (int i = 47; i <= 53; ++i)
        EXPECT_EQ(targets[i], k) << "main lobe bin " << i;
    int regionSize = 0;
    for (int i = 1; i < N / 2; ++i)
        if (targets[i] == k)
        {
            ++regionSize;
            EXPECT_NEAR(Wrap(syn[i] - ana[i] - increment), 0.0f, 1e-3f) << "bin " << i;
        }
    EXPECT_GE(regionSize, 7);
}

// With factor 1 and pass-through cleared the peak's phase advances by exactly its measured
// advance per hop, and the tone comes out as it went in.
TEST(VocoderPeaks, FactorOneWithoutPassThroughAdvancesByTheMeasuredPhase)
{
    const int N = 4096, ha = 512;
    auto v = MakeVocoder(N, ha, ha, 1);
    v->SetFreezeMode(true); // clears pass-through
    v->SetFreezeMode(false);
    ASSERT_FALSE(Inspect::PassThrough(*v));
    const double bin = 80.6;
    const auto x = MakeSine(bin * kRate / N, kRate, 40 * N, 0.5);
    Feed(*v, x, 0, 20);
    const int k = Inspect::BinTargets(*v)[80];
    const float before = Inspect::SynthesisPhases(*v, 0)[k];
    Feed(*v, x, 20 * ha, 1);
    const float after = Inspect::SynthesisPhases(*v, 0)[k];
    EXPECT_NEAR(Wrap(after - before - Inspect::PhaseAdvance(*v)[k]), 0.0f, 2e-3f);

    // On audio: the vocoder path at factor 1 reproduces the tone, delayed by N - Ha.
    const Channels out = Stream(*v, Channels{std::vector<float>(x.begin() + 21 * ha, x.end())},
                                StreamOptions{30, {}, nullptr});
    const int start = 2 * N;
    const int n = static_cast<int>(out[0].size()) - start;
    double err = 0.0, ref = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double e = out[0][start + i] - x[21 * ha + start + i - (N - ha)];
        err += e * e;
        ref += static_cast<double>(x[i]) * x[i];
    }
    EXPECT_LT(10.0 * std::log10(err / ref), -50.0);
}

TEST(VocoderPeaks, FreezeMakesEveryBinItsOwnPeak)
{
    const int N = 2048;
    auto v = MakeVocoder(N, 256, 384, 1);
    v->SetNumBins(700);
    v->SetFreezeMode(true);
    Feed(*v, MakeNoise(9u, 8 * N, 0.5f), 0, 10);
    ASSERT_EQ(Inspect::NumPeaks(*v), 700);
    for (int i = 0; i < 700; ++i)
    {
        ASSERT_EQ(Inspect::PeakList(*v)[i], i);
        ASSERT_EQ(Inspect::BinTargets(*v)[i], i);
    }
}

// Without candidates (no frequency sign change and no low band, as for N below 512) the
// single entry B - 1 becomes the peak list and every bin locks to it.
TEST(VocoderPeaks, NoCandidatesGiveTheLastBinAsOnlyPeak)
{
    const int N = 256, ha = 32;
    auto v = MakeVocoder(N, ha, ha, 1);
    Inspect::NumBins(*v) = 100;
    float* advance = Inspect::PhaseAdvance(*v);
    for (int i = 0; i < N / 2; ++i)
        advance[i] = static_cast<float>(i + 1) * 2.0f * kPi * ha / N; // every bin one bin up
    ASSERT_EQ(Inspect::PickPeaks(*v), 1);
    EXPECT_EQ(Inspect::PeakList(*v)[0], 99);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(Inspect::BinTargets(*v)[i], 99) << i;
}

// Locking reads entries 0 .. numPeaks-1 only, even for a list that fills its whole array
// (the sanitizer build reports any read past it).
// Blocks of exactly the requested size, so that the sanitizer sees one float past an array.
void* TightAllocate(std::size_t bytes, std::size_t alignment)
{
    return std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
}

TEST(VocoderPeaks, LockingReadsOnlyTheList)
{
    const int N = 256;
    vntfInitVectorOps(-1);
    const vntAllocationHooks_t previous = vntSetAllocationHooks({TightAllocate, nullptr, std::free});
    auto v = MakeVocoder(N, 32, 32, 1);
    int* list = Inspect::PeakList(*v);
    int* targets = Inspect::BinTargets(*v);
    Inspect::NumBins(*v) = N / 2;
    Inspect::NumPeaks(*v) = N / 2;
    for (int i = 0; i < N / 2; ++i)
    {
        list[i] = i;
        targets[i] = N / 2 - 1; // all far up: each bin walks the list to its end
    }
    Inspect::LockBinsToPeaks(*v);
    EXPECT_EQ(targets[0], N / 2 - 1);
    EXPECT_EQ(targets[N / 2 - 1], N / 2 - 1);

    // Ties go to the lower peak.
    Inspect::NumPeaks(*v) = 3;
    list[0] = 10;
    list[1] = 20;
    list[2] = 40;
    targets[0] = 15;
    targets[1] = 31;
    targets[2] = 29;
    Inspect::NumBins(*v) = 3;
    Inspect::LockBinsToPeaks(*v);
    EXPECT_EQ(targets[0], 10);
    EXPECT_EQ(targets[1], 40);
    EXPECT_EQ(targets[2], 20);
    v.reset();
    vntSetAllocationHooks(previous);
}

// A cut-off leaves zeros above numBins in the synthesis spectrum, DC and Nyquist keep their
// values; in pass-through the whole analysis spectrum is used.
TEST(VocoderPeaks, CutOffZeroesTheUpperBinsOnly)
{
    const int N = 4096, ha = 512, hs = 768, B = N / 4;
    auto v = MakeVocoder(N, ha, hs, 1);
    v->SetNumBins(B);
    auto x = MakeNoise(21u, 12 * N, 0.3f);
    for (float& s : x)
        s += 0.1f;
    Feed(*v, x, 0, 12);
    std::vector<float> in(ha, 0.1f), out(hs);
    float* inPtr = in.data();
    float* outPtr = out.data();
    for (int s = 0; s < 4; ++s)
        v->ProcessStep(&inPtr, nullptr, &outPtr, s);
    const float* frame = Inspect::SynthesisFrame(*v);
    const float* spec = Inspect::Spectrum(*v, 0);
    for (int i = 2 * B; i < N; ++i)
        ASSERT_EQ(frame[i], 0.0f) << i;
    EXPECT_FLOAT_EQ(frame[0], spec[0]);
    EXPECT_FLOAT_EQ(frame[1], spec[1]);
    EXPECT_NE(frame[0], 0.0f);

    auto p = MakeVocoder(N, ha, ha, 1);
    p->SetNumBins(B);
    const Channels passOut = Stream(*p, Channels{x}, StreamOptions{20, {}, nullptr});
    double worst = 0.0;
    for (int i = 0; i < 19 * ha - (N - ha); ++i)
        worst = std::max(worst, std::fabs(static_cast<double>(passOut[0][i + N - ha]) - x[i]));
    EXPECT_LT(worst, 2e-5);
}
} // namespace
