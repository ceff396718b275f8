/*
 * Implements the range arithmetic of SizeLimits. Setters write the effective and base ranges
 * together and end by repairing the min/max order. applyRelative and resetRelative swap
 * fraction-derived values in and out of the effective ranges around an arrangement. expandBy, sum
 * and stackMax grow or combine ranges through 64-bit clamped sums, and raiseMaxTo and lowerMinTo
 * decide which end wins when a pair crosses.
 */
#include "SizeLimits.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantor::Layout
{
namespace
{
// Relative products are single precision and round half to even, like the default FPU mode.
int scaled (int reference, float fraction)
{
    // In that mode, 5 * 0.5 = 2.5 gives 2, while 7 * 0.5 = 3.5 gives 4.
    return static_cast<int> (std::nearbyint (static_cast<float> (reference) * fraction));
}

// The minimum wins here, so it is used after a minimum was set; lowerMinTo is the mirror, used
// after a new maximum.
void raiseMaxTo (SizeRange& r) { r.max = std::max (r.max, r.min); }

// Sums go through 64 bits: borders and minimums come from markup and may be huge.
int clampedSum (int a, int b, int low, int high)
{
    // For example, an unlimited maximum of 999999 plus a 20-pixel border stays 999999 when high is
    // maxLayoutSize.
    return static_cast<int> (std::clamp (static_cast<long long> (a) + b, static_cast<long long> (low), static_cast<long long> (high)));
}
void lowerMinTo (SizeRange& r) { r.min = std::min (r.min, r.max); }
} // namespace

SizeLimits SizeLimits::collapsed()
{
    SizeLimits s;
    for (int axis = 0; axis < 2; ++axis)
        s.effective[axis] = s.base[axis] = { 0, 0 };
    return s;
}

int SizeLimits::get (bool vertical, bool isMaximum) const
{
    const auto& r = effectiveRange (vertical);
    return isMaximum ? r.max : r.min;
}

void SizeLimits::setAbsolute (bool vertical, bool isMaximum, int value)
{
    auto& eff = effectiveRange (vertical);
    auto& b = baseRange (vertical);
    if (isMaximum)
    {
        // A negative maximum would drag the minimum below 0 with it.
        value = std::clamp (value, 0, maxLayoutSize);
        // Effective and base both take the value, which drops any fraction-derived effective
        // value; {50, 999999} given a maximum of 30 becomes {30, 30}.
        eff.max = b.max = value;
        lowerMinTo (eff);
        lowerMinTo (b);
    }
    else
    {
        value = std::clamp (value, 0, maxLayoutSize);
        eff.min = b.min = value;
        raiseMaxTo (eff);
        raiseMaxTo (b);
    }
    clearRelative (vertical, isMaximum);
}

void SizeLimits::setRelative (bool vertical, bool isMaximum, float value)
{
    auto& r = relativeRange (vertical);
    (isMaximum ? r.max : r.min) = std::min (value, 1.0f);
}

void SizeLimits::clearRelative (bool vertical, bool isMaximum)
{
    auto& r = relativeRange (vertical);
    (isMaximum ? r.max : r.min) = noRelativeLimit;
}

bool SizeLimits::hasRelative (bool vertical) const
{
    const auto& r = relativeRange (vertical);
    return r.min != noRelativeLimit || r.max != noRelativeLimit;
}

void SizeLimits::applyRelative (juce::Rectangle<int> reference)
{
    // A zero reference width also skips the height axis, since both axes share this test.
    if (reference.getWidth() <= 0 || reference.getHeight() <= 0)
        return;

    for (const bool vertical : { false, true })
    {
        const int length = lengthOn (reference, vertical);
        const auto& rel = relativeRange (vertical);
        auto& eff = effectiveRange (vertical);
        // The minimum is applied first and capped by the current maximum; then the maximum is kept
        // at or above that new minimum. Width 200 with fractions 0.25 and 0.1 on 0..999999 gives a
        // minimum of 50, then a maximum of max (20, 50) = 50.
        if (rel.min >= 0.0f)
            eff.min = std::min (scaled (length, rel.min), eff.max);
        if (rel.max >= 0.0f)
            eff.max = std::max (scaled (length, rel.max), eff.min);
    }
}

void SizeLimits::resetRelative()
{
    for (const bool vertical : { false, true })
    {
        const auto& rel = relativeRange (vertical);
        const auto& b = baseRange (vertical);
        auto& eff = effectiveRange (vertical);
        // Only ends that have a fraction go back to base. With base {10, 100} and a minimum
        // fraction that raised the effective range to {100, 100}, this restores {10, 100}.
        if (rel.max >= 0.0f)
        {
            eff.max = b.max;
            lowerMinTo (eff);
        }
        if (rel.min >= 0.0f)
        {
            eff.min = b.min;
            raiseMaxTo (eff);
        }
    }
}

void SizeLimits::constrainAxis (bool vertical, SizeRange range)
{
    auto& eff = effectiveRange (vertical);
    if (eff.min >= range.min && eff.max <= range.max)
        return;
    // The range's own maximum beats range.min: {0, 5} narrowed into {10, 200} gives {5, 5}, while
    // {5, 500} gives {10, 200}.
    eff.max = std::min (eff.max, range.max);
    eff.min = std::min (std::max (eff.min, range.min), eff.max);
}

void SizeLimits::expandBy (const juce::BorderSize<int>& border)
{
    for (const bool vertical : { false, true })
    {
        const int grow = vertical ? border.getTopAndBottom() : border.getLeftAndRight();
        for (auto* r : { &effectiveRange (vertical), &baseRange (vertical) })
        {
            // Maximums grow first, capped at maxLayoutSize so that unlimited stays unlimited;
            // minimums then grow with a floor of 0.
            r->max = clampedSum (r->max, grow, std::numeric_limits<int>::min(), maxLayoutSize);
            lowerMinTo (*r);
        }
        for (auto* r : { &effectiveRange (vertical), &baseRange (vertical) })
        {
            r->min = clampedSum (r->min, grow, 0, std::numeric_limits<int>::max());
            raiseMaxTo (*r);
        }
    }
}

SizeRange SizeLimits::sum (SizeRange a, SizeRange b)
{
    SizeRange r { clampedSum (a.min, b.min, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()),
                 clampedSum (a.max, b.max, std::numeric_limits<int>::min(), maxLayoutSize) };
    raiseMaxTo (r);
    return r;
}

SizeRange SizeLimits::stackMax (SizeRange a, SizeRange b)
{
    SizeRange r { std::max (a.min, b.min), std::max (a.max, b.max) };
    raiseMaxTo (r);
    return r;
}
} // namespace vantor::Layout
