// Formant correction on a synthetic vowel: the envelope peaks move to F / factor while the
// harmonics stay where they are.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "formant/FFTSplitV3.h"
#include "support/FormantSignals.h"
#include "support/ToneProbe.h"
#include "vntResult.h"

namespace
{
// Runs one channel through a splitter in blocks and returns the full band.
std::vector<float> SplitFull(const std::vector<float>& x, int sampleRate, int fftSize, float factor, int order,
                             std::vector<float>* high = nullptr)
{
    CFFTSplitV3* split = nullptr;
    EXPECT_EQ(CFFTSplitV3::CreateInstance(&split, sampleRate, 1, 1500.0f, fftSize, 0), kVntOk);
    split->SetEnvelopeOrder(order);
    split->SetFormantFactor(factor);
    std::vector<float> full(x.size() + fftSize), hi(x.size() + fftSize);
    const int block = 700;
    int written = 0;
    for (std::size_t pos = 0; pos + block <= x.size(); pos += block)
    {
        const float* in[1] = {x.data() + pos};
        float* of[1] = {full.data() + written};
        float* oh[1] = {hi.data() + written};
        written += split->Process(in, of, oh, block, 0);
    }
    CFFTSplitV3::DestroyInstance(split);
    full.resize(written);
    hi.resize(written);
    if (high)
        *high = hi;
    return full;
}
} // namespace

// A 400-sample period through two resonances well apart: the envelope peaks of the output,
// measured on its harmonic amplitudes, sit at F / factor; the output stays harmonic.
TEST(FormantVowel, PeaksMoveAndHarmonicsStay)
{
    struct Case
    {
        int rate;
        float factor;
    };
    const Case cases[] = {{44100, 1.5f}, {44100, 0.7f}, {44100, 1.0f}, {48000, 1.5f}, {48000, 0.7f}};
    const std::vector<double> formants = {800.0, 2000.0};
    for (const Case& c : cases)
    {
        const double rate = c.rate, f0 = rate / 400.0;
        const auto x = SyntheticVowel(rate, f0, {{formants[0], 200.0}, {formants[1], 250.0}}, 400 * 80, 0.1);
        const auto y = SplitFull(x, c.rate, 1024, c.factor, 150);
        const int start = 400 * 10, n = 400 * 60;
        ASSERT_GE(static_cast<int>(y.size()), start + n);

        const auto amps = HarmonicAmplitudes(y.data() + start, n, f0 / rate, static_cast<int>(5000.0 / f0));
        double harmonicPower = 0.0;
        for (double a : amps)
            harmonicPower += a * a / 2.0;
        const double rms = Rms(y.data() + start, n);
        EXPECT_GT(harmonicPower / (rms * rms), 0.99) << c.rate << " Hz, factor " << c.factor;

        const auto peaks = EnvelopePeaks(ToDb(amps), f0, 3.0);
        for (double formant : formants)
        {
            const double expected = formant / c.factor;
            double nearest = 0.0;
            for (double p : peaks)
                if (std::fabs(p - expected) < std::fabs(nearest - expected))
                    nearest = p;
            EXPECT_NEAR(nearest / expected, 1.0, 0.06)
                << c.rate << " Hz, factor " << c.factor << ", formant " << formant << " Hz";
        }
    }
}
