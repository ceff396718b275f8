// Set-up of the phase vocoder: creation, zeroed buffers, window rules across hop changes,
// the window-sum gain row, input-only steps, DC/Nyquist handling and the sync offset.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "VocoderTestRig.h"
#include "support/AllocationProbe.h"
#include "support/AudioMeasures.h"
#include "support/TestSignals.h"
#include "vector/VectorOps.h"

using namespace vnttest;
using Inspect = CPhaseVocoderV3Inspector;

namespace
{
// Frame size shared by most tests and by the reference windows Hamming and Asymmetric, which build
// exactly N samples.
constexpr int N = 4096;

// Frame sizes 1000, 8, 0 and -4096 and a channel count of 0 must each be refused with
// kVntInvalidArgument, and a valid stereo set-up must then succeed.
TEST(VocoderCreate, RejectsBadSizes)
{
    struct Case
    {
        int frameSize, channels;
    };
    for (const Case k : {Case{1000, 1}, Case{8, 1}, Case{0, 1}, Case{-4096, 2}, Case{4096, 0}})
    {
        // The pointer starts out holding its own address, a non-null value, so the nullptr check
        // below shows that a refused CreateInstance writes null rather than leaving the pointer as
        // it was.
        CPhaseVocoderV3* v = reinterpret_cast<CPhaseVocoderV3*>(&v);
        EXPECT_EQ(CPhaseVocoderV3::CreateInstance(&v, k.frameSize, 512, 512, 1.0f, k.channels),
                  kVntInvalidArgument)
            << "N " << k.frameSize << " C " << k.channels;
        EXPECT_EQ(v, nullptr);
    }
    CPhaseVocoderV3* v = nullptr;
    ASSERT_EQ(CPhaseVocoderV3::CreateInstance(&v, 2048, 256, 256, 1.0f, 2), kVntOk);
    EXPECT_NE(v, nullptr);
    // DestroyInstance takes the pointer's address and must reset it to null after freeing.
    CPhaseVocoderV3::DestroyInstance(&v);
    EXPECT_EQ(v, nullptr);
}

// Memory handed out filled with a NaN pattern, so that any array Init leaves unzeroed shows.
void* DirtyAllocate(std::size_t bytes, std::size_t alignment)
{
    // std::aligned_alloc wants a size that is a whole multiple of the alignment, so the request is
    // rounded up, e.g. 100 bytes at alignment 64 become 128; only the requested bytes are filled.
    void* p = std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
    if (p)
        std::memset(p, 0xff, bytes);
    return p;
}

TEST(VocoderCreate, InitZeroesEveryArray)
{
    // Passing -1 selects the best processor level, as BestLevelAtExit uses it.
    vntfInitVectorOps(-1);
    // The free hook is std::free because the blocks come from std::aligned_alloc; the previous
    // hooks are kept and put back once the vocoder is gone.
    const vntAllocationHooks_t previous = vntSetAllocationHooks({DirtyAllocate, nullptr, std::free});
    {
        CPhaseVocoderV3 v;
        ASSERT_EQ(v.Init(N, 512, 768, 1.5f, 2), kVntOk);
        for (const auto& span : Inspect::StateArrays(v))
        {
            int nonZero = 0;
            for (int i = 0; i < span.length; ++i)
                nonZero += span.data[i] != 0.0f ? 1 : 0;
            // A NaN compares unequal to 0.0f, so any element Init did not overwrite is counted
            // here.
            EXPECT_EQ(nonZero, 0) << span.name;
        }
        // Running Init again rebuilds on the same object.
        ASSERT_EQ(v.Init(2048, 256, 256, 1.0f, 1), kVntOk);
        // After the second Init with a 2048-sample frame, the first state array holds 2 * 2048
        // values, so the arrays follow the new size.
        EXPECT_EQ(Inspect::StateArrays(v)[0].length, 2 * 2048);
    }
    vntSetAllocationHooks(previous);
}

// Steps, hop changes, freeze and sync calls run on the memory Init made.
TEST(VocoderCreate, ProcessingAllocatesNothing)
{
    auto v = MakeVocoder(N, 512, 768, 2);
    v->EnableSecondInput(true);
    const Channels in{MakeNoise(1u, 40 * 512, 0.3f), MakeNoise(2u, 40 * 512, 0.3f)};
    const Channels second{MakeNoise(3u, 40 * 768, 0.3f), MakeNoise(4u, 40 * 768, 0.3f)};
    StreamOptions opt;
    opt.numHops = 40;
    opt.second = &second;
    // The hook runs before the given hop: a hop and factor change at 10, freeze on at 20 and off
    // at 25, a sync position at 30, all inside the probed stream.
    opt.beforeHop = [](CPhaseVocoderV3& voc, int hop) {
        if (hop == 10)
            voc.SetHopSizes(N, 256, 640, 2.5f);
        if (hop == 20)
            voc.SetFreezeMode(true);
        if (hop == 25)
            voc.SetFreezeMode(false);
        if (hop == 30)
            voc.SetSyncPosition(700, true);
    };
    Channels out;
    {
        AllocationProbe probe(AllocationProbe::Reallocation::Pass);
        out = Stream(*v, in, opt);
        EXPECT_EQ(probe.Allocations(), 0);
    }
    // A non-silent second channel shows that the zero allocation count comes from real processing.
    EXPECT_GT(Rms(out[1].data(), static_cast<int>(out[1].size())), 0.01);
}

// Hamming^m with the vocoder's coefficients, in double precision.
std::vector<double> Hamming(int m)
{
    // Raising each coefficient to the power m gives the reference for Hamming^m; m = 1 is the
    // plain window, and the period is N - 1, so both ends are equal.
    std::vector<double> w(N);
    for (int i = 0; i < N; ++i)
        w[i] = std::pow(0.53836 - 0.46164 * std::cos(2.0 * M_PI * i / (N - 1)), m);
    return w;
}

// Reference synthesis window: the first half is Hann^10 with values under 1e-20 flushed to 0, and
// the second half is Hann^3 filled from the far end using the same h.
std::vector<double> Asymmetric()
{
    std::vector<double> w(N);
    for (int i = 0; i < N / 2; ++i)
    {
        const double h = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / (N - 1));
        w[i] = std::pow(h, 10) < 1e-20 ? 0.0 : std::pow(h, 10);
        w[N - 1 - i] = h * h * h;
    }
    return w;
}

