// The band splitter: the uncorrected path, the high band, envelope order mapping, the
// stream's edges and its safety against bad calls and non-finite input.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "formant/FFTSplitV3.h"
#include "support/TestSignals.h"
#include "support/ToneProbe.h"
#include "vector/VectorOps.h"
#include "vntResult.h"

// White-box access for the per-bin formant correction.
struct CFFTSplitV3Inspector
{
    static float* Spectrum(CFFTSplitV3& s) { return s.spectrum; }
    static float* Envelope(CFFTSplitV3& s) { return s.envelope; }
    static int& LowBins(CFFTSplitV3& s) { return s.lowBins; }
    static float& FormantFactor(CFFTSplitV3& s) { return s.formantFactor; }
    static void CorrectFormants(CFFTSplitV3& s) { s.CorrectFormants(); }
};

namespace
{
constexpr double kPi = 3.14159265358979323846;

struct Splitter
{
    Splitter(int rate, int channels, int fftSize, int bufferLength = 0)
    {
        result = CFFTSplitV3::CreateInstance(&object, rate, channels, 1500.0f, fftSize, bufferLength);
    }
    ~Splitter() { CFFTSplitV3::DestroyInstance(object); }
    CFFTSplitV3* operator->() const { return object; }
    CFFTSplitV3* object = nullptr;
    int result = -1;
};

struct Bands
{
    std::vector<std::vector<float>> full, high;
};

// Feeds every channel of x in blocks cycling through `blocks`; collects both outputs.
Bands RunSplit(CFFTSplitV3* split, const std::vector<std::vector<float>>& x, std::vector<int> blocks = {512})
{
    const int channels = static_cast<int>(x.size());
    const int total = static_cast<int>(x[0].size());
    Bands b{std::vector<std::vector<float>>(channels, std::vector<float>(total + 4096)),
            std::vector<std::vector<float>>(channels, std::vector<float>(total + 4096))};
    int pos = 0, written = 0;
    for (std::size_t i = 0; pos < total; ++i)
    {
        const int n = std::min(blocks[i % blocks.size()], total - pos);
        std::vector<const float*> in(channels);
        std::vector<float*> of(channels), oh(channels);
        for (int c = 0; c < channels; ++c)
        {
            in[c] = x[c].data();
            of[c] = b.full[c].data() + written;
            oh[c] = b.high[c].data() + written;
        }
        const int got = split->Process(in.data(), of.data(), oh.data(), n, pos);
        EXPECT_EQ(got % split->GetHopSize(), 0);
        written += got;
        pos += n;
    }
    for (int c = 0; c < channels; ++c)
    {
        b.full[c].resize(written);
        b.high[c].resize(written);
    }
    return b;
}

std::vector<float> Sine(int n, double cyclesPerSample, double amplitude)
{
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * cyclesPerSample * i));
    return x;
}
} // namespace

TEST(FormantSplit, CreationRefusesBadArguments)
{
    struct Case
    {
        int rate, channels, fftSize, bufferLength;
        float split;
        int expected;
    };
    const Case cases[] = {
        {7999, 1, 1024, 0, 1500.0f, kVntSampleRateOutOfRange}, {44100, 0, 1024, 0, 1500.0f, kVntChannelsOutOfRange},
        {44100, 49, 1024, 0, 1500.0f, kVntChannelsOutOfRange}, {44100, 1, 1000, 0, 1500.0f, kVntInvalidArgument},
        {44100, 1, 64, 0, 1500.0f, kVntInvalidArgument},       {44100, 1, 1024, 1024, 1500.0f, kVntInvalidArgument},
        {44100, 1, 1024, 0, std::nanf(""), kVntInvalidArgument}, {44100, 48, 1024, 0, 1500.0f, kVntOk},
        {44100, 2, 1024, 0, 30000.0f, kVntOk},                 {8000, 1, 128, 192, 0.0f, kVntOk},
        {44100, 2, 1024, INT_MAX / 2, 1500.0f, kVntOutOfMemory},
    };
    for (const Case& c : cases)
    {
        CFFTSplitV3* s = reinterpret_cast<CFFTSplitV3*>(&s);
        EXPECT_EQ(CFFTSplitV3::CreateInstance(&s, c.rate, c.channels, c.split, c.fftSize, c.bufferLength), c.expected)
            << c.rate << " Hz, " << c.channels << " ch, N " << c.fftSize << ", buffer " << c.bufferLength;
        EXPECT_EQ(s != nullptr, c.expected == kVntOk);
        EXPECT_EQ(CFFTSplitV3::DestroyInstance(s), kVntOk);
    }
}

