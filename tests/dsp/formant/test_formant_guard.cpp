// The band splitter's click limit: ordinary material passes exactly as the unlimited formant
// correction gives it, while the edges the envelope warp turns into spikes are treated where
// the spikes come from and the corrected output stays within 2.5 times the input's peak.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "formant/FFTSplitV3.h"
#include "support/FormantSignals.h"
#include "support/TestSignals.h"
#include "vntResult.h"

// White-box access: a limit out of reach gives the correction without it.
struct CFFTSplitV3Inspector
{
    static float& PeakHeadroom(CFFTSplitV3& s) { return s.peakHeadroom; }
};

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 44100;
constexpr int kFftSize = 1024; // the hybrid engine's splitter at 44.1 kHz
constexpr int kFrames = 2 * kRate;

using Signal = std::vector<float>;

struct Bands
{
    Signal full, high;
};

// The splitter as the hybrid engine sets it: envelope order, then formant factor; 512-frame
// blocks. headroom < 0 keeps the splitter's own limit.
Bands Split(const Signal& x, float factor, int order, float headroom = -1.0f)
{
    CFFTSplitV3* split = nullptr;
    EXPECT_EQ(CFFTSplitV3::CreateInstance(&split, kRate, 1, 1500.0f, kFftSize, 0), kVntOk);
    if (headroom >= 0.0f)
        CFFTSplitV3Inspector::PeakHeadroom(*split) = headroom;
    split->SetEnvelopeOrder(order);
    split->SetFormantFactor(factor);
    Bands b{Signal(x.size() + kFftSize), Signal(x.size() + kFftSize)};
    int written = 0;
    for (int pos = 0; pos < static_cast<int>(x.size()); pos += 512)
    {
        const int n = std::min(512, static_cast<int>(x.size()) - pos);
        const float* in[1] = {x.data()};
        float* full[1] = {b.full.data() + written};
        float* high[1] = {b.high.data() + written};
        written += split->Process(in, full, high, n, pos);
    }
    b.full.resize(written);
    b.high.resize(written);
    CFFTSplitV3::DestroyInstance(split);
    return b;
}

Bands Unlimited(const Signal& x, float factor, int order)
{
    return Split(x, factor, order, std::numeric_limits<float>::infinity());
}

float Peak(const Signal& x)
{
    float p = 0.0f;
    for (float v : x)
        p = std::max(p, std::fabs(v));
    return p;
}

// Harmonics of f0 below 0.45 x rate with amplitude gain(h), scaled to a peak of 0.5.
template <typename Gain>
Signal Harmonic(double f0, Gain gain)
{
    std::vector<double> x(kFrames, 0.0);
    for (int h = 1; h * f0 < 0.45 * kRate; ++h)
    {
        const double a = gain(h);
        for (int i = 0; a != 0.0 && i < kFrames; ++i)
            x[i] += a * std::sin(2.0 * kPi * h * f0 * i / kRate);
    }
    double peak = 0.0;
    for (double v : x)
        peak = std::max(peak, std::fabs(v));
    Signal y(kFrames);
    for (int i = 0; i < kFrames; ++i)
        y[i] = static_cast<float>(0.5 * x[i] / peak);
    return y;
}

Signal Saw(double f0)
{
    return Harmonic(f0, [](int h) { return 1.0 / h; });
}

Signal Square(double f0)
{
    return Harmonic(f0, [](int h) { return h % 2 ? 1.0 / h : 0.0; });
}

// A minor triad with a bass note, bright tones restruck every second, decaying.
Signal Chord()
{
    Signal y(kFrames, 0.0f);
    for (double f0 : {110.0, 220.0, 261.63, 329.63})
        for (int h = 1; h * f0 < 0.45 * kRate; ++h)
            for (int i = 0; i < kFrames; ++i)
            {
                const double t = std::fmod(static_cast<double>(i) / kRate, 1.0);
                y[i] += static_cast<float>(0.04 * std::exp(-t * (1.5 + 0.2 * h)) / std::pow(h, 1.3) *
                                           std::sin(2.0 * kPi * h * f0 * i / kRate + h));
            }
    return y;
}