struct HopCall
{
    int ha, hs;
    float factor;
};

struct WindowCase
{
    const char* name;
    // Each call is passed to SetHopSizes with frame size N, in order.
    std::vector<HopCall> calls; // after Reset
    int analysisExponent;
    int synthesisExponent; // 0: the asymmetric window
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const WindowCase& k, std::ostream* os)
{
    *os << k.name;
}

class VocoderWindows : public ::testing::TestWithParam<WindowCase>
{
};

TEST_P(VocoderWindows, FollowTheFactorAndHopRules)
{
    const WindowCase& k = GetParam();
    CPhaseVocoderV3 v;
    ASSERT_EQ(v.Init(N, 512, 512, 1.0f, 1), kVntOk);
    v.Reset();
    for (const HopCall& c : k.calls)
        v.SetHopSizes(N, c.ha, c.hs, c.factor);
    const auto aw = Hamming(k.analysisExponent);
    const auto sw = k.synthesisExponent ? Hamming(k.synthesisExponent) : Asymmetric();
    // Largest absolute deviation of the analysis, synthesis and product windows from the double
    // references; the product is checked against aw[i] * sw[i].
    double worstA = 0.0, worstS = 0.0, worstP = 0.0;
    for (int i = 0; i < N; ++i)
    {
        worstA = std::max(worstA, std::fabs(Inspect::AnalysisWindow(v)[i] - aw[i]));
        worstS = std::max(worstS, std::fabs(Inspect::SynthesisWindow(v)[i] - sw[i]));
        worstP = std::max(worstP, std::fabs(Inspect::ProductWindow(v)[i] - aw[i] * sw[i]));
    }
    EXPECT_LT(worstA, 2e-6) << k.name;
    EXPECT_LT(worstS, 2e-6) << k.name;
    EXPECT_LT(worstP, 2e-6) << k.name;
}

