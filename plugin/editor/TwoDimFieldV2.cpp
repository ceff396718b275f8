/*
 * Shows timbre on the x axis and pitch on the y axis of a square field, marked by a balloon whose
 * size follows the processor's peak level, which it polls on a timer. The balloon forwards presses
 * and drags to the field. The field turns the pointer position into values: it snaps to semitone
 * steps with Shift, moves in tiny steps with Ctrl, and puts the point on a diagonal link line
 * while linked. It then writes the values to the parameters. Change messages from the editor pull
 * parameter values back unless the field is being dragged. Titles, labels and grid are cached in
 * an image for each display scale.
 */
#include "editor/TwoDimFieldV2.h"

#include <cmath>

#include "editor/EditorHelpers.h"
#include "editor/TessalinePluginEditorV2.h"
#include "processor/TessalinePitchConstants.h"

namespace TessalinePitchV2
{

namespace
{
// The margin on every side of the inner area.
constexpr int inset = sliderThumbSize - 1;
constexpr int minInnerSize = 385;
const juce::Colour balloonOutlineColour{ 0xff73e0e0 };
const juce::Colour translucentCyan{ 0x1900ffff };
const juce::Colour titleStrokeColour{ 0xff344141 };
const juce::Colour titleFillColour{ 0xff343a3a };
const juce::Colour labelColour{ 0xff424646 };
const juce::Colour gridColour{ 0xff3a4141 };
const juce::Colour centreCrossColour{ 0xff495454 };
const juce::String fieldTitle = juce::String("TESSALINE PITCH V") + "2";
} // namespace

// Ties are rounded toward positive infinity: 2.5 gives 3 and -2.5 gives -2.
int roundHalfUp(double x) noexcept
{
    return int(std::floor(x + 0.5));
}

// Under the default rounding mode, ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int roundHalfEven(double x) noexcept
{
    return int(std::nearbyint(x));
}

//==============================================================================
BalloonV2::BalloonV2(TessalinePluginEditorV2& e, TwoDimFieldV2& f) : editor(e), field(f)
{
    setSizeRange(50, 10);
    // Polls the peak level every 10 ms.
    startTimer(10);
    setTooltip(fieldTooltip);
}

void BalloonV2::setSizeRange(int newMin, int newMax)
{
    minSize = newMin;
    maxSize = newMax;
    setBounds((getWidth() - newMax) / 2, (getHeight() - newMax) / 2, newMax, newMax);
    repaint();
}

bool BalloonV2::updateLevel(float peak)
{
    // Changes under 0.0001 are ignored to avoid repaints. The return value reports whether the
    // level changed.
    if (std::abs(peak - level) < 0.0001f)
        return false;
    level = peak;
    repaint();
    return true;
}

float BalloonV2::getEllipseFraction() const noexcept
{
    // r is the smallest fraction of the balloon's size. A maxSize of 0 gives 1, which fixes the
    // size.
    const float r = maxSize > 0 ? float(minSize) / float(maxSize) : 1.0f;
    // The peak is converted to decibels and clamped to -60 to 0 dB; the floor of 1e-20 avoids
    // taking the log of zero. That range is then mapped onto r to 1. Example: a level of 0.1 is
    // -20 dB; with a min of 30 and a max of 61, r is 0.492 and the result is 0.667 × 0.508 + 0.492
    // ≈ 0.83.
    const float d = juce::jlimit(-60.0f, 0.0f, 20.0f * std::log10(std::max(level, 1e-20f)));
    return (d + 60.0f) / 60.0f * (1.0f - r) + r;
}

void BalloonV2::timerCallback()
{
    updateLevel(editor.getPeakLevel());
}

void BalloonV2::paint(juce::Graphics& g)
{
    const float s = getEllipseFraction();
    const float w = float(std::max(0, getWidth() - 2));
    const float h = float(std::max(0, getHeight() - 2));
    // The ellipse is scaled by s and centred inside a box inset by 1 px.
    const juce::Rectangle<float> ellipse(1.0f + w * (1.0f - s) / 2.0f, 1.0f + h * (1.0f - s) / 2.0f, s * w, s * h);
    g.setColour(isMouseOverOrDragging() ? translucentCyan.withAlpha(juce::uint8(0x33)) : translucentCyan);
    g.fillEllipse(ellipse);
    g.setColour(balloonOutlineColour);
    g.drawEllipse(ellipse, 1.0f);
}

// The fill brightens under the pointer.
void BalloonV2::mouseEnter(const juce::MouseEvent&)
{
    repaint();
}

void BalloonV2::mouseExit(const juce::MouseEvent&)
{
    repaint();
}

void BalloonV2::mouseDown(const juce::MouseEvent& e)
{
    // Presses and drags are converted into the field's coordinates before being forwarded.
    field.mouseDown(e.getEventRelativeTo(&field));
}

void BalloonV2::mouseDrag(const juce::MouseEvent& e)
{
    field.mouseDrag(e.getEventRelativeTo(&field));
}

void BalloonV2::mouseUp(const juce::MouseEvent& e)
{
    // Passed on unconverted, since the field's mouseUp does not read the event.
    field.mouseUp(e);
    repaint();
}

//==============================================================================
TwoDimFieldV2::TwoDimFieldV2(TessalinePluginEditorV2& e)
    : editor(e),
      balloon(e, *this),
      timbreLabel(timbreDefinition.id),
      pitchLabel(pitchDefinition.id),
      timbreParameter(e.findParameterByIndex(timbreDefinition.index)),
      pitchParameter(e.findParameterByIndex(pitchDefinition.index)),
      linkedParameter(e.findParameterByIndex(dimensionLinkDefinition.index)),
      linkOffsetParameter(e.findParameterByIndex(linkOffsetDefinition.index)),
      labelFont(makeDisplayFont()),
      titleFont(makeDisplayFont())
{
    setName("TwoDimField");
    // Receives the processor changes that the editor rebroadcasts.
    editor.addChangeListener(this);
    addAndMakeVisible(balloon);
    setFocusContainerType(juce::Component::FocusContainerType::keyboardFocusContainer);
    // The minimum size grows by the insets on both sides plus the inner size.
    minWidth += 2 * inset + minInnerSize;
    minHeight += 2 * inset + minInnerSize;
}

TwoDimFieldV2::~TwoDimFieldV2()
{
    editor.removeChangeListener(this);
}

void TwoDimFieldV2::resized()
{
    innerArea = { inset, inset, std::max(0, getWidth() - 2 * inset), std::max(0, getHeight() - 2 * inset) };
    // The grid cell size, with 12 cells across and at least 31 px. Example: an inner width of 400
    // gives 387 / 12 = 32.
    balloonUnit = std::max(31, (innerArea.getWidth() - 13) / 12);
    // Twenty-four semitone steps across the inner width. Example: a width of 400 gives 16.625.
    semitoneStep = (innerArea.getWidth() - 1) / 24.0;
    updateLinkLine();
    // Drops the cached art so paint renders it again at the new size.
    staticLayer = {};
    repaint();
    // The balloon ranges from about one grid unit to about two.
    balloon.setSizeRange(balloonUnit - 1, 2 * balloonUnit - 1);
    placeBalloon();
}

// A positive offset runs the line from the left edge to the top edge, (1 - o) of the way along
// each; a zero or negative offset runs it from the bottom edge to the right edge. Example: with an
// inner origin of 14, a size of 400 and an o of 0.5, the ends are (14, 214) and (214, 14). If
// pitch is above 0.5, the left end moves one pixel lower.
void TwoDimFieldV2::updateLinkLine()
{
    const float o = shownLinkOffset;
    const int x0 = innerArea.getX(), y0 = innerArea.getY();
    const int w = innerArea.getWidth(), h = innerArea.getHeight();
    juce::Point<float> p0, p1;
    if (o > 0.0f)
    {
        const int b = pitchValue > 0.5f ? 1 : 0;
        p0 = { float(x0), float(int(std::max(float(h + 1) * (1.0f - o) + float(y0 + b), float(y0)))) };
        p1 = { float(int(std::max(float(w + 1) * (1.0f - o) + float(x0), float(x0)))), float(y0) };
    }
    else
    {
        p0 = { float(int(std::max(float(x0) - float(w) * o, float(x0)))), float(y0 + h) };
        p1 = { float(x0 + w), float(int(std::max(float(y0) - float(h) * o, float(y0)))) };
    }
    linkLine = { p0, p1 };
    // At the largest offsets the line shrinks into a corner: to a point, or to a short vertical
    // stroke (its ends share x). Neither has a slope.
    linkSlope = p0.x == p1.x ? 0.0f : (p1.y - p0.y) / (p1.x - p0.x);
}

// The x for height v comes from the slope, and both coordinates are then held within the line's
// span. Example: with ends (14, 214) and (214, 14), a v of 100 gives x = -(100 - 14 + 1) + 214 =
// 127, and the point is (127, 100).
juce::Point<int> TwoDimFieldV2::linkPointForHeight(int v) const
{
    // The line's slope is -1 because the field is square, so x follows from y directly.
    const auto p0 = linkLine.getStart(), p1 = linkLine.getEnd();
    // A line shrunk to a point or a vertical stroke has one x at every height.
    float x = p0.x == p1.x ? p0.x : (float(v) - p0.x + 1.0f) * linkSlope + p0.y;
    float y = float(v);
    if (shownLinkOffset > 0.0f)
    {
        x = std::min(x, p1.x - 1.0f);
        y = std::min(y, p0.y - 1.0f);
    }
    else
    {
        x = std::max(x, p0.x);
        y = std::max(y, p1.y);
    }
    return { int(x), int(y) };
}

juce::Point<int> TwoDimFieldV2::clampToInner(juce::Point<int> p) const
{
    // If the inner area is empty, the point is returned unchanged.
    if (innerArea.getWidth() <= 0 || innerArea.getHeight() <= 0)
        return p;
    return { juce::jlimit(innerArea.getX(), innerArea.getRight() - 1, p.x),
             juce::jlimit(innerArea.getY(), innerArea.getBottom() - 1, p.y) };
}

void TwoDimFieldV2::placeBalloon()
{
    const int x0 = innerArea.getX(), y0 = innerArea.getY();
    const int w = innerArea.getWidth(), h = innerArea.getHeight();
    // A pitch of 1 maps to the top row and 0 to the bottom row. Example: with a height of 400, a
    // y0 of 14 and a pitch of 0.5, the result is 213.5 + 14, rounded to 214.
    juce::Point<int> c{ 0, roundHalfUp((1.0 - pitchValue) * (h - 1) + y0) };
    if (isLinked)
        c = clampToInner(linkPointForHeight(c.y));
    else
        c.x = roundHalfUp(x0 + double(timbreValue) * (w - 1));
    balloon.setCentrePosition(c);
}

void TwoDimFieldV2::applyPointer(const juce::MouseEvent& e)
{
    const int x0 = innerArea.getX(), y0 = innerArea.getY();
    const int w = innerArea.getWidth(), h = innerArea.getHeight();
    // A double-click moves the point to the centre of the field; otherwise the pointer position is
    // used, shifted by (2, 3).
    auto target = e.getNumberOfClicks() > 1 ? juce::Point<int>(x0 + w / 2, y0 + h / 2)
                                            : e.getPosition() - juce::Point<int>(2, 3);
    if (isLinked)
        target = linkPointForHeight(target.y);
    target = clampToInner(target);

    const auto mods = juce::ModifierKeys::getCurrentModifiersRealtime();
    // With Ctrl held, the pointer position is ignored. Each 10 px of travel moves a value by
    // 0.0001, and the leftover pixels are dropped. Example: 25 px to the right gives a dx of 2, so
    // timbre rises by 0.0002. The cursor is hidden and mouse movement becomes unbounded.
    if (mods.isCtrlDown())
    {
        fineDragActive = true;
        setMouseCursor(juce::MouseCursor::NoCursor);
        e.source.enableUnboundedMouseMovement(true, false);
        const auto pointer = e.getPosition();
        if (const int dx = (pointer.x - fineDragLast.x) / 10; dx != 0)
        {
            fineDragLast.x = pointer.x;
            timbreValue = juce::jlimit(0.0f, 1.0f, timbreValue + float(dx) / 10000.0f);
        }
        if (const int dy = (pointer.y - fineDragLast.y) / 10; dy != 0)
        {
            fineDragLast.y = pointer.y;
            pitchValue = juce::jlimit(0.0f, 1.0f, pitchValue - float(dy) / 10000.0f);
        }
        placeBalloon();
        pushValues();
        return;
    }
    // When Ctrl is released mid-drag, the first event afterwards only ends the fine drag and does
    // not move the point.
    if (fineDragActive)
    {
        endFineDrag();
        return;
    }
    if (mods.isShiftDown())
    {
        // Shift snaps each free coordinate to the nearest semitone step. Example: with a step of
        // 16.625, a y0 of 14 and a y of 100, 99 / 16.625 rounds to 6, and 6 × 16.625 + 14 = 113.75
        // rounds to 114.
        target.y = roundHalfEven(roundHalfUp((target.y - 1) / semitoneStep) * semitoneStep + y0);
        if (isLinked)
            target = clampToInner(linkPointForHeight(target.y));
        else
            target.x = roundHalfEven(roundHalfUp((target.x - 1) / semitoneStep) * semitoneStep + x0);
    }
    balloon.setCentrePosition(target);
    balloonCentre = target;
    // The inverse of placeBalloon. Example: an x of 214 with an x0 of 14 and a w of 400 gives 200
    // / 399 ≈ 0.501.
    timbreValue = float(target.x - x0) / float(w - 1);
    pitchValue = float(y0 + h - 1 - target.y) / float(h - 1);
    pushValues();
}

void TwoDimFieldV2::endFineDrag()
{
    fineDragActive = false;
    releaseUnboundedPointer(balloon.getScreenBounds().getCentre());
}

void TwoDimFieldV2::pushValues()
{
    // Without both parameters, nothing is written.
    if (pitchParameter == nullptr || timbreParameter == nullptr)
        return;
    pitchParameter->setValue(pitchValue);
    pitchParameter->sendValueChangedMessageToListeners(pitchValue);
    // While linked, Pitch carries Timbre along itself.
    if (!isLinked)
        timbreParameter->setValueAndNotify(timbreValue);
}

// Gestures are opened only when both parameters exist, matching the checks in mouseUp.
void TwoDimFieldV2::mouseDown(const juce::MouseEvent& e)
{
    // Resetting at each press makes a fine drag measure from the press point.
    fineDragLast = e.getPosition();
    // Gestures first: hosts record a touch's values only inside begin and end.
    if (timbreParameter != nullptr && pitchParameter != nullptr)
    {
        timbreParameter->beginChangeGesture();
        pitchParameter->beginChangeGesture();
    }
    applyPointer(e);
}

void TwoDimFieldV2::mouseDrag(const juce::MouseEvent& e)
{
    applyPointer(e);
}

void TwoDimFieldV2::mouseUp(const juce::MouseEvent&)
{
    // Always releases the unbounded pointer, placing it at the balloon's centre on screen.
    endFineDrag();
    setMouseCursor(juce::MouseCursor::NormalCursor);
    if (timbreParameter != nullptr && pitchParameter != nullptr)
    {
        timbreParameter->endChangeGesture();
        pitchParameter->endChangeGesture();
    }
}

void TwoDimFieldV2::modifierKeysChanged(const juce::ModifierKeys& modifiers)
{
    // Releasing Ctrl ends a fine drag even if the pointer has not moved.
    if (fineDragActive && !modifiers.isCtrlDown())
        endFineDrag();
}

void TwoDimFieldV2::changeListenerCallback(juce::ChangeBroadcaster*)
{
    if (timbreParameter == nullptr || pitchParameter == nullptr || linkedParameter == nullptr
        || linkOffsetParameter == nullptr)
        return;
    // While this field's button is down, its own values take priority and parameter values are not
    // pulled in.
    if (!isMouseButtonDown(false))
    {
        const float t = timbreParameter->getValue();
        const float p = pitchParameter->getValue();
        // An exact comparison; the balloon moves only when a value actually differs.
        if (t != timbreValue || p != pitchValue)
        {
            timbreValue = t;
            pitchValue = p;
            placeBalloon();
        }
    }
    const bool linked = linkedParameter->getValue() > 0.5f;
    const float offset = linkOffsetParameter->getProcessingValue();  // the offset itself, not its host value
    // A change in link state or offset redraws the line and moves the balloon onto it.
    if (linked != isLinked || offset != shownLinkOffset)
    {
        isLinked = linked;
        shownLinkOffset = offset;
        updateLinkLine();
        placeBalloon();
        repaint();
    }
}

//==============================================================================
void TwoDimFieldV2::renderStaticLayer(float scale)
{
    // The image is sized in physical pixels, at least 1 by 1, and cleared. The scale transform
    // lets drawing use component coordinates.
    const int width = getWidth(), height = getHeight();
    staticLayer = juce::Image(juce::Image::ARGB, std::max(1, juce::roundToInt(float(width) * scale)),
                              std::max(1, juce::roundToInt(float(height) * scale)), true);
    staticLayerScale = scale;
    juce::Graphics g(staticLayer);
    g.addTransform(juce::AffineTransform::scale(scale));

    const int e = balloonUnit;
    const float ef = float(e);

    // Title: the glyphs as a path, stroked, then filled.
    const int t = int(ef * 0.25f - 0.5f);
    titleFont.setHeight(float(e + t));
    juce::GlyphArrangement title;
    title.addFittedText(titleFont, fieldTitle, float(e + 9 + t), 0.51f * float(height) - 0.75f * ef,
                        ef * float(fieldTitle.length()), 1.25f * ef, juce::Justification::centredLeft, 1, 0.0f);
    juce::Path titlePath;
    title.createPath(titlePath);
    g.setColour(titleStrokeColour);
    g.strokePath(titlePath, juce::PathStrokeType(2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour(titleFillColour);
    g.fillPath(titlePath);

    // Axis names: Timbre along the bottom, Pitch up the right edge.
    labelFont.setHeight(ef);
    g.setFont(labelFont.withHeight(ef + 1.0f));
    g.setColour(labelColour);
    g.drawText(timbreLabel,
               juce::Rectangle<int>(roundHalfUp((width - 9 - e / 2) * 0.745), height - e - 9,
                                    e * timbreLabel.length(), e),
               juce::Justification::centredLeft, false);
    g.setColour(labelColour);
    g.setFont(labelFont);
    {
        juce::Graphics::ScopedSaveState rotated(g);
        g.addTransform(juce::AffineTransform::rotation(4.712389f));
        g.drawText(pitchLabel,
                   juce::Rectangle<int>(int(0.33f * ef - float(e * pitchLabel.length() + 9)), width - e - 9,
                                        e * timbreLabel.length(), e),
                   juce::Justification::centredTop, false);
    }

    // Grid: 13 lines each way, the centre cross brighter.
    const int x0 = innerArea.getX(), y0 = innerArea.getY();
    const int w = innerArea.getWidth(), h = innerArea.getHeight();
    auto drawGridLines = [&](int k) {
        if (w > 0)
            g.drawHorizontalLine(y0 + k * (e + 1), float(x0), float(x0 + w));
        if (h > 0)
            g.drawVerticalLine(x0 + k * (e + 1), float(y0), float(y0 + h));
    };
    g.setColour(gridColour);
    for (int k = 0; k <= 12; ++k)
        drawGridLines(k);
    g.setColour(centreCrossColour);
    // The centre lines are drawn again over the grid in a brighter colour.
    drawGridLines(6);
}

void TwoDimFieldV2::paint(juce::Graphics& g)
{
    juce::Path clip;
    // Everything drawn is clipped to a rectangle with corners rounded to radius 10.
    clip.addRoundedRectangle(getLocalBounds().toFloat(), 10.0f);
    g.reduceClipRegion(clip);

    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The cache is rebuilt when resized has cleared it or when the display scale changes.
    if (!staticLayer.isValid() || scale != staticLayerScale)
        renderStaticLayer(scale);
    // Scaling down by the same factor maps one image pixel onto each physical pixel.
    g.drawImageTransformed(staticLayer, juce::AffineTransform::scale(1.0f / staticLayerScale));

    if (isLinked)
    {
        g.setColour(translucentCyan);
        // The link line is drawn over the cached art, and only while linked.
        g.drawLine(linkLine, 2.0f);
    }
}

} // namespace TessalinePitchV2
