#include "mobile/CTessalineEffV3mobileCore.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/CTessalineProV3DirectIf.h"
#include "vntResult.h"

CTessalineEffV3mobileCore::CTessalineEffV3mobileCore(int channels, float rate, float minimumFactor)
    : CTessalineVocoderCore(channels, rate, minimumFactor)
{
    quarterHopForSmallFactors = true;
}

int CTessalineEffV3mobileCore::ResetAlgorithm(int) noexcept
{
    vocoder.Reset();
    vocoder.SetHopSizes(fftSize, analysisHopSize, synthesisHopSize, 1.0f);
    return 0;
}

float CTessalineEffV3mobileCore::CycleCorrectionFactor(double e) noexcept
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

// The output count of the look-ahead follows the nominal rate; the correction is not
// simulated, but a running one is made current.
int CTessalineEffV3mobileCore::GetNumOfProcessSteps(int frames) noexcept
{
    if (frames == 0)
        return stepsPerCycle;
    const double error = correctedPosition - nominalPosition;
    if (std::fabs(error) >= 1.0)
        currentStretchFactor = CycleCorrectionFactor(error);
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

