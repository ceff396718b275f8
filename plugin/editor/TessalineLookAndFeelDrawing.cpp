// The drawing of framework components under the plug-in's look-and-feel: buttons, text
// editors, popup menus, labels, sliders, the corner resizer and tooltips.

#include <algorithm>
#include <cmath>

#include "editor/EditorHelpers.h"
#include "editor/EditorPalette.h"
#include "editor/TessalineLookAndFeel.h"
#include "processor/TessalinePitchConstants.h"
#include "toolkit/DrawingHelpers.h"

namespace TessalinePitchV2
{

namespace
{
// Fixed drawing colours. Some come from the shared palette and some are set here; all are shared
// by the drawing methods below.
const juce::Colour accentColour{ 0xff73e0e0 };
const juce::Colour brightTextColour{ 0xffcdcdcd };
const juce::Colour dimTextColour{ palette::idleText };
const juce::Colour hoverTint{ 0x33ffffff };
const juce::Colour noTint{ 0x00000000 };
const juce::Colour outlineNormal{ palette::outline };
const juce::Colour outlineOver{ palette::outlineHover };
const juce::Colour outlinePressed{ palette::selected };
const juce::Colour thumbFill{ 0x1900ffff };
const juce::Colour thumbOutline{ 0xff9effff };
const juce::Colour markerColour{ 0xfff1f1f1 };
const juce::Colour disabledArcColour{ 0x80808080 };
const juce::Colour editingLabelColour{ 0xff646363 };
// The palette's box fill with its alpha set to 0xb2 instead of fully opaque. Used for the frame
// that bar sliders draw over their fill.
const juce::Colour barFrameColour = juce::Colour(palette::boxFill).withAlpha(juce::uint8(0xb2));

// Pixel offset of a round thumb's corner from the slider position: half its size, rounded,
// plus one.
constexpr int thumbOffset = (sliderThumbSize + 1) / 2 + 1;
// Angular width of the start and end ticks and of the value marker on rotary sliders.
constexpr float tickRadians = 0.05f;

// Popup items are both drawn and measured with this font, so the ideal width matches the text that
// is drawn.
juce::Font menuFont()
{
    return juce::Font("Roboto", "Light", 14.0f);
}

// Shared by the tooltip layout, bounds and drawing, so the measured size matches the drawn text.
juce::Font tooltipTextFont()
{
    return createFont(tooltipFont);
}

} // namespace

// --- buttons -----------------------------------------------------------------------------

void TessalineLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                bool shouldDrawButtonAsHighlighted, bool)
{
    // Frame set 1 is used while the button is held down or toggled on, and set 0 otherwise. All
    // three pieces come from the same set.
    const int frame = (button.getState() == juce::Button::buttonDown || button.getToggleState()) ? 1 : 0;
    const auto firstPiece = getButtonFrame(0, frame);
    // The pieces are drawn at scale 0.5 (see the call below), so the art is half the image's pixel
    // height. An invalid image gives 0, which makes the area empty.
    const float artHeight = firstPiece.isValid() ? float(firstPiece.getHeight()) * 0.5f : 0.0f;
    // The art is never taller than the button and is centred vertically. Example: a 30 px button
    // with a 48 px image gives an art height of 24, so h is 24 and the area starts at y 3.
    const int h = int(std::min(float(button.getHeight()), artHeight));
    const juce::Rectangle<float> area(0.0f, float((button.getHeight() - h) / 2), float(button.getWidth()), float(h));
    // The hover state only adds a light tint over the same pieces. When not hovered the tint is
    // fully transparent.
    drawThreePartImage(g, firstPiece, getButtonFrame(1, frame), getButtonFrame(2, frame), 0.5f,
                       shouldDrawButtonAsHighlighted ? hoverTint : noTint, area);
}

juce::Font TessalineLookAndFeel::getTextButtonFont(juce::TextButton&, int)
{
    return createFont(buttonFont);
}

void TessalineLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    juce::AttributedString text;
    text.setJustification(juce::Justification::centred);
    // The font is taken through getTextButtonFont, so any override of that method also applies
    // here. A disabled button uses the dim text colour.
    text.append(button.getButtonText(), getTextButtonFont(button, button.getHeight()),
                button.isEnabled() ? brightTextColour : dimTextColour);
    // Text is laid out one pixel lower and one pixel shorter than the button. std::max keeps the
    // height from going negative on a button of zero height.
    text.draw(g, juce::Rectangle<int>(0, 1, button.getWidth(), std::max(0, button.getHeight() - 1)).toFloat());
}

