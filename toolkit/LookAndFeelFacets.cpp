/*
 * Draws each facet's control through its copied DrawHelpers: every method first draws the box with
 * drawHelpers.drawBox, passing toggle state, hover, enabled flag and joined edges, then adds any
 * text or icon on top.
 */
#include "toolkit/LookAndFeelFacets.h"

namespace vantor
{

namespace
{
juce::Rectangle<float> boundsOf (const juce::Component& c) { return c.getLocalBounds().toFloat(); }

constexpr int connectedOnLeft = juce::Button::ConnectedOnLeft;
constexpr int connectedOnRight = juce::Button::ConnectedOnRight;
} // namespace

DrawHelperLookAndFeel::DrawHelperLookAndFeel (const DrawHelpers& helpers) : drawHelpers (helpers) {}

DrawHelperLookAndFeel::~DrawHelperLookAndFeel() = default;

ButtonLookAndFeel::ButtonLookAndFeel (const DrawHelpers& helpers) : DrawHelperLookAndFeel (helpers) {}

void ButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                              bool highlighted, bool)
{
    DrawHelpers::ScopedConfiguration scope (drawHelpers);

    // By default the configured fill stands; the colour goes into the scope's configuration rather
    // than the facet's own.
    if (! ignoreButtonColour)
        scope.getConfiguration().enabled.fillColour = background;

    // Enabled is always passed as true, so a disabled button looks like an enabled one.
    drawHelpers.drawBox (g, boundsOf (button), button.getToggleState(), highlighted, true,
                         button.getConnectedEdgeFlags());
}

TextEditorLookAndFeel::TextEditorLookAndFeel (const DrawHelpers& helpers, juce::String text)
    : DrawHelperLookAndFeel (helpers), backgroundText (std::move (text))
{
}

void TextEditorLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height,
                                                      juce::TextEditor& editor)
{
    // Never drawn as on; highlighted while the mouse is over the editor or any of its children,
    // even when disabled.
    drawHelpers.drawBox (g, boundsOf (editor), false, editor.isMouseOver (true), true, 0);

    if (backgroundText.isEmpty())
        return;

    // Restores the colour and origin afterwards, so the editor's own text drawing is not shifted.
    juce::Graphics::ScopedSaveState state (g);
    g.setColour (editor.findColour (juce::TextEditor::textColourId));
    g.setOrigin (4, 5);
    g.drawText (backgroundText, 0, 0, width, height, juce::Justification::topLeft, false);
}

TextToggleButtonLookAndFeel::TextToggleButtonLookAndFeel (const DrawHelpers& helpers, juce::String on,
                                                          juce::String off)
    : DrawHelperLookAndFeel (helpers), onText (std::move (on)), offText (std::move (off))
{
}

void TextToggleButtonLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted,
                                                    bool)
{
    auto colour = button.findColour (juce::ToggleButton::textColourId);
    const bool enabled = button.isEnabled();

    // A disabled caption keeps 30% of its alpha: 200 becomes 60.
    if (! enabled)
        colour = colour.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (colour.getAlpha() * 0.3f)));

    drawHelpers.drawBox (g, boundsOf (button), button.getToggleState(), highlighted, enabled, 0);

    if (onText.isEmpty() && offText.isEmpty())
        return;

    g.setColour (colour);
    g.drawFittedText (button.getToggleState() ? onText : offText, 0, 0, button.getWidth(), button.getHeight(),
                      juce::Justification::centred, 1, 0.0f);
}

IconButtonLookAndFeel::IconButtonLookAndFeel (const DrawHelpers& helpers, juce::Image left, juce::Image right)
    : DrawHelperLookAndFeel (helpers), leftIcon (std::move (left)), rightIcon (std::move (right))
{
}

void IconButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                  bool highlighted, bool)
{
    const auto edges = button.getConnectedEdgeFlags();
    const bool on = button.getToggleState();

    drawHelpers.drawBox (g, boundsOf (button), on, highlighted, true, edges);

    // The icon area leaves out the top pixel row.
    const juce::Rectangle<int> iconArea (0, 1, button.getWidth(), juce::jmax (0, button.getHeight() - 1));

    const juce::Image* icon = nullptr;

    // Not joined on the left (leftmost or standalone): left icon; joined on the left but not the
    // right (rightmost): right icon; joined on both: no icon.
    if ((edges & connectedOnLeft) == 0)
        icon = &leftIcon;
    else if ((edges & connectedOnRight) == 0)
        icon = &rightIcon;

    if (icon == nullptr)
        return;

    // The colour is set first because the icon is drawn as a mask in the current colour.
    g.setColour (drawHelpers.getOutlineColour (on, highlighted, button.isEnabled()));
    DrawHelpers::drawIconCentred (g, *icon, iconArea);
}

EditorWithButtonLookAndFeel::EditorWithButtonLookAndFeel (const DrawHelpers& helpers)
    : DrawHelperLookAndFeel (helpers)
{
}

void EditorWithButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                        bool highlighted, bool)
{
    // The button is drawn joined on its left and the editor on its right, so the pair meets as one
    // box; unlike the button, the editor shows hover only when enabled.
    drawHelpers.drawBox (g, boundsOf (button), false, highlighted, true, connectedOnLeft);
}

void EditorWithButtonLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int, int, juce::TextEditor& editor)
{
    const bool highlighted = editor.isMouseOver (true) && editor.isEnabled();
    drawHelpers.drawBox (g, boundsOf (editor), false, highlighted, true, connectedOnRight);
}

} // namespace vantor
