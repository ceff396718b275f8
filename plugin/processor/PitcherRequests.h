#pragma once
// The settings a real-time pitcher hands to its engine, as requested by the parameters.
// Written from any thread (message thread, host threads, the audio thread for MIDI) and
// read by the pitcher once at the start of each block. Every value is a relaxed atomic; the
// pitch and formant factors share one atomic word, so a block never sees a new pitch with a
// stale formant factor (a pitch move also moves the formant factor).

#include <atomic>
#include <cstdint>

namespace TessalinePitchV2
{

class PitcherRequests
{
public:
    struct Snapshot
    {
        float pitchFactor;
        float formantFactor;
        int envelopeOrder;
        bool freeze;
        bool keepAnalysing;
    };

    static constexpr int defaultEnvelopeOrder = 128;

    // Any thread. Non-finite or non-positive factors are ignored.
    void setFactors(float pitch, float formant) noexcept;
    void setPitchFactor(float pitch) noexcept;
    void setFormantFactor(float formant) noexcept;
    // Any thread.
    void setEnvelopeOrder(int order) noexcept;
    // Any thread; every freeze request also asks the engine to keep analysing.
    void setFreeze(bool on) noexcept;

    // Any thread; the pitcher reads it at the start of a block.
    Snapshot read() const noexcept;

private:
    static std::uint64_t pack(float pitch, float formant) noexcept;

    std::atomic<std::uint64_t> factors{ pack(1.0f, 1.0f) };
    std::atomic<int> envelopeOrder{ defaultEnvelopeOrder };
    std::atomic<bool> freeze{ false };
    std::atomic<bool> keepAnalysing{ true };
};

} // namespace TessalinePitchV2
