#pragma once
// Phase-vocoder engine core (factory mode 1; also nested in the hybrid core).
//
// Pitch p and stretch s are realised together: the vocoder stretches time by s x p (split
// into cascade stages above 6), then the output resampler reads the result p times faster,
// which restores the duration s and multiplies every frequency by p. Hops are quantised so
// that the realised factor is exactly synthesis hop / analysis hop.
//
// One cycle = 5 vocoder steps per channel (2 per channel for later cascade stages and frozen
// cycles). Latency: FFT size / 2 / p + 2 frames (the resampler's two) while no position
// correction runs; 2050 at 44.1 kHz and p = 1. No formant support.
//
// Init allocates (throws std::bad_alloc); everything else is real-time safe. One thread.

#include "engine/CTessalineVocoderCore.h"
#include "vocoder/PhaseVocoderV3.h"

class CTessalineEffV3Core final : public CTessalineVocoderCore<CPhaseVocoderV3>
{
public:
    CTessalineEffV3Core(int channels, float sampleRate, float minFactor);
    ~CTessalineEffV3Core() override = default;

    int ResetAlgorithm(int startPosition) noexcept override;
    int GetNumOfProcessSteps(int frames) noexcept override;
    int GetMaxFramesNeeded() noexcept override;
    int SetHopSizes(float* factor) noexcept override;
    int SetSyncPosition(int position, bool enabled) noexcept override;
    bool IsSyncPositionReached() noexcept override;

    // For the hybrid core: the vocoder's second input (an upper band at the output rate).
    void EnableSecondInput(bool enable) noexcept;
    bool IsSecondInputEnabled() const noexcept;
    void SetSecondInputFrequency(float hz) noexcept;

private:
    // The base's correction, which remembers the largest error of a running correction.
    float CycleCorrectionFactor(double error) noexcept override;
    void AnchorPositions(bool smooth) noexcept override;
};
