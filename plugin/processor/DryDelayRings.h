#pragma once
// The dry path's delay: one ring per channel that delays the raw input by the plug-in's
// latency, so the dry signal mixes in time with the processed one. Each block writes its n
// input frames first and then reads n frames, so a ring holds the latency plus one block;
// it is sized for the largest block the host announced (longer blocks come as sub-blocks).
//
// Threads: prepare and release on a host thread while no block runs; write and read on the
// audio thread (no allocation).

#include <vector>

class CRingBuffer;

namespace TessalinePitchV2
{

class DryDelayRings
{
public:
    DryDelayRings() = default;
    ~DryDelayRings();
    DryDelayRings(const DryDelayRings&) = delete;
    DryDelayRings& operator=(const DryDelayRings&) = delete;

    // Host thread; allocates. Rings for `channels` channels holding `latency` frames of
    // silence, with room for blocks of up to maxBlock frames. Throws std::bad_alloc, leaving
    // no rings.
    void prepare(int channels, int latency, int maxBlock);
    // Host thread.
    void release() noexcept;
    // Back to the prepared state (latency frames of silence), without allocating.
    void reset() noexcept;

    // Audio thread: n <= the prepared maxBlock, channel < getNumChannels().
    void write(int channel, const float* x, int n) noexcept;
    void read(int channel, float* y, int n) noexcept;

    int getNumChannels() const noexcept { return int(rings.size()); }
    int getLatency() const noexcept { return latency; }
    int getMaxBlock() const noexcept { return maxBlock; }

private:
    std::vector<CRingBuffer*> rings;
    int latency = 0;
    int maxBlock = 0;
};

} // namespace TessalinePitchV2
