/*
 * Knobs and switches of the editor that write parameters directly and follow them back. Each knob
 * wraps a drag in a change gesture and writes on every value change. On the editor's broadcasts it
 * re-reads its parameter unless the mouse is down, and skips updates that change nothing. The
 * delay knob also switches between milliseconds and note values as the sync parameter changes, and
 * it asks the delay parameter for a fresh range on every message; UnitSelektor is the toggle that
 * writes that sync parameter. The image buttons draw their images at half size.
 */
#include "editor/RotarySliders.h"

#include <cmath>

#include "editor/EditorPalette.h"
#include "editor/TessalineFonts.h"
#include "editor/TessalinePluginEditorV2.h"
#include "processor/ParameterFeedbackDelayTime.h"

namespace TessalinePitchV2
{

// --- RotarySlider -------------------------------------------------------------------------

RotarySlider::RotarySlider(const juce::String& unit, double minimum, double maximum, double interval)
    : unitText(unit)
{
    // The value and unit are drawn in paintOverChildren, so the slider's own text box is turned
    // off.
    setSize(60, 53);
    setRange(minimum, maximum, interval);
    setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    // Start and end angles in radians; true stops a drag at the ends instead of wrapping round.
    setRotaryParameters(3.895575f, 8.639380f, true);
    setColour(juce::Slider::backgroundColourId, juce::Colour(0xff363636));
    setColour(juce::Slider::thumbColourId, juce::Colour(0xfff1f1f1));
    setColour(juce::Slider::trackColourId, juce::Colour(0xff2e2e2e));
    setColour(juce::Slider::rotarySliderFillColourId, juce::Colour(0xff73e0e0));
    setColour(juce::Slider::rotarySliderOutlineColourId, juce::Colour(palette::outline));
}

void RotarySlider::paintOverChildren(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    g.setColour(juce::Colour(0xff73e0e0));
    g.setFont(float(textHeight));
    // The value text sits in a 12-high strip at mid height, inset 15 at each side, and the unit
    // goes below it, 12 pixels per character, centred: in a 60 by 53 knob the value strip starts
    // at y 20, and "ms" is 24 wide at x 18, y 41.
    g.drawFittedText(getTextFromValue(getValue()), 15, h / 2 - 6, w - 30, 12, juce::Justification::centred, 1);
    const int n = unitText.length();
    g.drawText(unitText, w / 2 - n * 12 / 2, h - 12, n * 12, 12, juce::Justification::centred, true);
}

// --- RotarySliderConnectedToEditor ----------------------------------------------------------

RotarySliderConnectedToEditor::RotarySliderConnectedToEditor(TessalinePluginEditorV2& owner,
                                                             const ParameterDefinition& definition,
                                                             const juce::String& unit, double minimum,
                                                             double maximum, double interval)
    : RotarySlider(unit, minimum, maximum, interval),
      editor(owner),
      parameter(*owner.findParameterByIndex(definition.index))
{
    // The parameter reference above requires findParameterByIndex to find the parameter; the
    // editor's broadcasts drive changeListenerCallback.
    editor.addChangeListener(this);
}

RotarySliderConnectedToEditor::~RotarySliderConnectedToEditor()
{
    editor.removeChangeListener(this);
}

void RotarySliderConnectedToEditor::mouseDown(const juce::MouseEvent& e)
{
    // The gesture opens before the base class handles the press, so the first value the drag
    // writes falls inside it.
    parameter.beginChangeGesture();
    RotarySlider::mouseDown(e);
}

void RotarySliderConnectedToEditor::mouseUp(const juce::MouseEvent& e)
{
    parameter.endChangeGesture();
    RotarySlider::mouseUp(e);
}

void RotarySliderConnectedToEditor::valueChanged()
{
    repaint();
    // Normalised by the maximum alone: with a 0 to 100 range, 30 sends 0.3.
    const auto normalised = float(getValue() / getMaximum());
    parameter.setValue(normalised);
    parameter.sendValueChangedMessageToListeners(normalised);
}

juce::String RotarySliderConnectedToEditor::getTextFromValue(double v)
{
    return juce::String(juce::roundToInt(v));
}

void RotarySliderConnectedToEditor::changeListenerCallback(juce::ChangeBroadcaster*)
{
    // A host message must not pull the knob from under the pointer.
    if (isMouseButtonDown())
        return;
    // Compared on the knob's own steps: 0.3 x 100 in float is not 30, and a difference below
    // one step would repaint the knob on every message of the processor.
    auto v = juce::jlimit(getMinimum(), getMaximum(), double(parameter.getValue() * float(getMaximum())));
    if (const auto step = getInterval(); step > 0.0)
        v = getMinimum() + step * std::round((v - getMinimum()) / step);
    if (v != getValue())
        setValue(v, juce::dontSendNotification); // repaints

}

// --- RotarySliderSwitchUnits ----------------------------------------------------------------

namespace
{
// getTextFromValue compares these indexes to tell the two units apart.
const DelayUnit millisecondsUnit{ 0, millisecondsUnitLabel };
const DelayUnit syncUnit{ 1, syncUnitLabel };
} // namespace

RotarySliderSwitchUnits::RotarySliderSwitchUnits(TessalinePluginEditorV2& owner, const juce::String& unit,
                                                 double minimum, double maximum, double interval)
    : RotarySlider(unit, minimum, maximum, interval),
      editor(owner),
      delayParameter(static_cast<ParameterFeedbackDelayTime&>(*owner.findParameterByIndex(feedbackDelayDefinition.index))),
      syncedParameter(static_cast<ParameterIsDelaySynced&>(*owner.findParameterByIndex(delaySyncDefinition.index))),
      isSynced(syncedParameter.getValue() > 0.5f),
      unitRecord(isSynced ? syncUnit : millisecondsUnit)
{
    // Range changes of the delay parameter arrive through its own broadcaster; both sources end in
    // changeListenerCallback.
    delayParameter.addChangeListener(this);
    // A tempo change only raises the processor's message (posted by its timer, never from
    // a block), which the editor relays.
    editor.addChangeListener(this);
    unitText = unitRecord.text;
    // The range goes in before the value, since a slider clamps a value to its current range.
    refreshRange();
    setValue(delayParameter.getIntegerValue(), juce::dontSendNotification);
}

RotarySliderSwitchUnits::~RotarySliderSwitchUnits()
{
    editor.removeChangeListener(this);
    delayParameter.removeChangeListener(this);
}

void RotarySliderSwitchUnits::mouseDown(const juce::MouseEvent& e)
{
    delayParameter.beginChangeGesture();
    RotarySlider::mouseDown(e);
}

void RotarySliderSwitchUnits::mouseUp(const juce::MouseEvent& e)
{
    delayParameter.endChangeGesture();
    RotarySlider::mouseUp(e);
}

void RotarySliderSwitchUnits::valueChanged()
{
    repaint();
    // The range interval is 1, so the value is already whole; the cast drops any fraction.
    delayParameter.setIntegerValue(int(getValue()));
}

juce::String RotarySliderSwitchUnits::getTextFromValue(double v)
{
    const int n = juce::roundToInt(v);
    if (unitRecord.index == syncUnit.index)
        return noteValues[size_t(std::clamp(n, 0, numNoteValues - 1))].name;
    return juce::String(n);
}

void RotarySliderSwitchUnits::changeListenerCallback(juce::ChangeBroadcaster*)
{
    if (isMouseButtonDown())
        return;
    const bool synced = syncedParameter.getValue() > 0.5f;
    // The unit text changes only when the sync state flips; the range and value are re-read on
    // every message.
    if (synced != isSynced)
    {
        isSynced = synced;
        unitRecord = synced ? syncUnit : millisecondsUnit;
        setUnitText(unitRecord.text);
    }
    // The range again goes in before the value, so a value outside the old range is not clamped
    // away.
    refreshRange();
    const int v = delayParameter.getIntegerValue();
    if (int(getValue()) != v)
        setValue(v, juce::dontSendNotification);
}

void RotarySliderSwitchUnits::refreshRange()
{
    // The parameter recalculates its limits before they are read.
    delayParameter.updateRange();
    const int lo = delayParameter.getMinValue();
    // A slider needs a non-empty range; a one-value range shows that value.
    const int hi = std::max(lo + 1, delayParameter.getMaxValue());
    // Every message of the processor ends here: only a new range is worth a repaint.
    if (double(lo) == getMinimum() && double(hi) == getMaximum())
        return;
    setRange(lo, hi, 1.0);
    repaint();
}

void RotarySliderSwitchUnits::setUnitText(const juce::String& text)
{
    unitText = text;
    repaint();
}

// --- image buttons --------------------------------------------------------------------------

CustomizedImageButton::CustomizedImageButton()
{
    // Not opaque, so the parent shows around the image.
    setOpaque(false);
}

juce::Image CustomizedImageButton::shownImage(bool down)
{
    // The framework's current image while toggled on or held down is the down image.
    if (getToggleState() || down)
        if (auto image = getDownImage(); image.isValid())
            return image;
    return getNormalImage();
}

juce::Rectangle<int> CustomizedImageButton::getImageArea()
{
    const auto image = shownImage(false);
    // Images are drawn at half their pixel size: a 40 by 30 image gives a 20 by 15 area at 0, 0.
    const auto b = image.getBounds().toFloat() * 0.5f;
    return b.getSmallestIntegerContainer().withPosition(juce::roundToInt(b.getX()), juce::roundToInt(b.getY()))
        .withSize(juce::roundToInt(b.getWidth()), juce::roundToInt(b.getHeight()));
}

void CustomizedImageButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    paintImage(g, highlighted, down, getLocalBounds());
}