// --- text editors ------------------------------------------------------------------------

void TessalineLookAndFeel::fillTextEditorBackground(juce::Graphics& g, int, int, juce::TextEditor& editor)
{
    // A non-opaque editor paints nothing here, so whatever lies behind it shows through.
    if (editor.isOpaque())
        g.fillAll(editor.findColour(juce::TextEditor::backgroundColourId));
}

void TessalineLookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    drawRoundedOutline(g, width, height, editor.findColour(juce::TextEditor::outlineColourId));
}

// --- popup menus -------------------------------------------------------------------------

void TessalineLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool,
                                             bool isHighlighted, bool isTicked, bool, const juce::String& text,
                                             const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    // Only the item text is drawn: shortcut text, icons, submenu arrows and item colours are
    // ignored. The text is centred over the item's full width.
    g.setFont(menuFont());
    // Highlighted and ticked items are drawn bright; all others are drawn dim.
    g.setColour(isHighlighted || isTicked ? brightTextColour : dimTextColour);
    g.drawText(text, 0, 0, area.getWidth(), area.getHeight(), juce::Justification::centred, false);
}

void TessalineLookAndFeel::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int,
                                                     int& idealWidth, int& idealHeight)
{
    // A separator takes the height of menu edge image 1, or 0 if that image is invalid. idealWidth
    // is left as it was.
    if (isSeparator)
    {
        idealHeight = getMenuEdgeImage(1).isValid() ? getMenuEdgeImage(1).getHeight() : 0;
        return;
    }
    // Twice the 14-point size of menuFont, which gives 28 px.
    idealHeight = int(14.0f * 2.0f);
    // Measured with the same font used for drawing and rounded up, so the text is not clipped.
    idealWidth = int(std::ceil(menuFont().getStringWidthFloat(text)));
}

// --- labels ------------------------------------------------------------------------------

void TessalineLookAndFeel::drawLabel(juce::Graphics& g, juce::Label& label)
{
    // While the label is being edited, its editor shows the text. The label only fills a flat
    // colour behind it and draws no text.
    if (label.isBeingEdited())
    {
        g.fillAll(editingLabelColour);
        return;
    }
    g.fillAll(label.findColour(juce::Label::backgroundColourId));

    // A disabled label draws at half the alpha of its text colour. Example: an alpha of 200
    // becomes 100.
    const float alphaScale = label.isEnabled() ? 1.0f : 0.5f;
    const auto font = getLabelFont(label);
    g.setFont(font);
    const auto colour = label.findColour(juce::Label::textColourId);
    const int alpha = std::min(255, juce::roundToInt(float(colour.getAlpha()) * alphaScale));
    g.setColour(colour.withAlpha(juce::uint8(alpha)));

    const juce::Rectangle<int> area(0, 0, label.getWidth(), label.getHeight());
    // Labels that can be edited show their text as a number with separate fonts for the integer
    // and fraction parts. getFloatValue turns non-numeric text into 0.
    if (label.isEditableOnSingleClick() || label.isEditableOnDoubleClick())
    {
        drawEditableValue(label.getText().getFloatValue(), g, area);
        return;
    }
    // The number of lines is how many font heights fit in the label, with at least 1. Example: a
    // 40 px label with a 14 px font allows 2 lines.
    const int maxLines = std::max(1, int(float(label.getHeight()) / font.getHeight()));
    g.drawFittedText(label.getText(), area, label.getJustificationType(), maxLines,
                     label.getMinimumHorizontalScale());
}

// The value is truncated toward zero at three decimals, formatted with two decimals, and split at
// the point. Example: 3.14159 becomes 3.141, formatted "3.14", split into "3" and "14", and
// returned as "+3" and ".14".
std::pair<juce::String, juce::String> TessalineLookAndFeel::splitEditableValue(float value)
{
    // Adding 0 turns a negative zero (from a tiny negative value) into a plain zero, which
    // takes the sign like any other small value; "+-0" would be shown otherwise.
    const float t = std::trunc(value * 1000.0f) / 1000.0f + 0.0f;
    juce::StringArray parts;
    // Splits on "." and uses no quote characters.
    parts.addTokens(juce::String(t, 2), ".", "");
    // If nothing was parsed, an empty integer part is added so that parts[0] exists below.
    if (parts.isEmpty())
        parts.add({});
    // Semitone values carry a sign; percent values, 50 or more, do not.
    if (t >= 0.0f && t < 50.0f)
        parts.set(0, "+" + parts[0]);
    juce::String fraction;
    // The fraction exists only if a point was found. Tokens from index 1 on are joined back
    // together without separators.
    if (parts.size() >= 2)
        fraction = "." + parts.joinIntoString({}, 1);
    return { parts[0], fraction };
}

