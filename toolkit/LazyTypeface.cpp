/*
 * Makes each lazy typeface at most once, under one lock shared by every instance, and builds faces
 * from in-memory TrueType data.
 */
#include "toolkit/LazyTypeface.h"

namespace vantor
{
namespace
{
std::mutex& makingLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

const juce::Typeface::Ptr& LazyTypeface::get() const
{
    std::call_once (once, [this]
    {
        const std::lock_guard<std::mutex> lock (makingLock());
        typeface = maker != nullptr ? maker() : nullptr;
        // Stored after typeface, so an acquire load that sees true also sees the face.
        made.store (true, std::memory_order_release);
    });
    return typeface;
}

juce::Typeface::Ptr makeTrueTypeface (const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};
    return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
}
} // namespace vantor
