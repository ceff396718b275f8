/*
 * Checks and stores the pitcher's requested settings in relaxed atomics. The pitch factor's bits
 * sit in the upper 32 bits of one word and the formant factor's in the lower 32, so read() unpacks
 * both from a single load.
 */
#include "processor/PitcherRequests.h"

#include <bit>
#include <cmath>

namespace TessalinePitchV2
{

namespace
{
// Rejects NaN, infinities, zero and negatives; the stored factor then stays unchanged.
bool isUsableFactor(float f) noexcept { return std::isfinite(f) && f > 0.0f; }
} // namespace

std::uint64_t PitcherRequests::pack(float pitch, float formant) noexcept
{
    return (std::uint64_t(std::bit_cast<std::uint32_t>(pitch)) << 32) | std::bit_cast<std::uint32_t>(formant);
}

void PitcherRequests::setFactors(float pitch, float formant) noexcept
{
    if (isUsableFactor(pitch) && isUsableFactor(formant))
        factors.store(pack(pitch, formant), std::memory_order_relaxed);
}

void PitcherRequests::setPitchFactor(float pitch) noexcept
{
    if (!isUsableFactor(pitch))
        return;
    auto old = factors.load(std::memory_order_relaxed);
    // Retries until no other writer changed the word between load and exchange; on failure, old is
    // refreshed, so a formant half written meanwhile is kept.
    while (!factors.compare_exchange_weak(old, (old & 0xffffffffu) | (std::uint64_t(std::bit_cast<std::uint32_t>(pitch)) << 32),
                                          std::memory_order_relaxed))
    {
    }
}

void PitcherRequests::setFormantFactor(float formant) noexcept
{
    if (!isUsableFactor(formant))
        return;
    auto old = factors.load(std::memory_order_relaxed);
    // Same loop, keeping the pitch half.
    while (!factors.compare_exchange_weak(old, (old & ~std::uint64_t(0xffffffffu)) | std::bit_cast<std::uint32_t>(formant),
                                          std::memory_order_relaxed))
    {
    }
}

void PitcherRequests::setEnvelopeOrder(int order) noexcept
{
    envelopeOrder.store(order, std::memory_order_relaxed);
}

void PitcherRequests::setFreeze(bool on) noexcept
{
    freeze.store(on, std::memory_order_relaxed);
    // Set on every call, on or off; nothing here clears it.
    keepAnalysing.store(true, std::memory_order_relaxed);
}

PitcherRequests::Snapshot PitcherRequests::read() const noexcept
{
    // One load, so both halves come from the same store.
    const auto f = factors.load(std::memory_order_relaxed);
    return { std::bit_cast<float>(std::uint32_t(f >> 32)), std::bit_cast<float>(std::uint32_t(f)),
             envelopeOrder.load(std::memory_order_relaxed), freeze.load(std::memory_order_relaxed),
             keepAnalysing.load(std::memory_order_relaxed) };
}

} // namespace TessalinePitchV2