// With N = 4096, N/8 is 512, so an analysis hop of 1024 counts as above N/8 and 512 does not.
INSTANTIATE_TEST_SUITE_P(
    Rules, VocoderWindows,
    ::testing::Values(
        WindowCase{"0.7 from reset: Hamming^4, asymmetric synthesis", {{512, 358, 0.7f}}, 4, 0},
        WindowCase{"0.8 after 0.7: both kept, synthesis copies analysis",
                   {{512, 358, 0.7f}, {512, 410, 0.8f}}, 4, 4},
        WindowCase{"hop above N/8: plain Hamming whatever the factor", {{1024, 2048, 2.0f}}, 1, 1},
        WindowCase{"2.0 from reset: Hamming^3, copied", {{512, 1024, 2.0f}}, 3, 3},
        WindowCase{"1.0 then 2.0: analysis rebuilt, synthesis kept",
                   {{512, 512, 1.0f}, {512, 1024, 2.0f}}, 3, 4},
        WindowCase{"1.0 then 1.25: both kept", {{512, 512, 1.0f}, {512, 640, 1.25f}}, 4, 4},
        WindowCase{"0.75 then 0.5: synthesis kept while the factor is below 1",
                   {{512, 384, 0.75f}, {512, 256, 0.5f}}, 4, 4},
        WindowCase{"1.5 then 2.0: kept above 1.5", {{512, 768, 1.5f}, {512, 1024, 2.0f}}, 3, 3},
        WindowCase{"hop N/4 then N/8: rebuilt after a large hop",
                   {{1024, 1024, 1.0f}, {512, 640, 1.25f}}, 4, 1},
        WindowCase{"0.5 from reset then 0.6: asymmetric kept",
                   {{512, 256, 0.5f}, {512, 307, 0.6f}}, 4, 0}));

// The onset gain compares the whole upper half of the analysis window with its first Hs = 768
// samples, capped at 4; e.g. a part holding half the sum gives a gain of 2.
TEST(VocoderWindows, OnsetGainAndSecondInputWindow)
{
    CPhaseVocoderV3 v;
    ASSERT_EQ(v.Init(N, 512, 512, 1.0f, 1), kVntOk);
    v.Reset();
    v.EnableSecondInput(true);
    v.SetHopSizes(N, 512, 768, 1.5f);
    const float* aw = Inspect::AnalysisWindow(v);
    double all = 0.0, part = 0.0;
    for (int i = 0; i < N / 2; ++i)
    {
        all += aw[N / 2 + i];
        // Only offsets below 768 from the centre enter the partial sum.
        part += i < 768 ? aw[N / 2 + i] : 0.0;
    }
    EXPECT_NEAR(Inspect::OnsetGain(v), std::min(4.0, all / part), 1e-4);

    // Sine window of 2*768 samples around N/2: the upper half is built by the hop change,
    // the lower half (the mirror) one hop later.
    const float* w = Inspect::SecondInputWindow(v);
    // H is the synthesis hop passed to SetHopSizes above.
    const int H = 768;
    for (int k = 0; k < H; ++k)
        ASSERT_NEAR(w[N / 2 + H - 1 - k], std::sin(M_PI * k / (2 * H - 1)), 1e-6) << k;
    EXPECT_EQ(w[N / 2 + H], 0.0f);
    for (int i = 0; i < N / 2; ++i)
        ASSERT_EQ(w[i], 0.0f) << "lower half before the first hop, " << i;

    // One hop needs Ha = 512 main input samples and H second-input samples.
    std::vector<float> in(512, 0.0f), second(H, 0.0f), out(H);
    float* inPtr = in.data();
    float* secondPtr = second.data();
    float* outPtr = out.data();
    RunHop(v, &inPtr, &secondPtr, &outPtr, 1);
    for (int k = 0; k < H; ++k)
        ASSERT_EQ(w[N / 2 - H + k], w[N / 2 + H - 1 - k]) << k;
    EXPECT_EQ(w[N / 2 - H - 1], 0.0f);
}

