/*
 * The foot bar's controls and how each follows its parameter. The link switch writes its parameter
 * directly, and it and the voicing controller listen to the editor's change broadcasts for outside
 * changes. SliderController forwards only the user's slider moves and pushes incoming values in
 * without notification, so neither direction echoes. The voicing bar wraps each press in a change
 * gesture and paints its marks in two colours split at the fill edge.
 */
#include "editor/FootPanel.h"

#include <functional>

#include "editor/EditorHelpers.h"
#include "editor/EditorImages.h"
#include "editor/EditorPalette.h"
#include "editor/TessalineFonts.h"
#include "editor/TessalinePluginEditorV2.h"
#include "processor/TessalineParameters.h"
#include "processor/TessalinePitchConstants.h"

namespace TessalinePitchV2
{

namespace
{
const juce::Colour idleColour{ palette::idleText };
const juce::Colour black{ 0xff000000 };

// Colour ids used only by the link switch's own setColour and findColour calls.
enum LinkColourIds
{
    knobOffColourId = 0,
    knobOnColourId = 2,
    outlineColourId = 6,
    outlineHoverColourId = 7,
    outlinePressedColourId = 8
};
} // namespace

// --- link switch ------------------------------------------------------------------------

DimensionLinkButton::DimensionLinkButton(TessalinePluginEditorV2& e)
    : editor(e),
      linkedParameter(e.findParameterByIndex(dimensionLinkDefinition.index)),
      isOn(linkedParameter != nullptr && linkedParameter->getValue() > 0.5f),
      font(createFont(linkSwitchFont))
{
    // isOn is initialised from linkedParameter, so that member must stay declared first. With no
    // parameter, the switch starts off.
    setName("LinkButton");
    minWidth = 72;
    minHeight = 22;
    setTooltip(linkTooltip);
    setColour(knobOffColourId, idleColour);
    setColour(knobOnColourId, idleColour.withBrightness(0.7f));
    setColour(outlineColourId, juce::Colour(palette::outline));
    setColour(outlineHoverColourId, juce::Colour(palette::outlineHover));
    setColour(outlinePressedColourId, juce::Colour(palette::selected));
    // Removed in the destructor, so the editor never calls back into a destroyed switch.
    editor.addChangeListener(this);
}

DimensionLinkButton::~DimensionLinkButton()
{
    editor.removeChangeListener(this);
}

void DimensionLinkButton::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();

    // Draws two small icons, each a rounded body under a ring; the right one has part of its ring
    // painted over in dark grey.
    g.setColour(juce::Colour(palette::selected));
    g.fillRoundedRectangle(8.0f, 8.0f, 13.0f, 10.0f, 2.0f);
    g.drawEllipse(10.0f, 4.0f, 9.0f, 8.0f, 1.0f);

    g.setColour(idleColour);
    g.fillRoundedRectangle(float(w - 26), 8.0f, 13.0f, 10.0f, 2.0f);
    g.drawEllipse(float(w - 15), 4.0f, 9.0f, 8.0f, 1.0f);
    g.setColour(darkGreyColour);
    g.fillRect(w - 13, 9, 8, 10);

    drawFramedBox(g, getLocalBounds(), 4.0f, juce::Colour(palette::boxFill));

    // The knob covers one half and hides one icon. At w = 72 it spans x 2 to 35 when off, over the
    // left icon, and x 37 to 70 when on, over the right one.
    const int knobX = isOn ? int(float(w) * 0.5f + 1.0f) : 2;
    const int knobW = juce::roundToInt(float(w) * 0.5f) - 3;
    g.setColour(findColour(isOn ? knobOnColourId : knobOffColourId));
    g.fillRoundedRectangle(float(knobX), 2.0f, float(knobW), float(h - 4), 4.0f);

    g.setColour(darkGreyColour);
    g.setFont(font);
    g.drawText("Link", juce::Rectangle<int>(knobX, 3, knobW, h - 4), juce::Justification::centred, true);

