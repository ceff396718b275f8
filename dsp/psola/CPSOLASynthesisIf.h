#pragma once
// Pitch-synchronous synthesis interface: rebuilds a signal from the periods between pitch
// marks on a new time scale.

#include <cstdint>

namespace PSOLASynthForTessalineProV3
{
class CPSOLASynthesisIf
{
public:
    virtual ~CPSOLASynthesisIf() = default;
    // Re-anchors the input time on the mark nearest to position; the next input sample passed
    // is stream position (that mark - last output period). Returns the mark's position.
    virtual int64_t Start(int64_t position) noexcept = 0;
    virtual void Reset() noexcept = 0;
    // After the owner dropped -delta marks from the front of the list.
    virtual void ShiftMarkIndices(int delta) noexcept = 0;
    // Appends frames of input and emits the output block. 0, or -1 when no mark can be found
    // (the block is then silent).
    virtual int Process(const float* const* in, int frames, float* const* out) noexcept = 0;
    // Builds only the first `channels` of the channels it was made for (clamped to 1 ..
    // those) from now on; the others are neither read nor written. For a stream at its start
    // (after creation or Reset). No allocation.
    virtual void SetActiveChannels(int channels) noexcept = 0;
    virtual int SetOutputBlock(int n) noexcept = 0;
    virtual int GetNumOfInputFramesNeeded() const noexcept = 0;
    virtual int SetPitchFactor(float p) noexcept = 0;
    virtual void SetBypassResampling(bool bypass) noexcept = 0;
    virtual void SetStretchFactor(float s) noexcept = 0;
    virtual void SetTransientMode(bool on) noexcept = 0;
    virtual void SetTransientLookAhead(int samples) noexcept = 0;
    virtual void SetTransientThreshold(float threshold) noexcept = 0;
    virtual int GetWritePosition() const noexcept = 0;
    virtual float GetCurrentPeriod() const noexcept = 0;
    virtual float GetCurrentEnergy() const noexcept = 0;
    virtual float GetCurrentUncertainty() const noexcept = 0;
    virtual void SetFreeze(bool freeze) noexcept = 0;
    virtual double GetInputPosition() const noexcept = 0;
    virtual void SetInputPosition(double position) noexcept = 0;
    virtual void SetOutputBlockOnly(int n) noexcept = 0;
    virtual int GetPreviousMarkIndex() const noexcept = 0;
    // Input samples by which the stretched output's envelope lags the input time (plain
    // grains, no pitch resampling), at the current output period.
    virtual double GetStretchLag() const noexcept = 0;
    // Sum over the grains placed since the last Reset of (mark position - input time), and
    // their count: how far taking whole grains at the nearest marks moved the output (a
    // read-only view for owners and tests).
    virtual double GetMarkOffsetSum() const noexcept = 0;
    virtual int64_t GetGrainCount() const noexcept = 0;
};
} // namespace PSOLASynthForTessalineProV3
