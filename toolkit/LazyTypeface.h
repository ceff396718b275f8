#pragma once
// A typeface made from compiled-in data the first time it is asked for. A look-and-feel that
// never draws text (a processor that never shows an editor, a scan, a validator) then makes
// none: making one parses the font and copies its data.
//
// The first callers wait for the one that makes it; later ones only read. The faces made here
// are made one at a time (one lock for every LazyTypeface in the process), since the
// framework's font library may not make two at once. Faces the framework makes for itself do
// not take that lock: text is drawn on the message thread, which makes those and asks for
// these, so the two never overlap. The audio thread never asks.

#include <atomic>
#include <mutex>

#include <juce_graphics/juce_graphics.h>

namespace vantor
{
class LazyTypeface
{
public:
    using Maker = juce::Typeface::Ptr (*)();

    explicit LazyTypeface (Maker makerToUse) noexcept : maker (makerToUse) {}

    // The typeface, made now if it is not yet (allocates then); null when there is no data.
    const juce::Typeface::Ptr& get() const;
    bool isMade() const noexcept { return made.load (std::memory_order_acquire); }

private:
    const Maker maker;
    mutable std::once_flag once;
    mutable juce::Typeface::Ptr typeface;
    mutable std::atomic<bool> made { false };

    JUCE_DECLARE_NON_COPYABLE (LazyTypeface)
};

// A typeface from TrueType data in memory; null for no data.
juce::Typeface::Ptr makeTrueTypeface (const void* data, int size);
} // namespace vantor
