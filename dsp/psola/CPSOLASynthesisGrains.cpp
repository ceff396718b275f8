// Grain writers of CPSOLASynthesis: one grain into one channel's accumulator.
#include <algorithm>
#include <cmath>

#include "psola/CGrainInterpolator.h"
#include "psola/CPSOLASynthesis.h"
#include "psola/CrossfadeTable.h"

namespace PSOLASynthForTessalineProV3
{
void CPSOLASynthesis::SetFade(int n) noexcept
{
    fadeStep = n < 2 ? static_cast<float>(kCrossfadeLength) : static_cast<float>(kCrossfadeLength - 1) / static_cast<float>(n - 1);
}

float CPSOLASynthesis::Fade(int j) const noexcept
{
    return CrossfadeAt(crossfade.get(), kCrossfadeLength, fadeStep, j);
}

int CPSOLASynthesis::HistoryIndex(int64_t position) const noexcept
{
    const int64_t i = position - (inputTotal - inputFill);
    return static_cast<int>(std::clamp<int64_t>(i, -(int64_t{1} << 30), int64_t{1} << 30));
}

float CPSOLASynthesis::In(int c, int64_t index) const noexcept
{
    return (index >= -kHeadroom && index < historyCapacity) ? HistoryRow(c)[index] : 0.0f;
}

float CPSOLASynthesis::InAt(int c, double index) const noexcept
{
    return interpolator->Sample(HistoryRow(c), -kHeadroom, historyCapacity, index);
}

// Length of a grain's rising half: its fade, scaled by a pitch factor below 1.
int CPSOLASynthesis::RisingLength(const Grain& g) const noexcept
{
    if (pitchFactor < 1.0f)
        return std::min(static_cast<int>(std::floor(g.fade * pitchFactor + 0.5f)), g.fade);
    return g.fade;
}

// One grain into every channel. Inside the buffers the fade is looked up once per piece of
// the grain for all channels; at their edges each sample is checked on its own.
void CPSOLASynthesis::WritePlain(const Grain& g) noexcept
{
    constexpr int kPiece = 256;
    float fade[kPiece];
    const int a = RisingLength(g);
    int wp = state.outputEnd - a;
    const int hc = HistoryIndex(g.position);
    const bool inside = wp >= -kHeadroom && hc - a >= -kHeadroom;

    // Rising half, added onto the previous grain's falling half.
    SetFade(a);
    if (inside && wp + a <= outputCapacity && hc <= historyCapacity)
    {
        for (int j0 = 0; j0 < a; j0 += kPiece)
        {
            const int m = std::min(kPiece, a - j0);
            FillCrossfade(fade, crossfade.get(), kCrossfadeLength, fadeStep, j0, m, false);
            for (int c = 0; c < activeChannels; ++c)
            {
                float* acc = accumulator[c] + wp + j0;
                const float* x = HistoryRow(c) + hc - a + j0;
                for (int j = 0; j < m; ++j)
                    acc[j] += fade[j] * x[j];
            }
        }
    }
    else
    {
        for (int c = 0; c < activeChannels; ++c)
            for (int j = 0; j < a; ++j)
                if (AccOk(wp + j))
                    accumulator[c][wp + j] += Fade(j) * In(c, int64_t{hc} - a + j);
    }
    wp += a;

    // Falling half, written; then a clean start for the next rising half.
    const int b = g.period;
    const int n = std::min(b, OutputLength(b));
    const int zeroEnd = std::max(n, static_cast<int>(std::floor(b * inversePitch + 1.5f)));
    SetFade(n);
    if (inside && wp + zeroEnd <= outputCapacity && hc + n <= historyCapacity && hc >= -kHeadroom)
    {
        for (int j0 = 0; j0 < n; j0 += kPiece)
        {
            const int m = std::min(kPiece, n - j0);
            FillCrossfade(fade, crossfade.get(), kCrossfadeLength, fadeStep, j0, m, true);
            for (int c = 0; c < activeChannels; ++c)
            {
                float* acc = accumulator[c] + wp + j0;
                const float* x = HistoryRow(c) + hc + j0;
                for (int j = 0; j < m; ++j)
                    acc[j] = fade[j] * x[j];
            }
        }
        for (int c = 0; c < activeChannels; ++c)
            std::fill(accumulator[c] + wp + n, accumulator[c] + wp + zeroEnd, 0.0f);
    }
    else
    {
        for (int c = 0; c < activeChannels; ++c)
            for (int j = 0; j < zeroEnd; ++j)
                if (AccOk(wp + j))
                    accumulator[c][wp + j] = j < n ? (1.0f - Fade(j)) * In(c, int64_t{hc} + j) : 0.0f;
    }
    NoteWritten(wp + zeroEnd);
}

void CPSOLASynthesis::WriteResampled(int c, const Grain& g) noexcept
{
    const int a = RisingLength(g);
    int wp = state.outputEnd - a;
    const int hc = HistoryIndex(g.position);
    float* acc = accumulator[c];

    // Rising part cross-fades in place over what the previous grain wrote.
    SetFade(a);
    const double base = hc - static_cast<double>(std::lround(a * pitchFactor));
    for (int j = 0; j < a; ++j)
        if (AccOk(wp + j))
        {
            const float w = Fade(j);
            const float s = InAt(c, base + j * static_cast<double>(pitchFactor)) * pitchGain;
            acc[wp + j] = (1.0f - w) * acc[wp + j] + w * s;
        }
    wp += a;

    const int length = OutputLength(g.period);
    for (int j = 0; j < length; ++j)
        if (AccOk(wp + j))
            acc[wp + j] = InAt(c, hc + j * static_cast<double>(pitchFactor)) * pitchGain;
    NoteWritten(wp + length);
}

void CPSOLASynthesis::WriteTransient(int c, const Grain& g) noexcept
{
    const int t = g.fade;
    const int lead = t / 16;
    const int wp = state.outputEnd - t;
    const int hc = HistoryIndex(g.position);
    const bool resample = resampling && pitchFactor != 1.0f;
    float* acc = accumulator[c];
    auto read = [&](int k) {
        return resample ? InAt(c, hc - t + k * static_cast<double>(pitchFactor)) * pitchGain
                        : In(c, int64_t{hc} - t + k);
    };

    // A short lead-in fades from the previous output into the transient ...
    SetFade(lead);
    for (int j = 0; j < lead; ++j)
        if (AccOk(wp + j))
        {
            const float w = Fade(j);
            acc[wp + j] = (1.0f - w) * acc[wp + j] + w * read(j);
        }
    // ... which is then copied unchanged up to the mark. After the mark the next grain's
    // rising half is added on (plain grains) or cross-faded in place (resampled grains); for
    // an added half the copy falls as a plain grain does, so the two still sum to one.
    for (int k = lead; k < t; ++k)
        if (AccOk(wp + k))
            acc[wp + k] = read(k);
    const int span = t + g.distance;
    const int n = resample ? g.distance : std::min(g.distance, OutputLength(g.distance));
    SetFade(n);
    for (int j = 0; j < g.distance; ++j)
        if (AccOk(wp + t + j))
        {
            const float w = resample ? 0.0f : (j < n ? Fade(j) : 1.0f);
            acc[wp + t + j] = (1.0f - w) * read(t + j);
        }
    NoteWritten(wp + span);
}
} // namespace PSOLASynthForTessalineProV3
