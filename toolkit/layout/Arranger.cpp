/*
 * Lays out a section's children in one row or column, with spacer sections optionally inserted
 * before, between or after them. The combined limits sum the children's ranges along the main axis
 * and take their stackMax across it. arrange starts each item at its minimum main size, hands out
 * the remaining space pixel by pixel, then places the items end to end with their justification on
 * the cross axis. Relative limits are resolved against the area before sizes are read and reset
 * afterwards.
 */
#include "Arranger.h"

#include "Section.h"

#include <algorithm>

namespace vantor::Layout
{
BasicArranger::BasicArranger (const Settings& s) : settings (s)
{
    // Passing through the setter raises a maximum below the minimum, e.g. {8, 4} becomes {8, 8}.
    setChildSpacerSize (s.childSpacerSize.min, s.childSpacerSize.max);
}

void BasicArranger::setChildSpacerSize (int min, int max)
{
    settings.childSpacerSize = { min, std::max (min, max) };
}

std::unique_ptr<Section> BasicArranger::makeSpacer() const
{
    auto spacer = std::make_unique<Section> (juce::String());
    // The spacer has no arranger of its own, and its size is capped at maxLayoutSize on both axes.
    spacer->setArranger (nullptr);
    const auto size = settings.childSpacerSize;
    spacer->setMinSize (size.min, size.min);
    spacer->setMaxSize (std::min (size.max, maxLayoutSize), std::min (size.max, maxLayoutSize));
    // A spacer takes room only along the main axis.
    auto& limits = spacer->getLimits();
    limits.effectiveRange (! isVertical()) = { 0, 0 };
    limits.baseRange (! isVertical()) = { 0, 0 };
    spacer->setBounds ({ 0, 0, size.min, size.min });
    return spacer;
}

std::vector<std::unique_ptr<Section>> BasicArranger::insertSpacers (std::vector<Section*>& items) const
{
    // The returned vector owns the spacers while items holds only raw pointers to them, so callers
    // keep it alive for as long as they use items.
    std::vector<std::unique_ptr<Section>> spacers;
    const int placement = settings.childSpacerPlacement;
    if (placement == spacerNone)
        return spacers;

    auto newSpacer = [&] {
        spacers.push_back (makeSpacer());
        return spacers.back().get();
    };

    const auto itemCount = static_cast<int> (items.size());
    if ((placement & spacerAfter) != 0)
        items.push_back (newSpacer());
    // Only between the children themselves: the spacer appended above is no item, so no
    // second spacer goes in front of it.
    if ((placement & spacerBetween) != 0)
        for (int i = itemCount - 1; i >= 1; --i)
            if (items[(size_t) i]->getEffectiveVisibility() != Visibility::collapsed)
                items.insert (items.begin() + i, newSpacer());
    // The front spacer goes in after the between pass so that pass's indices still start at the
    // first child; that pass walks backwards so each insert leaves unvisited indices in place,
    // e.g. visible A, B, C become A, s, B, s, C.
    if ((placement & spacerBefore) != 0)
        items.insert (items.begin(), newSpacer());
    return spacers;
}

SizeLimits BasicArranger::getSizeLimits (std::vector<Section*> children) const
{
    auto result = SizeLimits::collapsed();
    // children is a copy, so the spacers join only this measurement, and spacers keeps them alive
    // through the loop.
    const auto spacers = insertSpacers (children);
    const bool v = isVertical();
    for (auto* item : children)
    {
        const auto limits = item->getSizeLimits();
        // Along the main axis the ranges add up; across it they are combined with stackMax.
        result.effectiveRange (v) = SizeLimits::sum (result.effectiveRange (v), limits.effectiveRange (v));
        result.effectiveRange (! v) = SizeLimits::stackMax (result.effectiveRange (! v), limits.effectiveRange (! v));
    }
    result.base[0] = result.effective[0];
    result.base[1] = result.effective[1];
    return result;
}

namespace
{
// One entry per section or spacer: main and cross are its effective ranges, size its main size as
// it grows from main.min, and active turns false once the item is found at main.max.
struct Item
{
    Section* section = nullptr;
    bool isSpacer = false;
    SizeRange main;
    SizeRange cross;
    int size = 0;
    bool active = true;
};

// Hands out the space one pixel per step, starting with the second item, so that items
// sitting at a positive minimum wait until another item has caught up with them.
void distribute (std::vector<Item>& items, int sum, int target)
{
    const int count = static_cast<int> (items.size());
    int activeCount = count;
    // Starting at count makes the first step land on index 1, or 0 for a single item.
    int index = count;
    while (sum < target && activeCount > 0)
    {
        index = (index + 1) % count;
        auto& item = items[(size_t) index];
        if (! item.active)
            continue;

        // Minima 10 and 0 start at sizes 10 and 0, and the first grows only once the second
        // reaches 10. With one active item left it is never skipped, so the loop can finish.
        if (item.main.min > 0 && item.size <= item.main.min && activeCount > 1)
        {
            bool othersSmaller = true;
            for (int j = 0; j < count && othersSmaller; ++j)
                othersSmaller = j == index || items[(size_t) j].size < item.size;
            if (othersSmaller)
                continue;
        }

        // An item at its maximum is deactivated on its turn instead of grown.
        if (item.size < item.main.max)
        {
            ++item.size;
            ++sum;
        }
        else
        {
            item.active = false;
            --activeCount;
        }
    }
}

int targetSize (int available, SizeRange combined)
{
    // With range {80, 200}, 50 gives 80 and the items overflow; 300 gives 200.
    return available < combined.min ? combined.min : std::min (available, combined.max);
}

// Packs the items from the start of the main axis; each item's justification aligns it on the
// cross axis within the area (along the main axis its extent is itself, so nothing moves).
void place (const std::vector<Item>& items, juce::Rectangle<int> area, int targetCross, bool vertical)
{
    int offset = 0;
    for (const auto& item : items)
    {
        // The cross size is the target, capped by the item's own maximum.
        const int crossSize = std::min (item.cross.max, targetCross);
        auto r = vertical ? juce::Rectangle<int> (area.getX(), area.getY() + offset, crossSize, item.size)
                          : juce::Rectangle<int> (area.getX() + offset, area.getY(), item.size, crossSize);

        const int justification = item.section->getJustification();
        const int extentWidth = vertical ? area.getWidth() : r.getWidth();
        const int extentHeight = vertical ? r.getHeight() : area.getHeight();
        if ((justification & juce::Justification::horizontallyCentred) != 0)
            r.translate ((extentWidth - r.getWidth()) / 2, 0);
        else if ((justification & juce::Justification::right) != 0)
            r.translate (extentWidth - r.getWidth(), 0);
        if ((justification & juce::Justification::verticallyCentred) != 0)
            r.translate (0, (extentHeight - r.getHeight()) / 2);
        else if ((justification & juce::Justification::bottom) != 0)
            r.translate (0, extentHeight - r.getHeight());

        // Spacers advance the offset but are given no bounds.
        offset += item.size;
        if (! item.isSpacer)
            item.section->setBounds (r);
    }
}
} // namespace

// The area that relative sizes refer to: in mode 1, less the minimum main sizes of the items
// that have no relative size on the main axis.
juce::Rectangle<int> BasicArranger::relativeReference (const std::vector<Section*>& items, juce::Rectangle<int> area) const
{
    if (settings.relativeSizeMode != 1)
        return area;
    const bool v = isVertical();
    int mainSize = lengthOn (area, v);
    for (auto* item : items)
    {
        const auto& rel = item->getLimits().relativeRange (v);
        // Only items with no relative limit on the main axis give up their minimum, never more
        // than remains; e.g. width 300 and one such item of minimum 100 leave a reference width of
        // 200.
        if (rel.min == noRelativeLimit && rel.max == noRelativeLimit)
            mainSize -= std::min (item->getSizeLimits().effectiveRange (v).min, mainSize);
    }
    return v ? area.withHeight (mainSize) : area.withWidth (mainSize);
}

void BasicArranger::arrange (std::vector<Section*> children, juce::Rectangle<int> area)
{
    if (children.empty())
        return;

    auto list = children;
    const auto spacers = insertSpacers (list);
    const bool v = isVertical();

    // Relative limits go onto every item, spacers included, before any size limit is read, since
    // the ranges below depend on them.
    const auto reference = relativeReference (list, area);
    for (auto* item : list)
        item->getLimits().applyRelative (reference);

    // getSizeLimits inserts its own spacers into a fresh copy of children, so the combined range
    // includes them too.
    const auto combined = getSizeLimits (children);
    const int targetWidth = targetSize (area.getWidth(), combined.effectiveRange (false));
    const int targetHeight = targetSize (area.getHeight(), combined.effectiveRange (true));

    std::vector<Item> items;
    int sum = 0;
    for (auto* section : list)
    {
        const auto limits = section->getSizeLimits();
        const bool isSpacer = std::any_of (spacers.begin(), spacers.end(), [section] (const auto& p) { return p.get() == section; });
        Item item { section, isSpacer, limits.effectiveRange (v), limits.effectiveRange (! v) };
        // Every item starts at its minimum main size, and distribute grows it from there towards
        // the main target.
        item.size = item.main.min;
        sum += item.main.min;
        items.push_back (item);
    }

    distribute (items, sum, v ? targetHeight : targetWidth);
    place (items, area, v ? targetWidth : targetHeight, v);

    // Only children are reset; the spacers are destroyed with spacers when the call returns.
    for (auto* child : children)
        child->getLimits().resetRelative();
}

juce::Rectangle<int> BasicArranger::getNaturalBounds (std::vector<Section*> children) const
{
    // Each kept item sits after the union so far along the main axis, at 0 across it; collapsed
    // items and empty natural sizes add nothing.
    const auto spacers = insertSpacers (children);
    juce::Rectangle<int> united;
    for (auto* item : children)
    {
        if (item->getEffectiveVisibility() == Visibility::collapsed)
            continue;
        const auto natural = item->getNaturalSize();
        const juce::Rectangle<int> r (isVertical() ? 0 : united.getWidth(), isVertical() ? united.getHeight() : 0,
                                      natural.getWidth(), natural.getHeight());
        if (r.getWidth() <= 0 || r.getHeight() <= 0)
            continue;
        united = united.isEmpty() ? r : united.getUnion (r);
    }
    return united;
}
} // namespace vantor::Layout
