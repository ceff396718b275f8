#pragma once
// The cycle the phase-vocoder core and the mobile core share, around a vocoder of type
// Vocoder (CPhaseVocoderV3 or CPhaseVocoderV3mobile): the steps of a cycle, its end (position
// bookkeeping, unmixing, output resampling), the factor and stage choice, freeze, cut-off and
// hop scaling. A core adds only what is its own: its hop quantisation, the resampling factor
// that corrects a position error at a cycle's end, how a factor change anchors the positions,
// the look-ahead and the vocoder's reset.
//
// Pitch p and stretch s are realised together: the vocoder stretches time by s x p (split
// into cascade stages above 6), then the output resampler reads the result p times faster,
// which restores the duration s and multiplies every frequency by p. Hops are quantised so
// that the realised factor is exactly synthesis hop / analysis hop. One cycle = 5 vocoder
// steps per channel (2 per channel for later cascade stages and frozen cycles). A vocoder
// without a second input (no four-argument ProcessStep) ignores one handed to ProcessStep.
//
// Latency: FFT size / 2 / p + 2 frames (the resampler's two) while no position correction
// runs; 2050 at 44.1 kHz and p = 1. InitAlgorithm allocates (throws std::bad_alloc);
// everything else is real-time safe. One thread.

#include <algorithm>
#include <cmath>

#include "engine/CTessalineEffV3CoreBase.h"
#include "engine/CTessalineProV3DirectIf.h"
#include "vntResult.h"

template <class Vocoder>
class CTessalineVocoderCore : public CTessalineEffV3CoreBase
{
public:
    using CTessalineEffV3CoreBase::CTessalineEffV3CoreBase;

    int InitAlgorithm() override;
    void SetActiveChannels(int channels) noexcept override;
    int ProcessStep(float** in, float** in2, float** out, int step) noexcept override;
    int ProcessStep(float** in, float** out, int step) noexcept override;
    void PreAnalyse(float** in) noexcept override;
    int SetStretchPitchFactor(float* stretch, float* pitch, bool adjustPitch, bool smooth) noexcept override;
    void SetCutOffFrequency(float hz, bool temporary) noexcept override;
    int SetFreeze(bool freeze, bool keepAnalysing) noexcept override;
    void SetHopSizeFactor(float factor) noexcept override;

protected:
    static constexpr bool kHasSecondInput = requires(Vocoder& v, float** p) { v.ProcessStep(p, p, p, 0); };

    // The resampling factor of the cycle that ends now, for a position error in frames: the
    // base's correction (which remembers the largest error of a running correction) unless a
    // core corrects its own way.
    virtual float CycleCorrectionFactor(double error) noexcept { return GetPositionCorrectionFactor(error); }
    // Places the positions after a factor change; smooth leaves the jump to the correction.
    virtual void AnchorPositions(bool smooth) noexcept = 0;

    Vocoder vocoder;

private:
    void StepVocoder(float** in, float** in2, float** out, int step) noexcept;
    void SelectStages(float total) noexcept;
    int FinishCycle(float** out) noexcept;
};

template <class Vocoder>
int CTessalineVocoderCore<Vocoder>::InitAlgorithm()
{
    if (vocoder.Init(fftSize, analysisHopSize, synthesisHopSize, 1.0f, numChannels) != 0)
        return 1;
    CTessalineCoreBase::Reset();
    return 0;
}

template <class Vocoder>
void CTessalineVocoderCore<Vocoder>::SetActiveChannels(int channels) noexcept
{
    CTessalineEffV3CoreBase::SetActiveChannels(channels);
    vocoder.SetActiveChannels(activeChannels);
}

template <class Vocoder>
void CTessalineVocoderCore<Vocoder>::StepVocoder(float** in, float** in2, float** out, int step) noexcept
{
    if constexpr (kHasSecondInput)
        vocoder.ProcessStep(in, in2, out, step);
    else
        vocoder.ProcessStep(in, out, step);
}

template <class Vocoder>
int CTessalineVocoderCore<Vocoder>::ProcessStep(float** in, float** in2, float** out, int step) noexcept
{
    if constexpr (!kHasSecondInput)
        in2 = nullptr;
    const int perCycle = kStepsPerChannel * activeChannels;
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
    StepVocoder(in, in2, out, currentStep);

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

template <class Vocoder>
int CTessalineVocoderCore<Vocoder>::ProcessStep(float** in, float** out, int step) noexcept
{
    return ProcessStep(in, nullptr, out, step);
}

template <class Vocoder>
int CTessalineVocoderCore<Vocoder>::FinishCycle(float** out) noexcept
{
    stepsPerCycle = (kStepsPerChannel - cycleStartStep) * activeChannels;
    const float k = CycleCorrectionFactor(correctedPosition - nominalPosition);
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

template <class Vocoder>
void CTessalineVocoderCore<Vocoder>::PreAnalyse(float** in) noexcept
{
    MixChannels(in, analysisHopSize);
    inputPosition += inputBlockSize;
    for (int c = 0; c < activeChannels; ++c)
        StepVocoder(in, nullptr, nullptr, -1 - c);
}

template <class Vocoder>
void CTessalineVocoderCore<Vocoder>::SelectStages(float total) noexcept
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

template <class Vocoder>
int CTessalineVocoderCore<Vocoder>::SetStretchPitchFactor(float* stretch, float* pitch, bool adjustPitch,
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

template <class Vocoder>
void CTessalineVocoderCore<Vocoder>::SetCutOffFrequency(float hz, bool temporary) noexcept
{
    if (std::isnan(hz))
        return;
    if (!temporary)
        cutOffFrequency = hz;
    vocoder.SetNumBins(FrequencyToBin(hz));
}

template <class Vocoder>
int CTessalineVocoderCore<Vocoder>::SetFreeze(bool freeze, bool keepAnalysing) noexcept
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
        stepsPerCycle = (kStepsPerChannel - cycleStartStep) * activeChannels;
    }
    freezeAnalysing = frozen && keepAnalysing;
    return 0;
}

template <class Vocoder>
void CTessalineVocoderCore<Vocoder>::SetHopSizeFactor(float factor) noexcept
{
    synthesisHopSize = outputBlockSize = static_cast<int>(std::floor(synthesisHopSize * factor));
    analysisHopSize = inputBlockSize = static_cast<int>(std::floor(analysisHopSize * factor));
    vocoder.SetHopSizes(fftSize, analysisHopSize, synthesisHopSize, internalStretchFactor);
}