// At a factor of exactly 1 the full band is the input delayed by N / 2, for any blocking.
TEST(FormantSplit, UnitFactorFullBandIsTheDelayedInput)
{
    struct Case
    {
        int rate, fftSize;
        std::vector<int> blocks;
    };
    const Case cases[] = {{44100, 1024, {512}}, {44100, 1024, {1, 700, 3000, 77}}, {96000, 2048, {4096, 13}}};
    for (const Case& c : cases)
    {
        Splitter s(c.rate, 1, c.fftSize);
        ASSERT_EQ(s.result, kVntOk);
        const auto x = vnttest::MakeNoise(1, 30000, 0.5f);
        const auto b = RunSplit(s.object, {x}, c.blocks);
        const int delay = c.fftSize / 2;
        ASSERT_GE(static_cast<int>(b.full[0].size()), 30000 - c.fftSize);
        for (int k = 0; k < delay; ++k)
            ASSERT_EQ(b.full[0][k], 0.0f);
        double worst = 0.0;
        for (std::size_t k = delay; k < b.full[0].size(); ++k)
            worst = std::max(worst, std::fabs(static_cast<double>(b.full[0][k]) - x[k - delay]));
        EXPECT_LT(worst, 2e-7) << c.rate << " Hz";
    }
}

// Bit for bit what windowing, scaling by N, windowing again and overlap-adding each frame in
// float gives: frame f starts at input f x N/2 - N/2 (silence before the stream), and output
// hop h sums frame h - 1's second half onto a zeroed accumulator, then frame h's first half.
TEST(FormantSplit, UnitFactorFullBandIsTheOverlapAddOfItsFramesBitForBit)
{
    for (int n : {1024, 2048})
    {
        Splitter s(44100, 2, n);
        ASSERT_EQ(s.result, kVntOk);
        const auto x0 = vnttest::MakeNoise(1, 12000, 0.5f);
        std::vector<float> x1(x0.size());
        for (std::size_t k = 0; k < x0.size(); ++k)
            x1[k] = 0.25f * x0[x0.size() - 1 - k];
        const auto b = RunSplit(s.object, {x0, x1}, {1, 700, 3000, 77});
        const int hop = n / 2;
        const double scale = std::sqrt(1.0 / n);
        std::vector<float> w(static_cast<std::size_t>(n));
        for (int j = 0; j < n; ++j)
            w[static_cast<std::size_t>(j)] = static_cast<float>(std::sin(kPi * j / n) * scale);
        for (int c = 0; c < 2; ++c)
        {
            const std::vector<float>& x = c == 0 ? x0 : x1;
            auto part = [&](int frame, int i) {
                const long at = static_cast<long>(frame) * hop - hop + i;
                const float v = at >= 0 && at < static_cast<long>(x.size()) ? x[static_cast<std::size_t>(at)] : 0.0f;
                const float windowed = v * w[static_cast<std::size_t>(i)];
                return windowed * static_cast<float>(n) * w[static_cast<std::size_t>(i)];
            };
            ASSERT_GE(b.full[c].size(), 8u * static_cast<std::size_t>(hop));
            for (std::size_t k = 0; k < b.full[c].size(); ++k)
            {
                const int h = static_cast<int>(k) / hop;
                const int j = static_cast<int>(k) % hop;
                const float earlier = h > 0 ? part(h - 1, hop + j) : 0.0f;
                const float want = (0.0f + earlier) + part(h, j);
                ASSERT_EQ(std::memcmp(&b.full[c][k], &want, sizeof(float)), 0)
                    << "size " << n << " channel " << c << " frame " << k << ": " << b.full[c][k] << " vs " << want;
            }
        }
    }
}

