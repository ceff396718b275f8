/*
 * Builds, clears and frees the per-channel delay rings and passes each block's writes and reads
 * straight to them. Each ring's write position starts latency frames ahead of its read position,
 * so every read returns what was written latency frames earlier; prepare and reset both set that
 * lag.
 */
#include "processor/DryDelayRings.h"

#include <algorithm>
#include <new>

#include "buffers/CRingBuffer.h"
#include "vntResult.h"

namespace TessalinePitchV2
{

DryDelayRings::~DryDelayRings()
{
    release();
}

void DryDelayRings::prepare(int channels, int latencyFrames, int maxBlockFrames)
{
    release();
    latency = std::max(latencyFrames, 0);
    maxBlock = std::max(maxBlockFrames, 1);
    try
    {
        // Reserving first means push_back cannot throw after a ring is made, so no made ring
        // escapes release.
        rings.reserve(size_t(std::max(channels, 0)));
        for (int c = 0; c < channels; ++c)
        {
            CRingBuffer* ring = nullptr;
            // A ring holds at most size - 1 frames: the latency plus one whole block.
            if (CRingBuffer::CreateInstance(&ring, latency + maxBlock + 1) != kVntOk)
                throw std::bad_alloc();
            ring->writeIndex = latency & ring->mask;
            rings.push_back(ring);
        }
    }
    catch (...)
    {
        release();
        throw;
    }
}

void DryDelayRings::release() noexcept
{
    for (auto* ring : rings)
        CRingBuffer::DestroyInstance(ring);
    rings.clear();
    // Returns the vector's own memory too, so a released object holds nothing.
    rings.shrink_to_fit();
}

void DryDelayRings::reset() noexcept
{
    for (auto* ring : rings)
    {
        ring->Clear();
        ring->writeIndex = latency & ring->mask;
    }
}

void DryDelayRings::write(int channel, const float* x, int n) noexcept
{
    rings[size_t(channel)]->Write(x, n);
}

void DryDelayRings::read(int channel, float* y, int n) noexcept
{
    rings[size_t(channel)]->Read(y, n);
}

} // namespace TessalinePitchV2