// Kick (a falling sine), snare (a tone and noise) and hats at 120 bpm, each hit out of the
// last one's decay.
Signal Drums()
{
    Signal y(kFrames, 0.0f);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    const int step = kRate / 4;
    for (int start = 0; start < kFrames; start += step)
    {
        const int n = start / step;
        for (int i = 0; i < step && start + i < kFrames; ++i)
        {
            const double t = static_cast<double>(i) / kRate;
            double s = 0.15 * std::exp(-t * 60.0) * noise(rng);
            if (n % 4 == 0)
                s += 0.9 * std::exp(-t * 8.0) * std::sin(2.0 * kPi * (50.0 + 120.0 * std::exp(-t * 30.0)) * t);
            if (n % 4 == 2)
                s += std::exp(-t * 20.0) * (0.4 * std::sin(2.0 * kPi * 190.0 * t) + 0.5 * noise(rng));
            y[start + i] = static_cast<float>(0.4 * s);
        }
    }
    return y;
}

// Started over 5 ms, as a played note starts, rather than at full level out of silence.
Signal FadedIn(Signal x)
{
    const int fade = kRate / 200;
    for (int i = 0; i < fade; ++i)
        x[i] *= static_cast<float>(i) / fade;
    return x;
}

struct Material
{
    std::string name;
    Signal signal;
    bool hardEdged; // saws and squares: their edges click once the formants move far up
};

const std::vector<Material>& Ordinary()
{
    static const std::vector<Material> m = [] {
        std::vector<Material> list;
        for (double f0 : {40.0, 55.0, 110.0, 220.0})
        {
            list.push_back({"saw " + std::to_string(int(f0)), Saw(f0), true});
            list.push_back({"square " + std::to_string(int(f0)), Square(f0), true});
        }
        const std::vector<Resonance> vowelA = {{730.0, 90.0}, {1090.0, 110.0}, {2440.0, 170.0}};
        list.push_back({"vowel 110", SyntheticVowel(kRate, 110.0, vowelA, kFrames, 0.3), false});
        list.push_back({"vowel 220", SyntheticVowel(kRate, 220.0, vowelA, kFrames, 0.3), false});
        list.push_back({"chord", Chord(), false});
        list.push_back({"drums", Drums(), false});
        list.push_back({"noise", vnttest::MakeNoise(11, kFrames, 0.3f), false});
        return list;
    }();
    return m;
}
} // namespace

// The plug-in's pitch 0.5 ... 2 with the timbre anywhere from 0 to 1 gives formant factors
// 0.25 ... 4. Up to an octave of formant movement (factor 0.5 and above) nothing that is
// played is touched, even when it starts at full level out of silence: saws and squares from
// 40 Hz up, vowels, a chord, drums and noise come out bit for bit as the correction gives
// them without the limit, at every voicing (envelope orders 8, 82 and 256). With the formants
// two octaves and a half up (factors 0.25 and 0.375), material without hard edges passes
// untouched as well once it has begun; its first frame out of silence is an onset, which the
// limit may treat.
TEST(FormantGuard, OrdinaryMaterialPassesAsTheUnlimitedCorrectionGivesIt)
{
    for (const Material& m : Ordinary())
        for (float factor : {0.25f, 0.375f, 0.5f, 0.75f, 1.5f, 2.0f, 4.0f})
        {
            if (factor < 0.5f && m.hardEdged)
                continue;
            const Signal x = factor < 0.5f ? FadedIn(m.signal) : m.signal;
            for (int order : {8, 82, 256})
            {
                const Bands limited = Split(x, factor, order);
                const Bands plain = Unlimited(x, factor, order);
                ASSERT_EQ(limited.full.size(), plain.full.size());
                EXPECT_TRUE(limited.full == plain.full && limited.high == plain.high)
                    << m.name << ", factor " << factor << ", order " << order;
            }
        }
}

