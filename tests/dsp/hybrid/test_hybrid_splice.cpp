// The hybrid engine's splice, measured on its output: the band above the 1500 Hz crossover
// comes through the nested vocoder's second input (the pitch-synchronous path), on time with
// the band below it, and the level runs on across the crossover without a step. Signals with
// content on both sides: a harmonic tone whose partials straddle the crossover, and a slow
// sine sweep across it; factors 0.75 and 1.5, formants moved with the pitch and kept.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <ostream>
#include <vector>

#include "engine/CTessalineEffV3Core.h"
#include "hybrid/CTessalineProCore.h"
#include "support/AudioMeasures.h"
#include "support/EngineStreaming.h"
#include "support/ModeEngine.h"
#include "vntResult.h"

namespace
{
constexpr double kRate = 44100.0;
constexpr int kFft = 4096;
// First bin the second input may take, and the vocoder's bin limit at a pitch (its cut-off
// keeps nothing above the output's Nyquist frequency).
constexpr int kStartBin = static_cast<int>(CTessalineProCore::kCrossoverHz / kRate * kFft);
int BinLimit(float pitch)
{
    return std::min(kFft / 2, static_cast<int>(0.5f / pitch * kFft));
}

struct SpliceCase
{
    float pitch;
    bool keepFormants; // formant factor = pitch factor; else 1 (formants move with the pitch)
};

void PrintTo(const SpliceCase& c, std::ostream* os)
{
    *os << "pitch " << c.pitch << (c.keepFormants ? ", formants kept" : ", formants moved");
}

struct SpliceRun
{
    std::vector<float> output;
    int latency = 0;
    double secondInputShare = 0.0; // of the bins from the start bin up, per cycle, averaged
};

// Streams a mono signal through a hybrid engine set up for the case, as a host plays it;
// counts the bins the vocoder took from its second input in the cycles whose input started
// at or after `countFrom` (in input frames) and before `countTo`.
SpliceRun RunSplice(const SpliceCase& c, const std::vector<float>& x, int countFrom, int countTo)
{
    SpliceRun run;
    HybridEngine e(1, static_cast<float>(kRate));
    EXPECT_EQ(e.result, kVntOk);
    float pitch = c.pitch;
    EXPECT_EQ(e->SetStretchPitchFactor(1.0f, pitch, false), kVntOk);
    EXPECT_EQ(pitch, c.pitch) << "a factor the hops realise exactly";
    e->SetFormantFactor(c.keepFormants ? pitch : 1.0f);
    run.latency = e->GetLatency();
    long bins = 0;
    int cycles = 0;
    EngineStreamOptions o = HostPlayback();
    o.beforeCycle = [&](int) {
        const int64_t at = e->GetInputPosition();
        if (at >= countFrom && at < countTo)
        {
            bins += e.Core().GetNestedCore()->GetSecondInputBins();
            ++cycles;
        }
    };
    run.output = EngineStream(*e.engine, EngineChannels(x, 1), o).output[0];
    run.secondInputShare = cycles > 0 ? static_cast<double>(bins) / cycles / (BinLimit(c.pitch) - kStartBin) : 0.0;
    return run;
}

// The complex envelope of the component of y whose phase is `phase` (radians at each sample),
// by demodulation and two moving averages of m samples; entry i holds the envelope around
// i - (m - 1). Twice its magnitude is the component's amplitude.
std::vector<std::complex<double>> Demodulate(const std::vector<float>& y, const std::function<double(double)>& phase,
                                             int m)
{
    std::vector<std::complex<double>> z(y.size()), a(y.size());
    for (size_t i = 0; i < y.size(); ++i)
        z[i] = static_cast<double>(y[i]) * std::polar(1.0, -phase(static_cast<double>(i)));
    for (int pass = 0; pass < 2; ++pass)
    {
        std::complex<double> acc = 0.0;
        for (size_t i = 0; i < z.size(); ++i)
        {
            acc += z[i];
            if (i >= static_cast<size_t>(m))
                acc -= z[i - m];
            a[i] = acc / static_cast<double>(m);
        }
        z.swap(a);
    }
    return z;
}

// ---- A harmonic tone straddling the crossover ----
//
// Period 192 frames (229.7 Hz), 18 partials of equal level (a flat envelope, which formant
// correction keeps flat), the sixth and seventh 11 and 10 bins below and above the start bin,
// so that no partial's main lobe (at most 8 bins either side for the vocoder's windows) is
// split between the two paths. A 5 Hz tremolo gives every partial a timing to measure.
constexpr double kPeriod = 192.0;
constexpr int kPartials = 18;
constexpr double kPartialLevel = 0.05;
constexpr double kTremoloHz = 5.0;
constexpr double kTremoloDepth = 0.3;

std::vector<float> TremoloTone(int frames)
{
    std::vector<float> x(static_cast<size_t>(frames), 0.0f);
    const double w0 = 2.0 * M_PI / kPeriod;
    const double wm = 2.0 * M_PI * kTremoloHz / kRate;
    for (int h = 1; h <= kPartials; ++h)
        for (int i = 0; i < frames; ++i)
            x[i] += static_cast<float>(kPartialLevel * (1.0 + kTremoloDepth * std::sin(wm * i)) *
                                       std::sin(h * w0 * i + 0.7 * h * h));
    return x;
}

struct PartialMeasure
{
    double levelDb; // against the input's level
    double delay;   // of the tremolo, output frames after the input
};

// Level and tremolo delay of output partial h over [from, from + n).
PartialMeasure MeasurePartial(const std::vector<float>& y, int h, float pitch, int from, int n)
{
    const double w = 2.0 * M_PI * h * pitch / kPeriod;
    const int m = static_cast<int>(std::lround(3.0 * kPeriod / pitch)); // three output periods
    const auto env = Demodulate(y, [&](double i) { return w * i; }, m);
    // Least squares: amplitude = c0 + c1 cos(wm t) + c2 sin(wm t), t the envelope's time.
    const double wm = 2.0 * M_PI * kTremoloHz / kRate;
    double s[3][4] = {};
    for (int i = from; i < from + n; ++i)
    {
        const double a = 2.0 * std::abs(env[i]);
        const double t = i - (m - 1);
        const double v[3] = {1.0, std::cos(wm * t), std::sin(wm * t)};
        for (int r = 0; r < 3; ++r)
        {
            for (int k = 0; k < 3; ++k)
                s[r][k] += v[r] * v[k];
            s[r][3] += v[r] * a;
        }
    }
    for (int k = 0; k < 3; ++k)
        for (int r = k + 1; r < 3; ++r)
        {
            const double f = s[r][k] / s[k][k];
            for (int j = k; j < 4; ++j)
                s[r][j] -= f * s[k][j];
        }
    const double c2 = s[2][3] / s[2][2];
    const double c1 = (s[1][3] - s[1][2] * c2) / s[1][1];
    const double c0 = (s[0][3] - s[0][1] * c1 - s[0][2] * c2) / s[0][0];
    // c1 cos + c2 sin = R sin(wm t + psi); the input's tremolo is sin(wm t).
    const double delay = std::remainder(-std::atan2(c1, c2) / wm, kRate / kTremoloHz);
    return {vnttest::Db(c0, kPartialLevel), delay};
}

class HybridSpliceTone : public ::testing::TestWithParam<SpliceCase>
{
};

TEST_P(HybridSpliceTone, UpperPartialsComeThroughTheSecondInputOnTimeAndLevel)
{
    const SpliceCase c = GetParam();
    const int frames = static_cast<int>(3.0 * kRate);
    const SpliceRun run = RunSplice(c, TremoloTone(frames), static_cast<int>(0.5 * kRate), frames);
    // Most of the band from the start bin up is taken from the second input (every bin, when
    // under a quarter would be left).
    EXPECT_GT(run.secondInputShare, 0.5);

    const int from = static_cast<int>(1.0 * kRate), n = static_cast<int>(1.6 * kRate);
    ASSERT_GT(static_cast<int>(run.output.size()), from + n);
    std::vector<PartialMeasure> partials;
    for (int h = 1; h <= kPartials; ++h)
        partials.push_back(MeasurePartial(run.output, h, c.pitch, from, n));
    const int lastBelow = static_cast<int>(CTessalineProCore::kCrossoverHz * kPeriod / kRate); // 6
    if (!c.keepFormants)
    {
        // Both paths give a stationary partial its level back (the vocoder's normalised
        // overlap-add, the grains' complementary crossfades), and none is split between
        // them: every partial within the measurement's 0.1 dB, on both sides.
        for (int h = 1; h <= kPartials; ++h)
            EXPECT_NEAR(partials[h - 1].levelDb, 0.0, 0.1) << "partial " << h;
    }
    else
    {
        // The correction's gain varies from partial to partial; the crossover adds no step
        // beyond the largest the correction makes between neighbours below it.
        double ripple = 0.0;
        for (int h = 2; h <= lastBelow; ++h)
            ripple = std::max(ripple, std::fabs(partials[h - 1].levelDb - partials[h - 2].levelDb));
        EXPECT_LE(std::fabs(partials[lastBelow].levelDb - partials[lastBelow - 1].levelDb), ripple + 0.1)
            << "the step across the crossover";
    }
    if (c.keepFormants)
        return; // the correction re-estimates its envelope every frame and moves each partial's
                // tremolo on its own, so the timing is measured with the formants moved
    // Timing against the input delayed by the latency. Below the crossover the vocoder's, to
    // the frame. Above it the grains': each output period takes the grain of the mark
    // nearest to its place in the input, whole periods apart; at these factors the places
    // step by 2/3 or 4/3 of a period, so the roundings repeat in threes spaced a third of a
    // period apart and average within a sixth of a period either side.
    double low = 0.0, high = 0.0;
    for (int h = 1; h <= kPartials; ++h)
        (h <= lastBelow ? low : high) += partials[h - 1].delay - run.latency;
    low /= lastBelow;
    high /= kPartials - lastBelow;
    std::printf("pitch %.2f: tremolo delay against the latency %d: below %.2f, above %.2f\n", c.pitch, run.latency,
                low, high);
    EXPECT_NEAR(low, 0.0, 1.5) << "below the crossover";
    EXPECT_NEAR(high, 0.0, kPeriod / 6.0 + 1.5) << "above the crossover";
}

std::vector<SpliceCase> Cases()
{
    return {{0.75f, false}, {0.75f, true}, {1.5f, false}, {1.5f, true}};
}

INSTANTIATE_TEST_SUITE_P(Cases, HybridSpliceTone, ::testing::ValuesIn(Cases()));

// ---- A slow sweep across the crossover ----
//
// 1000 Hz for half a second, then up at 300 Hz a second to 2000 Hz: a partial moving by a
// third of a bin per hop, which the vocoder still finds stationary.
constexpr double kSweepFrom = 1000.0, kSweepTo = 2000.0, kSweepRate = 300.0, kSweepLead = 0.5;
constexpr double kSweepLevel = 0.3;

double SweepHz(double i)
{
    const double t = i / kRate - kSweepLead;
    return std::clamp(kSweepFrom + kSweepRate * t, kSweepFrom, kSweepTo);
}

double SweepPhase(double i)
{
    const double t = i / kRate;
    const double u = std::clamp(t - kSweepLead, 0.0, (kSweepTo - kSweepFrom) / kSweepRate);
    const double after = std::max(0.0, t - kSweepLead - u);
    return 2.0 * M_PI * (kSweepFrom * std::min(t, kSweepLead) + kSweepFrom * u + kSweepRate * u * u / 2.0 + kSweepTo * after);
}

class HybridSpliceSweep : public ::testing::TestWithParam<SpliceCase>
{
};

TEST_P(HybridSpliceSweep, UpperHalfComesThroughTheSecondInputAtItsLevel)
{
    const SpliceCase c = GetParam();
    const int frames = static_cast<int>((kSweepLead + (kSweepTo - kSweepFrom) / kSweepRate + 0.5) * kRate);
    std::vector<float> x(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        x[i] = static_cast<float>(kSweepLevel * std::sin(SweepPhase(i)));
    // The cycles while the sweep is 200 Hz and more above the crossover.
    const int above = static_cast<int>((kSweepLead + (1700.0 - kSweepFrom) / kSweepRate) * kRate);
    const SpliceRun run = RunSplice(c, x, above, frames);
    EXPECT_GT(run.secondInputShare, 0.5);
    if (c.keepFormants)
        return; // the envelope of a lone partial, read off its peak, takes most of its level
    // The output follows the sweep, pitched and delayed by the latency: its envelope against
    // that phase. Away from the crossover both paths give the partial its level back; within
    // a main lobe (8 bins, 90 Hz) of the start bin the partial is split between them, and
    // their sum depends on their phases, which neither path ties to the other's.
    const auto env = Demodulate(run.output, [&](double i) { return c.pitch * SweepPhase(i - run.latency); }, 1024);
    double lowest = 1e9, highest = 0.0;
    int measured = 0;
    for (int i = run.latency + static_cast<int>(0.2 * kRate); i + 2048 < static_cast<int>(env.size()); i += 256)
    {
        const double hz = SweepHz(i - 1023 - run.latency);
        if (std::fabs(hz - CTessalineProCore::kCrossoverHz) < 100.0)
            continue;
        const double db = vnttest::Db(2.0 * std::abs(env[i]), kSweepLevel);
        lowest = std::min(lowest, db);
        highest = std::max(highest, db);
        ++measured;
    }
    std::printf("pitch %.2f: second input share %.2f, sweep level %.2f .. %.2f dB away from the crossover\n", c.pitch,
                run.secondInputShare, lowest, highest);
    EXPECT_GT(measured, 400);
    EXPECT_GT(lowest, -0.25);
    EXPECT_LT(highest, 0.25);
}

INSTANTIATE_TEST_SUITE_P(Cases, HybridSpliceSweep, ::testing::ValuesIn(Cases()));

// ---- Scaled hops ----

// While the hops are scaled up (a pre-roll's longer hops), the pitch-synchronous band, made
// for the hops of the factor, does not fit the vocoder's: the second input is off. Back at
// the factor's hops it is on again.
TEST(HybridSplice, SecondInputIsOffWhileTheHopsAreScaledUp)
{
    HybridEngine e(1);
    ASSERT_EQ(e.result, kVntOk);
    float pitch = 1.5f;
    ASSERT_EQ(e->SetStretchPitchFactor(1.0f, pitch, false), kVntOk);
    CTessalineProCore& core = e.Core();
    const std::vector<float> tone = TremoloTone(static_cast<int>(4.0 * kRate));
    const int part = static_cast<int>(kRate);
    auto play = [&](int first) {
        int most = 0;
        bool everOn = false;
        EngineStreamOptions o = HostPlayback();
        // Read after a cycle of this part has run (the first call only picks up the stream).
        o.beforeCycle = [&](int cycle) {
            if (cycle > 1)
            {
                most = std::max(most, core.GetNestedCore()->GetSecondInputBins());
                everOn = everOn || core.IsSecondInputEnabled();
            }
        };
        EngineStream(*e.engine, EngineChannels(std::vector<float>(tone.begin() + first, tone.begin() + first + part), 1), o);
        return std::make_pair(everOn, most);
    };
    const auto normal = play(0);
    EXPECT_TRUE(normal.first);
    EXPECT_GT(normal.second, 0);
    core.SetHopSizeFactor(2.0f);
    const auto scaled = play(part);
    EXPECT_FALSE(scaled.first) << "scaled hops: second input off";
    EXPECT_EQ(scaled.second, 0);
    core.SetHopSizeFactor(0.5f);
    const auto back = play(2 * part);
    EXPECT_TRUE(back.first);
    EXPECT_GT(back.second, 0);
}
} // namespace