// The integer and fraction parts are centred as one run of text, and both sit on a baseline that
// centres the integer font's ascent in the area. Example: a 30 px area with an ascent of 20 gives
// a baseline of 5 + 20 = 25.
void TessalineLookAndFeel::drawEditableValue(float value, juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto [integer, fraction] = splitEditableValue(value);
    const auto integerFont = createFont(valueFont);
    const auto fractionFont = createFont(valueFractionFont);
    const float integerWidth = std::ceil(integerFont.getStringWidthFloat(integer));
    // Both widths are rounded up so the fraction does not overlap the integer part.
    const float fractionWidth = fraction.isEmpty() ? 0.0f : std::ceil(fractionFont.getStringWidthFloat(fraction));
    const int total = int(integerWidth + fractionWidth);

    const int x = area.getX() + (area.getWidth() - total) / 2;
    const int ascent = int(integerFont.getAscent());
    const int baseline = area.getY() + (area.getHeight() - ascent) / 2 + ascent;

    g.setColour(accentColour);
    g.setFont(integerFont);
    g.drawSingleLineText(integer, x, baseline);
    if (fraction.isNotEmpty())
    {
        g.setFont(fractionFont);
        // The fraction starts right after the integer width. std::min keeps that start inside the
        // measured total.
        g.drawSingleLineText(fraction, x + std::min(total, int(integerWidth)), baseline);
    }
}

// --- sliders -----------------------------------------------------------------------------

void TessalineLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                            float minSliderPos, float maxSliderPos,
                                            juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // The thumb or fill is drawn first. For LinearBar the outline is then drawn on top of it.
    drawLinearSliderThumb(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
    // Every style other than LinearBar gets only the thumb.
    if (style != juce::Slider::LinearBar)
        return;
    // Pressed takes priority over hover, and hover over the normal outline.
    if (slider.isMouseButtonDown())
        g.setColour(outlinePressed);
    else if (slider.isMouseOver())
        g.setColour(outlineOver);
    else
        g.setColour(outlineNormal);
    // The half-pixel offset centres the 1 px stroke on pixel rows. std::max keeps the size from
    // going negative on tiny sliders.
    g.drawRoundedRectangle(float(x) + 0.5f, float(y) + 0.5f, float(std::max(0, width - 1)),
                           float(std::max(0, height - 1)), 4.0f, 1.0f);
}

// Vertical and horizontal sliders get a round thumb centred on sliderPos, with the other
// coordinate fixed at 1. Every other style gets the bar fill instead.
void TessalineLookAndFeel::drawLinearSliderThumb(juce::Graphics& g, int x, int y, int, int height, float sliderPos,
                                                 float, float, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const float size = float(sliderThumbSize);
    if (style == juce::Slider::LinearVertical)
        drawSliderThumbCircle(g, 1.0f, sliderPos - float(thumbOffset), size, size, slider);
    else if (style == juce::Slider::LinearHorizontal)
        drawSliderThumbCircle(g, sliderPos - float(thumbOffset), 1.0f, size, size, slider);
    else
        drawBarSliderFill(g, float(x), float(y), sliderPos, float(height), slider);
}

// The translucent fill is always drawn. The outline is drawn only while the thumb is at rest.
void TessalineLookAndFeel::drawSliderThumbCircle(juce::Graphics& g, float x, float y, float w, float h,
                                                 juce::Slider& slider)
{
    g.setColour(thumbFill);
    g.fillEllipse(x, y, w, h);
    // Under the pointer or pressed the thumb shows its fill only.
    if (!slider.isMouseOver() && !slider.isMouseButtonDown())
    {
        g.setColour(thumbOutline);
        g.drawEllipse(x, y, w, h, 1.0f);
    }
}