    const int outline = isMouseButtonDown() ? outlinePressedColourId
                        : isMouseOver()     ? outlineHoverColourId
                                            : outlineColourId;
    g.setColour(findColour(outline));
    g.drawRoundedRectangle(0.5f, 0.5f, float(w - 1), float(h - 1), 4.0f, 1.0f);
}

// Enter, exit and press only repaint so the outline follows the pointer; the switch changes state
// on drag and release.
void DimensionLinkButton::mouseEnter(const juce::MouseEvent&)
{
    repaint();
}

void DimensionLinkButton::mouseExit(const juce::MouseEvent&)
{
    repaint();
}

void DimensionLinkButton::mouseDown(const juce::MouseEvent&)
{
    repaint();
}

void DimensionLinkButton::send()
{
    // Not automatable: no gesture and no host notification.
    if (linkedParameter != nullptr)
        linkedParameter->setValue(isOn ? 1.0f : 0.0f);
}

void DimensionLinkButton::mouseDrag(const juce::MouseEvent& e)
{
    // Each drag step takes the half the pointer is in and sends it. At w = 72, x = 40 means on and
    // x = 30 means off.
    isOn = float(e.x) > float(getWidth()) * 0.5f;
    wasDragged = true;
    repaint();
    send();
}

void DimensionLinkButton::mouseUp(const juce::MouseEvent&)
{
    // A press without a drag toggles; after a drag, the last side stays. The flag is cleared after
    // sending, ready for the next press.
    if (!wasDragged)
        isOn = !isOn;
    repaint();
    send();
    wasDragged = false;
}

void DimensionLinkButton::changeListenerCallback(juce::ChangeBroadcaster*)
{
    if (linkedParameter == nullptr)
        return;
    // Uses the same 0.5 threshold as the constructor, so a value this switch just sent matches
    // isOn and causes no repaint.
    const bool on = linkedParameter->getValue() > 0.5f;
    if (on != isOn)
    {
        isOn = on;
        repaint();
    }
}

// --- voicing bar ------------------------------------------------------------------------

SliderController::SliderController(TessalinePluginEditorV2& e, TessalineParameters* p, juce::Slider& s)
    : editor(e), parameter(p), slider(s)
{
    slider.addListener(this);
    editor.addChangeListener(this);
    // The async notification reaches sliderValueChanged later with no button down, so the starting
    // value is not written back.
    if (parameter != nullptr)
        slider.setValue(parameter->getValue(), juce::sendNotificationAsync);
}

SliderController::~SliderController()
{
    editor.removeChangeListener(this);
    slider.removeListener(this);
}

void SliderController::sliderValueChanged(juce::Slider* s)
{
    // Only the user's moves go to the parameter (a double click's reset arrives while the
    // button is still down).
    if (s != &slider || parameter == nullptr || !slider.isMouseButtonDown())
        return;
    const float v = float(slider.getValue());
    // lastValue is the last value sent or received, so repeats are dropped.
    if (v != lastValue)
    {
        lastValue = v;
        parameter->setValue(v);
        parameter->sendValueChangedMessageToListeners(v);
    }
}

void SliderController::changeListenerCallback(juce::ChangeBroadcaster*)
{
    if (parameter == nullptr)
        return;
    const float v = parameter->getValue();
    if (v != lastValue)
    {
        lastValue = v;
        // dontSendNotification keeps this value out of sliderValueChanged, and updating lastValue
        // keeps it from being echoed.
        slider.setValue(v, juce::dontSendNotification);
    }
}

InputSliderWithLabels::InputSliderWithLabels(TessalinePluginEditorV2& e)
    : editor(e),
      voicingParameter(e.findParameterByIndex(voicingDefinition.index)),
      slider(juce::Slider::LinearBar, juce::Slider::NoTextBox),
      controller(e, voicingParameter, slider),
      trebleClef(EditorImages::trebleClef()),
      bassClef(EditorImages::bassClef())
{
    // Members are built in declaration order, so voicingParameter and slider exist before
    // controller takes them.
    setName("VoicingSlider");
    slider.setRange(0.0, 1.0, 0.001);
    slider.setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider.setTooltip(voicingTooltip);
    addAndMakeVisible(slider);
    minWidth = 128;
    minHeight = 24;
    setSize(minWidth, minHeight);
    // Listening to children too routes presses on the slider here, so each slider drag sits inside
    // a gesture.
    addMouseListener(this, true);
    setBufferedToImage(true);
}

