#pragma once
// Facets that give juce::Slider the toolkit's box look: a rotary knob as a ring with shades, a
// pointer outline and a unit caption (component property "unit"); a horizontal slider as a
// box with a value bar, a thumb line, a text that contrasts where the bar covers it and icons
// at both ends. Colours come from the slider, sizes and shades from the facet's DrawHelpers.
// Message thread.

#include <string>

#include "toolkit/LookAndFeelFacets.h"

namespace vantor
{
// Writes the display text of a value.
class ValueFormatter
{
public:
    virtual ~ValueFormatter() = default;
    virtual void convert (const double& value, std::string& text) = 0;
};

class RotarySliderLookAndFeel : public DrawHelperLookAndFeel
{
public:
    explicit RotarySliderLookAndFeel (const DrawHelpers& helpers);

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float startAngle, float endAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
};

struct LinearSliderSettings
{
    juce::String text;       // replaced on every paint when a formatter is set
    bool bipolar = false;    // the bar starts at origin instead of the left edge
    float origin = 0.0f;     // proportion of the inner width, clamped to 0..1
    bool fillBar = true;
    int thumbWidth = 2;      // also the inset of the travel at both ends
    juce::Image leftIcon;
    juce::Image rightIcon;
};

class LinearSliderLookAndFeel : public DrawHelperLookAndFeel
{
public:
    // The formatter (may be null) must outlive the facet's painting; the facet does not own it.
    LinearSliderLookAndFeel (const DrawHelpers& helpers, LinearSliderSettings settings,
                             ValueFormatter* valueFormatter = nullptr);

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    LinearSliderSettings getSettings() const { return settings; }

    // Where the text goes inside the inner area (t, t, innerWidth, innerHeight): all of it, or
    // for a bipolar slider the side of the origin u away from the bar.
    static juce::Rectangle<int> getTextArea (bool bipolar, float sliderPos, float u, int t, int innerWidth,
                                             int innerHeight);

private:
    LinearSliderSettings settings;
    ValueFormatter* valueFormatter;
};
} // namespace vantor
