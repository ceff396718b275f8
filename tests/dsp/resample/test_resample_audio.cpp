// The resamplers on audio: the filter table, impulse response, DC gain, pass-band and
// stop-band tones, level and frequency of a resampled sine, and the 16-bit variant at full
// scale.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "resample/MakeFilter.h"
#include "resample/ResampleBase.h"
#include "support/ToneProbe.h"
#include "vntResult.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Runs x through a fresh resampler in blocks of `block` frames; one channel.
template <typename T>
std::vector<T> Resample(const std::vector<T>& x, int zeroCrossings, float inRate, float outRate, int block = 1024)
{
    // The last argument is 1 for two-byte samples, selecting the 16-bit variant, and 0 for floats.
    CResampleBase* r = nullptr;
    EXPECT_EQ(CResampleBase::CreateInstance(&r, zeroCrossings, block, 1, sizeof(T) == 2 ? 1 : 0), kVntOk);
    std::vector<T> out;
    // Sized as block times the upsampling ratio (never below 1) plus 4 frames; block 1024 at 22050
    // to 44100 gives 2052.
    std::vector<T> buffer(static_cast<std::size_t>(block * std::max(1.0f, outRate / inRate)) + 4);
    for (std::size_t pos = 0; pos < x.size(); pos += block)
    {
        const int n = static_cast<int>(std::min<std::size_t>(block, x.size() - pos));
        // Process returns how many output frames it wrote, and only those are kept. The final
        // block may be shorter than `block`.
        const int got = r->Process(x.data() + pos, buffer.data(), inRate, outRate, 1, n);
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    }
    CResampleBase::DestroyInstance(&r);
    return out;
}

std::vector<float> Sine(int n, double cyclesPerSample, double amplitude)
{
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * cyclesPerSample * i));
    return x;
}

double Db(double ratio)
{
    return 20.0 * std::log10(ratio);
}

// The table's gain at integer positions: what the filter passes at DC at equal rates.
double IntegerPositionGain(int zeroCrossings)
{
    // The table has this many entries per zero crossing, so entry j * kResamplePhasesPerCrossing
    // is the tap j whole frames from the centre.
    const int n = zeroCrossings * kResamplePhasesPerCrossing;
    std::vector<float> c(n), d(n);
    MakeFilter(c.data(), d.data(), n, ResampleRolloff(zeroCrossings), kResampleKaiserBeta);
    // The centre entry counts once; each whole-frame tap below zeroCrossings counts twice, once on
    // each side.
    double sum = c[0];
    for (int j = 1; j < zeroCrossings; ++j)
        sum += 2.0 * c[j * kResamplePhasesPerCrossing];
    return sum;
}
} // namespace

TEST(ResampleFilter, TableIsTheKaiserWindowedSinc)
{
    EXPECT_FLOAT_EQ(ResampleRolloff(3), 0.90234375f);
    EXPECT_NEAR(ResampleBesselI0(0.0f), 1.0, 1e-7);
    // The local Bessel I0 must match std::cyl_bessel_i to a relative 2e-6.
    for (float x : {0.5f, 1.0f, 4.5f, 9.0f})
        EXPECT_NEAR(ResampleBesselI0(x) / std::cyl_bessel_i(0.0, x), 1.0, 2e-6) << x;

    for (int zeroCrossings : {1, 3, 16})
    {
        const int n = zeroCrossings * 256;
        const float rolloff = ResampleRolloff(zeroCrossings);
        std::vector<float> c(n), d(n);
        std::vector<std::int16_t> ci(n), di(n);
        MakeFilter(c.data(), d.data(), n, rolloff, 9.0f);
        MakeFilter(ci.data(), di.data(), n, rolloff, 9.0f);
        // Entry 0 is the sinc's value at x = 0, which is the rolloff itself; the 16-bit table
        // stores it scaled by 32767.
        EXPECT_EQ(c[0], rolloff);
        EXPECT_EQ(ci[0], static_cast<std::int16_t>(rolloff * 32767.0f));
        // The last difference is zero, since no entry follows it.
        EXPECT_EQ(d[n - 1], 0.0f);
        EXPECT_EQ(di[n - 1], 0);
        // Every 37th entry is checked against sin(pi * rolloff * x) / (pi * x) times I0(9 * sqrt(1
        // - t^2)) / I0(9). Here x = i / 256 is the distance in zero crossings and t = i / (n - 1)
        // is the position along the table.
        for (int i = 1; i < n; i += 37)
        {
            const double x = i / 256.0, t = i / (n - 1.0);
            const double expected = std::sin(kPi * rolloff * x) / (kPi * x) *
                                    std::cyl_bessel_i(0.0, 9.0 * std::sqrt(1.0 - t * t)) / std::cyl_bessel_i(0.0, 9.0);
            EXPECT_NEAR(c[i], expected, 2e-6) << "zc " << zeroCrossings << " entry " << i;
            // 16-bit entries must lie within about half a step of the scaled value.
            EXPECT_NEAR(ci[i], expected * 32767.0, 0.51) << "zc " << zeroCrossings << " entry " << i;
            // Each difference is the exact step from one entry to the next, in both variants.
            EXPECT_EQ(d[i - 1], c[i] - c[i - 1]);
            EXPECT_EQ(di[i - 1], ci[i] - ci[i - 1]);
        }
    }
}

