/*
 * Implements the operations every engine core shares: the FFT size and hops by sample rate, the
 * common part of Init and Reset before each hands over to the derived core's InitAlgorithm or
 * ResetAlgorithm, the input position reported while a cascade runs, the cascade's stage count, the
 * channel mix and unmix pair, and the position correction factor. Init and Reset both reapply the
 * hops. Reset also clears the position state and sets firstFactorPending, so the next factor
 * re-anchors the positions.
 */
#include "engine/CTessalineCoreBase.h"

#include <algorithm>
#include <cmath>

namespace
{
// Largest total factor whose cascade is counted; beyond it the stage count would not fit the
// counters (and a stretch of a million is no longer audio).
constexpr float kMaxCountedFactor = 1.0e6f;
} // namespace

CTessalineCoreBase::CTessalineCoreBase(int channels, float rate, float minimumFactor) noexcept
    : minFactor(minimumFactor), sampleRate(rate), numChannels(channels), activeChannels(channels)
{
    // Applied here as well, so the FFT size and the hops are already valid for queries made before
    // Init.
    ApplySizeTable();
}

void CTessalineCoreBase::ApplySizeTable() noexcept
{
    // The thresholds test the rate itself, so 44100 Hz and 48000 Hz both fall in the second band,
    // with an FFT of 4096 and a hop of 512.
    if (sampleRate < 32000.0f)
        fftSize = 2048;
    else if (sampleRate < 64000.0f)
        fftSize = 4096;
    else if (sampleRate < 128000.0f)
        fftSize = 8192;
    else if (sampleRate < 256000.0f)
        fftSize = 16384;
    else
        fftSize = 32768;
    const int hop = fftSize / 8;
    analysisHopSize = hop;
    synthesisHopSize = hop;
    startAnalysisHopSize = hop;
}

int CTessalineCoreBase::Init()
{
    ApplySizeTable();
    return InitAlgorithm();
}

void CTessalineCoreBase::SetIndependentChannels(int independent) noexcept
{
    independentChannels = independent;
}

// Puts the hops and block sizes back to FFT size / 8 but leaves startAnalysisHopSize as it was;
// the first factor after this overwrites it.
int CTessalineCoreBase::Reset() noexcept
{
    const int hop = fftSize / 8;
    analysisHopSize = synthesisHopSize = inputBlockSize = outputBlockSize = hop;
    currentStep = stepsPerCycle = cycleStartStep = positionOffset = positionReference = 0;
    inputPosition = -(fftSize / 2);
    frozen = freezeAnalysing = bypassResampler = false;
    outputPosition = correctedPosition = nominalPosition = 0.0;
    maxPositionError = 0.0f;
    internalStretchFactor = pitchFactor = currentStretchFactor = 1.0f;
    inversePitchFactor = inverseInternalStretchFactor = 1.0f;
    numStages = 1;
    currentStage = 0;
    firstFactorPending = true;
    return ResetAlgorithm(-(fftSize / 2));
}

// With 3 stages, currentStage 1 gives 0 stages done, 2 gives 1/3 of the block and 0 gives 2/3.
// With one stage the fraction is always 0. The sum is truncated toward zero.
int64_t CTessalineCoreBase::GetInputPosition() noexcept
{
    // While a cascade runs, the position moves through the input block stage by stage.
    const int stagesDone = (currentStage - 1 + numStages) % numStages;
    const float fraction = static_cast<float>(stagesDone) / static_cast<float>(numStages);
    return static_cast<int64_t>(inputPosition + fraction * static_cast<float>(inputBlockSize));
}

int64_t CTessalineCoreBase::GetCorrectedInputPosition() noexcept
{
    return GetInputPosition() + positionOffset;
}

void CTessalineCoreBase::SetInputPosition(int64_t position) noexcept
{
    inputPosition = static_cast<double>(position);
}

void CTessalineCoreBase::SetBypassResampler(bool bypass) noexcept
{
    bypassResampler = bypass;
}

bool CTessalineCoreBase::IsInputNeeded(int) noexcept
{
    return true;
}

int CTessalineCoreBase::SetSyncPosition(int, bool) noexcept
{
    return 0;
}