void CustomizedImageButton::paintImage(juce::Graphics& g, bool highlighted, bool down, juce::Rectangle<int> box)
{
    const auto image = shownImage(down);
    if (!image.isValid())
        return;
    const auto area = getImageArea();
    // Centres the half-size area in box, subtracting the area's origin so that an offset image
    // still lands centred: a 60 by 30 box and a 20 by 15 area give x 20, y 8.
    const int x = box.getX() + box.getWidth() / 2 - area.getWidth() / 2 - area.getX();
    const int y = box.getY() + box.getHeight() / 2 - area.getHeight() / 2 - area.getY();
    // Stored for hitTest, which tests against where the image was last drawn.
    imagePosition = { x, y };
    // A highlighted image gets a faint white overlay; otherwise the overlay is transparent.
    getLookAndFeel().drawImageButton(g, const_cast<juce::Image*>(&image), x, y, area.getWidth(), area.getHeight(),
                                     highlighted ? juce::Colour(0x33ffffff) : juce::Colours::transparentBlack, 1.0f,
                                     *this);
}

bool CustomizedImageButton::hitTest(int x, int y)
{
    const auto image = shownImage(false);
    return juce::Rectangle<int>(imagePosition.x, imagePosition.y, image.getWidth(), image.getHeight()).contains(x, y);
}

