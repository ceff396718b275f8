// Formant correction through the whole hybrid engine, on a synthetic vowel shifted up by
// 1.5 and down by 0.75: with the formant factor equal to the pitch factor the output's
// spectral envelope (read off its harmonic amplitudes) is the input's; with formant factor 1
// the envelope moves with the pitch.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "engine/CTessalineProV3DirectIf.h"
#include "support/FormantSignals.h"
#include "support/EngineStreaming.h"
#include "vntResult.h"

namespace
{
constexpr double kRate = 44100.0;
constexpr double kF0 = kRate / 300.0; // 147 Hz
const std::vector<Resonance> kVowel = {{600.0, 150.0}, {1700.0, 200.0}, {2800.0, 250.0}};
constexpr double kPeak = 0.1;

// The vowel's envelope in dB at hz, scaled as SyntheticVowel scales its harmonics.
double EnvelopeDb(double hz)
{
    double largest = 0.0;
    for (int h = 1; h * kF0 < 0.45 * kRate; ++h)
        largest = std::max(largest, ResonanceGain(kVowel, kRate, h * kF0));
    return 20.0 * std::log10(kPeak * ResonanceGain(kVowel, kRate, hz) / largest);
}

struct FormantCase
{
    float pitch;
    bool preserve; // formant factor = pitch factor; else 1
};

void PrintTo(const FormantCase& c, std::ostream* os)
{
    *os << "pitch " << c.pitch << (c.preserve ? ", formants kept" : ", formants moved");
}

class HybridFormant : public ::testing::TestWithParam<FormantCase>
{
};

// Mean |output harmonic level - envelope| over the output harmonics between 200 and 4000 Hz,
// against the input's envelope (kept) and against it moved by the pitch (moved).
TEST_P(HybridFormant, EnvelopeKeptOrMoved)
{
    const FormantCase c = GetParam();
    CTessalineProV3DirectIf* engine = nullptr;
    ASSERT_EQ(CTessalineProV3DirectIf::CreateInstance(&engine, 1, static_cast<float>(kRate), kVntEngineHybrid, 0.1f),
              kVntOk);
    float pitch = c.pitch;
    ASSERT_EQ(engine->SetStretchPitchFactor(1.0f, pitch, false), kVntOk);
    ASSERT_EQ(pitch, c.pitch) << "a factor the hops realise exactly";
    engine->SetFormantFactor(c.preserve ? pitch : 1.0f);
    const std::vector<float> vowel = SyntheticVowel(kRate, kF0, kVowel, static_cast<int>(2.2 * kRate), kPeak);
    const EngineStreamResult r = EngineStream(*engine, EngineChannels(vowel, 1), HostPlayback());
    CTessalineProV3DirectIf::DestroyInstance(engine);

    const double f0 = kF0 * pitch;
    const int from = static_cast<int>(0.9 * kRate);
    const int n = static_cast<int>(std::floor(1.0 * kRate / (kRate / f0)) * (kRate / f0)); // whole periods
    ASSERT_GT(static_cast<int>(r.output[0].size()), from + n);
    const int count = static_cast<int>(4000.0 / f0);
    const std::vector<double> levels = ToDb(HarmonicAmplitudes(r.output[0].data() + from, n, f0 / kRate, count));
    double toKept = 0.0, toMoved = 0.0;
    int used = 0;
    for (int h = 1; h <= count; ++h)
    {
        const double hz = h * f0;
        if (hz < 200.0)
            continue;
        toKept += std::fabs(levels[h - 1] - EnvelopeDb(hz));
        toMoved += std::fabs(levels[h - 1] - EnvelopeDb(hz / pitch));
        ++used;
    }
    ASSERT_GT(used, 10);
    toKept /= used;
    toMoved /= used;
    RecordProperty("to_kept_db", std::to_string(toKept));
    RecordProperty("to_moved_db", std::to_string(toMoved));
    if (c.preserve)
    {
        EXPECT_LT(toKept, 2.0) << "mean distance to the input's envelope, dB";
        EXPECT_GT(toMoved, 4.0) << "and far from the moved one";
    }
    else
    {
        EXPECT_LT(toMoved, 2.0) << "mean distance to the envelope moved with the pitch, dB";
        EXPECT_GT(toKept, 4.0) << "and far from the input's";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HybridFormant,
                         ::testing::Values(FormantCase{1.5f, true}, FormantCase{1.5f, false},
                                           FormantCase{0.75f, true}, FormantCase{0.75f, false}));
} // namespace
