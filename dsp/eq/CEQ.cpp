/*
 * Filters each channel with one second-order recursive section whose coefficients depend on the
 * type: shelf, peak, peak without the direct term, low- or high-pass, or one-pole low-pass.
 * SetParams only stores targets and marks them dirty. The next Process or ProcessInterleaved
 * recomputes the coefficients, which all channels share, so changes take effect at block
 * boundaries. Each channel keeps its last two inputs and outputs across calls until Reset.
 * CreateInstance checks its arguments before Init allocates the state.
 */
#include "eq/CEQ.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "vector/VectorOps.h"
#include "vntCreate.h"
#include "vntResult.h"

namespace vCANTUS
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kSqrt2 = 1.41421356237309504880;
constexpr float kLowPassBypassAbove = 0.45f;
constexpr float kHighPassBypassBelow = 0.01f;
// Keeps tan(pi f) finite for the types that are never bypassed.
constexpr double kHighestFrequency = 0.499;
constexpr double kLowestQ = 1e-3;
// Added inside the recursion of the interleaved path: keeps decaying states out of denormals.
constexpr float kDenormalGuard = 1e-24f;
enum Coefficient : int { kB0, kB1, kB2, kA1, kA2, kNumCoefficients };
} // namespace

// Frequencies are stored as fractions of the sample rate, so 0.5 is Nyquist. kPeakNoDirect starts
// clean and runs Init's pass-through coefficients until SetParams.
CEQ::CEQ(int sampleRate, int channels, int type) noexcept
    : channels(channels), type(type), sampleRate(static_cast<float>(sampleRate)),
      currentFrequency(type == kHighPass ? 0.0f : 0.5f),
      frequency(type == kHighPass ? 0.0f : 0.5f)
{
    dirty = type != kPeakNoDirect;
}

int CEQ::CreateInstance(CEQ** out, int sampleRate, int channels, int type)
{
    if (out == nullptr)
        return kVntInvalidArgument;
    *out = nullptr;
    // Allows up to 65536 channels, and the type must lie between kLowShelf and kOnePoleLowPass in
    // enum order.
    if (sampleRate < 1 || channels < 1 || channels > (1 << 16) || type < kLowShelf ||
        type > kOnePoleLowPass)
        return kVntInvalidArgument;
    vntfInitVectorOps(-1);
    return vntCreate(out, new (std::nothrow) CEQ(sampleRate, channels, type),
                     [](CEQ& object) { object.Init(); });
}

void CEQ::DestroyInstance(CEQ** p)
{
    vntDestroy(p);
}

void CEQ::Init()
{
    for (vntFloats* state : {&x1, &x2, &y1, &y2})
        vntAllocateZeroed(*state, channels);
    vntAllocateZeroed(coefficients, kNumCoefficients);
    // b0 = 1 with every other coefficient at zero passes the input unchanged.
    coefficients[kB0] = 1.0f;
}

int CEQ::SetParams(float frequencyHz, float gainDb, float quality) noexcept
{
    // The frequency is normalised: 1000 Hz at 48000 Hz is about 0.0208.
    frequency = frequencyHz / sampleRate;
    gain = gainDb;
    q = quality;
    dirty = true;
    return kVntOk;
}

int CEQ::GetParams(float* frequencyHz, float* gainDb, float* quality) const noexcept
{
    if (frequencyHz)
    {
        // Reports the values last applied, not ones set since. A bypassed low-pass reports Nyquist
        // and a bypassed high-pass reports 0 Hz.
        if (bypass && type == kLowPass)
            *frequencyHz = sampleRate * 0.5f;
        else if (bypass && type == kHighPass)
            *frequencyHz = 0.0f;
        else
            *frequencyHz = currentFrequency * sampleRate;
    }
    if (gainDb)
        *gainDb = currentGain;
    if (quality)
        *quality = currentQ;
    return kVntOk;
}

// Clears only the history; the coefficients stay.
void CEQ::Reset() noexcept
{
    vntfSetZero(x1, channels);
    vntfSetZero(x2, channels);
    vntfSetZero(y1, channels);
    vntfSetZero(y2, channels);
}

