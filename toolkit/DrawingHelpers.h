#pragma once
// Drawing shared by the toolkit's panels, dialogs, buttons and the about box: the rounded
// panel background and outline, the state outline of controls, the inner shadow, and the
// about box's title text. Message thread, inside paint calls.

#include <juce_gui_basics/juce_gui_basics.h>

#include "toolkit/ToolkitColours.h"

namespace vantor
{
// The defaults of a bevel, for callers that draw bevels themselves.
struct BevelStyle
{
    juce::Colour shadowClear { 0x00000000 };
    juce::Colour shadowDark { (colours::shadowBase & 0x00ffffffu) | 0xcc000000u };
    juce::Colour shadowLight { (colours::shadowBase & 0x00ffffffu) | 0x33000000u };
    juce::Colour outlineNormal { colours::outlineNormal };
    juce::Colour outlineMouseOver { colours::outlineMouseOver };
    juce::Colour outlinePressed { colours::outlinePressed };
    float cornerSize = 4.0f;
    float shadowDepth = 5.0f;
    float outlineWidth = 1.0f;
    float reserved[7] {};
    float scale = 1.0f;
};

juce::Path createRoundedRectPath (juce::Rectangle<float> area, float cornerSize);
// The line through the points with its corners rounded; closed after the rounding when
// `closed`, so the corners where it closes stay sharp.
juce::Path createRoundedPolyline (std::initializer_list<juce::Point<float>> points, float cornerSize, bool closed);
// The panels' rounded rectangle (corner 6).
juce::Path createPanelShape (juce::Rectangle<float> area);

void fillPanelBackground (juce::Graphics& g, int width, int height);
void drawPanelOutline (juce::Graphics& g, int width, int height);
void drawPanelBackground (juce::Graphics& g, int width, int height);
void drawPanelBackground (juce::Graphics& g, const juce::Component& component);

juce::Colour getStateOutlineColour (bool pressed, bool mouseOver);
// Red, green and blue each keep `keep` of their distance to white (lifted) or to black
// (scaled), truncated to whole values; alpha stays.
juce::Colour liftedTowardsWhite (juce::Colour c, double keep);
juce::Colour scaledTowardsBlack (juce::Colour c, double keep);
void drawStateOutline (juce::Graphics& g, const juce::Component& component, bool mouseOver, bool pressed);

// Three soft bands inside area: the top (deepest), the right and the left edge.
void drawInnerShadow (juce::Graphics& g, juce::Rectangle<int> area, float cornerSize);

// firstWord in Medium white, then the product name in grey: its lower-case prefix (up to the
// first capital A-Z) in Light, the rest in Medium. Roboto 17, top-left, width 1000.
juce::TextLayout createTitleLayout (const juce::String& firstWord, const juce::String& productName);
} // namespace vantor