// After a hop change the gain row follows the running window sum for N/2 + Hs + N/2 samples'
// worth of hops, ends at the inverse of the settled sum, and then stays put.
TEST(VocoderNormalisation, GainRowSettlesThenFreezes)
{
    const int ha = 512, hs = 768;
    auto v = MakeVocoder(N, ha, hs, 1);
    // The countdown starts at N/2 + Hs = 2048 + 768 = 2816.
    EXPECT_EQ(Inspect::Countdown(*v), N / 2 + hs);
    const auto x = MakeNoise(3u, 64 * ha, 0.3f);
    std::vector<float> in(ha), out(hs);
    float* inPtr = in.data();
    float* outPtr = out.data();
    int updates = 0;
    int hop = 0;
    auto run = [&] {
        std::copy_n(x.begin() + hop * ha, ha, in.begin());
        const int before = Inspect::Countdown(*v);
        RunHop(*v, &inPtr, nullptr, &outPtr, 1);
        // A hop counts as an update when it moved the countdown.
        updates += Inspect::Countdown(*v) != before ? 1 : 0;
        ++hop;
    };
    // The countdown goes from 2816 to -2048, a span of N + Hs = 4864 samples.
    while (Inspect::Countdown(*v) > -N / 2)
        run();
    // Moving Hs per update, that span takes ceil(4864 / 768) = 7 updates, written with integer
    // rounding up.
    EXPECT_EQ(updates, (N + hs + hs - 1) / hs);

    const float* pw = Inspect::ProductWindow(*v);
    for (int i = 0; i < hs; ++i)
    {
        double sum = 0.0;
        // The overlap sum at offset i takes every Hs-th product-window sample, e.g. i = 0 adds
        // pw[0], pw[768] and so on up to pw[3840], six terms.
        for (int j = i; j < N; j += hs)
            sum += pw[j];
        ASSERT_NEAR(Inspect::Gain(*v)[i] * sum, 1.0, 1e-5) << i;
    }
    const std::vector<float> frozen(Inspect::Gain(*v), Inspect::Gain(*v) + N);
    // Overwriting the sum with 123 makes any further tracking visible in the gain row.
    std::fill_n(Inspect::WindowSum(*v), N, 123.0f); // a live sum would now change the gains
    for (int k = 0; k < 6; ++k)
        run();
    EXPECT_EQ(std::vector<float>(Inspect::Gain(*v), Inspect::Gain(*v) + N), frozen);
}

TEST(VocoderHops, SameHopsOnlyCheckPassThrough)
{
    auto v = MakeVocoder(N, 512, 512, 1);
    const std::vector<float> window(Inspect::AnalysisWindow(*v), Inspect::AnalysisWindow(*v) + N);
    const int countdown = Inspect::Countdown(*v);
    // With the hops unchanged only the pass-through flag is set; the call must return 1.0f, not
    // the 1.5f just passed, and the countdown and window must stay as they were.
    EXPECT_EQ(v->SetHopSizes(N, 512, 512, 1.5f), 1.0f);
    EXPECT_TRUE(Inspect::PassThrough(*v));
    EXPECT_EQ(Inspect::Countdown(*v), countdown);
    EXPECT_EQ(std::vector<float>(Inspect::AnalysisWindow(*v), Inspect::AnalysisWindow(*v) + N), window);

    // Reset keeps the requested factor; the same (zero) hops then clear pass-through.
    v->SetHopSizes(N, 512, 768, 1.5f);
    v->Reset();
    EXPECT_TRUE(Inspect::PassThrough(*v));
    // After Reset the call returns 1.5f, the factor of the request made before the Reset.
    EXPECT_EQ(v->SetHopSizes(N, 0, 0, 1.0f), 1.5f);
    EXPECT_FALSE(Inspect::PassThrough(*v));
}