InputSliderWithLabels::~InputSliderWithLabels()
{
    removeMouseListener(this);
}

void InputSliderWithLabels::resized()
{
    slider.setBounds(getLocalBounds());
}

void InputSliderWithLabels::mouseDown(const juce::MouseEvent& e)
{
    if (voicingParameter == nullptr)
        return;
    voicingParameter->beginChangeGesture();
    // A double click resets the value to the default inside the gesture just begun.
    if (e.getNumberOfClicks() >= 2)
        slider.setValue(voicingDefinition.defaultValue, juce::sendNotificationAsync);
}

void InputSliderWithLabels::mouseUp(const juce::MouseEvent&)
{
    // Ends the gesture begun in mouseDown; both steps are skipped when there is no parameter.
    if (voicingParameter != nullptr)
        voicingParameter->endChangeGesture();
}

void InputSliderWithLabels::mouseExit(const juce::MouseEvent&)
{
    if (auto* bar = getParentComponent())
        bar->repaint();
}

void InputSliderWithLabels::paintOverChildren(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    // c is the fill's right edge in pixels, for example 64 at w = 128 and value 0.5.
    const int c = int(float(w) * float(slider.valueToProportionOfLength(slider.getValue())));

    // Each mark is black where the filled bar covers it and grey from x = c on.
    const auto drawSplit = [&](int coveredFrom, int greyFrom, const std::function<void(juce::Colour)>& draw)
    {
        if (c <= coveredFrom)
        {
            draw(idleColour);
            return;
        }
        draw(black);
        if (c < greyFrom)
        {
            // The saved state restores the clip after the grey pass.
            juce::Graphics::ScopedSaveState clip(g);
            g.reduceClipRegion(c, 0, w - c, h);
            draw(idleColour);
        }
    };

    // At c = 64 and w = 128: the bass clef (6 to 26) is all black, the title is black up to x = 64
    // and grey after, and the treble clef (from 113) stays grey.
    drawSplit(6, 26, [&](juce::Colour colour) { drawHalfSizeImage(g, bassClef, { 6, 5 }, colour, true); });
    drawSplit(28, 97,
              [&](juce::Colour colour)
              {
                  g.setColour(colour);
                  g.setFont(createFont(voicingTitleFont));
                  g.drawText("V o i c i n g", getLocalBounds(), juce::Justification::centred, false);
              });
    const int trebleX = w - 14;
    drawSplit(trebleX - 1, w, [&](juce::Colour colour) { drawHalfSizeImage(g, trebleClef, { trebleX, 4 }, colour, true); });
}

namespace Panel
{

FootPanel::FootPanel(TessalinePluginEditorV2& e)
    : editor(e), linkButton(e), voicingSlider(e), timbreBox(e, timbreDefinition)
{
    setName("FootPanel");
    // addItem puts a spacer after the first two items. This yields the five children
    // HeadAndFootPanel::resized needs: link, spacer, voicing, spacer, timbre.
    for (MinSizedComponent* item : { static_cast<MinSizedComponent*>(&linkButton),
                                     static_cast<MinSizedComponent*>(&voicingSlider),
                                     static_cast<MinSizedComponent*>(&timbreBox) })
    {
        item->resizeTo(0, 0);
        addItem(item);
    }
    minHeight += 22;
}

void FootPanel::saveState(juce::XmlElement& element) const
{
    // Only the timbre box has state; restoreState skips a missing child element.
    timbreBox.saveState(*element.createNewChildElement("TimbreBox"));
}

void FootPanel::restoreState(const juce::XmlElement& element)
{
    if (const auto* box = element.getChildByName("TimbreBox"))
        timbreBox.restoreState(*box);
}

} // namespace Panel
} // namespace TessalinePitchV2
