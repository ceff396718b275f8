// The hybrid engine shifts the pitch of harmonic tones by the factor it reports: the
// fundamental (carried by the vocoder) lands within 2 cents of the hop-quantised factor, a
// harmonic above the crossover (pitch-synchronous band where the vocoder takes it) within a
// few, in mono and in stereo, with the levels kept.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "engine/CTessalineProV3DirectIf.h"
#include "support/AudioMeasures.h"
#include "support/EngineStreaming.h"
#include "vntResult.h"

namespace
{
constexpr float kRate = 44100.0f;
#if defined(__SANITIZE_ADDRESS__)
constexpr double kSeconds = 1.4; // sanitizer builds run the same cases on shorter tones
constexpr double kMeasureFrom = 0.7;
#else
constexpr double kSeconds = 2.1;
constexpr double kMeasureFrom = 0.9;
#endif
constexpr double kMeasureSeconds = kSeconds - kMeasureFrom - 0.35;
constexpr double kUpperHz = 2500.0; // input harmonic measured above the 1500 Hz crossover

// Harmonics of f0 up to 6 kHz, amplitude falling as 1/sqrt(h), fixed phases.
std::vector<float> HarmonicTone(double f0, double gain, int frames)
{
    std::vector<float> x(static_cast<size_t>(frames), 0.0f);
    for (int h = 1; h * f0 < 6000.0; ++h)
    {
        const double a = gain * 0.2 / std::sqrt(static_cast<double>(h));
        const double w = 2.0 * M_PI * f0 * h / kRate;
        const double phase = 0.7 * h * h;
        for (int i = 0; i < frames; ++i)
            x[i] += static_cast<float>(a * std::sin(w * i + phase));
    }
    return x;
}

struct PitchCase
{
    double pitch;
    double f0;
    int channels;
};

void PrintTo(const PitchCase& c, std::ostream* os)
{
    *os << "pitch " << c.pitch << ", " << c.f0 << " Hz, " << c.channels << " ch";
}

class HybridPitch : public ::testing::TestWithParam<PitchCase>
{
};

TEST_P(HybridPitch, ToneMovesByTheQuantisedFactor)
{
    const PitchCase c = GetParam();
    CTessalineProV3DirectIf* engine = nullptr;
    ASSERT_EQ(CTessalineProV3DirectIf::CreateInstance(&engine, c.channels, kRate, kVntEngineHybrid, 0.1f), kVntOk);
    // The plug-in's call: exact stretch 1, the pitch quantised to whole synthesis frames on
    // the 512-frame analysis hop and written back.
    float pitch = static_cast<float>(c.pitch);
    ASSERT_EQ(engine->SetStretchPitchFactor(1.0f, pitch, false), kVntOk);
    const double expected = std::floor(512.0 * static_cast<float>(c.pitch)) / 512.0;
    EXPECT_EQ(pitch, static_cast<float>(expected));

    const int frames = static_cast<int>(kSeconds * kRate);
    EngineSignal input;
    for (int ch = 0; ch < c.channels; ++ch)
        input.push_back(HarmonicTone(c.f0, ch == 0 ? 1.0 : 0.7, frames));
    const EngineStreamResult r = EngineStream(*engine, input, HostPlayback());
    CTessalineProV3DirectIf::DestroyInstance(engine);

    const int from = static_cast<int>(kMeasureFrom * kRate);
    const int n = static_cast<int>(kMeasureSeconds * kRate);
    const int upper = static_cast<int>(std::lround(kUpperHz / c.f0));
    for (int ch = 0; ch < c.channels; ++ch)
    {
        ASSERT_GT(static_cast<int>(r.output[ch].size()), from + n);
        const float* y = r.output[ch].data() + from;
        const double target = c.f0 * expected;
        const double f = vnttest::ToneFrequency(y, n, target, 0.03 * target, kRate);
        EXPECT_NEAR(vnttest::Cents(f, target), 0.0, 2.0) << "fundamental, channel " << ch << ": " << f << " Hz";
        const double upperTarget = target * upper;
        const double fu = vnttest::ToneFrequency(y, n, upperTarget, 0.5 * c.f0 * expected, kRate);
        // The pitch-synchronous grains are whole periods of whole samples, so a period that
        // is not a whole number of samples (220 Hz: 200.45) leaves the harmonic a few cents
        // off where the grains carry it.
        EXPECT_NEAR(vnttest::Cents(fu, upperTarget), 0.0, 5.0) << "harmonic " << upper << ", channel " << ch;
        // Levels: the fundamental and the upper harmonic keep theirs within 3 dB.
        const double gain = ch == 0 ? 1.0 : 0.7;
        const double a1 = vnttest::ToneAmplitude(y, n, f, kRate);
        const double au = vnttest::ToneAmplitude(y, n, fu, kRate);
        EXPECT_NEAR(20.0 * std::log10(a1 / (0.2 * gain)), 0.0, 3.0) << "channel " << ch;
        EXPECT_NEAR(20.0 * std::log10(au / (0.2 * gain / std::sqrt(upper))), 0.0, 3.0)
            << "upper harmonic level, channel " << ch;
    }
}

std::vector<PitchCase> Cases()
{
    std::vector<PitchCase> cases;
    const double pitches[] = {0.5, 0.75, std::pow(2.0, -5.0 / 12.0), 1.5, std::pow(2.0, 7.0 / 12.0), 2.0};
    for (double p : pitches)
        for (double f0 : {110.0, 220.0, 440.0})
            for (int ch : {1, 2})
                cases.push_back({p, f0, ch});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, HybridPitch, ::testing::ValuesIn(Cases()));
} // namespace
