#include "processor/HostEchoes.h"

#include <limits>

namespace TessalinePitchV2
{

HostEchoes::HostEchoes(float initialValue) noexcept
    : held(initialValue), inFlight(std::numeric_limits<float>::quiet_NaN())
{
    for (auto& slot : stale)
        slot.value.store(std::numeric_limits<float>::quiet_NaN(), std::memory_order_relaxed);
}

void HostEchoes::hostHolds(float x) noexcept
{
    held.store(x, std::memory_order_relaxed);
}

void HostEchoes::telling(float x) noexcept
{
    held.store(x, std::memory_order_relaxed);
    inFlight.store(x, std::memory_order_relaxed);
    tellsBegun.fetch_add(1, std::memory_order_acq_rel);
}

void HostEchoes::told(float x, float newValue) noexcept
{
    // Tells run one after another on the message thread: the one done is the last one begun.
    tellsDone.store(tellsBegun.load(std::memory_order_acquire), std::memory_order_release);
    inFlight.store(std::numeric_limits<float>::quiet_NaN(), std::memory_order_relaxed);
    if (x != newValue)
        markStale(x);
}

void HostEchoes::movedOn(float newValue) noexcept
{
    const float x = held.load(std::memory_order_relaxed);
    if (x != newValue)
        markStale(x);
}

void HostEchoes::markStale(float x) noexcept
{
    // Already stale and not yet handed back: one slot is enough.
    const auto end = staleEnd.load(std::memory_order_acquire);
    if (end != staleBegin.load(std::memory_order_acquire))
    {
        const auto& last = stale[(end - 1) % capacity];
        if (last.value.load(std::memory_order_acquire) == x
            && last.handedBackAt.load(std::memory_order_acquire) == notHandedBack)
            return;
    }
    const auto i = staleEnd.fetch_add(1, std::memory_order_acq_rel);
    auto& slot = stale[i % capacity];
    // Reset first: a reader that sees the new value sees it not yet handed back.
    slot.handedBackAt.store(notHandedBack, std::memory_order_relaxed);
    slot.value.store(x, std::memory_order_release);
}

bool HostEchoes::isEcho(float x) noexcept
{
    const auto end = staleEnd.load(std::memory_order_acquire);
    auto begin = staleBegin.load(std::memory_order_acquire);
    if (end - begin > capacity)
        begin = end - capacity;
    const auto begun = tellsBegun.load(std::memory_order_acquire);
    const auto done = tellsDone.load(std::memory_order_acquire);
    // Handed back while it is being told (the caller has checked that it is no longer the
    // parameter's value): once the tell is done it is stale, or the host has the newer value.
    if (begun != done && inFlight.load(std::memory_order_relaxed) == x)
        return true;
    for (auto i = begin; i != end; ++i)
    {
        auto& slot = stale[i % capacity];
        if (slot.value.load(std::memory_order_acquire) != x)
            continue;
        auto at = slot.handedBackAt.load(std::memory_order_acquire);
        if (at == notHandedBack && slot.handedBackAt.compare_exchange_strong(at, begun, std::memory_order_acq_rel))
            return true;
        // Until a tell begun after it came back has reached the host: the host's caches then
        // hold the newer value.
        if (done <= at)
            return true;
    }
    return false;
}

void HostEchoes::forget() noexcept
{
    staleBegin.store(staleEnd.load(std::memory_order_acquire), std::memory_order_release);
}

} // namespace TessalinePitchV2
