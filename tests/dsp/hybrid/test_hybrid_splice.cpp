// The hybrid engine's splice, measured on its output: the band above the 1500 Hz crossover
// comes through the nested vocoder's second input (the pitch-synchronous path), on time with
// the band below it, and the level runs on across the crossover without a step. Signals with
// content on both sides: a harmonic tone whose partials straddle the crossover, and a slow
// sine sweep across it; factors 0.75 and 1.5, formants moved with the pitch and kept. The
// bands' timing to a few frames from pitch 0.5 to 2 (a broadband tremolo tone, several start
// phases), and white noise's response across the crossover.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <ostream>
#include <random>
#include <vector>

#include "engine/CTessalineEffV3Core.h"
#include "hybrid/CTessalineProCore.h"
#include "support/AudioMeasures.h"
#include "support/EngineStreaming.h"
#include "support/ModeEngine.h"
#include "support/ScopedFft.h"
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
    float pitch = 1.0f;            // as the hops realise it
    double secondInputShare = 0.0; // of the bins from the start bin up, per cycle, averaged
    // Mean of (mark position - input time) over the grains placed in the counted cycles: how
    // far taking whole grains at the nearest marks moved the high band (input frames).
    double markOffset = 0.0;
    double vocoderLag = 0.0; // the nested vocoder's stationary lag (input frames)
};

// Streams a mono signal through a hybrid engine set up for the case, as a host plays it;
// counts the bins the vocoder took from its second input, and the grains' offsets from their
// places, in the cycles whose input started at or after `countFrom` (in input frames) and
// before `countTo`. With `exact`, the factor must be one the hops realise exactly.
SpliceRun RunSplice(const SpliceCase& c, const std::vector<float>& x, int countFrom, int countTo, bool exact = true)
{
    SpliceRun run;
    HybridEngine e(1, static_cast<float>(kRate));
    EXPECT_EQ(e.result, kVntOk);
    float pitch = c.pitch;
    EXPECT_EQ(e->SetStretchPitchFactor(1.0f, pitch, false), kVntOk);
    if (exact)
    {
        EXPECT_EQ(pitch, c.pitch) << "a factor the hops realise exactly";
    }
    e->SetFormantFactor(c.keepFormants ? pitch : 1.0f);
    run.pitch = pitch;
    run.latency = e->GetLatency();
    run.vocoderLag = e.Core().GetNestedCore()->GetStationaryLag();
    const auto* synthesis = e.Core().GetSynthesis();
    long bins = 0;
    int cycles = 0;
    double offsetFrom = 0.0, offsetTo = 0.0;
    int64_t grainsFrom = -1, grainsTo = 0;
    EngineStreamOptions o = HostPlayback();
    o.beforeCycle = [&](int) {
        const int64_t at = e->GetInputPosition();
        if (at >= countFrom && at < countTo)
        {
            bins += e.Core().GetNestedCore()->GetSecondInputBins();
            ++cycles;
            if (grainsFrom < 0)
            {
                offsetFrom = synthesis->GetMarkOffsetSum();
                grainsFrom = synthesis->GetGrainCount();
            }
            offsetTo = synthesis->GetMarkOffsetSum();
            grainsTo = synthesis->GetGrainCount();
        }
    };
    run.output = EngineStream(*e.engine, EngineChannels(x, 1), o).output[0];
    run.secondInputShare = cycles > 0 ? static_cast<double>(bins) / cycles / (BinLimit(pitch) - kStartBin) : 0.0;
    if (grainsTo > grainsFrom && grainsFrom >= 0)
        run.markOffset = (offsetTo - offsetFrom) / static_cast<double>(grainsTo - grainsFrom);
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
    // period apart and average within a sixth of a period either side. Less the marks' mean
    // offset from their places, the upper band meets the lower one to a few frames.
    double low = 0.0, high = 0.0;
    for (int h = 1; h <= kPartials; ++h)
        (h <= lastBelow ? low : high) += partials[h - 1].delay - run.latency;
    low /= lastBelow;
    high /= kPartials - lastBelow;
    std::printf("pitch %.2f: tremolo delay against the latency %d: below %.2f, above %.2f, marks' offset %.2f\n",
                c.pitch, run.latency, low, high, run.markOffset);
    EXPECT_NEAR(low, 0.0, 1.5) << "below the crossover";
    EXPECT_NEAR(high, 0.0, kPeriod / 6.0 + 1.5) << "above the crossover";
    EXPECT_NEAR(high + run.markOffset, low, 4.0) << "above the crossover, less the grains' rounding";
}

