#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vantor::Layout
{
// The largest value any size limit holds; it means "unlimited".
inline constexpr int maxLayoutSize = 999999;

// "Unset" for a relative limit. Presence tests compare with exactly this value, while a
// relative limit is only applied when it is >= 0.
inline constexpr float noRelativeLimit = -1.0f;

// A minimum/maximum pair of one axis: absolute pixels (int) or fractions of the parent (float).
template <typename Value>
struct LimitPair
{
    Value min {};
    Value max {};

    bool operator== (const LimitPair&) const = default;
};

using SizeRange = LimitPair<int>;
using RelativeRange = LimitPair<float>;

// The size limits of one layout Section, per axis (0 width, 1 height):
// - effective: what layout uses; relative limits overwrite it during an arrangement;
// - base: the absolute values last set, from which the effective values are restored;
// - relative: fractions of the parent's content size, noRelativeLimit when unset.
// Setters keep minimum <= maximum, minimum >= 0 and maximum <= maxLayoutSize.
// Plain value type; message thread like the Sections that hold it.
struct SizeLimits
{
    SizeRange effective[2] { { 0, maxLayoutSize }, { 0, maxLayoutSize } };
    SizeRange base[2] { { 0, maxLayoutSize }, { 0, maxLayoutSize } };
    RelativeRange relative[2] { { noRelativeLimit, noRelativeLimit }, { noRelativeLimit, noRelativeLimit } };

    // All sizes 0, no relative limits: what a collapsed Section reports.
    static SizeLimits collapsed();

    int get (bool vertical, bool isMaximum) const;
    int getMinWidth() const { return effective[0].min; }
    int getMaxWidth() const { return effective[0].max; }
    int getMinHeight() const { return effective[1].min; }
    int getMaxHeight() const { return effective[1].max; }

    SizeRange& effectiveRange (bool vertical) { return effective[vertical ? 1 : 0]; }
    const SizeRange& effectiveRange (bool vertical) const { return effective[vertical ? 1 : 0]; }
    SizeRange& baseRange (bool vertical) { return base[vertical ? 1 : 0]; }
    const SizeRange& baseRange (bool vertical) const { return base[vertical ? 1 : 0]; }
    RelativeRange& relativeRange (bool vertical) { return relative[vertical ? 1 : 0]; }
    const RelativeRange& relativeRange (bool vertical) const { return relative[vertical ? 1 : 0]; }

    // Absolute limit: a minimum below 0 becomes 0, a maximum of 1000000 or more becomes
    // maxLayoutSize; the other end of the pair follows; the limit's relative value is cleared.
    void setAbsolute (bool vertical, bool isMaximum, int value);
    // Relative limit, clamped to at most 1; the absolute values are not touched.
    void setRelative (bool vertical, bool isMaximum, float value);
    void clearRelative (bool vertical, bool isMaximum);
    bool hasRelative (bool vertical) const;

    // Overwrites the effective limits from the relative ones, as fractions of the reference
    // size (rounded half to even); nothing happens unless the reference has a positive area.
    void applyRelative (juce::Rectangle<int> reference);
    // Restores the effective limits that have a relative value from the base values.
    void resetRelative();
    // Narrows one axis into a range unless it already lies inside it.
    void constrainAxis (bool vertical, SizeRange range);
    // Grows both axes by a border (left + right, top + bottom).
    void expandBy (const juce::BorderSize<int>& border);

    // Range combiners of a row or column: sizes add up along the main axis and the largest
    // wins across it. Both raise the maximum to the minimum when it ends below.
    static SizeRange sum (SizeRange a, SizeRange b);
    static SizeRange stackMax (SizeRange a, SizeRange b);
};

// Reads a rectangle along one axis: (y, height) for vertical, (x, width) for horizontal.
inline int positionOn (juce::Rectangle<int> r, bool vertical) { return vertical ? r.getY() : r.getX(); }
inline int lengthOn (juce::Rectangle<int> r, bool vertical) { return vertical ? r.getHeight() : r.getWidth(); }
} // namespace vantor::Layout