// The input and the overlap slide through their buffers and move back now and then; where
// that happens (it depends on the buffer length) leaves both bands unchanged to the bit,
// through a flush at the end too.
TEST(FormantSplit, BufferLengthLeavesTheOutputUnchanged)
{
    const std::vector<std::vector<float>> x = {vnttest::MakeNoise(5, 120000, 0.5f), vnttest::MakeNoise(6, 120000, 0.5f)};
    for (const float factor : {1.0f, 1.3f})
    {
        Bands reference;
        for (const int length : {0, 1536, 5000})
        {
            Splitter s(44100, 2, 1024, length);
            ASSERT_EQ(s.result, kVntOk);
            s->SetFormantFactor(factor);
            Bands b = RunSplit(s.object, x, {512, 1024, 77, 700});
            for (int flush = 0; flush < 3; ++flush)
            {
                std::vector<float> f[2], h[2];
                float* of[2];
                float* oh[2];
                for (int c = 0; c < 2; ++c)
                {
                    f[c].resize(512);
                    h[c].resize(512);
                    of[c] = f[c].data();
                    oh[c] = h[c].data();
                }
                ASSERT_EQ(s->Process(nullptr, of, oh, 0, 0), 512);
                for (int c = 0; c < 2; ++c)
                {
                    b.full[c].insert(b.full[c].end(), f[c].begin(), f[c].end());
                    b.high[c].insert(b.high[c].end(), h[c].begin(), h[c].end());
                }
            }
            if (length == 0)
            {
                reference = b;
                ASSERT_GE(reference.full[0].size(), 110000u);
                continue;
            }
            for (int c = 0; c < 2; ++c)
            {
                ASSERT_EQ(b.full[c].size(), reference.full[c].size());
                EXPECT_EQ(0, std::memcmp(b.full[c].data(), reference.full[c].data(), 4 * b.full[c].size()))
                    << "full band, factor " << factor << ", buffer " << length << ", channel " << c;
                EXPECT_EQ(0, std::memcmp(b.high[c].data(), reference.high[c].data(), 4 * b.high[c].size()))
                    << "high band, factor " << factor << ", buffer " << length << ", channel " << c;
            }
        }
    }
}

// Below the ramp the high band is silent, above the split it is the delayed input; the full
// band carries every tone unchanged.
TEST(FormantSplit, HighBandZeroBelowTheRampFullAbove)
{
    for (int rate : {44100, 48000})
    {
        for (double hz : {200.0, 600.0, 1000.0, 1800.0, 3000.0, 8000.0, 15000.0})
        {
            Splitter s(rate, 1, 1024);
            const auto x = Sine(24000, hz / rate, 0.5);
            const auto b = RunSplit(s.object, {x}, {441});
            const int start = 2048, n = static_cast<int>(b.full[0].size()) - start;
            const double high = ToneAmplitude(b.high[0].data() + start, n, hz / rate) / 0.5;
            const double full = ToneAmplitude(b.full[0].data() + start, n, hz / rate) / 0.5;
            EXPECT_NEAR(full, 1.0, 1e-5) << rate << " Hz rate, " << hz << " Hz";
            const double highRms = Rms(b.high[0].data() + start, n) * std::sqrt(2.0) / 0.5;
            // The ramp starts at bin floor(1024 x 1500 / rate) - 8, about 1120 Hz.
            if (hz < 1100.0)
            {
                EXPECT_LT(20.0 * std::log10(highRms), -40.0) << rate << " Hz rate, " << hz << " Hz";
            }
            else if (hz > 1600.0)
            {
                EXPECT_NEAR(20.0 * std::log10(high), 0.0, 0.05) << rate << " Hz rate, " << hz << " Hz";
            }
        }
    }
}

TEST(FormantSplit, EnvelopeOrderMapping)
{
    struct Case
    {
        int rate, fftSize, initial;
    };
    for (const Case& c : {Case{44100, 1024, 128}, Case{48000, 1024, 139}, Case{96000, 2048, 278}, Case{8000, 256, 23}})
    {
        Splitter s(c.rate, 1, c.fftSize);
        EXPECT_EQ(s->GetEnvelopeOrder(), c.initial) << c.rate;
        for (int order = 8; order <= 256; ++order)
        {
            s->SetEnvelopeOrder(order);
            const float scale = static_cast<float>(c.rate) / 44100.0f;
            const int expected = std::min(static_cast<int>(static_cast<float>(std::max(order, 16)) * scale), c.fftSize / 4);
            ASSERT_EQ(s->GetEnvelopeOrder(), expected) << c.rate << " Hz, order " << order;
        }
    }
    Splitter a(44100, 1, 1024), b(96000, 1, 2048);
    a->SetEnvelopeOrder(8);
    EXPECT_EQ(a->GetEnvelopeOrder(), 16);
    a->SetEnvelopeOrder(256);
    EXPECT_EQ(a->GetEnvelopeOrder(), 256);
    b->SetEnvelopeOrder(256);
    EXPECT_EQ(b->GetEnvelopeOrder(), 512); // 557 clamped to N / 4
}