// Bilinear transforms of the analogue prototypes with the cut-off (or centre) mapped to K.
// A boost uses V = 10^(gain/20) in the numerator, a cut the same V in the denominator, so a
// cut of g dB is the exact inverse of a boost of g dB.
void CEQ::ShelfOrPeak(double K, double V, bool boost) noexcept
{
    const double K2 = K * K;
    const double sV = std::sqrt(2.0 * V);
    // A Q below 1e-3 is raised to it, which keeps K / qq finite. All terms are later divided by
    // den[0], and a1 and a2 are negated so that the recursion adds them.
    const double qq = std::max(static_cast<double>(q), kLowestQ);
    double num[3], den[3];
    auto set = [](double* c, double c0, double c1, double c2) { c[0] = c0; c[1] = c1; c[2] = c2; };
    if (type == kLowShelf)
    {
        set(boost ? num : den, 1.0 + sV * K + V * K2, 2.0 * (V * K2 - 1.0), 1.0 - sV * K + V * K2);
        set(boost ? den : num, 1.0 + kSqrt2 * K + K2, 2.0 * (K2 - 1.0), 1.0 - kSqrt2 * K + K2);
    }
    else if (type == kHighShelf)
    {
        set(boost ? num : den, V + sV * K + K2, 2.0 * (K2 - V), V - sV * K + K2);
        set(boost ? den : num, 1.0 + kSqrt2 * K + K2, 2.0 * (K2 - 1.0), 1.0 - kSqrt2 * K + K2);
    }
    else // peak
    {
        set(boost ? num : den, 1.0 + V * K / qq + K2, 2.0 * (K2 - 1.0), 1.0 - V * K / qq + K2);
        set(boost ? den : num, 1.0 + K / qq + K2, 2.0 * (K2 - 1.0), 1.0 - K / qq + K2);
    }
    coefficients[kB0] = static_cast<float>(num[0] / den[0]);
    coefficients[kB1] = static_cast<float>(num[1] / den[0]);
    coefficients[kB2] = static_cast<float>(num[2] / den[0]);
    coefficients[kA1] = static_cast<float>(-den[1] / den[0]);
    coefficients[kA2] = static_cast<float>(-den[2] / den[0]);
    // Zeroing b0 removes the current input's direct contribution to each output.
    if (type == kPeakNoDirect)
        coefficients[kB0] = 0.0f;
}

void CEQ::UpdateCoefficients() noexcept
{
    const double f = frequency;
    // The clamp keeps K finite: tan(pi x 0.499) is about 318.
    const double fc = std::clamp(f, 0.0, kHighestFrequency);
    const double K = std::tan(kPi * fc);
    const double K2 = K * K;
    // 10^(|gain| / 20): a cut uses the boost's V with numerator and denominator swapped.
    const double V = std::exp(std::fabs(static_cast<double>(gain)) * 0.05 * std::log(10.0));
    const double N = 1.0 + kSqrt2 * K + K2;
    float* c = coefficients;
    switch (type)
    {
    case kLowPass:
    case kHighPass:
        // Bypass means copying instead of filtering; at 48 kHz, that is a low-pass above 21600 Hz
        // or a high-pass below 480 Hz.
        bypass = type == kLowPass ? frequency > kLowPassBypassAbove : frequency < kHighPassBypassBelow;
        if (!bypass)
        {
            const bool low = type == kLowPass;
            // The sqrt(2) terms give a second-order Butterworth response: the numerators are K^2
            // (1, 2, 1) for the low-pass and (1, -2, 1) for the high-pass, both over N.
            c[kB0] = static_cast<float>((low ? K2 : 1.0) / N);
            c[kB1] = static_cast<float>((low ? 2.0 * K2 : -2.0) / N);
            c[kB2] = c[kB0];
            c[kA1] = static_cast<float>(-2.0 * (K2 - 1.0) / N);
            c[kA2] = static_cast<float>(-(1.0 - kSqrt2 * K + K2) / N);
        }
        break;
    case kOnePoleLowPass:
    {
        // Uses the unclamped frequency. f = 0.25 gives alpha = 2 - sqrt(3), about 0.268, so y =
        // 0.732 x + 0.268 y1. f = 0 gives alpha = 1, and the output holds its last value.
        const double cw = std::cos(2.0 * kPi * f);
        const double alpha = 2.0 - cw - std::sqrt((2.0 - cw) * (2.0 - cw) - 1.0);
        c[kB0] = static_cast<float>(1.0 - alpha);
        c[kB1] = c[kB2] = 0.0f;
        c[kA1] = static_cast<float>(alpha);
        c[kA2] = 0.0f;
        bypass = false;
        break;
    }
    default:
        // Every other type is a shelf or peak, and a gain of 0 counts as a boost.
        ShelfOrPeak(K, V, gain >= 0.0f);
        bypass = false;
        break;
    }
    // GetParams reports these applied values.
    currentFrequency = frequency;
    currentGain = gain;
    currentQ = q;
    dirty = false;
}

