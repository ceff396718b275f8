#include "engine/CTessalineEffV3Core.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/CTessalineProV3DirectIf.h"
#include "vntResult.h"

namespace
{
// More cascade stages than this and peak locking is switched off (the vocoder's freeze mode).
constexpr int kMaxLockedStages = 6;
// Bound of GetNumOfProcessSteps' look-ahead, far beyond any real request.
constexpr int kMaxSimulatedCycles = 1 << 20;
} // namespace

CTessalineEffV3Core::CTessalineEffV3Core(int channels, float rate, float minimumFactor)
    : CTessalineEffV3CoreBase(channels, rate, minimumFactor)
{
    vocoder.EnableSecondInput(false);
}

int CTessalineEffV3Core::InitAlgorithm()
{
    if (vocoder.Init(fftSize, analysisHopSize, synthesisHopSize, 1.0f, numChannels) != 0)
        return 1;
    CTessalineCoreBase::Reset();
    return 0;
}

int CTessalineEffV3Core::ResetAlgorithm(int) noexcept
{
    // With the second input enabled the hop change also builds its window for the hop.
    vocoder.Reset();
    vocoder.EnableSecondInput(true);
    vocoder.SetHopSizes(fftSize, analysisHopSize, synthesisHopSize, 1.0f);
    vocoder.EnableSecondInput(false);
    return 0;
}

int CTessalineEffV3Core::ProcessStep(float** in, float** in2, float** out, int step) noexcept
{
    const int perCycle = kStepsPerChannel * numChannels;
    currentStep = step;
    if (step == 0)
    {
        inputPosition += inputBlockSize;
        MixChannels(in, analysisHopSize);
        if (in2 != nullptr)
            MixChannels(in2, synthesisHopSize);
    }
    // Later stages of a frozen cycle still consume the input when asked to keep analysing.
    if (freezeAnalysing && currentStage != 0 && cycleStartStep == currentStep)
        PreAnalyse(in);
    vocoder.ProcessStep(in, in2, out, currentStep);

    if (step % perCycle == perCycle - 1)
        currentStage = frozen ? 1 : (currentStage + 1) % numStages;
    // Later stages re-synthesise from the last analysis: each channel starts at kind 3.
    if (currentStage != 0 && currentStep % kStepsPerChannel == kStepsPerChannel - 1)
        currentStep += laterStageSkip;
    cycleStartStep = currentStage != 0 ? laterStageSkip : 0;
    currentStep = (currentStep + 1) % perCycle;
    if (currentStep != cycleStartStep)
        return 0;
    return FinishCycle(out);
}

int CTessalineEffV3Core::FinishCycle(float** out) noexcept
{
    stepsPerCycle = (kStepsPerChannel - cycleStartStep) * numChannels;
    const float k = GetPositionCorrectionFactor(correctedPosition - nominalPosition);
    firstFactorPending = false;
    currentStretchFactor = k;
    const float nominalStep = static_cast<float>(outputBlockSize) / pitchFactor;
    outputPosition += nominalStep;
    nominalPosition += nominalStep;
    correctedPosition += static_cast<float>(outputBlockSize) / k;
    UnmixChannels(out);
    if (bypassResampler)
        return outputBlockSize;
    return ResampleOutput(out, outputBlockSize, out, k);
}

int CTessalineEffV3Core::ProcessStep(float** in, float** out, int step) noexcept
{
    return ProcessStep(in, nullptr, out, step);
}

void CTessalineEffV3Core::PreAnalyse(float** in) noexcept
{
    MixChannels(in, analysisHopSize);
    inputPosition += inputBlockSize;
    for (int c = 0; c < numChannels; ++c)
        vocoder.ProcessStep(in, nullptr, nullptr, -1 - c);
}

int CTessalineEffV3Core::GetNumOfProcessSteps(int frames) noexcept
{
    if (frames == 0)
        return stepsPerCycle;
    // Simulate cycles until more than `frames` output frames are out. The correction's
    // error memory is part of the state, so the simulation must not keep what it changes.
    const float savedMaxError = maxPositionError;
    double produced = -static_cast<double>(frames);
    double corrected = correctedPosition;
    double nominal = nominalPosition;
    int steps = 0;
    for (int n = 0; std::floor(produced) < 1.0 && n < kMaxSimulatedCycles; ++n)
    {
        const int stage = (n + currentStage) % numStages;
        steps += stage == 0 ? GetNumOfStepsFirstStage() : GetNumOfStepsCascadeStage(stage);
        const float l = GetPositionCorrectionFactor(corrected - nominal);
        nominal += static_cast<float>(outputBlockSize) / pitchFactor;
        corrected += static_cast<float>(outputBlockSize) / l;
        produced += static_cast<float>(GetOutputBlockSize()) / l;
    }
    maxPositionError = savedMaxError;
    return steps;
}