TEST(FormantSplit, StreamEdges)
{
    Splitter s(44100, 1, 1024), twin(44100, 1, 1024);
    const auto x = vnttest::MakeNoise(3, 2000, 0.5f);
    std::vector<float> f(4096), h(4096), tf(4096), th(4096), big(40000);
    const float* in[1] = {x.data()};
    const float* bigIn[1] = {big.data()};
    float* of[1] = {f.data()};
    float* oh[1] = {h.data()};
    float* tof[1] = {tf.data()};
    float* toh[1] = {th.data()};
    // Fewer than a hop: nothing yet, the frames are kept.
    EXPECT_EQ(s->Process(in, of, oh, 300, 0), 0);
    EXPECT_EQ(twin->Process(in, tof, toh, 300, 0), 0);
    EXPECT_EQ(s->Process(in, of, oh, 300, 300), 512);
    EXPECT_EQ(twin->Process(in, tof, toh, 300, 300), 512);
    // A call larger than the buffers allow is refused and leaves the stream alone.
    EXPECT_EQ(s->Process(bigIn, of, oh, 32 * 1024 - 511, 0), 0);
    // A flush emits exactly one hop: the first 512 input frames, a hop late.
    of[0] = f.data() + 512;
    oh[0] = h.data() + 512;
    tof[0] = tf.data() + 512;
    toh[0] = th.data() + 512;
    EXPECT_EQ(s->Process(nullptr, of, oh, 0, 0), 512);
    EXPECT_EQ(twin->Process(nullptr, tof, toh, 0, 0), 512);
    for (int k = 0; k < 512; ++k)
    {
        ASSERT_EQ(f[k], 0.0f) << k;
        ASSERT_NEAR(f[512 + k], x[k], 2e-7f) << k;
    }
    EXPECT_EQ(f, tf);
    EXPECT_EQ(h, th);
}

// A flush before any input reads the zeroed input buffers: silence, even when the memory
// they got held something else before.
TEST(FormantSplit, FlushBeforeInputIsSilent)
{
    vntfInitVectorOps(-1);
    for (float factor : {1.0f, 1.5f})
    {
        for (int i = 0; i < 8; ++i)
        {
            float* junk = vntfAllocate(32 * 1024);
            for (int k = 0; k < 32 * 1024; ++k)
                junk[k] = 1e30f;
            vntfFree(&junk);
        }
        Splitter s(44100, 2, 1024);
        s->SetFormantFactor(factor);
        std::vector<float> f0(512, 1.0f), f1(512, 1.0f), h0(512, 1.0f), h1(512, 1.0f);
        float* of[2] = {f0.data(), f1.data()};
        float* oh[2] = {h0.data(), h1.data()};
        ASSERT_EQ(s->Process(nullptr, of, oh, 0, 0), 512);
        for (int k = 0; k < 512; ++k)
        {
            ASSERT_EQ(f0[k], 0.0f);
            ASSERT_EQ(f1[k], 0.0f);
            ASSERT_EQ(h0[k], 0.0f);
            ASSERT_EQ(h1[k], 0.0f);
        }
    }
}

// Channels share the work buffers but nothing else.
TEST(FormantSplit, ChannelsAreIndependentAndResetRestarts)
{
    const auto a = vnttest::MakeNoise(5, 12000, 0.5f), b = vnttest::MakeNoise(6, 12000, 0.5f);
    Splitter two(48000, 2, 1024), one(48000, 1, 1024);
    two->SetFormantFactor(1.3f);
    one->SetFormantFactor(1.3f);
    const auto both = RunSplit(two.object, {a, b}, {1000});
    const auto alone = RunSplit(one.object, {b}, {1000});
    EXPECT_EQ(both.full[1], alone.full[0]);
    EXPECT_EQ(both.high[1], alone.high[0]);

    two->Reset();
    EXPECT_EQ(two->GetFormantFactor(), 1.0f);
    two->SetFormantFactor(1.3f);
    const auto again = RunSplit(two.object, {a, b}, {1000});
    EXPECT_EQ(again.full[0], both.full[0]);
    EXPECT_EQ(again.high[1], both.high[1]);
}

