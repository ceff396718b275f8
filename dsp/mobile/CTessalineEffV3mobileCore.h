#pragma once
// The mobile engine core (factory mode 2): the phase-vocoder engine made lighter.
//
// As the phase-vocoder core, pitch p and stretch s are realised together: the vocoder
// stretches time by s x p (split into cascade stages above 6), then the output resampler reads
// the result p times faster. It saves work with CPhaseVocoderV3mobile (no reassignment
// transform, flux-only onsets, a precomputed overlap-add gain) and with coarser hops for
// small factors: FFT size / 4 up to a factor of 1.5. A position error after a smooth factor
// change is worked off over the next hops by the output resampler's rate.
//
// One cycle = 5 vocoder steps per channel (2 per channel for later cascade stages and frozen
// cycles). Latency: FFT size / 2 / p + 2 frames (the resampler's two) while no position
// correction runs; 2050 at 44.1 kHz and p = 1. No formant support, no second input (a second
// input handed to ProcessStep is ignored), no sync point.
//
// Init allocates (throws std::bad_alloc); everything else is real-time safe. One thread.

#include "engine/CTessalineVocoderCore.h"
#include "mobile/CPhaseVocoderV3mobile.h"

class CTessalineEffV3mobileCore final : public CTessalineVocoderCore<CPhaseVocoderV3mobile>
{
public:
    CTessalineEffV3mobileCore(int channels, float sampleRate, float minFactor);
    ~CTessalineEffV3mobileCore() override = default;

    int ResetAlgorithm(int startPosition) noexcept override;
    int GetNumOfProcessSteps(int frames) noexcept override;
    int GetMaxFramesNeeded() noexcept override;
    int SetHopSizes(float* factor) noexcept override;
    int SetSyncPosition(int, bool) noexcept override { return 0; }
    bool IsSyncPositionReached() noexcept override { return true; }

private:
    // Resampling factor that works a position error (frames) off: the pitch while the error
    // is below one frame, else pitch x (d + e) / d within 0.5..2, d = max(N/2, 1.25 |e|).
    // Unlike the base's correction it remembers no earlier error.
    float CycleCorrectionFactor(double error) noexcept override;
    // The same rate without the one-frame threshold (a smooth factor change starts with it).
    float RateForError(double error) const noexcept;
    void AnchorPositions(bool smooth) noexcept override;
};