// Hard steps with the formants moved far up: DC from the stream's start, a step out of
// silence, one into silence and a slow square, at full scale. Unlimited, the warp turns
// their edges into spikes (up to 8 times the input); limited, the full band stays within
// 2.5 times the input's peak, and so does the high band it carries. So do the saws and
// squares whose edges the same warp sharpens into clicks.
TEST(FormantGuard, EdgesTheWarpSharpensStayWithinTheBound)
{
    constexpr int n = 40000;
    std::vector<std::pair<std::string, Signal>> inputs;
    Signal step(n, 1.0f), fall(n, 1.0f), square(n);
    std::fill_n(step.begin(), 7056, 0.0f);
    std::fill(fall.begin() + n / 2, fall.end(), 0.0f);
    for (int i = 0; i < n; ++i)
        square[i] = (i / 2000) % 2 == 0 ? 1.0f : -1.0f;
    inputs.push_back({"step", step});
    inputs.push_back({"DC", Signal(n, 1.0f)});
    inputs.push_back({"step into silence", fall});
    inputs.push_back({"square 11 Hz", square});
    for (const Material& m : Ordinary())
        if (m.hardEdged)
            inputs.push_back({m.name, m.signal});
    float worstUnlimited = 0.0f;
    for (const auto& [name, x] : inputs)
    {
        const float input = Peak(x);
        for (float factor : {0.25f, 0.375f, 0.5f, 2.0f, 4.0f})
            for (int order : {8, 82, 256})
            {
                const Bands b = Split(x, factor, order);
                // The bound is met exactly where the frame is scaled to it: up to rounding.
                const float bound = 2.5f * input * (1.0f + 1e-5f);
                EXPECT_LE(Peak(b.full), bound) << name << ", factor " << factor << ", order " << order;
                EXPECT_LE(Peak(b.high), bound) << name << ", factor " << factor << ", order " << order;
                worstUnlimited = std::max(worstUnlimited, Peak(Unlimited(x, factor, order).full) / input);
            }
    }
    // The cases reach the clicks the limit is there for.
    EXPECT_GT(worstUnlimited, 5.0f);
}

// Where the clicks come from: the envelope below bin lowBins (N / order) does not resolve the
// spectrum, and a step's DC lobe spreads up through it; the warp reads it for the bins above
// and lifts them all. Read there at most as a step's own spectrum rises, the step out of
// silence stays within the bound without any scaling, so its body keeps its level: below the
// bins the warp moves, the output rises with the input step to the level the correction
// gives steady DC, without sagging. Without the limit the frames that hold the step are lifted
// so far that the energy limit turns them down and the step sags; scaling those frames to the
// bound would take the step down with them as well.
TEST(FormantGuard, AStepOutOfSilenceIsTreatedWhereItsClickComesFrom)
{
    constexpr int n = 20000, onset = 7056;
    Signal step(n, 0.0f);
    std::fill(step.begin() + onset, step.end(), 1.0f);
    const Bands limited = Split(step, 0.25f, 8);
    const Bands plain = Unlimited(step, 0.25f, 8);
    EXPECT_GT(Peak(plain.full), 4.0f);
    EXPECT_LE(Peak(limited.full), 2.5f * (1.0f + 1e-5f));
    // Order 8 keeps 16 coefficients at 44.1 kHz: lowBins 64, 2756 Hz. A 400-sample moving
    // average passes nothing above 110 Hz. The output is the input delayed by N / 2.
    const int delay = kFftSize / 2;
    auto lowPassed = [](const Signal& y, int i) {
        double sum = 0.0;
        for (int j = i - 200; j < i + 200; ++j)
            sum += y[j];
        return sum / 400.0;
    };
    const double steady = lowPassed(plain.full, onset + delay + 4 * kFftSize);
    EXPECT_NEAR(steady, 1.0, 0.15);
    double plainSag = 0.0;
    for (int i = onset - 512; i < onset + 2048; i += 32)
    {
        const double input = lowPassed(step, i);
        const double y = lowPassed(limited.full, i + delay);
        EXPECT_GE(y, std::min(input, steady) - 0.04) << "sample " << i;
        EXPECT_LE(y, input + 0.04) << "sample " << i;
        plainSag = std::max(plainSag, std::min(input, steady) - lowPassed(plain.full, i + delay));
    }
    EXPECT_GT(plainSag, 0.15);
    // Past the frames that hold the step, the correction of DC is left alone.
    for (int i = onset + delay + 2 * kFftSize; i < static_cast<int>(plain.full.size()); ++i)
        ASSERT_EQ(limited.full[i], plain.full[i]) << i;
}