// Bins below lowBins keep their level; bins read from beyond N / 2 fall silent.
TEST(FormantSplit, LowBinsKeptAndTopBinsSilenced)
{
    Splitter s(44100, 1, 1024);
    s->SetEnvelopeOrder(128); // lowBins = 8, about 345 Hz
    s->SetFormantFactor(1.5f);
    const double low = 130.0, top = 16000.0; // top x 1.5 lies beyond the Nyquist frequency
    auto x = Sine(30000, low / 44100.0, 0.3);
    const auto t = Sine(30000, top / 44100.0, 0.3);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] += t[i];
    const auto b = RunSplit(s.object, {x});
    const int start = 2048, n = static_cast<int>(b.full[0].size()) - start;
    EXPECT_NEAR(20.0 * std::log10(ToneAmplitude(b.full[0].data() + start, n, low / 44100.0) / 0.3), 0.0, 0.5);
    EXPECT_LT(20.0 * std::log10(ToneAmplitude(b.full[0].data() + start, n, top / 44100.0) / 0.3), -40.0);
}

// Non-finite input spoils only the frames that hold it: afterwards the output is exactly
// what a clean stream gives.
TEST(FormantSplit, NonFiniteInputDoesNotPoisonLaterHops)
{
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        const auto clean = vnttest::MakeNoise(9, 20000, 0.5f);
        auto dirty = clean;
        for (int k = 5000; k < 5100; ++k)
            dirty[k] = bad;
        Splitter s1(44100, 1, 1024), s2(44100, 1, 1024);
        s1->SetFormantFactor(0.8f);
        s2->SetFormantFactor(0.8f);
        const auto a = RunSplit(s1.object, {clean}), b = RunSplit(s2.object, {dirty});
        ASSERT_EQ(a.full[0].size(), b.full[0].size());
        // The bad samples sit in frames up to input 5100 + 1024, output 5100 + 1024 + 512.
        for (std::size_t k = 5100 + 1024 + 512; k < a.full[0].size(); ++k)
        {
            ASSERT_EQ(a.full[0][k], b.full[0][k]) << k;
            ASSERT_EQ(a.high[0][k], b.high[0][k]) << k;
        }
    }
}

// Factors no caller should send still give finite audio: nothing is read outside the
// envelope, bins with no source fall silent.
TEST(FormantSplit, UnusableFactorsStayFinite)
{
    const auto x = vnttest::MakeNoise(4, 8000, 0.5f);
    for (float factor : {std::numeric_limits<float>::quiet_NaN(), -1.0f, 0.0f, 1e9f, 1e-9f})
    {
        Splitter s(44100, 1, 1024);
        s->SetFormantFactor(factor);
        const auto b = RunSplit(s.object, {x});
        for (std::size_t k = 0; k < b.full[0].size(); ++k)
        {
            ASSERT_TRUE(std::isfinite(b.full[0][k])) << "factor " << factor << " k " << k;
            ASSERT_TRUE(std::isfinite(b.high[0][k])) << "factor " << factor << " k " << k;
        }
    }
}

// The formant correction, four bins at a time, gives the one-bin loop's bits: factors below
// and above 1 (bins read from past the top fall silent), low bins kept, none, or all of them.
TEST(FormantSplit, CorrectionMatchesTheOneBinLoop)
{
    using Inspect = CFFTSplitV3Inspector;
    constexpr int N = 1024;
    Splitter s(44100, 1, N);
    ASSERT_EQ(s.result, kVntOk);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (float factor : {0.5f, 0.75f, 0.9990001f, 1.5f, 2.0f, 3.7f})
        for (int low : {0, 3, 8, N})
        {
            float* spectrum = Inspect::Spectrum(*s.object);
            float* envelope = Inspect::Envelope(*s.object);
            for (int i = 0; i < N; ++i)
            {
                spectrum[i] = value(rng);
                envelope[i] = 1.0f + value(rng);
            }
            std::vector<float> expected(spectrum, spectrum + N);
            for (int k = 0; k < N / 2; ++k)
            {
                float gain = 0.0f;
                if (k < low)
                {
                    gain = envelope[2 * k];
                }
                else
                {
                    const float m = std::floor(static_cast<float>(k) * factor + 0.5f);
                    if (m >= 0.0f && m < static_cast<float>(N / 2))
                        gain = envelope[2 * static_cast<int>(m)];
                }
                expected[2 * k] *= gain;
                expected[2 * k + 1] *= gain;
            }
            Inspect::LowBins(*s.object) = low;
            Inspect::FormantFactor(*s.object) = factor;
            Inspect::CorrectFormants(*s.object);
            EXPECT_EQ(std::memcmp(spectrum, expected.data(), sizeof(float) * N), 0)
                << "factor " << factor << " low bins " << low;
        }
}
