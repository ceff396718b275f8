#include "engine/CTessalineEffV3CoreBase.h"

#include <algorithm>
#include <cmath>

CTessalineEffV3CoreBase::CTessalineEffV3CoreBase(int channels, float rate, float minimumFactor)
    : CTessalineCoreBase(channels, rate, minimumFactor), outputResampler(channels, 4096, 1)
{
}

int CTessalineEffV3CoreBase::Init()
{
    if (CTessalineCoreBase::Init() != 0)
        return 1;
    if (outputResampler.Init(fftSize) != 0)
        return 1;
    outputResampler.Reset();
    cutOffFrequency = sampleRate / 2.0f;
    stepsPerCycle = kStepsPerChannel * activeChannels;
    return 0;
}

int CTessalineEffV3CoreBase::Reset() noexcept
{
    CTessalineCoreBase::Reset();
    outputResampler.Reset();
    cutOffFrequency = sampleRate / 2.0f;
    stepsPerCycle = kStepsPerChannel * activeChannels;
    return stepsPerCycle;
}

void CTessalineEffV3CoreBase::SetActiveChannels(int channels) noexcept
{
    CTessalineCoreBase::SetActiveChannels(channels);
    outputResampler.SetActiveChannels(activeChannels);
    stepsPerCycle = (kStepsPerChannel - cycleStartStep) * activeChannels;
}

int CTessalineEffV3CoreBase::ResampleOutput(float** in, int frames, float** out, float factor) noexcept
{
    return outputResampler.Process(in, frames, out, factor);
}

void CTessalineEffV3CoreBase::RestartCycle() noexcept
{
    currentStage = 0;
    currentStep = 0;
    stepsPerCycle = kStepsPerChannel * activeChannels;
}

int CTessalineEffV3CoreBase::FrequencyToBin(float hz) const noexcept
{
    const float ratio = std::clamp(hz / sampleRate, 0.0f, 1.0f);
    return static_cast<int>(std::floor(ratio * static_cast<float>(fftSize)));
}

// The synthesis hop (analysis hop x factor) must stay a small part of the frame so that
// enough synthesis frames overlap: at most about a quarter of it up to a factor of 2.2, less
// above, where larger factors also smear transients more. Each step to a finer hop halves it
// (doubling the work) and lies a little above a whole factor (2, 3, 5) so that those exact
// factors, and a pitch wobbling around them, keep the coarser hop instead of flipping between
// two window sets. A cascade stage never exceeds 4, and takes N/32 for all of its stages.
int CTessalineEffV3CoreBase::AnalysisHopForFactor(float f) const noexcept
{
    const int n = fftSize;
    if (numStages > 1 || f > maxStageFactor)
        return n / 32;
    if (quarterHopForSmallFactors && f <= 1.5f)
        return n / 4;
    if (f <= 2.2f)
        return n / 8;
    if (f <= 3.2f)
        return n / 16;
    if (f <= 5.2f)
        return n / 32;
    return n / 64;
}

void CTessalineEffV3CoreBase::QuantiseHops(float f, int& ha, int& hs) const noexcept
{
    ha = AnalysisHopForFactor(f);
    // A synthesis hop of at least one frame keeps every later division defined.
    const float product = std::isfinite(f) ? static_cast<float>(ha) * f : 1.0f;
    hs = static_cast<int>(std::clamp(product, 1.0f, static_cast<float>(fftSize)));
}

int CTessalineEffV3CoreBase::GetLatency() noexcept
{
    const int resamplerDelay = bypassResampler ? 0 : 2;
    if (correctedPosition != nominalPosition)
        return resamplerDelay + fftSize / 2;
    return resamplerDelay + static_cast<int>(std::floor(static_cast<float>(fftSize / 2) * inversePitchFactor));
}

int CTessalineEffV3CoreBase::GetNumOfStepsCascadeStage(int) noexcept
{
    return (kStepsPerChannel - laterStageSkip) * activeChannels;
}

int CTessalineEffV3CoreBase::GetNumOfStepsFirstStage() noexcept
{
    return kStepsPerChannel * activeChannels;
}

bool CTessalineEffV3CoreBase::IsInputNeeded(int stepOffset) noexcept
{
    if ((stepOffset + currentStage) % numStages == 0)
        return true;
    return freezeAnalysing;
}
