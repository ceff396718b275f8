#pragma once
// Base of every laid-out panel and control of the editor: a component that knows the smallest
// size it can be drawn at, and one of four rules for how it takes a size it is asked for.

#include <juce_gui_basics/juce_gui_basics.h>

namespace TessalinePitchV2
{

class MinSizedComponent : public juce::Component
{
public:
    // Sets the size by the component's rule, keeping its position.
    virtual void resizeTo(int width, int height) = 0;

    int getMinWidth() const noexcept { return minWidth; }
    int getMinHeight() const noexcept { return minHeight; }

protected:
    int minWidth = 0;
    int minHeight = 0;
};

// Grows in both directions, never below its minimum.
class MinSizedScalable : public MinSizedComponent
{
public:
    void resizeTo(int width, int height) override;
};

// Always exactly its minimum.
class MinSizedNotScalable : public MinSizedComponent
{
public:
    void resizeTo(int width, int height) final;
};

// Grows in width only.
class MinSizedWidthScalable : public MinSizedComponent
{
public:
    void resizeTo(int width, int height) final;
};

// Grows in height only.
class MinSizedHeightScalable : public MinSizedComponent
{
public:
    void resizeTo(int width, int height) final;
};

} // namespace TessalinePitchV2