std::vector<SpliceCase> Cases()
{
    return {{0.75f, false}, {0.75f, true}, {1.5f, false}, {1.5f, true}};
}

INSTANTIATE_TEST_SUITE_P(Cases, HybridSpliceTone, ::testing::ValuesIn(Cases()));

// ---- The bands' timing from pitch 0.5 to 2 ----
//
// The tremolo tone of period 192 with partials up to 9 kHz, so that the formant correction
// reads a flat envelope wherever it moves one of the measured partials (up to 4 kHz, 17 of
// them, 6 below the crossover), started at several phases of its period: where the periods
// fall against the hops decides which marks the grains are taken from.
constexpr int kBroadPartials = 39;  // to 8.96 kHz
constexpr int kTimedPartials = 17;  // to 3.9 kHz
constexpr double kBroadLevel = 0.015;

std::vector<float> BroadTremoloTone(int frames, double startPhase)
{
    std::vector<float> x(static_cast<size_t>(frames), 0.0f);
    const double w0 = 2.0 * M_PI / kPeriod;
    const double wm = 2.0 * M_PI * kTremoloHz / kRate;
    for (int h = 1; h <= kBroadPartials; ++h)
        for (int i = 0; i < frames; ++i)
            x[i] += static_cast<float>(kBroadLevel * (1.0 + kTremoloDepth * std::sin(wm * i)) *
                                       std::sin(h * w0 * (i + startPhase) + 0.7 * h * h));
    return x;
}

struct BandTiming
{
    double below; // mean tremolo delay of the partials below the crossover, against the latency
    double above; // the same above it
};

// The latency of an engine set up for a pitch (before any cycle).
int HybridLatency(float pitch)
{
    HybridEngine e(1, static_cast<float>(kRate));
    e->SetStretchPitchFactor(1.0f, pitch, false);
    return e->GetLatency();
}

BandTiming MeasureBands(const SpliceRun& run, int from, int n)
{
    const int lastBelow = static_cast<int>(CTessalineProCore::kCrossoverHz * kPeriod / kRate); // 6
    BandTiming t{0.0, 0.0};
    for (int h = 1; h <= kTimedPartials; ++h)
        (h <= lastBelow ? t.below : t.above) += MeasurePartial(run.output, h, run.pitch, from, n).delay - run.latency;
    t.below /= lastBelow;
    t.above /= kTimedPartials - lastBelow;
    return t;
}

class HybridSpliceTiming : public ::testing::TestWithParam<SpliceCase>
{
};

