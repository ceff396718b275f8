/*
 * Keeps per-channel feedback rings whose read position trails the write position by the requested
 * delay. requestDelay publishes a generation-stamped delay through one atomic; beginBlock compares
 * that generation with the applied one, re-places the read positions and decides whether to
 * cross-fade; addTo then reads the block and write stores its clipped output, each advancing its
 * ring by n.
 */
#include "processor/FeedbackDelayRings.h"

#include <algorithm>
#include <cmath>

#include "buffers/CRingBuffer.h"
#include "vntResult.h"

namespace TessalinePitchV2
{

namespace
{
int toFrames(float d) noexcept
{
    // Negative, zero and NaN delays all give 0.
    if (!(d > 0.0f))
        return 0;
    // The cap at 2^30 keeps the int conversion in range; for example 4.4 gives 4 and 1e12 gives
    // 1073741824.
    return int(std::min(std::lround(double(d) + 1.5e-8), long(1) << 30));
}
} // namespace

FeedbackDelayRings::~FeedbackDelayRings()
{
    release();
}

std::uint64_t FeedbackDelayRings::pack(std::uint32_t generation, int delay) noexcept
{
    return (std::uint64_t(generation) << 32) | std::uint32_t(delay);
}

void FeedbackDelayRings::prepare(int channels, int minSize, int latency, float delaySamples)
{
    release();
    const int count = std::clamp(channels, 0, maxChannels);
    try
    {
        for (int c = 0; c < count; ++c)
        {
            if (CRingBuffer::CreateInstance(&rings[c], std::max(minSize, 1)) != kVntOk)
                throw std::bad_alloc();
            rings[c]->writeIndex = std::max(latency, 0) & rings[c]->mask;
        }
    }
    catch (...)
    {
        release();
        throw;
    }
    // Set only after every ring exists; release walks all slots, so rings made before a failure
    // are still freed.
    numChannels = count;
    preparedLatency = std::max(latency, 0);
    fading = false;
    const auto current = request.load(std::memory_order_relaxed);
    // Taking the current generation marks any earlier request as applied, so delaySamples, not
    // that request, sets the starting delay.
    appliedGeneration = std::uint32_t(current >> 32);
    appliedDelay = toFrames(delaySamples);
    place(appliedDelay);
}

void FeedbackDelayRings::release() noexcept
{
    for (auto*& ring : rings)
    {
        CRingBuffer::DestroyInstance(ring);
        ring = nullptr;
    }
    numChannels = 0;
}

void FeedbackDelayRings::requestDelay(float delaySamples) noexcept
{
    auto old = request.load(std::memory_order_relaxed);
    // The generation always goes up, so even a repeat of the same delay counts as a new request at
    // the next beginBlock.
    while (!request.compare_exchange_weak(old, pack(std::uint32_t(old >> 32) + 1, toFrames(delaySamples)),
                                          std::memory_order_relaxed))
    {
    }
}

void FeedbackDelayRings::reset() noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        rings[c]->Clear();
        rings[c]->writeIndex = preparedLatency & rings[c]->mask;
    }
    fading = false;
    place(appliedDelay);
}

int FeedbackDelayRings::getRingSize() const noexcept
{
    return numChannels > 0 ? rings[0]->size : 0;
}

int FeedbackDelayRings::getDistance(int channel) const noexcept
{
    const auto* ring = rings[channel];
    return (ring->writeIndex - ring->readIndex) & ring->mask;
}

void FeedbackDelayRings::place(int delay) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        auto* ring = rings[c];
        // Clamping to size - 1 keeps the read position from landing on or past the write position.
        const int d = std::min(delay, ring->size - 1);
        ring->readIndex = (ring->writeIndex - d) & ring->mask;
    }
}

void FeedbackDelayRings::beginBlock(int n) noexcept
{
    fading = false;
    if (numChannels == 0)
        return;
    for (int c = 0; c < numChannels; ++c)
        fadeFrom[c] = rings[c]->readIndex;
    const auto current = request.load(std::memory_order_relaxed);
    if (std::uint32_t(current >> 32) != appliedGeneration)
    {
        appliedGeneration = std::uint32_t(current >> 32);
        appliedDelay = int(std::uint32_t(current));
        // The delay is raised to the block length so the block reads only frames already written;
        // for example delay 10 with n 64 reads 64 behind.
        place(std::max(appliedDelay, n));
    }
    else if (getDistance(0) < n)
    {
        place(n);
    }
    // The old position fades out over this block; it never reads ahead of the writes either.
    const auto* ring = rings[0];
    // Fades only if the position moved and the old one is at least n frames behind the write, so
    // the old path also reads only written frames.
    fading = fadeFrom[0] != ring->readIndex && ((ring->writeIndex - fadeFrom[0]) & ring->mask) >= n;
}

void FeedbackDelayRings::addTo(int channel, float* x, int n, float from, float to) noexcept
{
    auto* ring = rings[channel];
    int index = ring->readIndex;
    const float step = n > 0 ? (to - from) / float(n) : 0.0f;
    if (fading)
    {
        int old = fadeFrom[channel];
        for (int i = 0; i < n; ++i)
        {
            // The gain reaches `to` exactly on the last frame; for example from 0 to 1 over n 4
            // gives 0.25, 0.5, 0.75, 1.
            const float g = i + 1 < n ? from + step * float(i + 1) : to;
            const float t = float(i + 1) / float(n);
            x[i] += g * (t * ring->data[index] + (1.0f - t) * ring->data[old]);
            index = (index + 1) & ring->mask;
            old = (old + 1) & ring->mask;
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const float g = i + 1 < n ? from + step * float(i + 1) : to;
            x[i] += g * ring->data[index];
            index = (index + 1) & ring->mask;
        }
    }
    ring->lastIndex = ring->readIndex;
    ring->readIndex = index;
}

void FeedbackDelayRings::write(int channel, const float* y, int n, float low, float high) noexcept
{
    auto* ring = rings[channel];
    int index = ring->writeIndex;
    for (int i = 0; i < n; ++i)
    {
        float v = y[i];
        if (!(v >= low))
            v = v < low ? low : 0.0f; // NaN never enters the loop
        else if (v > high)
            v = high;
        ring->data[index] = v;
        index = (index + 1) & ring->mask;
    }
    ring->lastIndex = ring->writeIndex;
    ring->writeIndex = index;
}

} // namespace TessalinePitchV2