// An input-only step moves the frame and the sync position but analyses nothing.
TEST(VocoderSteps, InputOnlyStepsLeaveTheSpectraAlone)
{
    const int ha = 512;
    auto v = MakeVocoder(N, ha, 768, 2);
    const auto x = MakeNoise(11u, 16 * ha, 0.5f);
    std::vector<float> a(ha), b(ha), o0(768), o1(768);
    float* in[2] = {a.data(), b.data()};
    float* out[2] = {o0.data(), o1.data()};
    // Ten full hops on both channels with the same input fill the frames and the spectrum.
    for (int hop = 0; hop < 10; ++hop)
    {
        std::copy_n(x.begin() + hop * ha, ha, a.begin());
        std::copy_n(x.begin() + hop * ha, ha, b.begin());
        RunHop(*v, in, nullptr, out, 2);
    }
    const std::vector<float> spectrum(Inspect::Spectrum(*v, 0), Inspect::Spectrum(*v, 0) + N);
    const std::vector<float> frame0(Inspect::InputFrame(*v, 0), Inspect::InputFrame(*v, 0) + N);
    const std::vector<float> frame1(Inspect::InputFrame(*v, 1), Inspect::InputFrame(*v, 1) + N);
    const int sync = Inspect::SyncPosition(*v);
    // Only channel 0 gets the new 0.25 input, so frame 1 shows whether the input-only step touched
    // it.
    std::fill(a.begin(), a.end(), 0.25f);

    // Step -1 expects StepKind 0 and PreviousStepKind 512, with the spectrum unchanged.
    v->ProcessStep(in, nullptr, out, -1);
    EXPECT_EQ(Inspect::StepKind(*v), 0);
    EXPECT_EQ(Inspect::PreviousStepKind(*v), 512);
    EXPECT_EQ(std::vector<float>(Inspect::Spectrum(*v, 0), Inspect::Spectrum(*v, 0) + N), spectrum);
    const float* f0 = Inspect::InputFrame(*v, 0);
    for (int i = 0; i < N - ha; ++i)
        ASSERT_EQ(f0[i], frame0[i + ha]) << i;
    for (int i = N - ha; i < N; ++i)
        ASSERT_EQ(f0[i], 0.25f) << i;
    EXPECT_EQ(std::vector<float>(Inspect::InputFrame(*v, 1), Inspect::InputFrame(*v, 1) + N), frame1);
    // The sync position drops by Ha only while it is above -N/2.
    EXPECT_EQ(Inspect::SyncPosition(*v), sync > -N / 2 ? sync - ha : sync);

    // Empty steps and steps for channels that do not exist change nothing else.
    v->ProcessStep(in, nullptr, out, -600);
    // After step -600 StepKind reads -512 and PreviousStepKind stays 512; steps 10 and -3 must
    // then leave both those values and frame 1 as they are.
    EXPECT_EQ(Inspect::StepKind(*v), -512);
    EXPECT_EQ(Inspect::PreviousStepKind(*v), 512);
    v->ProcessStep(in, nullptr, out, 10);
    v->ProcessStep(in, nullptr, out, -3);
    EXPECT_EQ(Inspect::StepKind(*v), -512);
    EXPECT_EQ(std::vector<float>(Inspect::InputFrame(*v, 1), Inspect::InputFrame(*v, 1) + N), frame1);
}