TEST(ResampleAudio, ImpulseResponseAtEqualRatesIsTheTableAtWholeFrames)
{
    for (int zeroCrossings : {3, 8})
    {
        const int n = zeroCrossings * 256;
        std::vector<float> c(n), d(n);
        MakeFilter(c.data(), d.data(), n, ResampleRolloff(zeroCrossings), kResampleKaiserBeta);
        std::vector<float> x(200, 0.0f);
        x[50] = 1.0f;
        // A unit impulse at frame 50 goes through equal rates in blocks of 64.
        const auto y = Resample(x, zeroCrossings, 44100, 44100, 64);
        // The output is zeroCrossings + 1 frames shorter at each end: 200 - 8 = 192 for 3 zero
        // crossings.
        ASSERT_EQ(static_cast<int>(y.size()), 200 - 2 * (zeroCrossings + 1));
        for (int k = 0; k < static_cast<int>(y.size()); ++k)
        {
            // Output k lines up with input frame k. Only whole-frame taps closer than
            // zeroCrossings to the impulse are non-zero, each scaled by 0.99.
            const int j = std::abs(k - 50);
            const float expected = j < zeroCrossings ? 0.99f * c[j * 256] : 0.0f;
            EXPECT_NEAR(y[k], expected, 1e-7) << "zc " << zeroCrossings << " k " << k;
        }
    }
}

TEST(ResampleAudio, DcGain)
{
    struct Case
    {
        float inRate, outRate;
    };
    for (const Case& c : {Case{44100, 44100}, Case{44100, 11025}, Case{44100, 48000}, Case{48000, 8000}})
    {
        const std::vector<float> x(20000, 0.5f);
        const auto y = Resample(x, 3, c.inRate, c.outRate);
        // The middle sample, far from both ends, measures the steady gain.
        const double gain = y[y.size() / 2] / 0.5;
        // At equal rates only whole-frame taps are used, so the DC gain is 0.99 times their sum;
        // other rates expect 0.99.
        const double expected = c.inRate == c.outRate ? 0.99 * IntegerPositionGain(3) : 0.99;
        EXPECT_NEAR(gain, expected, 0.005) << c.inRate << " -> " << c.outRate;
    }
}

// 44100 -> 11025: the output Nyquist frequency is 5512.5 Hz and the cut-off 0.9 of it.
TEST(ResampleAudio, PassBandAndStopBandTonesAtQuarterRate)
{
    struct Case
    {
        int zeroCrossings;
        double hz;
        double minDb, maxDb; // output tone level relative to the input's
    };
    const Case cases[] = {
        {3, 440.0, -0.15, 0.0},     {3, 2000.0, -0.6, 0.0},     {16, 3000.0, -0.15, 0.0},
        {3, 9000.0, -200.0, -40.0}, {16, 7000.0, -200.0, -85.0}, {32, 6500.0, -200.0, -95.0},
    };
    for (const Case& c : cases)
    {
        const auto x = Sine(44100, c.hz / 44100.0, 0.5);
        const auto y = Resample(x, c.zeroCrossings, 44100, 11025);
        // A tone above the output Nyquist frequency folds back to 11025 - hz.
        const double outHz = c.hz < 5512.5 ? c.hz : 11025.0 - c.hz;
        const int skip = 200;
        // Skips 200 output samples of start-up and divides by the input amplitude of 0.5. For
        // example, a 9000 Hz tone is looked for at 2025 Hz and must be at least 40 dB down.
        const double level = ToneAmplitude(y.data() + skip, static_cast<int>(y.size()) - skip, outHz / 11025.0) / 0.5;
        EXPECT_GE(Db(level), c.minDb) << "zc " << c.zeroCrossings << " " << c.hz << " Hz";
        EXPECT_LE(Db(level), c.maxDb) << "zc " << c.zeroCrossings << " " << c.hz << " Hz";
    }
}

