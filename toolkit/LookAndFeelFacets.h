#pragma once

#include "toolkit/DrawHelpers.h"
#include "toolkit/vntLookAndFeel.h"

namespace vantor
{

/** Base of the toolkit's facets: small look-and-feels that give one kind of control the box look
    of DrawHelpers and inherit everything else from vntLookAndFeel. The facet copies the helpers'
    whole configuration stack; later changes to the creator's object do not reach it.
    Message thread only; must outlive the components that use it. */
class DrawHelperLookAndFeel : public vntLookAndFeel
{
public:
    explicit DrawHelperLookAndFeel (const DrawHelpers& helpers);
    ~DrawHelperLookAndFeel() override;

protected:
    DrawHelpers drawHelpers;
};

/** Buttons as boxes: the outline shows on (toggled) over highlighted; pressed is not shown and a
    disabled button uses the enabled style. */
class ButtonLookAndFeel : public DrawHelperLookAndFeel
{
public:
    explicit ButtonLookAndFeel (const DrawHelpers& helpers);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background, bool highlighted,
                               bool down) override;

    /** When false, each button is filled with the background colour it passes in. */
    bool ignoreButtonColour = true;
};

/** A text editor as a box, with an optional fixed text drawn at its top left. */
class TextEditorLookAndFeel : public DrawHelperLookAndFeel
{
public:
    TextEditorLookAndFeel (const DrawHelpers& helpers, juce::String backgroundText);

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    juce::String backgroundText;
};

/** A toggle button as a box with one caption for on and one for off. */
class TextToggleButtonLookAndFeel : public DrawHelperLookAndFeel
{
public:
    TextToggleButtonLookAndFeel (const DrawHelpers& helpers, juce::String onText, juce::String offText);

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;

    juce::String onText;
    juce::String offText;
};

/** Joined rows of icon buttons: the leftmost (not connected on its left) shows leftIcon, the
    rightmost (connected on its left only) rightIcon, the middle ones none. Icons are drawn as
    masks in the outline colour of the button's state. */
class IconButtonLookAndFeel : public DrawHelperLookAndFeel
{
public:
    IconButtonLookAndFeel (const DrawHelpers& helpers, juce::Image leftIcon, juce::Image rightIcon);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background, bool highlighted,
                               bool down) override;

    juce::Image leftIcon;
    juce::Image rightIcon;
};

/** A text editor with a button joined to its right side: both halves drawn as one box. */
class EditorWithButtonLookAndFeel : public DrawHelperLookAndFeel
{
public:
    explicit EditorWithButtonLookAndFeel (const DrawHelpers& helpers);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background, bool highlighted,
                               bool down) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
};

} // namespace vantor