LabeledImageToogleButton::LabeledImageToogleButton()
    : labelFont(createFont(buttonFont))
{
}

void LabeledImageToogleButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    // The image keeps to its own column at the left, where the labels begin beside it; centred
    // in the whole (label-wide) button it would lie under them.
    paintImage(g, highlighted, down, getLocalBounds().withWidth(std::min(getWidth(), getImageArea().getWidth())));
    const auto image = shownImage(down);
    g.setFont(labelFont);
    g.setColour(juce::Colour(0xffcdcdcd));
    // The labels start 3 pixels past the half-size image, but never beyond the button's right
    // edge.
    const int x = std::min(getWidth(), int(float(image.getWidth()) * 0.5f + 3.0f));
    // c is the gap above the half-size image when it is centred: a 31-high button and a 30-high
    // image give (31 - 15) / 2 = 8.
    const int c = juce::roundToInt((float(getHeight()) - float(image.getHeight()) * 0.5f) * 0.5f);
    g.drawSingleLineText(topLabel, x, juce::roundToInt(float(c) + labelFont.getHeight() + 1.0f));
    // With c at 8 in a 31-high button, the bottom label's baseline falls at 21; a button too short
    // for that puts it at c - 2.
    int bottom = getHeight() - c - 2;
    if (bottom <= c)
        bottom = c - 2;
    g.drawSingleLineText(bottomLabel, x, bottom);
}

