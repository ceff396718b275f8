/*
 * Checks the CEQ biquad filter against closed-form responses. Each measurement runs a sine through
 * a two-channel instance twice, once with split buffers and once interleaved, and reads the
 * steady-state tone amplitude from the last 8192 samples. That gain is compared with the
 * bilinear-transformed analogue prototype, or with a direct z-domain formula for types 5 and 6.
 * The later tests pin landmark gains, bypass of fresh and out-of-range pass filters, when new
 * parameters take effect, what Reset keeps, and which create arguments are refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "eq/CEQ.h"
#include "support/ToneProbe.h"

using vCANTUS::CEQ;

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 48000;
using cplx = std::complex<double>;

// In Prototype, type 0 is a low shelf, 1 a high shelf, 2 a peak, 3 a Butterworth low-pass and 4 a
// high-pass; q matters only for types 2 and 5, and gainDb is unused by the pass filters.
struct EqCase
{
    int type;
    double hz;
    double gainDb;
    double q;
};

// Analogue prototypes at s normalised to the cut-off; the bilinear transform maps the digital
// frequency f to s = j tan(pi f) / tan(pi fc).
cplx Prototype(const EqCase& c, cplx s)
{
    // V is the linear gain of the magnitude of gainDb, so a cut is built as the matching boost and
    // inverted at the end; for 6 dB, V is about 1.995.
    const double V = std::pow(10.0, std::fabs(c.gainDb) / 20.0);
    const double r2 = std::sqrt(2.0), rV = std::sqrt(2.0 * V);
    const cplx butter = s * s + r2 * s + 1.0;
    cplx num, den;
    switch (c.type)
    {
    case 0: num = s * s + rV * s + V; den = butter; break;
    case 1: num = V * s * s + rV * s + 1.0; den = butter; break;
    case 2: num = s * s + (V / c.q) * s + 1.0; den = s * s + (1.0 / c.q) * s + 1.0; break;
    case 3: return 1.0 / butter;
    default: return s * s / butter;
    }
    // A cut is the reciprocal of the boost, so a -6 dB shelf plateaus at 1/V instead of V.
    return c.gainDb >= 0 ? num / den : den / num;
}

double ExpectedGain(const EqCase& c, double probeHz)
{
    // Prewarped cut-off: for 1000 Hz at 48000, K = tan(0.06545) ≈ 0.0655.
    const double K = std::tan(kPi * c.hz / kRate);
    if (c.type == 6)
    {
        const double cw = std::cos(2 * kPi * c.hz / kRate);
        // One-pole coefficient chosen so that the gain (1-a)/|1 - a z^-1| is 1 at DC and the
        // square root of one half at the cut-off, as the landmark test checks.
        const double a = 2 - cw - std::sqrt((2 - cw) * (2 - cw) - 1);
        return (1 - a) / std::abs(1.0 - a * std::polar(1.0, -2 * kPi * probeHz / kRate));
    }
    if (c.type == 5)
    {
        // The boosting peak biquad without its direct term.
        const double V = std::pow(10.0, c.gainDb / 20.0), M = 1 + K / c.q + K * K;
        const cplx z1 = std::polar(1.0, -2 * kPi * probeHz / kRate);
        const cplx num = 2 * (K * K - 1) / M * z1 + (1 - V * K / c.q + K * K) / M * z1 * z1;
        const cplx den = 1.0 + 2 * (K * K - 1) / M * z1 + (1 - K / c.q + K * K) / M * z1 * z1;
        return std::abs(num / den);
    }
    // The probe maps onto the imaginary axis scaled so that a probe equal to the cut-off gives s =
    // j.
    const cplx s(0.0, std::tan(kPi * probeHz / kRate) / K);
    return std::abs(Prototype(c, s));
}

std::vector<float> Sine(double hz, int n, float amplitude = 0.5f)
{
    // Sampled at kRate; MeasureGains divides the measured amplitude by the default 0.5 to get a
    // gain.
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = amplitude * static_cast<float>(std::sin(2 * kPi * hz * i / kRate));
    return x;
}

// Gain at probeHz through both processing paths: two channels split and interleaved.
void MeasureGains(const EqCase& c, double probeHz, double* split, double* interleaved)
{
    // Only the last 8192 of 16384 samples are measured, so the start transient has decayed.
    const int n = 16384, tail = 8192;
    const std::vector<float> x = Sine(probeHz, n);
    for (int path = 0; path < 2; ++path)
    {
        CEQ* eq = nullptr;
        ASSERT_EQ(CEQ::CreateInstance(&eq, kRate, 2, c.type), 0);
        ASSERT_EQ(eq->SetParams(static_cast<float>(c.hz), static_cast<float>(c.gainDb),
                                static_cast<float>(c.q)), 0);
        // Each path starts from fresh copies of the same sine for both channels.
        std::vector<float> a = x, b = x, y(2 * n);
        if (path == 0)
        {
            float* io[2] = {a.data(), b.data()};
            eq->Process(io, io, n);
        }
        else
        {
            // Both interleaved channels carry the same sample, so their outputs must match.
            for (int i = 0; i < n; ++i)
                y[2 * i] = y[2 * i + 1] = x[i];
            eq->ProcessInterleaved(y.data(), y.data(), n);
            a = Deinterleave(y, 2, 0);
            b = Deinterleave(y, 2, 1);
        }
        const double ga = ToneAmplitude(a.data() + n - tail, tail, probeHz / kRate) / 0.5;
        const double gb = ToneAmplitude(b.data() + n - tail, tail, probeHz / kRate) / 0.5;
        // Identical input on both channels must give identical gains.
        EXPECT_NEAR(ga, gb, 1e-6);
        *(path == 0 ? split : interleaved) = ga;
        CEQ::DestroyInstance(&eq);
        // DestroyInstance clears the caller's pointer.
        EXPECT_EQ(eq, nullptr);
    }
}
} // namespace

TEST(EqBiquad, ResponsesMatchTheAnalyticFilters)
{
    const EqCase cases[] = {
        {0, 500, 9, 1},    {0, 2000, -6, 1},  {1, 4000, 6, 1},   {1, 1000, -12, 1},
        {2, 1000, 12, 2},  {2, 3000, -9, 0.7}, {3, 4000, 0, 1},  {3, 300, 0, 1},
        {4, 600, 0, 1},    {4, 2000, 0, 1},   {5, 1500, 6, 1.5}, {6, 1000, 0, 1},
    };
    const double probes[] = {50, 300, 1000, 2500, 4000, 9000, 16000};
    for (const EqCase& c : cases)
        for (double probe : probes)
        {
            double split = 0, interleaved = 0;
            MeasureGains(c, probe, &split, &interleaved);
            const double expected = ExpectedGain(c, probe);
            // Relative 0.2% tolerance plus a small floor, so deep stop-band gains near zero still
            // pass.
            const double tolerance = 2e-3 * expected + 2e-5;
            EXPECT_NEAR(split, expected, tolerance) << "type " << c.type << " at " << c.hz
                                                    << " Hz, gain " << c.gainDb << ", probe " << probe;
            EXPECT_NEAR(interleaved, expected, tolerance) << "type " << c.type << " probe " << probe;
        }
}

TEST(EqBiquad, LandmarkGainsOfShelvesPeaksAndThePole)
{
    // Independent of the prototypes above: shelf plateaus, the exact peak gain at the centre
    // and the one-pole's half-power point.
    struct Landmark { EqCase c; double probe; double expected; };
    // 6 dB as a linear gain, about 1.995; the shelves are probed at 20 Hz and 20000 Hz, far from
    // their 1000 Hz corner, where they sit on their plateaus.
    const double g6 = std::pow(10.0, 6.0 / 20.0);
    const Landmark marks[] = {
        {{0, 1000, 6, 1}, 20, g6},          {{0, 1000, -6, 1}, 20, 1 / g6},
        {{0, 1000, 6, 1}, 20000, 1.0},      {{1, 1000, 6, 1}, 20000, g6},
        {{1, 1000, -6, 1}, 20, 1.0},        {{2, 2000, 6, 3}, 2000, g6},
        {{2, 2000, -6, 3}, 2000, 1 / g6},   {{6, 2000, 0, 1}, 2000, std::sqrt(0.5)},
        {{3, 2000, 0, 1}, 2000, std::sqrt(0.5)}, {{4, 2000, 0, 1}, 2000, std::sqrt(0.5)},
    };
    for (const Landmark& m : marks)
    {
        double split = 0, interleaved = 0;
        MeasureGains(m.c, m.probe, &split, &interleaved);
        EXPECT_NEAR(split, m.expected, 0.01 * m.expected) << "type " << m.c.type << " gain " << m.c.gainDb;
    }
}

TEST(EqBiquad, ZeroGainShelvesAndPeakPassTheSignal)
{
    // At 0 dB each of these filters must reproduce the input sample by sample, including the first
    // samples.
    for (int type : {0, 1, 2})
    {
        CEQ* eq = nullptr;
        ASSERT_EQ(CEQ::CreateInstance(&eq, kRate, 1, type), 0);
        eq->SetParams(1000, 0, 2);
        std::vector<float> x = Sine(700, 2000), y(2000);
        eq->ProcessInterleaved(x.data(), y.data(), 2000);
        for (int i = 0; i < 2000; ++i)
            ASSERT_NEAR(y[i], x[i], 1e-5) << "type " << type << " sample " << i;
        CEQ::DestroyInstance(&eq);
    }
}

TEST(EqBiquad, FreshAndOutOfRangePassFiltersAreBypassed)
{
    const std::vector<float> x = Sine(440, 1000);
    struct Case { int type; float setHz; bool setParams; bool bypassed; float reportedHz; };
    // Bypassed low-passes report half the rate and bypassed high-passes report 0; the cut-over
    // lies between 0.449 and 0.451 of the rate for the low-pass, and between 0.0099 and 0.0101 for
    // the high-pass.
    const Case cases[] = {
        {3, 0, false, true, kRate / 2.0f},       // fresh low-pass at 0.5
        {4, 0, false, true, 0.0f},               // fresh high-pass at 0
        {3, 0.451f * kRate, true, true, kRate / 2.0f},
        {3, 0.449f * kRate, true, false, 0.449f * kRate},
        {4, 0.0099f * kRate, true, true, 0.0f},
        {4, 0.0101f * kRate, true, false, 0.0101f * kRate},
        {5, 0, false, true, kRate / 2.0f},       // a fresh type 5 waits for its parameters
    };
    for (const Case& c : cases)
    {
        CEQ* eq = nullptr;
        ASSERT_EQ(CEQ::CreateInstance(&eq, kRate, 1, c.type), 0);
        EXPECT_EQ(eq->GetType(), c.type);
        if (c.setParams)
            eq->SetParams(c.setHz, 0, 1);
        std::vector<float> y(x.size());
        std::vector<float> in = x;
        float* pi = in.data();
        float* po = y.data();
        eq->Process(&pi, &po, static_cast<int>(x.size()));
        EXPECT_EQ(eq->IsBypassed(), c.bypassed) << "type " << c.type << " at " << c.setHz;
        if (c.bypassed)
            EXPECT_EQ(y, x) << "type " << c.type << " at " << c.setHz;
        else
            EXPECT_NE(y, x);
        float hz = -1, gain = -1, q = -1;
        eq->GetParams(&hz, &gain, &q);
        EXPECT_NEAR(hz, c.reportedHz, 1e-2) << "type " << c.type << " at " << c.setHz;
        // Both fresh instances and SetParams(hz, 0, 1) leave gain 0 and q 1.
        EXPECT_EQ(gain, 0.0f);
        EXPECT_EQ(q, 1.0f);
        // Null output pointers are accepted and the call still returns 0.
        EXPECT_EQ(eq->GetParams(nullptr, nullptr, nullptr), 0);
        CEQ::DestroyInstance(&eq);
    }
}

TEST(EqBiquad, ParametersTakeEffectAtTheNextProcessingCall)
{
    CEQ* eq = nullptr;
    ASSERT_EQ(CEQ::CreateInstance(&eq, kRate, 1, 2), 0);
    eq->SetParams(1000, 6, 2);
    float one = 0;
    // A one-sample call applies the first SetParams; the second one stays pending until the next
    // processing call.
    eq->ProcessInterleaved(&one, &one, 1);
    eq->SetParams(3000, -3, 0.5f);
    float hz = 0, gain = 0, q = 0;
    eq->GetParams(&hz, &gain, &q);
    EXPECT_NEAR(hz, 1000, 1e-2);
    EXPECT_EQ(gain, 6);
    EXPECT_EQ(q, 2);
    eq->ProcessInterleaved(&one, &one, 1);
    eq->GetParams(&hz, &gain, &q);
    EXPECT_NEAR(hz, 3000, 1e-2);
    EXPECT_EQ(gain, -3);
    EXPECT_EQ(q, 0.5f);
    CEQ::DestroyInstance(&eq);
}

TEST(EqBiquad, ResetClearsTheStateButKeepsTheSettings)
{
    CEQ* eq = nullptr;
    ASSERT_EQ(CEQ::CreateInstance(&eq, kRate, 1, 3), 0);
    eq->SetParams(2000, 0, 1);
    const std::vector<float> x = Sine(1500, 512);
    std::vector<float> first(512), second(512);
    // The input parameter is non-const, hence the const_cast; Reset must clear the filter memory,
    // so the same input gives an identical block.
    eq->ProcessInterleaved(const_cast<float*>(x.data()), first.data(), 512);
    eq->Reset();
    eq->ProcessInterleaved(const_cast<float*>(x.data()), second.data(), 512);
    EXPECT_EQ(first, second);
    CEQ::DestroyInstance(&eq);
}

TEST(EqBiquad, CreateRefusesBadArguments)
{
    // Preset to a non-null value so the test can see a refused create clear it.
    CEQ* eq = reinterpret_cast<CEQ*>(&eq);
    // Type 7 is outside the range 0 to 6 and gets error 5000003.
    EXPECT_EQ(CEQ::CreateInstance(&eq, kRate, 1, 7), 5000003);
    EXPECT_EQ(eq, nullptr);
    EXPECT_EQ(CEQ::CreateInstance(&eq, kRate, 1, -1), 5000003);
    // A zero channel count and a zero rate are refused with the same code.
    EXPECT_EQ(CEQ::CreateInstance(&eq, kRate, 0, 3), 5000003);
    EXPECT_EQ(CEQ::CreateInstance(&eq, 0, 1, 3), 5000003);
    CEQ::DestroyInstance(&eq); // null is fine
    CEQ::DestroyInstance(nullptr);
}
