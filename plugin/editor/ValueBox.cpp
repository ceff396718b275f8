/*
 * Shows one parameter's normalised value as text in semitones or percent and turns typed text back
 * into a value, with ChangeUnit switching between the two units. The editor's change messages
 * reach changeListenerCallback, which rewrites the text only when the value has moved. Typing goes
 * through labelTextChanged: it clamps the number, rewrites the text and sends the value to the
 * parameter inside one gesture. A click on the unit button flips its unit, then unitChanged
 * repaints, refreshes the text and tooltip, and calls the editor's keepStateWithProcessor.
 * saveState and restoreState keep the unit as an integer attribute named after the parameter's id.
 */
#include "editor/ValueBox.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "editor/EditorHelpers.h"
#include "editor/EditorImages.h"
#include "editor/EditorPalette.h"
#include "editor/TessalineFonts.h"
#include "editor/TessalinePluginEditorV2.h"
#include "toolkit/DrawingHelpers.h"

namespace TessalinePitchV2
{

namespace
{
// Outline colours for the idle, hovered and pressed states. The two bracket sections and the
// divider between them are drawn in these.
const juce::Colour idleOutline{ palette::outline };
const juce::Colour hoverOutline{ palette::outlineHover };
const juce::Colour pressedOutline{ palette::selected };
const juce::Colour valueColour{ 0xff73e0e0 };

// v with two decimals in the C form: a host may run under a locale with a decimal comma,
// which printf-style formatting would follow.
juce::String twoDecimals(double v)
{
    char text[400]; // the longest double in fixed notation has 309 integer digits
    const auto [end, error] = std::to_chars(text, text + sizeof(text), v, std::chars_format::fixed, 2);
    // When to_chars fails, the result is an empty string, never a partial number.
    return error == std::errc() ? juce::String(text, size_t(end - text)) : juce::String();
}

// Strokes the points as a single path one pixel wide, with curved joins and rounded ends.
void strokeBracket(juce::Graphics& g, std::initializer_list<juce::Point<float>> points, juce::Colour colour)
{
    g.setColour(colour);
    g.strokePath(vantor::createRoundedPolyline(points, 4.0f, false),
                 juce::PathStrokeType(1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

juce::String formatSignedValue(double v)
{
    const auto text = twoDecimals(v);
    // Examples: 1.5 gives "+1.50" and 0 gives "+0.00"; -3.25 gives " -3.25", padded to six
    // characters, while -12 gives "-12.00" unchanged.
    return v >= 0.0 ? "+" + text : text.paddedLeft(' ', 6);
}

juce::String normalisedValueToText(float value, int unit)
{
    // Normalised 0..1 maps linearly onto -12..+12 semitones. For 0.75 that is 6 semitones,
    // "+6.00"; in percent it is 2^(6/12)*100, "+141.42". Any other unit shows the normalised value
    // itself with two decimals.
    const double semitones = (2.0 * double(value) - 1.0) * 12.0;
    if (unit == semitonesUnit)
        return formatSignedValue(semitones);
    if (unit == percentUnit)
        return formatSignedValue(std::pow(2.0, semitones / 12.0) * 100.0);
    return twoDecimals(double(value));
}

float textToNormalisedValue(const juce::String& text, int unit)
{
    // Either mark reads as the decimal one; the framework's reading is the C form's.
    const double v = text.replaceCharacter(',', '.').getDoubleValue();
    // This is the inverse of normalisedValueToText. Semitones "+6.00" give (0.5 + 1) / 2 = 0.75.
    // Percent "200" gives (1 + 1) / 2 = 1, and "50" gives 0.
    if (unit == semitonesUnit)
        return float((v / 12.0 + 1.0) / 2.0);
    if (unit == percentUnit)
        return float((std::log2(v / 100.0) + 1.0) / 2.0);
    return float(v);
}

// --- unit button ------------------------------------------------------------------------

ChangeUnit::ChangeUnit()
    : noteImage(EditorImages::note()), percentImage(EditorImages::percent())
{
    setTooltip(unitSwitchTooltip);
}

void ChangeUnit::paint(juce::Graphics& g)
{
    if (unit == semitonesUnit)
        drawHalfSizeImage(g, noteImage, { 5, 3 }, {}, false);
    else
        drawHalfSizeImage(g, percentImage, { 5, 4 }, {}, false);
}

// The parent box is repainted, not this button, because the box's paintOverChildren draws this
// button's outline from its hover and press state.
void ChangeUnit::repaintBox()
{
    if (auto* box = getParentComponent())
        box->repaint();
}

void ChangeUnit::mouseDown(const juce::MouseEvent&)
{
    // The unit flips on the press, not on release. Any unit other than semitones becomes
    // semitones.
    unit = unit == semitonesUnit ? percentUnit : semitonesUnit;
    repaintBox();
    // Only a TextBoxCombo parent is told, so that it can rewrite its text for the new unit.
    if (auto* box = dynamic_cast<TextBoxCombo*>(getParentComponent()))
        box->unitChanged();
}

void ChangeUnit::mouseUp(const juce::MouseEvent&)
{
    repaintBox();
}

void ChangeUnit::mouseEnter(const juce::MouseEvent&)
{
    repaintBox();
}

void ChangeUnit::mouseExit(const juce::MouseEvent&)
{
    repaintBox();
}

// --- value box --------------------------------------------------------------------------

TextBoxCombo::TextBoxCombo(TessalinePluginEditorV2& e, const ParameterDefinition& definition)
    : editor(e), parameter(e.findParameterByIndex(definition.index))
{
    // Without a parameter, the definition's id names the box. The name label shows only the id's
    // first character.
    const juce::String id = parameter != nullptr ? parameter->getId() : definition.id;
    setName(id + "Box");
    nameLabel.setText(id.substring(0, 1), juce::dontSendNotification);
    nameLabel.setFont(makeDisplayFont());
    nameLabel.setColour(juce::Label::textColourId, idleOutline);
    nameLabel.setColour(juce::Label::backgroundColourId, darkGreyColour);
    nameLabel.setColour(juce::Label::outlineColourId, darkGreyColour);
    nameLabel.setEditable(false);

    valueLabel.setText("0.00", juce::dontSendNotification);
    valueLabel.setJustificationType(juce::Justification::centredBottom);
    valueLabel.setFont(createFont(valueBoxFont));
    valueLabel.setEditable(true, false, false);
    valueLabel.addListener(this);
    valueLabel.setColour(juce::Label::backgroundColourId, darkGreyColour);
    valueLabel.setColour(juce::Label::textColourId, valueColour);
    valueLabel.setColour(juce::Label::textWhenEditingColourId, valueColour);
    valueLabel.setColour(juce::Label::outlineColourId, transparentWhiteColour);
    valueLabel.setColour(juce::Label::outlineWhenEditingColourId, transparentWhiteColour);
    valueLabel.setColour(juce::Label::backgroundWhenEditingColourId, transparentWhiteColour);

    addAndMakeVisible(nameLabel);
    addAndMakeVisible(valueLabel);
    addAndMakeVisible(unitButton);

    // resizeTo ignores the sizes it is given and always uses this minimum size.
    minWidth = 90;
    minHeight = 22;
    setWantsKeyboardFocus(true);
    setFocusContainerType(FocusContainerType::keyboardFocusContainer);
    valueLabel.setWantsKeyboardFocus(true);
    valueLabel.setFocusContainerType(FocusContainerType::keyboardFocusContainer);
    // Mouse events from the children also reach this box, so entering or leaving any child
    // repaints the outlines.
    addMouseListener(this, true);
    editor.addChangeListener(this);
    // The tooltip starts as the semitones one, matching ChangeUnit's initial unit. Without a
    // parameter, isPitch is true.
    valueLabel.setTooltip(isPitch() ? pitchSemitonesTooltip : timbreSemitonesTooltip);
}

TextBoxCombo::~TextBoxCombo()
{
    editor.removeChangeListener(this);
    valueLabel.removeListener(this);
}

bool TextBoxCombo::isPitch() const noexcept
{
    return parameter == nullptr || parameter->getDefinitionIndex() == pitchDefinition.index;
}

void TextBoxCombo::resizeTo(int, int)
{
    // The children's widths add up to 18 + 53 + 17 = 88 of the box's 90. They are placed left to
    // right.
    setSize(minWidth, minHeight);
    nameLabel.setSize(18, 20);
    valueLabel.setSize(53, 20);
    unitButton.setSize(17, 20);
    int x = getX();
    for (juce::Component* child : { static_cast<juce::Component*>(&nameLabel),
                                    static_cast<juce::Component*>(&valueLabel),
                                    static_cast<juce::Component*>(&unitButton) })
    {
        child->setTopLeftPosition(x, 0);
        x += child->getWidth();
    }
    // After the row is placed, the value label is shifted one pixel right and one down.
    valueLabel.setTopLeftPosition(valueLabel.getPosition() + juce::Point<int>(1, 1));
}

void TextBoxCombo::paintOverChildren(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const float fw = float(w);
    const float fh = float(h);
    // The framed fill starts after the 18-pixel name label, or at the box's full width if the box
    // is narrower.
    drawFramedBox(g, { std::min(w, 18), 0, w - std::min(w, 18), h }, 4.0f, juce::Colour(palette::boxFill));

    const bool valuePressed = valueLabel.isMouseButtonDown() || valueLabel.isBeingEdited();
    const bool valueHovered = valueLabel.isMouseOver(true);
    const bool unitPressed = unitButton.isMouseButtonDown();
    const bool unitHovered = unitButton.isMouseOver(true);

    // The value bracket runs from x 18.5 to w - 18. The unit bracket covers the last 17.5 pixels,
    // and each bracket takes its own control's state.
    strokeBracket(g, { { fw - 18.0f, 0.5f }, { 18.5f, 0.5f }, { 18.5f, fh - 0.5f }, { fw - 18.0f, fh - 0.5f } },
                  valuePressed ? pressedOutline : valueHovered ? hoverOutline : idleOutline);
    strokeBracket(g,
                  { { fw - 17.5f, 0.5f }, { fw - 0.5f, 0.5f }, { fw - 0.5f, fh - 0.5f }, { fw - 17.5f, fh - 0.5f } },
                  unitPressed ? pressedOutline : unitHovered ? hoverOutline : idleOutline);

    // The divider at w - 18 takes the stronger state of the two controls; pressed wins over
    // hovered.
    g.setColour(valuePressed || unitPressed                 ? pressedOutline
                : valueHovered || unitHovered ? hoverOutline
                                              : idleOutline);
    g.fillRect(w - 18, 0, 1, h);
}

void TextBoxCombo::mouseEnter(const juce::MouseEvent&)
{
    repaint();
}

void TextBoxCombo::mouseExit(const juce::MouseEvent&)
{
    repaint();
}

void TextBoxCombo::focusOfChildComponentChanged(FocusChangeType)
{
    repaint();
}

void TextBoxCombo::labelTextChanged(juce::Label* label)
{
    if (label != &valueLabel || parameter == nullptr)
        return;
    const int unit = getUnit();
    const double typed = valueLabel.getText().replaceCharacter(',', '.').getDoubleValue();
    // Both ranges match normalised 0..1. For example, typing "300" in percent becomes 200, then
    // "+200.00", then 1.0.
    const double clamped = unit == semitonesUnit ? juce::jlimit(-12.0, 12.0, typed) : juce::jlimit(50.0, 200.0, typed);
    // A display value: the next change message always rewrites the text.
    if (float(clamped) != lastShownValue)
        lastShownValue = float(clamped);
    // The clamped number is formatted and then parsed again. The value sent is therefore exactly
    // the two-decimal text shown.
    const auto text = formatSignedValue(clamped);
    valueLabel.setText(text, juce::dontSendNotification);
    // One gesture around the value, as the other controls send theirs: hosts record what a
    // control sends only between begin and end.
    parameter->beginChangeGesture();
    parameter->setValueAndNotify(textToNormalisedValue(text, unit));
    parameter->endChangeGesture();
}

void TextBoxCombo::editorShown(juce::Label*, juce::TextEditor& textEditor)
{
    textEditor.setPopupMenuEnabled(false);
    // At most seven characters, such as "+200.00", made only of signs, digits and either decimal
    // mark.
    textEditor.setInputRestrictions(7, "+-,.1234567890");
    textEditor.setCaretVisible(true);
    textEditor.setSelectAllWhenFocused(true);
    textEditor.setColour(juce::TextEditor::textColourId, valueColour);
    textEditor.setColour(juce::TextEditor::highlightColourId, pressedOutline);
    textEditor.setColour(juce::TextEditor::highlightedTextColourId, juce::Colour(0xff555555));
    textEditor.setColour(juce::TextEditor::focusedOutlineColourId, transparentWhiteColour);
    textEditor.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    repaint();
}

void TextBoxCombo::changeListenerCallback(juce::ChangeBroadcaster*)
{
    if (parameter == nullptr)
        return;
    const float x = parameter->getValue();
    // An unchanged value leaves the text as it is.
    if (x == lastShownValue)
        return;
    lastShownValue = x;
    valueLabel.setText(normalisedValueToText(x, getUnit()), juce::dontSendNotification);
}

void TextBoxCombo::refreshText()
{
    const int unit = getUnit();
    if (parameter != nullptr)
        valueLabel.setText(normalisedValueToText(parameter->getValue(), unit), juce::dontSendNotification);
    if (isPitch())
        valueLabel.setTooltip(unit == semitonesUnit ? pitchSemitonesTooltip : pitchPercentTooltip);
    else
        valueLabel.setTooltip(unit == semitonesUnit ? timbreSemitonesTooltip : timbrePercentTooltip);
}

void TextBoxCombo::unitChanged()
{
    repaint();
    refreshText();
    // The text and tooltip already show the new unit when the editor's keepStateWithProcessor is
    // called.
    editor.keepStateWithProcessor();
}

void TextBoxCombo::saveState(juce::XmlElement& element) const
{
    // Without a parameter, isPitch is true, so the attribute is then always named "Pitch".
    const juce::String id = parameter != nullptr ? parameter->getId() : juce::String(isPitch() ? "Pitch" : "Timbre");
    element.setAttribute(id, getUnit());
}

void TextBoxCombo::restoreState(const juce::XmlElement& element)
{
    const juce::String id = parameter != nullptr ? parameter->getId() : juce::String(isPitch() ? "Pitch" : "Timbre");
    // Only the two known units; anything else reads as percent.
    const int unit = element.getIntAttribute(id, percentUnit);
    unitButton.setUnit(unit == semitonesUnit ? semitonesUnit : percentUnit);
    refreshText();
    repaint();
}

} // namespace TessalinePitchV2
