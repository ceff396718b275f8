/*
 * Draws and drives a linear slider, horizontal or vertical, with a separate thumb component, bound
 * to one parameter. The thumb forwards its mouse events to the slider, which turns the pointer
 * into a thumb centre and clamps it to an allowed range that the dimension-link offset can narrow.
 * The slider then derives the 0..1 value it sends. Ctrl switches to a fine mode with a hidden,
 * unbounded pointer, and Shift snaps to 24 steps. Editor change broadcasts move the thumb and
 * refresh the link state, except while the user drags.
 */
#include "editor/SliderV2.h"

#include "editor/EditorHelpers.h"
#include "editor/EditorPalette.h"
#include "editor/TessalinePluginEditorV2.h"
#include "editor/TwoDimFieldV2.h"

namespace TessalinePitchV2
{

namespace
{
constexpr int thumbSize = sliderThumbSize;
constexpr int longThumbSize = 17;
constexpr int sliderOffset = 3;
const juce::Colour trackColour{ palette::outlineHover };
const juce::Colour thumbFillColour{ 0x1900ffff };
const juce::Colour thumbOutlineColour{ 0xff9effff };
} // namespace

//==============================================================================
SliderV2Thumb::SliderV2Thumb(SliderV2& s) : slider(s)
{
}

// The fill is stronger while either the thumb or the slider is hovered or dragged. A square thumb,
// as at a track end, is drawn as a circle, and a lengthened one as a rounded rectangle.
void SliderV2Thumb::paint(juce::Graphics& g)
{
    const bool active = isMouseOverOrDragging() || slider.isMouseOverOrDragging();
    g.setColour(active ? thumbFillColour.withAlpha(juce::uint8(0x99)) : thumbFillColour);
    const float w = float(getWidth()), h = float(getHeight());
    juce::Path shape;
    if (getWidth() == getHeight())
        shape.addEllipse(0.5f, 0.5f, std::max(0.0f, w - 1.0f), std::max(0.0f, h - 1.0f));
    else
        shape.addRoundedRectangle(1.5f, 1.5f, std::max(0.0f, w - 3.0f), std::max(0.0f, h - 3.0f), 3.5f);
    g.fillPath(shape);
    g.setColour(thumbOutlineColour);
    g.strokePath(shape, juce::PathStrokeType(1.0f));
}

void SliderV2Thumb::mouseEnter(const juce::MouseEvent& e)
{
    // Events are translated into the slider's coordinates, so pointer handling is the same whether
    // it starts on the thumb or on the track.
    slider.mouseEnter(e.getEventRelativeTo(&slider));
    repaint();
}

void SliderV2Thumb::mouseExit(const juce::MouseEvent& e)
{
    slider.mouseExit(e.getEventRelativeTo(&slider));
    repaint();
}

void SliderV2Thumb::mouseDown(const juce::MouseEvent& e)
{
    slider.mouseDown(e.getEventRelativeTo(&slider));
}

void SliderV2Thumb::mouseDrag(const juce::MouseEvent& e)
{
    slider.mouseDrag(e.getEventRelativeTo(&slider));
}

void SliderV2Thumb::mouseUp(const juce::MouseEvent& e)
{
    slider.mouseUp(e.getEventRelativeTo(&slider));
}

//==============================================================================
SliderV2::SliderV2(TessalinePluginEditorV2& e, const ParameterDefinition& definition, int o)
    : editor(e),
      thumb(*this),
      orientation(o),
      parameter(e.findParameterByIndex(definition.index)),
      linkedParameter(e.findParameterByIndex(dimensionLinkDefinition.index)),
      linkOffsetParameter(e.findParameterByIndex(linkOffsetDefinition.index)),
      value(parameter != nullptr ? parameter->getValue() : definition.defaultValue)
{
    // value starts from the parameter, or from the definition's default when the index is not
    // found. Every later use of parameter checks it for null.
    setName("Slider" + definition.id);
    thumbBounds = orientation == horizontal ? juce::Rectangle<int>(0, 1, thumbSize, thumbSize)
                                            : juce::Rectangle<int>(1, 0, thumbSize, thumbSize);
    thumb.setBounds(thumbBounds);
    addAndMakeVisible(thumb);
    editor.addChangeListener(this);
    setFocusContainerType(juce::Component::FocusContainerType::keyboardFocusContainer);
    // The cross-axis minimum grows by the thumb plus 2 pixels, so the thumb fits with its 1-pixel
    // inset.
    if (orientation == horizontal)
        minHeight += thumbSize + 2;
    else
        minWidth += thumbSize + 2;
}

SliderV2::~SliderV2()
{
    editor.removeChangeListener(this);
}

// The tip is set on both, since the thumb covers part of the slider.
void SliderV2::setTooltip(const juce::String& text)
{
    juce::SettableTooltipClient::setTooltip(text);
    thumb.setTooltip(text);
}

int SliderV2::thumbCentreAlongAxis() const noexcept
{
    return orientation == horizontal ? thumbBounds.getX() + thumbBounds.getWidth() / 2
                                     : thumbBounds.getY() + thumbBounds.getHeight() / 2;
}

void SliderV2::setThumbCentreAlongAxis(int c) noexcept
{
    if (orientation == horizontal)
        thumbBounds.setX(c - thumbBounds.getWidth() / 2);
    else
        thumbBounds.setY(c - thumbBounds.getHeight() / 2);
}

int SliderV2::getThumbPosition() const noexcept
{
    const int c = thumbCentreAlongAxis();
    // Vertical positions are measured up from the bottom, less sliderOffset, so higher values sit
    // higher. For height 200, a centre at y 47 gives 150.
    return orientation == horizontal ? c : getHeight() - sliderOffset - c;
}

void SliderV2::setLength(int length)
{
    if (orientation == horizontal)
        setSize(length + 12, getHeight());
    else
        setSize(getWidth(), length + 12);
}

void SliderV2::setLinkState(bool linked, float offset)
{
    isLinked = linked;
    shownLinkOffset = offset;
    updateAllowedRange();
}

void SliderV2::resized()
{
    const int length = orientation == horizontal ? getWidth() : getHeight();
    // The track starts half a thumb in, is 13 pixels shorter than the slider and is cut into 24
    // semitone steps. Length 253 gives a track of 240 and steps of 10.
    trackStart = (thumbSize + 1) / 2;
    const int track = std::max(0, length - 13);
    trackEnd = trackStart + track;
    semitoneStep = track / 24.0;
    // The order matters: range first, then the thumb from value, then the thumb's length, which
    // depends on its position.
    updateAllowedRange();
    placeThumbFromValue();
    updateThumbBounds();
    repaint();
}

void SliderV2::updateAllowedRange()
{
    const int track = trackEnd - trackStart;
    const double o = shownLinkOffset;
    // Unlinked, the whole track is allowed. With track 240, offset 0.25 gives a range of 5 to 185,
    // and offset -0.25 gives trackStart + 60 up to trackEnd.
    if (!isLinked)
    {
        rangeStart = trackStart;
        rangeEnd = trackEnd;
    }
    else if (o > 0.0)
    {
        rangeStart = 5;
        rangeEnd = 5 + roundHalfUp(track * (1.0 - o));
    }
    else
    {
        rangeStart = trackStart + roundHalfUp(track * -o);
        rangeEnd = trackEnd;
    }
}

void SliderV2::placeThumbFromValue()
{
    // Rounding is half to even. With track 240 and value 0.5, the centre is trackStart + 120.
    const int c = trackStart + roundHalfEven((trackEnd - trackStart) * double(value));
    if (orientation == horizontal)
        thumbBounds.setX(c - thumbBounds.getWidth() / 2);
    else
        thumbBounds.setY(getHeight() - c - thumbBounds.getHeight() / 2 - sliderOffset);
}

void SliderV2::updateThumbBounds()
{
    const int p = getThumbPosition();
    // d is the distance to the nearer track end. At either end the thumb is thumbSize long, so it
    // is painted round. It grows a pixel for each pixel further in, up to 17.
    const int d = std::min(p - trackStart, trackEnd - p);
    const int length = std::min(thumbSize + std::max(0, d - 1), longThumbSize);
    const int c = thumbCentreAlongAxis();
    if (orientation == horizontal)
        thumbBounds = { c - length / 2, thumbBounds.getY(), length, thumbBounds.getHeight() };
    else
        thumbBounds = { thumbBounds.getX(), c - length / 2, thumbBounds.getWidth(), length };
    thumb.setBounds(thumbBounds);
}

int SliderV2::snapToStep(int c) const noexcept
{
    // The index is taken from c itself, so the rows line up with the field's.
    const int k = roundHalfUp(c / semitoneStep);
    // With step 10, c 47 gives k 5 and returns trackStart + 50.
    return roundHalfEven(k * semitoneStep + trackStart);
}

void SliderV2::applyPointer(const juce::MouseEvent& e)
{
    const auto mods = juce::ModifierKeys::getCurrentModifiersRealtime();
    // Ctrl passes the event to fine mode. The first event after Ctrl is released only ends that
    // mode and leaves the thumb in place.
    if (mods.isCtrlDown())
    {
        fineDragStep(e);
        return;
    }
    if (fineDragActive)
    {
        endFineDrag();
        return;
    }
    // The pointer is shifted by 2 pixels horizontally or 3 vertically, then clamped to the allowed
    // range before any snap.
    int c = orientation == horizontal ? e.x - 2 : e.y - 3;
    c = juce::jlimit(rangeStart, rangeEnd, c);
    if (mods.isShiftDown())
        c = snapToStep(c);
    setThumbCentreAlongAxis(c);
}

void SliderV2::fineDragStep(const juce::MouseEvent& e)
{
    fineDragActive = true;
    setMouseCursor(juce::MouseCursor::NoCursor);
    e.source.enableUnboundedMouseMovement(true, false);
    const int q = orientation == horizontal ? e.x : e.y;
    // Ten pixels of movement make one step of 1/10000, and moving up raises a vertical slider.
    // Integer division truncates, so 25 pixels give 2 steps, and fineDragLast then jumps to the
    // pointer, losing the extra 5.
    const int n = orientation == horizontal ? (q - fineDragLast) / 10 : (fineDragLast - q) / 10;
    if (n == 0)
        return;
    fineDragLast = q;
    const float track = float(trackEnd - trackStart);
    // These are the allowed pixel range as fractions of the track. A vertical slider mirrors them
    // to 1 - hi through 1 - lo.
    const float lo = float(rangeStart - trackStart) / track;
    const float hi = float(rangeEnd - trackStart) / track;
    const float v = value + float(n) / 10000.0f;
    value = orientation == horizontal ? juce::jlimit(lo, hi, v) : juce::jlimit(1.0f - hi, 1.0f - lo, v);
    placeThumbFromValue();
}

void SliderV2::sendValueFromThumb()
{
    const auto mods = juce::ModifierKeys::getCurrentModifiersRealtime();
    float sent = value;
    // With Ctrl down, the fine-mode value is sent unchanged. Otherwise value is rebuilt from the
    // thumb position. Shift rounds only what is sent, to 1/24 steps: 0.43 is sent as 10/24, about
    // 0.417, while value keeps 0.43.
    if (!mods.isCtrlDown())
    {
        value = float(getThumbPosition() - trackStart) / float(trackEnd - trackStart);
        sent = value;
        if (mods.isShiftDown() && !fineDragActive)
            sent = float(roundHalfEven(value * 24.0)) / 24.0f;
    }
    if (parameter != nullptr)
        parameter->setValueAndNotify(sent);
}

void SliderV2::endFineDrag()
{
    fineDragActive = false;
    releaseUnboundedPointer(thumb.getScreenBounds().getCentre());
}

void SliderV2::showThumb()
{
    updateThumbBounds();
    thumb.repaint();
}

void SliderV2::mouseEnter(const juce::MouseEvent&)
{
    repaint();
}

void SliderV2::mouseExit(const juce::MouseEvent&)
{
    repaint();
}

void SliderV2::mouseDown(const juce::MouseEvent& e)
{
    isDragging = true;
    // The gesture first: hosts record a touch's values only inside begin and end.
    if (parameter != nullptr)
        parameter->beginChangeGesture();
    // A double click puts the thumb at the middle of the track without reading the pointer.
    if (e.getNumberOfClicks() > 1)
        setThumbCentreAlongAxis(trackStart + roundHalfEven((trackEnd - trackStart) * 0.5));
    else
    {
        // This seeds the fine-mode reference, so a Ctrl drag counts from the press point.
        fineDragLast = orientation == horizontal ? e.x : e.y;
        applyPointer(e);
    }
    showThumb();
    // The value is sent on press as well, so a click without movement still sets the parameter.
    sendValueFromThumb();
}

void SliderV2::mouseDrag(const juce::MouseEvent& e)
{
    applyPointer(e);
    showThumb();
    sendValueFromThumb();
}

void SliderV2::mouseUp(const juce::MouseEvent&)
{
    isDragging = false;
    if (parameter != nullptr)
        parameter->endChangeGesture();
    // Fine mode always ends here, releasing the unbounded pointer at the thumb's on-screen centre.
    endFineDrag();
    setMouseCursor(juce::MouseCursor::NormalCursor);
}

void SliderV2::modifierKeysChanged(const juce::ModifierKeys& modifiers)
{
    // Releasing Ctrl mid-drag leaves fine mode at once, not on the next drag event.
    if (fineDragActive && !modifiers.isCtrlDown())
        endFineDrag();
}

void SliderV2::changeListenerCallback(juce::ChangeBroadcaster*)
{
    // Updates are ignored while dragging, so a change echoed back through the editor cannot pull
    // the thumb away from the pointer.
    if (isDragging || parameter == nullptr)
        return;
    if (const float v = parameter->getValue(); v != value)
    {
        value = v;
        placeThumbFromValue();
        showThumb();
    }
    if (linkedParameter == nullptr || linkOffsetParameter == nullptr)
        return;
    const bool linked = linkedParameter->getValue() > 0.5f;
    const float offset = linkOffsetParameter->getProcessingValue();  // the offset itself, not its host value
    // The range is recomputed only when the link flag or the offset has changed.
    if (linked != isLinked || offset != shownLinkOffset)
        setLinkState(linked, offset);
}

void SliderV2::paint(juce::Graphics& g)
{
    // Nothing is painted unless the slider or its thumb is hovered or dragged, so the track line
    // only appears on interaction.
    if (!isMouseOverOrDragging(true) && !thumb.isMouseOverOrDragging())
        return;
    g.setColour(trackColour);
    if (orientation == horizontal)
    {
        const float y = float(getHeight() / 2);
        // The line runs from 5.5 to length - 9 through the middle. It is skipped for widths of 14
        // or less, where that span is empty.
        if (float(getWidth() - 9) > 5.5f)
            g.drawLine(5.5f, y, float(getWidth() - 9), y, 1.0f);
    }
    else
    {
        const float x = float(getWidth() / 2);
        if (float(getHeight() - 9) > 5.5f)
            g.drawLine(x, 5.5f, x, float(getHeight() - 9), 1.0f);
    }
}

} // namespace TessalinePitchV2