// Bins 0 and N/2 hold half the absolute DC and Nyquist values; their phases are 0 or pi by
// sign.
TEST(VocoderSteps, DcAndNyquistMagnitudesAndPhases)
{
    for (const float dc : {-0.25f, 0.25f})
    {
        const int ha = 512;
        auto v = MakeVocoder(N, ha, ha, 1);
        std::vector<float> in(ha), out(ha);
        for (int i = 0; i < ha; ++i)
            in[i] = dc + (i % 2 ? 0.1f : -0.1f);
        float* inPtr = in.data();
        float* outPtr = out.data();
        // N / Ha = 8 hops fill the whole frame.
        for (int hop = 0; hop < N / ha; ++hop)
            RunHop(*v, &inPtr, nullptr, &outPtr, 1);
        const float* spec = Inspect::Spectrum(*v, 0);
        const float* mag = Inspect::Magnitudes(*v, 0);
        const float* phase = Inspect::AnalysisPhases(*v, 0);
        EXPECT_GT(spec[0] * dc, 0.0f) << "DC of the windowed frame keeps its sign";
        // Bin 0's magnitude comes from spec[0] and bin N/2's from spec[1].
        EXPECT_EQ(mag[0], 0.5f * std::fabs(spec[0]));
        EXPECT_EQ(mag[N / 2], 0.5f * std::fabs(spec[1]));
        EXPECT_GT(mag[N / 2], 0.0f);
        // 3.1415927f is pi in float; the DC phase follows dc's sign, since spec[0] keeps that
        // sign.
        EXPECT_FLOAT_EQ(phase[0], dc > 0.0f ? 0.0f : 3.1415927f);
        EXPECT_FLOAT_EQ(phase[N / 2], spec[1] >= 0.0f ? 0.0f : 3.1415927f);
    }
}

TEST(VocoderSync, OffsetFromTheHopGrid)
{
    CPhaseVocoderV3 v;
    ASSERT_EQ(v.Init(N, 512, 512, 1.0f, 1), kVntOk);
    v.Reset();
    // Between Reset and SetHopSizes there is no hop yet: no division, offset 0.
    v.SetSyncPosition(1000, true);
    EXPECT_EQ(Inspect::SyncOffset(v), 0);
    EXPECT_FALSE(v.IsSyncPositionReached());
    v.SetSyncPosition(-3, true);
    EXPECT_TRUE(v.IsSyncPositionReached());

    v.SetHopSizes(N, 512, 768, 1.5f);
    struct Case
    {
        int position, offset;
    };
    // With Ha = 512 the non-negative cases match ((position + 256) % 512) - 256: 1000 gives 1256 %
    // 512 = 232, minus 256 is -24, and 256 gives -256 while 255 gives 255. The negative positions
    // expect -256. The INT_MAX case takes INT_MAX % 512 first so that adding 256 cannot overflow.
    for (const Case k : {Case{1000, -24}, Case{-1000, -256}, Case{256, -256}, Case{255, 255},
                         Case{0, 0}, Case{512 * 7 + 3, 3}, Case{INT_MAX, ((INT_MAX % 512 + 256) % 512) - 256},
                         Case{INT_MIN, -256}})
    {
        v.SetSyncPosition(k.position, true);
        EXPECT_EQ(Inspect::SyncOffset(v), k.offset) << k.position;
        // Reached means position <= offset, e.g. 0 is reached and 256 (offset -256) is not.
        EXPECT_EQ(v.IsSyncPositionReached(), k.position <= k.offset) << k.position;
    }
    // The hop change recomputes the offset for the new analysis hop.
    v.SetSyncPosition(1000, false);
    v.SetHopSizes(N, 256, 768, 3.0f);
    // With the new Ha = 256: (1128 % 256) - 128 = 104 - 128 = -24.
    EXPECT_EQ(Inspect::SyncOffset(v), ((1000 + 128) % 256) - 128);
}

TEST(VocoderBins, NumBinsIsClampedToTheSpectrum)
{
    CPhaseVocoderV3 v;
    ASSERT_EQ(v.Init(N, 512, 512, 1.0f, 1), kVntOk);
    // SetNumBins keeps the count between 1 and N/2: 100000 becomes 2048, 300 is kept and 0 becomes
    // 1.
    v.SetNumBins(100000);
    EXPECT_EQ(Inspect::NumBins(v), N / 2);
    v.SetNumBins(300);
    EXPECT_EQ(Inspect::NumBins(v), 300);
    v.SetNumBins(0); // a cut-off at 0 Hz still keeps one bin, so B - 1 stays a valid bin
    EXPECT_EQ(Inspect::NumBins(v), 1);
}
} // namespace
