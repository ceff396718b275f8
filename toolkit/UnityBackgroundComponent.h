#pragma once
// The about box's background: a title layout and a copyright line, painted through the
// look-and-feel's drawUnityBackground (the box sizes it and paints it; it is not a child).
// Message thread.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{
class UnityBackgroundComponent : public juce::Component
{
public:
    struct vntLookAndFeelMethods
    {
        virtual ~vntLookAndFeelMethods() = default;
        virtual void drawUnityBackground (juce::Graphics& g, UnityBackgroundComponent& background, bool drawVersion) = 0;
    };

    // The copyright line is laid out in the fonts of the effective look-and-feel at construction.
    explicit UnityBackgroundComponent (const juce::TextLayout& title);

    const juce::TextLayout& getTitleLayout() const { return titleLayout; }
    const juce::TextLayout& getCopyrightLayout() const { return copyrightLayout; }
    void setTitleLayout (const juce::TextLayout& layout) { titleLayout = layout; }

    // The copyright text of a year: "Copyright © <year> " then the maker's name.
    static juce::AttributedString createCopyrightText (int year, const juce::Font& textFont, const juce::Font& nameFont);

private:
    juce::TextLayout titleLayout;
    juce::TextLayout copyrightLayout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UnityBackgroundComponent)
};
} // namespace vantor
