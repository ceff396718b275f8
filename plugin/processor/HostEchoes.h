#pragma once
// Which normalised values coming from the host are echoes of older values rather than choices.
//
// A parameter whose normalised value maps over a range that moves (the feedback delay: its range
// starts at the latency, which follows the rate, and its unit can switch) moves the value when the
// range moves and tells the host later, from the message thread. Meanwhile the host can still
// hand back the value it was told before: with the next block, or from its controller's cache
// (a VST3 host keeps what the controller told it, and JUCE's hands it to the controller again,
// which applies it while the transport stops). Mapped over the new range, that value would select
// another delay. After a state load the host's controller takes the restored values from the
// state directly, so a value told before the load can wait there well after it.
//
// So the value the host held when the parameter moved on from it is marked stale, as is a value
// that had already moved on when it was told, and a value that comes back while it is being told
// although the parameter has moved on meanwhile (the host's handling of a tell can hand it to
// the controller at once when the controller's value changed under it: a value of the host's own
// or a state set on another thread); a stale value that comes back is ignored, and the
// parameter tells the host its value again. A stale value stops being one once the host has
// been told the parameter's value after it came back (the host's caches then hold that value),
// or when the host sends a value of its own (then it has moved on itself).
//
// Threads: the host's value is recorded on the message thread (tells) and on the host's threads
// (its own values); values are looked up on the host's threads (blocks, controller); stale values
// are marked on any thread. Lock-free and without allocation; the few races left are benign (a
// stale value marked or forgotten one call late).

#include <array>
#include <atomic>
#include <cstdint>

namespace TessalinePitchV2
{

class HostEchoes
{
public:
    explicit HostEchoes(float initialValue) noexcept;

    // Host threads: the host set x itself.
    void hostHolds(float x) noexcept;
    // Message thread, around each tell: the host is being told x (it can hand x back before
    // the tell returns); then the tell has reached it, and newValue is the parameter's value
    // after it: a told value that was no longer the parameter's value is stale at once.
    void telling(float x) noexcept;
    void told(float x, float newValue) noexcept;
    // Any thread: the parameter moved on to newValue without the host: what the host holds, if
    // different, is stale.
    void movedOn(float newValue) noexcept;
    // Host threads: whether x, handed back by the host, is a stale value to ignore.
    bool isEcho(float x) noexcept;
    // Host threads: the host sent a value of its own; nothing older is stale any more.
    void forget() noexcept;

private:
    static constexpr std::uint32_t capacity = 8;
    static constexpr std::uint32_t notHandedBack = UINT32_MAX;

    void markStale(float x) noexcept;

    struct Slot
    {
        std::atomic<float> value;
        // The count of tells begun when the value first came back: once a later tell has
        // reached the host, the value is no longer stale.
        std::atomic<std::uint32_t> handedBackAt{ notHandedBack };
    };

    std::atomic<float> held;
    // The value being told, while a tell is under way.
    std::atomic<float> inFlight;
    std::atomic<std::uint32_t> tellsBegun{ 0 };
    std::atomic<std::uint32_t> tellsDone{ 0 };
    std::array<Slot, capacity> stale;
    std::atomic<std::uint32_t> staleBegin{ 0 };
    std::atomic<std::uint32_t> staleEnd{ 0 };
};

} // namespace TessalinePitchV2
