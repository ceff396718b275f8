#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor::Components
{

/** A drawable button whose images come from SVG text, recoloured from the button's own colour
    ids and given a blurred shadow. The image keeps its size and is placed by a justification. */
class SvgButton : public juce::DrawableButton
{
public:
    /** normalSvg and onSvg may be null (no image); a negative colour id means no recolouring. */
    SvgButton (const juce::String& name, const char* normalSvg, const char* onSvg = nullptr, int normalColourId = -1,
               int onColourId = -1, bool fadeOnHoverAndWhenDisabled = false);

    /** Rebuilds the images from the SVG texts, colours and shadow. */
    void updateImages();

    /** The current image at its own size, placed inside the edge indent by imageJustification
        (corners, centred left/right, centred; other values leave it where its drawable is). */
    juce::Rectangle<float> getImageBounds() const override;
    /** The same for the image's bounds grown about their centre by imageScale. */
    juce::Rectangle<float> getScaledImageBounds() const;

    void colourChanged() override;
    void lookAndFeelChanged() override;

    const char* normalSvg;
    const char* onSvg;
    int normalColourId;
    int onColourId;
    juce::DropShadow imageShadow { juce::Colours::transparentBlack, 0, {} };
    /** With an on image: show it while the mouse is over or down, else while toggled on. */
    bool onImageForOverAndDown = false;
    int imageJustification = juce::Justification::centred;
    float imageScale = 1.0f;

private:
    std::unique_ptr<juce::Drawable> makeImage (const char* svg, int colourId) const;
    juce::Rectangle<float> placed (juce::Rectangle<float> image) const;

    bool fades;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvgButton)
};

} // namespace vantor::Components
