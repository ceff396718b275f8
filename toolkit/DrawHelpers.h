#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>

namespace vantor
{

/** Paints the toolkit's box look: a rounded rectangle with a flat fill, shades along its top and
    side edges that fade to transparent, and an outline whose colour follows the control's state.

    Colours and sizes come from the top of a stack of configurations, so that a painter can change
    a value for one drawing and restore it afterwards. Nothing is cached between calls.
    Message thread only; not shared between threads. */
class DrawHelpers
{
public:
    /** The look of a box in one enabled state; sizes in pixels. */
    struct StateStyle
    {
        juce::Colour fillColour;
        juce::Colour topShadeColour;
        juce::Colour sideShadeColour;
        juce::Colour outlineColour;
        juce::Colour outlineHighlightedColour;
        juce::Colour outlineOnColour;
        float cornerSize = 0.0f;
        float shadeSize = 0.0f;
        float outlineThickness = 0.0f;
    };

    struct Configuration
    {
        StateStyle enabled;
        StateStyle disabled;
    };

    /** Pushes a copy of the top configuration for its lifetime; must end before its DrawHelpers. */
    class ScopedConfiguration
    {
    public:
        explicit ScopedConfiguration (DrawHelpers& owner);
        virtual ~ScopedConfiguration();

        /** The scope's own copy, free to change until the scope ends. */
        Configuration& getConfiguration();

    private:
        DrawHelpers* helpers;

        JUCE_DECLARE_NON_COPYABLE (ScopedConfiguration)
    };

    explicit DrawHelpers (const Configuration& initial);

    void pushConfiguration();
    /** Leaves the bottom configuration in place. */
    void popConfiguration();

    Configuration& getConfiguration();
    const Configuration& getConfiguration() const;
    StateStyle getStyle (bool enabled) const;
    /** On wins over highlighted. */
    juce::Colour getOutlineColour (bool on, bool highlighted, bool enabled) const;

    /** Connected edges use juce::Button::ConnectedEdgeFlags; their corners stay square. */
    juce::Path createBoxPath (juce::Rectangle<float> area, int connectedEdges, bool enabled) const;
    /** Fill, shades along the unconnected top and side edges, then the outline. Boxes are drawn
        at the component's origin: the shade gradients are anchored there. */
    void drawBox (juce::Graphics& g, juce::Rectangle<float> area, bool on, bool highlighted,
                  bool enabled, int connectedEdges) const;
    void drawBox (juce::Graphics& g, juce::Rectangle<float> area, bool on, bool highlighted,
                  int connectedEdges) const;
    void fillBackground (juce::Graphics& g, const juce::Path& path, bool enabled) const;
    /** Top, left and right shades whatever the connected edges. */
    void drawShades (juce::Graphics& g, const juce::Path& path, bool enabled) const;
    /** edge: juce::Justification::left, right, top or bottom. */
    void drawShade (juce::Graphics& g, const juce::Path& path, int edge, bool enabled) const;
    void drawOutline (juce::Graphics& g, juce::Path path, bool on, bool highlighted, bool enabled) const;

    /** Strokes the path shrunk by half a pixel on every side, so a one-pixel line lies exactly
        inside its bounds. A path of zero width or height draws nothing. */
    static void strokeInside (juce::Graphics& g, juce::Path path, const juce::FillType& fill, float thickness);
    /** A gradient from colour at the edge to the same colour at alpha 0, size pixels deep. */
    static void drawEdgeShade (juce::Graphics& g, const juce::Path& path, int edge, float size, juce::Colour colour);
    static juce::Path createRoundedBox (juce::Rectangle<float> area, float cornerSize);
    /** The text's glyph outlines, shrunk to fit the area when larger and placed by the
        justification's left/right/top/bottom flags (else centred). An area of zero width or
        height leaves the outline unscaled. */
    static juce::Path createTextPath (const juce::String& text, juce::Font font,
                                      juce::Rectangle<float> area, int justification);
    /** Draws the image as a mask in the current colour, centred, halved until it fits. */
    static void drawIconCentred (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area);
    static void drawImageAsMask (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area,
                                 juce::RectanglePlacement placement);
    /** A triangle pointing up (or down), fitted into the area and scaled about its centre. */
    static void drawArrow (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour,
                           float scale, float heightRatio, bool pointDown);

private:
    void fillShade (juce::Graphics& g, const juce::Path& path, int edge, const StateStyle& style) const;

    std::deque<Configuration> configurations;
};

} // namespace vantor