// Below the crossover the vocoder's timing: the latency, plus, for a stationary partial, its
// own lag (tens of frames under strong compression, where its synthesis window rises steeply
// and falls slowly). Above it the grains', anchored so that the two meet: less the grains'
// rounding to whole marks, which depends on the start phase (up to half a mark spacing), the
// upper band's tremolo lies within a few frames of the lower band's. With the formants
// kept, the correction moves each partial's tremolo by itself, by up to tens of frames; over
// the start phases the bands still meet.
TEST_P(HybridSpliceTiming, UpperBandMeetsTheLowerBand)
{
    const SpliceCase c = GetParam();
    const int frames = static_cast<int>(3.0 * kRate);
    const int from = static_cast<int>(1.0 * kRate), n = static_cast<int>(1.6 * kRate);
    const int phases = c.keepFormants ? 4 : 2;
    double sum = 0.0;
    for (int k = 0; k < phases; ++k)
    {
        SCOPED_TRACE(testing::Message() << "start phase " << k << "/" << phases);
        const std::vector<float> x = BroadTremoloTone(frames, k * kPeriod / phases);
        // The grains counted are those whose input the measured envelope covers.
        const int reach = static_cast<int>(std::lround(3.0 * kPeriod / c.pitch)) - 1;
        const int latency = HybridLatency(c.pitch);
        const SpliceRun run = RunSplice(c, x, from - reach - latency, from + n - reach - latency, false);
        ASSERT_GT(static_cast<int>(run.output.size()), from + n);
        const BandTiming t = MeasureBands(run, from, n);
        std::printf("pitch %.3f%s, start phase %d/%d: below %.2f (vocoder lag %.2f), above %.2f, marks' offset %.2f, "
                    "above less rounding against below %.2f\n",
                    run.pitch, c.keepFormants ? " (formants kept)" : "", k, phases, t.below, run.vocoderLag, t.above,
                    run.markOffset, t.above + run.markOffset - t.below);
        if (run.pitch == 1.0f)
        {
            // Pass-through: the second input is left out and both bands are the input itself.
            EXPECT_NEAR(t.below, 0.0, 0.1);
            EXPECT_NEAR(t.above, 0.0, 0.1);
            continue;
        }
        EXPECT_GT(run.secondInputShare, 0.5);
        const double meet = t.above + run.markOffset - t.below;
        sum += meet;
        if (!c.keepFormants)
        {
            // The vocoder's own delay of a stationary partial is its stationary lag; the
            // resampler's two frames add their share of the pitch (2 / pitch - 2).
            EXPECT_NEAR(t.below, run.vocoderLag, 2.5) << "below the crossover";
            EXPECT_NEAR(meet, 0.0, 4.0) << "above the crossover, less the grains' rounding";
        }
    }
    if (c.keepFormants)
    {
        EXPECT_NEAR(sum / phases, 0.0, 12.0) << "above the crossover, less the grains' rounding, over the start phases";
    }
}

std::vector<SpliceCase> TimingCases()
{
    std::vector<SpliceCase> cases;
    for (const float pitch : {0.5f, 0.6f, 0.75f, 0.9f, 1.0f, 1.2f, 1.5f, 1.75f, 2.0f})
        cases.push_back({pitch, false});
    for (const float pitch : {0.5f, 0.6f, 0.75f, 1.5f, 2.0f})
        cases.push_back({pitch, true});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, HybridSpliceTiming, ::testing::ValuesIn(TimingCases()));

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
    // that phase. Away from the crossover both paths give the partial its level back. Across
    // it the partial goes over from one path to the other whole, its phase drawn to the second
    // input's beforehand, so the level runs on.
    const auto env = Demodulate(run.output, [&](double i) { return c.pitch * SweepPhase(i - run.latency); }, 1024);
    double lowest = 1e9, highest = 0.0, lowestNear = 1e9, highestNear = 0.0;
    int measured = 0;
    for (int i = run.latency + static_cast<int>(0.2 * kRate); i + 2048 < static_cast<int>(env.size()); i += 256)
    {
        const double hz = SweepHz(i - 1023 - run.latency);
        const double db = vnttest::Db(2.0 * std::abs(env[i]), kSweepLevel);
        if (std::fabs(hz - CTessalineProCore::kCrossoverHz) < 100.0)
        {
            lowestNear = std::min(lowestNear, db);
            highestNear = std::max(highestNear, db);
            continue;
        }
        lowest = std::min(lowest, db);
        highest = std::max(highest, db);
        ++measured;
    }
    std::printf("pitch %.2f: second input share %.2f, sweep level %.2f .. %.2f dB away from the crossover, "
                "%.2f .. %.2f dB near it\n",
                c.pitch, run.secondInputShare, lowest, highest, lowestNear, highestNear);
    EXPECT_GT(measured, 400);
    EXPECT_GT(lowest, -0.25);
    EXPECT_LT(highest, 0.25);
    EXPECT_GT(lowestNear, -1.0) << "near the crossover";
    EXPECT_LT(highestNear, 1.0) << "near the crossover";
}

std::vector<SpliceCase> SweepCases()
{
    std::vector<SpliceCase> cases = Cases();
    cases.push_back({0.5f, false});
    cases.push_back({2.0f, false});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, HybridSpliceSweep, ::testing::ValuesIn(SweepCases()));

