#include "engine/CTessalineEffV3Core.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/CTessalineProV3DirectIf.h"
#include "vntResult.h"

CTessalineEffV3Core::CTessalineEffV3Core(int channels, float rate, float minimumFactor)
    : CTessalineVocoderCore(channels, rate, minimumFactor)
{
    vocoder.EnableSecondInput(false);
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

void CTessalineEffV3Core::AnchorPositions(bool smooth) noexcept
{
    // The first factor after a reset fixes the hop the delay is measured against.
    if (firstFactorPending)
        startAnalysisHopSize = analysisHopSize;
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
    int ha = 0;
    int hs = 0;
    QuantiseHops(*factor, ha, hs);
    analysisHopSize = ha;
    synthesisHopSize = hs;
    *factor = static_cast<float>(hs) / static_cast<float>(ha);
    return hs;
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
