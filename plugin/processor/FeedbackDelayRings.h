#pragma once
// The feedback loop's rings, one per output channel (36 at most, the largest accepted
// layout): the processor adds what a ring gives to the block's input and writes the block's clipped output back. Reading d
// frames behind the write position delays the loop by d plus the plug-in latency.
//
// A new delay (any thread) is taken at the start of the next block and cross-faded from the
// old read position over that block, so the loop's output never jumps. The ring is never
// read ahead of what earlier blocks have written: the effective delay is at least the block
// length, so a block never reads frames it has yet to write. Delays beyond the ring wrap
// nothing: they are limited to the ring's size minus one.
//
// Threads: prepare and release on a host thread while no block runs; requestDelay on any
// thread (one relaxed atomic); beginBlock, addTo and write on the audio thread, no allocation.

#include <atomic>
#include <cstdint>

#include "processor/TessalineBusLayouts.h"

class CRingBuffer;

namespace TessalinePitchV2
{

class FeedbackDelayRings
{
public:
    static constexpr int maxChannels = maxLayoutChannels;

    FeedbackDelayRings() = default;
    ~FeedbackDelayRings();
    FeedbackDelayRings(const FeedbackDelayRings&) = delete;
    FeedbackDelayRings& operator=(const FeedbackDelayRings&) = delete;

    // Host thread; allocates. Silent rings of at least minSize frames for min(channels,
    // maxChannels) channels, written up to `latency` frames and read delaySamples behind that. Throws
    // std::bad_alloc, leaving no rings.
    void prepare(int channels, int minSize, int latency, float delaySamples);
    // Host thread: frees the rings.
    void release() noexcept;
    // Back to the prepared state (silent, at the delay in force), without allocating.
    void reset() noexcept;

    // Any thread: the delay in samples from the next block on (negative counts as 0, the rest
    // is rounded to the nearest frame).
    void requestDelay(float delaySamples) noexcept;

    // Audio thread, once per block before addTo: places the read positions for a block of n.
    void beginBlock(int n) noexcept;
    // Audio thread: x[i] += the ring's next n frames (of that channel) times a gain that moves
    // from `from` to `to` across the block (reaching `to` at its last frame).
    void addTo(int channel, float* x, int n, float from, float to) noexcept;
    void addTo(int channel, float* x, int n, float amount) noexcept { addTo(channel, x, n, amount, amount); }
    // Audio thread: writes n frames, each limited to low..high (NaN as 0).
    void write(int channel, const float* y, int n, float low, float high) noexcept;

    int getNumChannels() const noexcept { return numChannels; }
    int getRingSize() const noexcept;
    // Audio thread (or tests): frames between a channel's read and write positions.
    int getDistance(int channel) const noexcept;

private:
    static std::uint64_t pack(std::uint32_t generation, int delay) noexcept;
    void place(int delay) noexcept;

    CRingBuffer* rings[maxChannels] = {};
    // Where each channel would have read without the block's new placement; -1: no fade.
    int fadeFrom[maxChannels] = {};
    bool fading = false;
    int numChannels = 0;
    int preparedLatency = 0;
    int appliedDelay = 0;
    std::uint32_t appliedGeneration = 0;
    // The request's generation in the high word, its delay in the low word.
    std::atomic<std::uint64_t> request{ 0 };
};

} // namespace TessalinePitchV2
