#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

/** Colour ids the painters look up on a component or its look-and-feel. Button ids come in an
    "on" form and an "off" form (on + 5); the generic ids are the last fallback. */
enum PainterColourIds : int
{
    textColourId = 0x200000,
    fillColourId = 0x200001,
    outlineColourId = 0x200002,
    shadowColourId = 0x200003,

    buttonTextColourId = 0x200100,
    buttonFillColourId = 0x200101,
    buttonOutlineColourId = 0x200102,
    buttonOutlineOverColourId = 0x200103,
    buttonShadowColourId = 0x200104,
    buttonTextOffColourId = 0x200105,
    buttonFillOffColourId = 0x200106,
    buttonOutlineOffColourId = 0x200107,
    buttonOutlineOverOffColourId = 0x200108,
    buttonShadowOffColourId = 0x200109,

    switchKnobColourId = 0x200201,
    switchKnobOffColourId = 0x200202
};

/** The colour of the first id in the list that the component itself or else its look-and-feel
    defines; defaultColour when none does. The component must be alive. Message thread. */
juce::Colour lookUpColour (const juce::WeakReference<juce::Component>& component, const juce::Array<int>& colourIds,
                           juce::Colour defaultColour);

/** A rounded box with an optional fill, an edge shadow fading downwards and inwards, and an
    outline inside the area. Draws nothing for an empty area. */
void paintRoundedBox (juce::Graphics& g, const juce::Rectangle<float>& area, float cornerSize, float outlineThickness,
                      juce::FillType fill, juce::FillType outlineFill, float shadowWidth, juce::Colour shadowColour);

/** A vertical switch at the button's left with a knob at the top (on) or bottom (off), and its
    on and off texts beside it when there is room. Colours and sizes come from the button's
    painter colours and properties; a disabled button is drawn at half brightness. */
void paintSwitchButton (juce::Graphics& g, juce::Button& button);

/** A rounded box with the button's on or off text centred in it, styled like paintSwitchButton. */
void paintTextButton (juce::Graphics& g, juce::Button& button);

} // namespace vantor
