#pragma once

#include "SizeLimits.h"

#include <memory>
#include <vector>

namespace vantor::Layout
{
class Section;

// Places the child Sections of a Section. The child list is passed by value so that an
// arranger may add temporary items (spacers) to its own copy. Message thread only.
class ArrangerBase
{
public:
    virtual ~ArrangerBase() = default;
    // The combined limits of the children.
    virtual SizeLimits getSizeLimits (std::vector<Section*> children) const = 0;
    // Gives each child its bounds within the area.
    virtual void arrange (std::vector<Section*> children, juce::Rectangle<int> area) = 0;
    // The rectangle the children cover at their natural sizes when stacked.
    virtual juce::Rectangle<int> getNaturalBounds (std::vector<Section*> children) const = 0;
};

// A row (left to right) or a column (top to bottom), with optional spacers between, before
// and after the items. Space is handed out one pixel at a time, so small items catch up with
// larger ones first; items are packed from the start and space beyond the children's combined
// maximum stays empty at the end. Message thread only; allocates the temporary spacers.
class BasicArranger : public ArrangerBase
{
public:
    enum Arrangement
    {
        horizontal = 0,
        vertical = 1
    };

    // Bits of childSpacerPlacement.
    enum SpacerPlacement
    {
        spacerNone = 0,
        spacerBetween = 1,
        spacerBefore = 2,
        spacerAfter = 4
    };

    struct Settings
    {
        int arrangement = vertical;
        // 0: relative sizes refer to the whole area; 1: to what is left after the minimum
        // main-axis sizes of the items without a relative size on that axis.
        int relativeSizeMode = 0;
        SizeRange childSpacerSize { 0, maxLayoutSize };
        int childSpacerPlacement = spacerNone;
    };

    BasicArranger() = default;
    explicit BasicArranger (const Settings& settings);

    int getArrangement() const { return settings.arrangement; }
    void setArrangement (int arrangement) { settings.arrangement = arrangement; }
    static int otherArrangement (int arrangement) { return arrangement == vertical ? horizontal : vertical; }

    int getRelativeSizeMode() const { return settings.relativeSizeMode; }
    void setRelativeSizeMode (int mode) { settings.relativeSizeMode = mode; }

    SizeRange getChildSpacerSize() const { return settings.childSpacerSize; }
    // Stores {min, max(min, max)}.
    void setChildSpacerSize (int min, int max);

    int getChildSpacerPlacement() const { return settings.childSpacerPlacement; }
    void setChildSpacerPlacement (int placement) { settings.childSpacerPlacement = placement; }

    SizeLimits getSizeLimits (std::vector<Section*> children) const override;
    void arrange (std::vector<Section*> children, juce::Rectangle<int> area) override;
    juce::Rectangle<int> getNaturalBounds (std::vector<Section*> children) const override;

private:
    bool isVertical() const { return settings.arrangement == vertical; }
    // Inserts spacers into the list; the returned owners keep them alive for the call.
    std::vector<std::unique_ptr<Section>> insertSpacers (std::vector<Section*>& items) const;
    std::unique_ptr<Section> makeSpacer() const;
    juce::Rectangle<int> relativeReference (const std::vector<Section*>& items, juce::Rectangle<int> area) const;

    Settings settings;
};
} // namespace vantor::Layout