TEST(ResampleAudio, SineKeepsItsLevelAndMovesToTheNewRate)
{
    struct Case
    {
        float inRate, outRate;
        double hz;
    };
    const Case cases[] = {{44100, 48000, 1000.0}, {48000, 44100, 3000.0}, {44100, 96000, 5000.0},
                          {96000, 22050, 700.0},  {22050, 44100, 440.0}};
    for (const Case& c : cases)
    {
        const auto x = Sine(30000, c.hz / c.inRate, 0.5);
        // A block of 777 frames does not divide 30000, so the final call gets a short block.
        const auto y = Resample(x, 8, c.inRate, c.outRate, 777);
        const int skip = 100, n = static_cast<int>(y.size()) - 2 * skip;
        const double expected = c.hz / c.outRate;
        const double f = DominantFrequency(y.data() + skip, n, expected * 0.98, expected * 1.02);
        // The frequency must match hz / outRate to a relative 1e-5, and the level must stay within
        // 0.02 dB of 0.99.
        EXPECT_NEAR(f / expected, 1.0, 1e-5) << c.inRate << " -> " << c.outRate;
        const double level = ToneAmplitude(y.data() + skip, n, expected) / 0.5;
        EXPECT_NEAR(Db(level), Db(0.99), 0.02) << c.inRate << " -> " << c.outRate;
    }
}

TEST(ResampleAudio, IntegerVariantFollowsTheFloatOneAndSaturates)
{
    // A sine just below full scale matches the float variant to a few steps.
    const auto xf = Sine(8000, 0.013, 32000.0);
    // Converting float to int16 truncates toward zero, so the two inputs differ by less than one
    // step.
    std::vector<std::int16_t> xi(xf.begin(), xf.end());
    for (float outRate : {44100.0f, 32000.0f, 11025.0f})
    {
        const auto yf = Resample(xf, 3, 44100, outRate, 500);
        const auto yi = Resample(xi, 3, 44100, outRate, 500);
        ASSERT_EQ(yf.size(), yi.size());
        for (std::size_t k = 0; k < yf.size(); ++k)
            ASSERT_NEAR(yi[k], yf[k], 12.0) << "rate " << outRate << " k " << k;
    }
    // A full-scale square wave overshoots; the overshoot must clip, not wrap.
    std::vector<float> sf(4000);
    for (int i = 0; i < 4000; ++i)
        sf[i] = (i / 50) % 2 ? -32767.0f : 32767.0f;
    std::vector<std::int16_t> si(sf.begin(), sf.end());
    const auto yf = Resample(sf, 3, 44100, 44100, 1000);
    const auto yi = Resample(si, 3, 44100, 44100, 1000);
    int clipped = 0;
    for (std::size_t k = 0; k < yf.size(); ++k)
    {
        // Where the float output leaves the int16 range, the 16-bit output must sit at the
        // matching limit; elsewhere it must follow within 24 steps.
        if (yf[k] > 32767.0f)
        {
            EXPECT_EQ(yi[k], 32767) << k;
            ++clipped;
        }
        else if (yf[k] < -32768.0f)
        {
            EXPECT_EQ(yi[k], -32768) << k;
            ++clipped;
        }
        else
        {
            EXPECT_NEAR(yi[k], yf[k], 24.0) << k;
        }
    }
    EXPECT_GT(clipped, 0) << "the square wave should overshoot full scale";
}
