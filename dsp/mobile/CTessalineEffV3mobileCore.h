#pragma once
// The mobile engine core (factory mode 2): the phase-vocoder engine made lighter, on the
// cycle of CTessalineVocoderCore. It saves work with CPhaseVocoderV3mobile (no reassignment
// transform, flux-only onsets, a precomputed overlap-add gain) and with a quarter-frame hop
// up to a factor of 1.5. A position error after a smooth factor change is worked off at a
// rate set by the error alone; the look-ahead counts cycles at the nominal rate. No formant
// support, no second input, no sync point (the base's answers).

#include "engine/CTessalineVocoderCore.h"
#include "mobile/CPhaseVocoderV3mobile.h"

class CTessalineEffV3mobileCore final : public CTessalineVocoderCore<CPhaseVocoderV3mobile>
{
public:
    CTessalineEffV3mobileCore(int channels, float sampleRate, float minFactor);

    int ResetAlgorithm(int startPosition) noexcept override;
    int GetNumOfProcessSteps(int frames) noexcept override;
    int GetMaxFramesNeeded() noexcept override;
    int SetHopSizes(float* factor) noexcept override;

private:
    // Resampling factor that works a position error (frames) off: the pitch while the error
    // is below one frame, else pitch x (d + e) / d within 0.5..2, d = max(N/2, 1.25 |e|).
    // Unlike the base's correction it remembers no earlier error.
    float CycleCorrectionFactor(double error) noexcept override;
    // The same rate without the one-frame threshold (a smooth factor change starts with it).
    float RateForError(double error) const noexcept;
    void AnchorPositions(bool smooth) noexcept override;
};