// ---- A slow sweep through the crossover ----
//
// 1300 Hz for 0.3 s, then up at 100 Hz a second to 1700 Hz, at several start phases: a
// partial whose main lobe straddles the first bin the second input may take for about two
// seconds. The two paths' phases for it are unrelated, so a partial taken from both in parts
// adds up to anything between the sum and the difference of the parts.
constexpr double kSlowFrom = 1300.0, kSlowTo = 1700.0, kSlowRate = 100.0, kSlowLead = 0.3;

double SlowSweepHz(double i, double lead)
{
    const double t = i / kRate - lead;
    return std::clamp(kSlowFrom + kSlowRate * t, kSlowFrom, kSlowTo);
}

double SlowSweepPhase(double i, double lead, double startPhase)
{
    const double t = i / kRate;
    const double u = std::clamp(t - lead, 0.0, (kSlowTo - kSlowFrom) / kSlowRate);
    const double after = std::max(0.0, t - lead - u);
    return startPhase +
           2.0 * M_PI * (kSlowFrom * std::min(t, lead) + kSlowFrom * u + kSlowRate * u * u / 2.0 + kSlowTo * after);
}

struct SweepLevels
{
    double lowest = 1e9, highest = -1e9; // dB against the input, within 1400 .. 1600 Hz
    double lowestAt = 0.0;               // input frequency of the lowest
    double highestAt = 0.0;
    double share = 0.0;
};

// Start k of n: the sweep starts k/n of a 1300 Hz period later in its phase and k x 131
// frames later against the hops and the grains.
SweepLevels MeasureSlowSweep(const SpliceCase& c, int k, int n)
{
    const double lead = kSlowLead + 131.0 * k / kRate;
    const double startPhase = 2.0 * M_PI * k / n;
    const int frames = static_cast<int>((kSlowLead + (kSlowTo - kSlowFrom) / kSlowRate + 0.6) * kRate);
    std::vector<float> x(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        x[i] = static_cast<float>(kSweepLevel * std::sin(SlowSweepPhase(i, lead, startPhase)));
    const SpliceRun run = RunSplice(c, x, 0, frames);
    const int m = 1024;
    const auto env =
        Demodulate(run.output, [&](double i) { return c.pitch * SlowSweepPhase(i - run.latency, lead, startPhase); }, m);
    SweepLevels l;
    l.share = run.secondInputShare;
    for (int i = run.latency + m; i < static_cast<int>(env.size()); i += 64)
    {
        const double hz = SlowSweepHz(i - (m - 1) - run.latency, lead);
        if (hz < 1400.0 || hz > 1600.0)
            continue;
        const double db = vnttest::Db(2.0 * std::abs(env[i]), kSweepLevel);
        if (db < l.lowest)
        {
            l.lowest = db;
            l.lowestAt = hz;
        }
        if (db > l.highest)
        {
            l.highest = db;
            l.highestAt = hz;
        }
    }
    return l;
}

class HybridSpliceSlowSweep : public ::testing::TestWithParam<SpliceCase>
{
};

// Formants moved (with them kept, a lone partial's level is the correction's to set). Over
// four start phases the level stays within 1 dB of the input's while the partial crosses; at
// pitch 2 one start phase has the partial lost by the peak picking for a hop just below the
// crossover, whose phase path must carry on through that hop.
TEST_P(HybridSpliceSlowSweep, NoDipWhereThePartialCrosses)
{
    const SpliceCase c = GetParam();
    constexpr int kStarts = 4;
    for (int k = 0; k < kStarts; ++k)
    {
        SCOPED_TRACE(testing::Message() << "start phase " << k << "/" << kStarts);
        const SweepLevels l = MeasureSlowSweep(c, k, kStarts);
        std::printf("pitch %.2f, start phase %d/%d: %.2f .. %.2f dB (lowest at %.0f Hz, highest at %.0f Hz), "
                    "share %.2f\n",
                    c.pitch, k, kStarts, l.lowest, l.highest, l.lowestAt, l.highestAt, l.share);
        EXPECT_GT(l.lowest, -1.0);
        EXPECT_LT(l.highest, 1.0);
    }
}

std::vector<SpliceCase> SlowSweepCases()
{
    std::vector<SpliceCase> cases;
    for (const float pitch : {0.5f, 0.75f, 1.5f, 2.0f})
        cases.push_back({pitch, false});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, HybridSpliceSlowSweep, ::testing::ValuesIn(SlowSweepCases()));

// ---- White noise across the crossover ----
//
// The second input takes the whole upper band of white noise: its regions count as stationary
// (magnitudes three hops apart, in overlapping frames, differ by well under the flux limit)
// with centred energy, so the rule takes about 99 % of the bins from the start bin up, and
// the rest because under a quarter would be left. The response (output power density at f x pitch over the
// input's at f, in 50 Hz bands) runs on across the crossover without a dip or bump of more
// than 1 dB against the bands on either side; the two sides differ by what each path's
// overlap-add loses of a noise's level (the vocoder's more under compression: about 1.5 dB at
// pitch 0.5, 0.5 dB at 1.5).
std::vector<double> PowerDensity(const std::vector<float>& x, int from, int to)
{
    constexpr int n = kFft;
    vnttest::ScopedFft fft(n, 1, 0);
    std::vector<double> psd(n / 2, 0.0);
    std::vector<float> frame(n), spectrum(n);
    int frames = 0;
    for (int at = from; at + n <= to; at += n / 2, ++frames)
    {
        for (int i = 0; i < n; ++i)
            frame[i] = x[at + i] * static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / n));
        fft->Forward(spectrum.data(), frame.data());
        for (int k = 1; k < n / 2; ++k)
            psd[k] += static_cast<double>(spectrum[2 * k]) * spectrum[2 * k] +
                      static_cast<double>(spectrum[2 * k + 1]) * spectrum[2 * k + 1];
    }
    for (double& v : psd)
        v /= std::max(frames, 1);
    return psd;
}