void CEQ::Process(float** in, float** out, int frames) noexcept
{
    if (dirty)
        UpdateCoefficients();
    for (int ch = 0; ch < channels; ++ch)
    {
        if (bypass)
        {
            // A bypass copies each channel, skipping the copy when processing in place; memmove
            // tolerates overlapping buffers.
            if (in[ch] != out[ch] && frames > 0)
                std::memmove(out[ch], in[ch], sizeof(float) * static_cast<size_t>(frames));
            continue;
        }
        const float b0 = coefficients[kB0], b1 = coefficients[kB1], b2 = coefficients[kB2];
        const float a1 = coefficients[kA1], a2 = coefficients[kA2];
        // The state moves into locals for the block and back afterwards, so the next call
        // continues the filter seamlessly.
        float sx1 = x1[ch], sx2 = x2[ch], sy1 = y1[ch], sy2 = y2[ch];
        const float* src = in[ch];
        float* dst = out[ch];
        for (int i = 0; i < frames; ++i)
        {
            const float x = src[i];
            const float y = b0 * x + b1 * sx1 + b2 * sx2 + (a1 * sy1 + a2 * sy2);
            sx2 = sx1;
            sx1 = x;
            sy2 = sy1;
            sy1 = y;
            dst[i] = y;
        }
        x1[ch] = sx1;
        x2[ch] = sx2;
        y1[ch] = sy1;
        y2[ch] = sy2;
    }
}

// Applies the same filter to interleaved frames, where channel ch of frame i sits at i x channels
// + ch.
void CEQ::ProcessInterleaved(float* in, float* out, int frames) noexcept
{
    if (dirty)
        UpdateCoefficients();
    if (bypass)
    {
        if (in != out && frames > 0)
            std::memmove(out, in, sizeof(float) * static_cast<size_t>(frames) * channels);
        return;
    }
    const float b0 = coefficients[kB0], b1 = coefficients[kB1], b2 = coefficients[kB2];
    const float a1 = coefficients[kA1], a2 = coefficients[kA2];
    for (int ch = 0; ch < channels; ++ch)
    {
        float sx1 = x1[ch], sx2 = x2[ch], sy1 = y1[ch], sy2 = y2[ch];
        for (int i = 0; i < frames; ++i)
        {
            const size_t at = static_cast<size_t>(i) * channels + ch;
            const float x = in[at];
            // Only this path adds the guard, and it does so to the feedback sum of every sample.
            const float y = b0 * x + b1 * sx1 + b2 * sx2 + (a1 * sy1 + a2 * sy2 + kDenormalGuard);
            sx2 = sx1;
            sx1 = x;
            sy2 = sy1;
            sy1 = y;
            out[at] = y;
        }
        x1[ch] = sx1;
        x2[ch] = sx2;
        y1[ch] = sy1;
        y2[ch] = sy2;
    }
}
} // namespace vCANTUS