int CTessalineCoreBase::GetNumOfStagesForFactor(float factor) noexcept
{
    // The negated test also sends a NaN factor to one stage.
    if (!(factor > maxStageFactor))
        return 1;
    factor = std::min(factor, kMaxCountedFactor);
    // Every n below factor / 4 leaves more than 4 per stage, so the search can start there;
    // the loop then only steps over whole quotients.
    int n = std::max(2, static_cast<int>(factor / 4.0f) - 1);
    // Factor 8: n starts at 2, where 8/2 = 4 is whole and skipped, then 8/3 ≈ 2.67 returns 3.
    // Factor 6.5: n starts at 2, and 3.25 returns 2.
    for (;; ++n)
    {
        const float perStage = factor / static_cast<float>(n);
        if (perStage <= 4.0f && perStage != std::floor(perStage))
            return n;
    }
}

void CTessalineCoreBase::SetActiveChannels(int channels) noexcept
{
    // The lower bound is min(1, numChannels), so a core made for zero channels still gives
    // std::clamp lo <= hi.
    activeChannels = std::clamp(channels, std::min(1, numChannels), numChannels);
}

void CTessalineCoreBase::MixChannels(float** c, int frames) noexcept
{
    if (activeChannels == 2)
    {
        if (independentChannels != 0)
            return;
        float* x = c[0];
        float* y = c[1];
        for (int i = 0; i < frames; ++i)
        {
            const float a = x[i];
            const float b = y[i];
            // Example a = b = 1: x = 1.0 and y = 0.2. UnmixChannels divides the sum 1.2 by 1.2 and
            // the difference 0.8 by 0.8, giving both ones back.
            x[i] = 0.6f * a + 0.4f * b;
            y[i] = 0.6f * a - 0.4f * b;
        }
    }
    else if (activeChannels > 2)
    {
        // Channel k ends up holding the sum of channels k..C-1, so channel 0 carries all.
        for (int i = 0; i < frames; ++i)
            for (int k = activeChannels - 1; k >= 1; --k)
                c[k - 1][i] += c[k][i];
    }
}

void CTessalineCoreBase::UnmixChannels(float** c) noexcept
{
    // The frame count is the synthesis hop, not an argument, so the inverse holds only when that
    // many frames were mixed.
    const int frames = synthesisHopSize;
    if (frames <= 0)
        return;
    if (activeChannels == 2)
    {
        if (independentChannels != 0)
            return;
        float* x = c[0];
        float* y = c[1];
        for (int i = 0; i < frames; ++i)
        {
            const float sum = x[i] + y[i];
            const float diff = x[i] - y[i];
            x[i] = sum / 1.2f;
            y[i] = diff / 0.8f;
        }
    }
    else if (activeChannels > 2)
    {
        // Ascending k subtracts from c[k-1] while c[k] still holds its running sum, so 1, 2, 3
        // mixed to 6, 5, 3 come back as 1, 2, 3.
        for (int i = 0; i < frames; ++i)
            for (int k = 1; k < activeChannels; ++k)
                c[k - 1][i] -= c[k][i];
    }
}

float CTessalineCoreBase::GetPositionCorrectionFactor(double e) noexcept
{
    // Errors below one frame (and a NaN, which only a broken caller produces) need nothing.
    if (!(std::fabs(e) >= 1.0))
    {
        maxPositionError = 0.0f;
        return pitchFactor;
    }
    // The largest error is kept across calls and cleared only once an error falls below one frame,
    // so d stays large while a correction runs.
    maxPositionError = std::max(maxPositionError, static_cast<float>(1.25 * std::fabs(e)));
    const double d = std::max(3.0 * synthesisHopSize, static_cast<double>(maxPositionError));
    // Because d >= 1.25|e|, r is at most 1.8 for positive errors. With a hop of 512, e = 10 gives
    // d = 1536 and r ≈ 1.0065, and e = 10000 gives d = 12500 and r = 1.8.
    const double r = std::clamp((d + e) / d, 0.5, 2.0);
    return static_cast<float>(r * pitchFactor);
}