class HybridSpliceNoise : public ::testing::TestWithParam<float>
{
};

TEST_P(HybridSpliceNoise, ResponseRunsOnAcrossTheCrossover)
{
    const SpliceCase c{GetParam(), false};
    const int frames = static_cast<int>(8.0 * kRate);
    std::mt19937 rng(42);
    std::normal_distribution<float> normal(0.0f, 0.1f);
    std::vector<float> x(static_cast<size_t>(frames));
    for (float& v : x)
        v = normal(rng);
    const SpliceRun run = RunSplice(c, x, static_cast<int>(kRate), frames);
    EXPECT_GT(run.secondInputShare, 0.9) << "the whole upper band from the second input";
    const std::vector<double> in = PowerDensity(x, 0, frames);
    const int start = run.latency + static_cast<int>(0.5 * kRate);
    const std::vector<double> out = PowerDensity(run.output, start, static_cast<int>(run.output.size()) - kFft);
    // dB of the output against the input in the band [f, f + 50) of input frequency.
    auto band = [&](double f) {
        double sum = 0.0;
        int count = 0;
        for (int k = static_cast<int>(std::ceil(f * run.pitch / kRate * kFft));
             k < static_cast<int>(std::ceil((f + 50.0) * run.pitch / kRate * kFft)); ++k, ++count)
            sum += out[k] / in[static_cast<int>(std::lround(k / run.pitch))];
        return 10.0 * std::log10(sum / std::max(count, 1));
    };
    double below = 0.0, above = 0.0;
    for (double f = 1100.0; f < 1350.0; f += 50.0)
        below += band(f) / 5.0;
    for (double f = 1650.0; f < 1900.0; f += 50.0)
        above += band(f) / 5.0;
    double lowest = 1e9, highest = -1e9;
    for (double f = 1350.0; f < 1650.0; f += 50.0)
    {
        lowest = std::min(lowest, band(f));
        highest = std::max(highest, band(f));
    }
    std::printf("pitch %.2f: noise below the crossover %.2f dB, above %.2f dB, across it %.2f .. %.2f dB\n", run.pitch,
                below, above, lowest, highest);
    EXPECT_GT(lowest, std::min(below, above) - 2.0) << "no dip across the crossover";
    EXPECT_LT(highest, std::max(below, above) + 1.0) << "no bump across the crossover";
    EXPECT_NEAR(above, below, 2.0) << "the two paths' levels on noise";
}

INSTANTIATE_TEST_SUITE_P(Pitches, HybridSpliceNoise, ::testing::Values(0.5f, 0.75f, 1.5f, 2.0f));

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
