#pragma once
// Phase-vocoder engine core (factory mode 1; also nested in the hybrid core), on the cycle of
// CTessalineVocoderCore around a CPhaseVocoderV3. Its own: the second input the hybrid core
// feeds (an upper band at the output rate), the sync point, a position correction that
// remembers the largest error of a running correction (and is simulated by the look-ahead),
// and positions anchored against the analysis hop of the first factor. No formant support.

#include "engine/CTessalineVocoderCore.h"
#include "vocoder/PhaseVocoderV3.h"

class CTessalineEffV3Core final : public CTessalineVocoderCore<CPhaseVocoderV3>
{
public:
    CTessalineEffV3Core(int channels, float sampleRate, float minFactor);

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
    // Bins of the last hop's output taken from the second input (a read-only view for owners
    // and tests).
    int GetSecondInputBins() const noexcept { return vocoder.GetSecondInputBins(); }
    // Input samples by which the vocoder's stationary output lags its frame centres.
    double GetStationaryLag() const noexcept { return vocoder.GetStationaryLag(); }

private:
    void AnchorPositions(bool smooth) noexcept override;
};