bool LabeledImageToogleButton::hitTest(int x, int y)
{
    // The whole button, labels included, takes clicks, unlike the base class's test, which covers
    // only the image.
    return getLocalBounds().contains(x, y);
}

juce::Rectangle<int> LabeledImageToogleButton::getPreferredBounds()
{
    const int labels = std::max(int(std::ceil(labelFont.getStringWidthFloat(topLabel))),
                                int(std::ceil(labelFont.getStringWidthFloat(bottomLabel))));
    // Keeps position and height. The width is the wider label plus the image area plus a 3-pixel
    // gap: labels 30 and 24 wide with a 20-wide image give 53.
    return getBounds().withWidth(labels + getImageArea().getWidth() + 3);
}

void LabeledImageToogleButton::parentHierarchyChanged()
{
    // Takes its preferred width whenever it is added to or moved within the hierarchy.
    setBounds(getPreferredBounds());
}

void LabeledImageToogleButton::setLabelFont(const juce::Font& font)
{
    labelFont = font;
    repaint();
}

ToggleButtonTP::ToggleButtonTP()
{
    // The smaller font replaces the one set by the base constructor.
    labelFont = createFont(smallButtonFont);
    repaint();
}

// --- UnitSelektor ---------------------------------------------------------------------------

UnitSelektor::UnitSelektor(TessalinePluginEditorV2& owner)
    : editor(owner),
      syncedParameter(static_cast<ParameterIsDelaySynced&>(*owner.findParameterByIndex(delaySyncDefinition.index))),
      isSynced(syncedParameter.getValue() > 0.5f)
{
    setFocusContainerType(juce::Component::FocusContainerType::keyboardFocusContainer);
    // The selector itself takes no clicks; its children do.
    setInterceptsMouseClicks(false, true);
    addMouseListener(this, true);
    toggle.setName("Units");
    toggle.topLabel = millisecondsUnitLabel;
    toggle.bottomLabel = syncUnitLabel;
    toggle.setTooltip(delayUnitTooltip);
    editor.getProcessor().getLookAndFeel().setUnitSwitchImages(toggle);
    toggle.setClickingTogglesState(true);
    // No notification, so building the switch writes nothing back to the parameter.
    toggle.setToggleState(isSynced, juce::dontSendNotification);
    toggle.addListener(this);
    addAndMakeVisible(toggle);
    editor.addChangeListener(this);
}

UnitSelektor::~UnitSelektor()
{
    editor.removeChangeListener(this);
    toggle.removeListener(this);
}

void UnitSelektor::resized()
{
    // The switch, as high as its image and as wide as image and labels, centred in the selector.
    const int w = std::min(getWidth(), toggle.getPreferredBounds().getWidth());
    const int h = std::min(getHeight(), toggle.getImageArea().getHeight());
    // An 80 by 40 selector, a 53-wide preferred width and a 15-high image place the switch at x
    // 13, y 12.
    toggle.setBounds((getWidth() - w) / 2, (getHeight() - h) / 2, w, h);
}

void UnitSelektor::buttonClicked(juce::Button*)
{
    isSynced = toggle.getToggleState();
    // Each click that toggles the switch writes the new state straight to the sync parameter.
    syncedParameter.setSynced(isSynced);
}

void UnitSelektor::changeListenerCallback(juce::ChangeBroadcaster*)
{
    const bool synced = syncedParameter.getValue() > 0.5f;
    if (synced != isSynced)
    {
        isSynced = synced;
        // Follows changes made elsewhere without notification, so buttonClicked does not write
        // them back.
        toggle.setToggleState(synced, juce::dontSendNotification);
    }
}

} // namespace TessalinePitchV2