// Chooses one of three cases by position p, using the slider's full width w. If p is below 6,
// there is no fill and a start cap is drawn. If p lies between 6 and w - 2, a rounded fill runs to
// p - 2 with a 2 px marker at p - 4; this marker is drawn under the frame. Otherwise the fill is p
// - 3 wide and the end marker is drawn after the frame. Example with w 100: a p of 50 fills x+1 to
// x+48 and puts the marker at x+46.
void TessalineLookAndFeel::drawBarSliderFill(juce::Graphics& g, float x, float y, float p, float height,
                                             juce::Slider& slider)
{
    const float w = float(slider.getWidth());
    const juce::Rectangle<float> marker(x + p - 4.0f, y + 1.0f, 2.0f, height - 2.0f);
    if (p >= 6.0f && p < w - 2.0f)
    {
        g.setColour(accentColour);
        g.fillPath(vantor::createRoundedPolyline({ { x + p - 2.0f, y + 1.0f },
                                                   { x + 1.0f, y + 1.0f },
                                                   { x + 1.0f, y + height - 1.0f },
                                                   { x + p - 2.0f, y + height - 1.0f } },
                                                 4.0f, true));
        g.setColour(markerColour);
        g.fillRect(marker);
    }
    else if (p >= 6.0f)
    {
        g.setColour(accentColour);
        g.fillRoundedRectangle(x + 1.0f, y + 1.0f, p - 3.0f, height - 2.0f, 4.0f);
    }

    // The frame covers the whole slider, inset by 1 px on each side, and is drawn over the fill.
    drawFramedBox(g, { 1, 0, std::max(0, slider.getWidth() - 2), std::max(0, slider.getHeight()) }, 4.0f,
                  barFrameColour);

    // Both caps are drawn after the frame, so they stay visible on top of it.
    if (p < 6.0f)
        drawBarStartCap(g, int(height));
    else if (p >= w - 2.0f)
        drawBarEndMarker(g, marker);
}

// A small closed shape at x 2 to 4, running from y 2 down to the given height, with corners
// rounded to radius 4.
void TessalineLookAndFeel::drawBarStartCap(juce::Graphics& g, int height)
{
    const float h = float(height);
    g.setColour(markerColour);
    g.fillPath(vantor::createRoundedPolyline({ { 4.0f, 2.0f }, { 2.0f, 2.0f }, { 2.0f, h }, { 4.0f, h } }, 4.0f, true));
}

void TessalineLookAndFeel::drawBarEndMarker(juce::Graphics& g, juce::Rectangle<float> marker)
{
    g.setColour(markerColour);
    g.fillPath(vantor::createRoundedPolyline({ marker.getTopLeft(), marker.getTopRight(), marker.getBottomRight(),
                                               marker.getBottomLeft() },
                                             4.0f, true));
}

void TessalineLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float pos,
                                            float startAngle, float endAngle, juce::Slider& slider)
{
    // The radius is half the smaller side minus 2, and the ring is centred in the box. Example: a
    // 60 by 50 box gives r 23, left x+7, top y+2 and a diameter of 46.
    const float r = float(std::min(height / 2, width / 2) - 2);
    const float left = float(x) + float(width) * 0.5f - r;
    const float top = float(y) + float(height) * 0.5f - r;
    const float d = 2.0f * r;
    const float angle = startAngle + pos * (endAngle - startAngle);
    const bool enabled = slider.isEnabled();

    juce::Colour tick = outlineNormal;
    // The pressed and hover colours are used only while the slider is enabled.
    if (slider.isMouseOverOrDragging() && slider.isMouseButtonDown() && enabled)
        tick = outlinePressed;
    else if (slider.isMouseOver() && enabled)
        tick = outlineOver;

    // Each segment is a ring running from 0.7 r to r, between two angles.
    const auto fillSegment = [&g, top, d](float segmentLeft, float from, float to, juce::Colour colour)
    {
        juce::Path segment;
        segment.addPieSegment(segmentLeft, top, d, d, from, to, 0.7f);
        g.setColour(colour);
        g.fillPath(segment);
    };
    // The start tick extends back from the start angle and the end tick extends past the end
    // angle, so both sit outside the value range.
    fillSegment(left, startAngle, startAngle - tickRadians, tick);
    fillSegment(left + 1.0f, endAngle, endAngle + tickRadians, tick);
    // While hovered, the value arc uses the slider's fill colour at alpha 0xb2. A disabled slider
    // uses a fixed grey instead.
    const auto arcColour = enabled ? slider.findColour(juce::Slider::rotarySliderFillColourId)
                                         .withAlpha(juce::uint8(slider.isMouseOver() ? 0xb2 : 0xff))
                                   : disabledArcColour;
    // The arc runs from the start angle to the current angle. A bright marker is then drawn just
    // past the current angle.
    fillSegment(left, startAngle, angle, arcColour);
    fillSegment(left, angle, angle + tickRadians, markerColour);

    // Restores full opacity so the knob image is not drawn with the alpha of an earlier colour.
    g.setOpacity(1.0f);
    // The knob image is drawn over the ring segments, aligned to the ring's top-left corner.
    g.drawImageAt(knobImage, int(left), int(top));

    juce::Path arc;
    // A thin outer arc across the whole range, in the tick colour, drawn last so it lies over the
    // knob image.
    arc.addCentredArc(left + r, top + r, r, r, 0.0f, startAngle, endAngle, true);
    g.setColour(tick);
    g.strokePath(arc, juce::PathStrokeType(1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

// --- windows and tooltips ----------------------------------------------------------------

void TessalineLookAndFeel::drawCornerResizer(juce::Graphics& g, int w, int h, bool, bool)
{
    const float fw = float(w);
    const float fh = float(h);
    // Line thickness is 7.5% of the shorter side. Example: a 20 by 20 resizer draws 1.5 px lines.
    const float t = float(std::min(w, h)) * 0.075f;
    // Runs for c = 0.3, 0.6 and 0.9, drawing three diagonals. Each diagonal is a dim line with a
    // darker line offset by one thickness.
    for (float c = 0.3f; c < 1.0f; c += 0.3f)
    {
        g.setColour(dimTextColour);
        g.drawLine(fw * c, fh + 1.0f, fw + 1.0f, fh * c, t);
        g.setColour(darkGreyColour);
        g.drawLine(fw * c + t, fh + 1.0f, fw + 1.0f, fh * c + t, t);
    }
}

juce::TextLayout TessalineLookAndFeel::layoutTooltipText(const juce::String& text, juce::Colour colour) const
{
    juce::AttributedString s;
    s.setJustification(juce::Justification::centred);
    s.append(text, tooltipTextFont(), colour);
    juce::TextLayout layout;
    // Lines are balanced in length and never wider than 400 px.
    layout.createLayoutWithBalancedLineLengths(s, 400.0f);
    return layout;
}

juce::Rectangle<int> TessalineLookAndFeel::getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                                            juce::Rectangle<int> parentArea)
{
    // The colour has no effect on the measured size, so any colour works for measuring.
    const auto layout = layoutTooltipText(tipText, juce::Colours::black);
    // Adds 14 px of padding across, and 6 px plus the font's descent down.
    const int w = int(layout.getWidth() + 14.0f);
    const int h = int(layout.getHeight() + 6.0f + tooltipTextFont().getDescent());
    // If the pointer is in the right half of the parent, the tip goes 12 px to the left of it;
    // otherwise it goes 24 px to the right. The same rule places it above or below with a 6 px
    // gap. Example: in a parent spanning 0 to 1000, a pointer at x 800 and a tip 200 wide give x
    // 588.
    const int x = screenPos.x > parentArea.getX() + parentArea.getWidth() / 2 ? screenPos.x - w - 12
                                                                               : screenPos.x + 24;
    const int y = screenPos.y > parentArea.getY() + parentArea.getHeight() / 2 ? screenPos.y - h - 6
                                                                                : screenPos.y + 6;
    return juce::Rectangle<int>(x, y, w, h).constrainedWithin(parentArea);
}

void TessalineLookAndFeel::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<int> area(0, 0, width, height);
    g.setColour(findColour(juce::TooltipWindow::backgroundColourId));
    g.fillRect(area);
    g.setColour(findColour(juce::TooltipWindow::outlineColourId));
    g.drawRect(area, 1);
    const auto layout = layoutTooltipText(text, findColour(juce::TooltipWindow::textColourId));
    // The descent that getTooltipBounds added is left out at the bottom, so the text is centred in
    // the box.
    layout.draw(g, { 0.0f, 0.0f, float(width), float(height) - tooltipTextFont().getDescent() });
}

} // namespace TessalinePitchV2
