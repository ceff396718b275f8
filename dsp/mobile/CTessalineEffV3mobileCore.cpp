#include "mobile/CTessalineEffV3mobileCore.h"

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

CTessalineEffV3mobileCore::CTessalineEffV3mobileCore(int channels, float rate, float minimumFactor)
    : CTessalineEffV3CoreBase(channels, rate, minimumFactor)
{
}

int CTessalineEffV3mobileCore::InitAlgorithm()
{
    if (vocoder.Init(fftSize, analysisHopSize, synthesisHopSize, 1.0f, numChannels) != 0)
        return 1;
    CTessalineCoreBase::Reset();
    return 0;
}

int CTessalineEffV3mobileCore::ResetAlgorithm(int) noexcept
{
    vocoder.Reset();
    vocoder.SetHopSizes(fftSize, analysisHopSize, synthesisHopSize, 1.0f);
    return 0;
}

int CTessalineEffV3mobileCore::ProcessStep(float** in, float**, float** out, int step) noexcept
{
    const int perCycle = kStepsPerChannel * numChannels;
    currentStep = step;
    if (step == 0)
    {
        inputPosition += inputBlockSize;
        MixChannels(in, analysisHopSize);
    }
    // Later stages of a frozen cycle still consume the input when asked to keep analysing.
    if (freezeAnalysing && currentStage != 0 && cycleStartStep == currentStep)
        PreAnalyse(in);
    vocoder.ProcessStep(in, out, currentStep);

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

int CTessalineEffV3mobileCore::ProcessStep(float** in, float** out, int step) noexcept
{
    return ProcessStep(in, nullptr, out, step);
}

int CTessalineEffV3mobileCore::FinishCycle(float** out) noexcept
{
    stepsPerCycle = (kStepsPerChannel - cycleStartStep) * numChannels;
    const float k = CorrectionFactor(correctedPosition - nominalPosition);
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

float CTessalineEffV3mobileCore::CorrectionFactor(double e) const noexcept
{
    // Written so that a NaN error, which only a broken caller produces, needs nothing either.
    if (!(std::fabs(e) >= 1.0))
        return pitchFactor;
    return RateForError(e);
}

float CTessalineEffV3mobileCore::RateForError(double e) const noexcept
{
    const double d = std::max(static_cast<double>(fftSize / 2), 1.25 * std::fabs(e));
    return static_cast<float>(std::clamp((d + e) / d, 0.5, 2.0) * pitchFactor);
}

void CTessalineEffV3mobileCore::PreAnalyse(float** in) noexcept
{
    MixChannels(in, analysisHopSize);
    inputPosition += inputBlockSize;
    for (int c = 0; c < numChannels; ++c)
        vocoder.ProcessStep(in, nullptr, -1 - c);
}

// The output count of the look-ahead follows the nominal rate; the correction is not
// simulated, but a running one is made current.
int CTessalineEffV3mobileCore::GetNumOfProcessSteps(int frames) noexcept
{
    if (frames == 0)
        return stepsPerCycle;
    const double error = correctedPosition - nominalPosition;
    if (std::fabs(error) >= 1.0)
        currentStretchFactor = CorrectionFactor(error);
    const double perCycle = static_cast<float>(outputBlockSize) / pitchFactor;
    double produced = -static_cast<double>(frames);
    int steps = 0;
    for (int n = 0; std::floor(produced) < 1.0 && n < kMaxSimulatedCycles; ++n)
    {
        const int stage = (n + currentStage) % numStages;
        steps += stage == 0 ? GetNumOfStepsFirstStage() : GetNumOfStepsCascadeStage(stage);
        produced += perCycle;
    }
    return steps;
}

void CTessalineEffV3mobileCore::SelectStages(float total) noexcept
{
    int n = 1;
    if (total > maxStageFactor)
    {
        n = GetNumOfStagesForFactor(total);
        if (n != numStages)
            RestartCycle();
    }
    else if (!frozen && numStages != 1)
    {
        RestartCycle();
    }
    numStages = n;
}

int CTessalineEffV3mobileCore::SetStretchPitchFactor(float* stretch, float* pitch, bool adjustPitch,
                                                     bool smooth) noexcept
{
    const float s = *stretch;
    const float p = *pitch;
    const float f = s * p;
    // Written so that NaN, infinities and non-positive factors are refused too.
    if (!(s > 0.0f && p > 0.0f && std::isfinite(f) && f >= minFactor))
        return kVntFactorNotApplied;
    SelectStages(f);
    const float n = static_cast<float>(numStages);

    pitchFactor = p;
    inversePitchFactor = 1.0f / p;
    internalStretchFactor = p * s / n;
    SetHopSizes(&internalStretchFactor);
    inverseInternalStretchFactor = 1.0f / internalStretchFactor;
    if (adjustPitch)
    {
        pitchFactor = n * internalStretchFactor / s;
        inversePitchFactor = 1.0f / pitchFactor;
        *pitch = pitchFactor;
    }
    else
    {
        *stretch = internalStretchFactor * inversePitchFactor * n;
    }
    if (firstFactorPending)
        inputPosition = -(fftSize / 2);
    vocoder.SetHopSizes(fftSize, analysisHopSize, synthesisHopSize, internalStretchFactor);
    // Bins the resampler would carry above the output's Nyquist frequency are dropped.
    SetCutOffFrequency(std::min(cutOffFrequency, sampleRate * 0.5f * inversePitchFactor), true);
    // A frozen core keeps resynthesising with advancing phases; without the vocoder's freeze
    // mode a factor of 1 would repeat the same frame every hop instead.
    vocoder.SetFreezeMode(numStages > kMaxLockedStages || frozen);
    inputBlockSize = analysisHopSize;
    outputBlockSize = synthesisHopSize;
    AnchorPositions(smooth);
    if (frozen)
        numStages = 2;
    return 0;
}

// The output delay is N/2 / p: a pitch change moves the nominal position by the change of
// that delay; a smooth change lets the correction work the jump off over the next hops.
void CTessalineEffV3mobileCore::AnchorPositions(bool smooth) noexcept
{
    const double delayChange = static_cast<double>(fftSize / 2) * (1.0 / static_cast<double>(pitchFactor) - 1.0);
    const double target = outputPosition - delayChange;
    if (smooth && !firstFactorPending)
    {
        currentStretchFactor = RateForError(correctedPosition - target);
        nominalPosition = target;
        return;
    }
    correctedPosition = nominalPosition = target;
    currentStretchFactor = pitchFactor;
}

void CTessalineEffV3mobileCore::QuantiseHops(float f, int& ha, int& hs) const noexcept
{
    const int n = fftSize;
    ha = n / 64;
    if (numStages > 1 || f > maxStageFactor)
        ha = n / 32;
    else if (f <= 1.5f)
        ha = n / 4;
    else if (f <= 2.2f)
        ha = n / 8;
    else if (f <= 3.2f)
        ha = n / 16;
    else if (f <= 5.2f)
        ha = n / 32;
    // A synthesis hop of at least one frame keeps every later division defined.
    const float product = std::isfinite(f) ? static_cast<float>(ha) * f : 1.0f;
    hs = static_cast<int>(std::clamp(product, 1.0f, static_cast<float>(n)));
}

int CTessalineEffV3mobileCore::SetHopSizes(float* factor) noexcept
{
    int ha = 0;
    int hs = 0;
    QuantiseHops(*factor, ha, hs);
    analysisHopSize = inputBlockSize = ha;
    synthesisHopSize = outputBlockSize = hs;
    *factor = static_cast<float>(hs) / static_cast<float>(ha);
    return hs;
}

void CTessalineEffV3mobileCore::SetCutOffFrequency(float hz, bool temporary) noexcept
{
    if (std::isnan(hz))
        return;
    if (!temporary)
        cutOffFrequency = hz;
    vocoder.SetNumBins(FrequencyToBin(hz));
}

int CTessalineEffV3mobileCore::SetFreeze(bool freeze, bool keepAnalysing) noexcept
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
        vocoder.SetFreezeMode(freeze);
        if (freeze)
        {
            numStages = 2;
        }
        else
        {
            currentStage = cycleStartStep = currentStep = 0;
            numStages = 1;
        }
        stepsPerCycle = (kStepsPerChannel - cycleStartStep) * numChannels;
    }
    freezeAnalysing = frozen && keepAnalysing;
    return 0;
}

void CTessalineEffV3mobileCore::SetHopSizeFactor(float factor) noexcept
{
    synthesisHopSize = outputBlockSize = static_cast<int>(std::floor(synthesisHopSize * factor));
    analysisHopSize = inputBlockSize = static_cast<int>(std::floor(analysisHopSize * factor));
    vocoder.SetHopSizes(fftSize, analysisHopSize, synthesisHopSize, internalStretchFactor);
}

// Sized for the minimum factor's hops, worked out without moving the current ones.
int CTessalineEffV3mobileCore::GetMaxFramesNeeded() noexcept
{
    int ha = 0;
    int hs = 0;
    QuantiseHops(minFactor, ha, hs);
    const double block = ha;
    const double cycles = (fftSize / 2 + hs) / (block * minFactor) + 1.0;
    return static_cast<int>(std::min(std::floor(block * cycles), static_cast<double>(INT_MAX / 8)));
}

