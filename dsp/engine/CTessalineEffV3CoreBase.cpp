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
    stepsPerCycle = kStepsPerChannel * numChannels;
    return 0;
}

int CTessalineEffV3CoreBase::Reset() noexcept
{
    CTessalineCoreBase::Reset();
    outputResampler.Reset();
    cutOffFrequency = sampleRate / 2.0f;
    stepsPerCycle = kStepsPerChannel * numChannels;
    return stepsPerCycle;
}

int CTessalineEffV3CoreBase::ResampleOutput(float** in, int frames, float** out, float factor) noexcept
{
    return outputResampler.Process(in, frames, out, factor);
}

void CTessalineEffV3CoreBase::RestartCycle() noexcept
{
    currentStage = 0;
    currentStep = 0;
    stepsPerCycle = kStepsPerChannel * numChannels;
}

int CTessalineEffV3CoreBase::FrequencyToBin(float hz) const noexcept
{
    const float ratio = std::clamp(hz / sampleRate, 0.0f, 1.0f);
    return static_cast<int>(std::floor(ratio * static_cast<float>(fftSize)));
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
    return (kStepsPerChannel - laterStageSkip) * numChannels;
}

int CTessalineEffV3CoreBase::GetNumOfStepsFirstStage() noexcept
{
    return kStepsPerChannel * numChannels;
}

bool CTessalineEffV3CoreBase::IsInputNeeded(int stepOffset) noexcept
{
    if ((stepOffset + currentStage) % numStages == 0)
        return true;
    return freezeAnalysing;
}