int CTessalineEffV3Core::SetStretchPitchFactor(float* stretch, float* pitch, bool adjustPitch,
                                               bool smooth) noexcept
{
    const float s = *stretch;
    const float p = *pitch;
    const float f = s * p;
    // Written so that NaN, infinities and non-positive factors are refused too.
    if (!(s > 0.0f && p > 0.0f && std::isfinite(f) && f >= minFactor))
        return kVntFactorNotApplied;

    int n = 1;
    if (f > maxStageFactor)
    {
        n = GetNumOfStagesForFactor(f);
        if (n != numStages)
            RestartCycle();
    }
    else if (!frozen && numStages != 1)
    {
        RestartCycle();
    }
    numStages = n;

    pitchFactor = p;
    inversePitchFactor = 1.0f / p;
    internalStretchFactor = p * s / static_cast<float>(n);
    SetHopSizes(&internalStretchFactor);
    inverseInternalStretchFactor = 1.0f / internalStretchFactor;
    if (adjustPitch)
    {
        pitchFactor = static_cast<float>(n) * internalStretchFactor / s;
        inversePitchFactor = 1.0f / pitchFactor;
        *pitch = pitchFactor;
    }
    else
    {
        *stretch = internalStretchFactor * inversePitchFactor * static_cast<float>(n);
    }
    if (firstFactorPending)
    {
        startAnalysisHopSize = analysisHopSize;
        inputPosition = -(fftSize / 2);
    }
    vocoder.SetHopSizes(fftSize, analysisHopSize, synthesisHopSize, internalStretchFactor);
    // Bins the resampler would carry above the output's Nyquist frequency are dropped.
    SetCutOffFrequency(std::min(cutOffFrequency, sampleRate * 0.5f * inversePitchFactor), true);
    vocoder.SetFreezeMode(numStages > kMaxLockedStages || frozen);
    inputBlockSize = analysisHopSize;
    outputBlockSize = synthesisHopSize;
    AnchorPositions(smooth);
    if (frozen)
        numStages = 2;
    return 0;
}

void CTessalineEffV3Core::AnchorPositions(bool smooth) noexcept
{
    // R: the output delay in frames; D: how much the pitch changes it.
    const float r = static_cast<float>(analysisHopSize - startAnalysisHopSize + fftSize / 2);
    const float d = r * inversePitchFactor - r;
    const float w = r - static_cast<float>(fftSize / 2) * inverseInternalStretchFactor;
    if (smooth && !firstFactorPending)
    {
        // The jump is worked off by the correction over the next hops.
        nominalPosition = outputPosition - d;
        positionOffset = static_cast<int>(std::floor(w - static_cast<float>(positionReference)));
        currentStretchFactor = GetPositionCorrectionFactor(correctedPosition - nominalPosition);
        return;
    }
    correctedPosition = nominalPosition = outputPosition - d;
    if (firstFactorPending)
    {
        positionReference = static_cast<int>(std::floor(w));
        positionOffset = 0;
    }
    else
    {
        positionOffset = static_cast<int>(std::floor(w - static_cast<float>(positionReference)));
    }
    currentStretchFactor = pitchFactor;
}

int CTessalineEffV3Core::SetHopSizes(float* factor) noexcept
{
    const int n = fftSize;
    const float f = *factor;
    int ha = n / 64;
    if (numStages > 1 || f > maxStageFactor)
        ha = n / 32;
    else if (f <= 2.2f)
        ha = n / 8;
    else if (f <= 3.2f)
        ha = n / 16;
    else if (f <= 5.2f)
        ha = n / 32;
    // A synthesis hop of at least one frame keeps every later division defined.
    const float product = std::isfinite(f) ? static_cast<float>(ha) * f : 1.0f;
    const int hs = static_cast<int>(std::clamp(product, 1.0f, static_cast<float>(n)));
    analysisHopSize = ha;
    synthesisHopSize = hs;
    *factor = static_cast<float>(hs) / static_cast<float>(ha);
    return hs;
}

void CTessalineEffV3Core::SetCutOffFrequency(float hz, bool temporary) noexcept
{
    if (std::isnan(hz))
        return;
    if (!temporary)
        cutOffFrequency = hz;
    vocoder.SetNumBins(FrequencyToBin(hz));
}

int CTessalineEffV3Core::SetFreeze(bool freeze, bool keepAnalysing) noexcept
{
    if (freeze != frozen)
    {
        frozen = freeze;
        if (freeze && numStages > 1)
        {
            frozen = false;
            freezeAnalysing = false;
            return kVntInvalidArgument;
        }
        if (freeze)
        {
            vocoder.SetFreezeMode(true);
            numStages = 2;
        }
        else
        {
            vocoder.SetFreezeMode(false);
            currentStage = cycleStartStep = currentStep = 0;
            numStages = 1;
        }
        stepsPerCycle = (kStepsPerChannel - cycleStartStep) * numChannels;
    }
    freezeAnalysing = frozen && keepAnalysing;
    return 0;
}

void CTessalineEffV3Core::SetHopSizeFactor(float factor) noexcept
{
    synthesisHopSize = outputBlockSize = static_cast<int>(std::floor(synthesisHopSize * factor));
    analysisHopSize = inputBlockSize = static_cast<int>(std::floor(analysisHopSize * factor));
    vocoder.SetHopSizes(fftSize, analysisHopSize, synthesisHopSize, internalStretchFactor);
}

int CTessalineEffV3Core::GetMaxFramesNeeded() noexcept
{
    // Computed from the current block sizes alone: a query must not move the hops.
    const double block = GetInputBlockSize();
    const double cycles = (fftSize / 2 + outputBlockSize) / (block * minFactor) + 1.0;
    return static_cast<int>(std::min(std::floor(block * cycles), static_cast<double>(INT_MAX / 8)));
}

int CTessalineEffV3Core::SetSyncPosition(int position, bool enabled) noexcept
{
    vocoder.SetSyncPosition(position, enabled);
    const int hop = std::max(analysisHopSize, 1);
    return (position + hop / 2) / hop;
}

bool CTessalineEffV3Core::IsSyncPositionReached() noexcept
{
    return vocoder.IsSyncPositionReached();
}

void CTessalineEffV3Core::EnableSecondInput(bool enable) noexcept
{
    vocoder.EnableSecondInput(enable);
}

bool CTessalineEffV3Core::IsSecondInputEnabled() const noexcept
{
    return vocoder.IsSecondInputEnabled();
}

void CTessalineEffV3Core::SetSecondInputFrequency(float hz) noexcept
{
    if (std::isnan(hz))
        return;
    vocoder.SetSecondInputStartBin(FrequencyToBin(hz));
}
