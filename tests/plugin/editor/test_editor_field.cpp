// The pitch/timbre field, its balloon and the two sliders, driven by mouse events in the
// process (the keyboard modifiers set where the framework keeps them, which the controls read
// in real time), and snapshots of the centre panels.

#include <cmath>
#include <cstdint>
#include <map>

#include "EditorTestSupport.h"
#include "GuiTestSupport.h"
#include "editor/CenterPanels.h"

namespace TessalinePitchV2::test
{
namespace
{

// What a host sees of one parameter: 'b' gesture begins, 'v' a value, 'e' gesture ends.
struct GestureRecorder : juce::AudioProcessorParameter::Listener
{
    // Only the order of events matters here, so the value itself is dropped and each callback adds
    // one 'v'.
    void parameterValueChanged(int, float) override { events += 'v'; }
    // A begin adds 'b' and an end adds 'e', so a whole gesture reads as "b", its values, then "e".
    void parameterGestureChanged(int, bool starting) override { events += starting ? 'b' : 'e'; }
    std::string events;
};

// "bvvve" -> "bve": the order of begin, values and end, values merged.
std::string collapsed(const std::string& s)
{
    // Keeps each character except a 'v' that follows another 'v'. For example, "bvvvebvve" becomes
    // "bvebve", while "bbe" stays as it is because only runs of values merge.
    std::string out;
    for (char c : s)
        if (out.empty() || out.back() != c || c != 'v')
            out += c;
    return out;
}

// How far the pixel of the area closest to the balloon's outline colour is from it (the
// largest channel difference): the outline is antialiased, so few pixels are exact.
int distanceToOutline(const juce::Image& image, juce::Rectangle<int> area)
{
    // Alpha is ignored; only the red, green and blue channels are compared.
    const juce::Colour outline{ 0xff73e0e0 };
    // 255 is the largest possible channel difference, so an empty area returns 255 and counts as
    // far from the outline.
    int best = 255;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            // The per-pixel distance is the largest of the three channel differences, and the loop
            // keeps the smallest such distance over the area.
            best = std::min(best, std::max({ std::abs(c.getRed() - outline.getRed()),
                                             std::abs(c.getGreen() - outline.getGreen()),
                                             std::abs(c.getBlue() - outline.getBlue()) }));
        }
    return best;
}

// Builds a left-button event with c as both event component and originator. The mouse-down
// position and time are the same as the event's, so a handler that reads the distance dragged from
// the event sees zero, and the event is never marked as dragged.
juce::MouseEvent mouseEventAt(juce::Component& c, juce::Point<int> p, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(),
                            juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                            p.toFloat(), now, clicks, false);
}

// Drives the centre panel's handlers directly with synthetic events, in each component's own
// coordinates, so there is no hit testing by the desktop.
class CentrePanel : public EditorTest
{
protected:
    // Every test starts from the smallest normal view. Asking the constrainer for a zero-sized
    // rectangle, stretched at the bottom and right, clamps the editor to its minimum size, which
    // gives the 401-pixel field.
    void SetUp() override
    {
        EditorTest::SetUp();
        putOnDesktop();
        editor->showNormalView();
        editor->getBoundsConstrainer().setBoundsForComponent(editor.get(), { 0, 0, 0, 0 }, false, false, true, true);
        pump(50);
    }
    void TearDown() override
    {
        // The modifier flags are process-wide static state. If a test fails while Shift or Ctrl is
        // held, the next test would otherwise start with that key down.
        holdKeys(0);
        EditorTest::TearDown();
    }

    static void holdKeys(int flags)
    {
        // Keeps whatever mouse buttons are down and replaces only the keyboard flags, which the
        // controls read at the moment they handle an event.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withOnlyMouseButtons().withFlags(flags);
    }

    Panel::CenterPanelLarge& panel() { return editor->getCenterPanelLarge(); }
    TwoDimFieldV2& field() { return panel().getField(); }
    SliderV2& timbreSlider() { return panel().getTimbreSlider(); }
    SliderV2& pitchSlider() { return panel().getPitchSlider(); }
    TessalineParameters& pitch() { return parameter(pitchDefinition); }
    TessalineParameters& timbre() { return parameter(timbreDefinition); }

    // Sets the link and the two values as a host would, and lets the controls follow.
    void setState(bool linked, float pitchValue, float timbreValue)
    {
        // Unlinking first keeps pitch and timbre from dragging each other while they are set.
        // While linked, a pitch change also moves timbre.
        parameter(dimensionLinkDefinition).setValue(0.0f);
        pitch().setValueAndNotify(pitchValue);
        timbre().setValueAndNotify(timbreValue);
        parameter(dimensionLinkDefinition).setValue(linked ? 1.0f : 0.0f);
        // Delivered synchronously, so the controls show the new state before the caller's first
        // assertion.
        editor->sendSynchronousChangeMessage();
    }

    // The click count is what turns a second press into a double click. The tests send it without
    // a release in between.
    void press(juce::Component& c, juce::Point<int> p, int clicks = 1) { c.mouseDown(mouseEventAt(c, p, clicks)); }
    void drag(juce::Component& c, juce::Point<int> p) { c.mouseDrag(mouseEventAt(c, p)); }
    void release(juce::Component& c, juce::Point<int> p) { c.mouseUp(mouseEventAt(c, p)); }
    // A press and release at the same point with no drag between them.
    void clickAt(juce::Component& c, juce::Point<int> p)
    {
        press(c, p);
        release(c, p);
    }

    // The balloon's bounds are relative to its parent. Tests compare its centre with points in the
    // field's inner area, where inner x 8 + 16 × step is the balloon's column.
    juce::Point<int> balloonCentre() { return field().getBalloon().getBounds().getCentre(); }
};

TEST_F(CentrePanel, SmallestFieldHasItsGridSemitonesAndBalloon)
{
    // 401 is the width that the zero-sized request in SetUp produces.
    ASSERT_EQ(field().getWidth(), 401);
    const auto inner = field().getInnerArea();
    EXPECT_EQ(inner, juce::Rectangle<int>(8, 8, 385, 385));
    EXPECT_EQ(field().getBalloonUnit(), 31);
    EXPECT_DOUBLE_EQ(field().getSemitoneStep(), 16.0);
    EXPECT_EQ(field().getBalloon().getWidth(), 61);

    auto image = vantor::test::renderComponent(field());
    // There are 13 grid lines, one every 32 pixels (two semitone steps of 16), from 8 to 392.
    for (int k = 0; k <= 12; ++k)
    {
        SCOPED_TRACE(k);
        // The middle line, k = 6 at pixel 200, has its own colour.
        const juce::uint32 line = k == 6 ? 0xff495454 : 0xff3a4141;
        // For example, k = 12 gives 392, the last pixel of the 385-pixel inner area that starts at
        // 8.
        const int at = 8 + 32 * k;
        EXPECT_EQ(image.getPixelAt(24, at).getARGB(), line);
        EXPECT_EQ(image.getPixelAt(at, 24).getARGB(), line);
        // Halfway between two lines, at the odd semitone, no line is drawn.
        if (k < 12)
        {
            EXPECT_NE(image.getPixelAt(24, at + 16).getARGB(), 0xff3a4141u);
        }
    }
    // Slider tracks share the field's columns: 384 pixels of travel.
    EXPECT_EQ(timbreSlider().getTrackEnd() - timbreSlider().getTrackStart(), 384);
    // 384 pixels is 24 semitone steps of 16, the inner width minus one.
    EXPECT_EQ(pitchSlider().getTrackEnd() - pitchSlider().getTrackStart(), 384);
    // The timbre thumb's track starts in the same column as the field's inner area, so a given
    // timbre value lands at the same x in both.
    EXPECT_EQ(timbreSlider().getX() + timbreSlider().getTrackStart(), field().getX() + inner.getX());
}

TEST_F(CentrePanel, FieldClicksDoubleClicksAndShiftSnaps)
{
    setState(false, 0.2f, 0.7f);
    press(field(), { 50, 60 });
    // The second press carries a click count of 2 and resets both values to the centre, 0.5.
    press(field(), { 50, 60 }, 2);
    release(field(), { 50, 60 });
    EXPECT_NEAR(pitch().getValue(), 0.5f, 1e-3f);
    EXPECT_NEAR(timbre().getValue(), 0.5f, 1e-3f);

    // Rows are counted from y - 1: a target of 12 is row 1 (y 24), not row 0.
    struct Case
    {
        juce::Point<int> pointer;
        int timbreStep, pitchStep;
    };
    // The point (395, 396) lies outside the inner area and clamps to timbre step 24 and pitch step
    // 0. The balloon is then at (392, 392).
    const Case cases[] = { { { 14, 15 }, 1, 23 }, { { 200, 200 }, 12, 12 }, { { 395, 396 }, 24, 0 },
                           { { 100, 290 }, 6, 6 } };
    // Shift stays held for every case through the shared modifier flags.
    holdKeys(juce::ModifierKeys::shiftModifier);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pointer.toString());
        clickAt(field(), c.pointer);
        // Each step is 1/24 of the range, which is exact enough for float equality.
        EXPECT_FLOAT_EQ(timbre().getValue(), float(c.timbreStep) / 24.0f);
        EXPECT_FLOAT_EQ(pitch().getValue(), float(c.pitchStep) / 24.0f);
        // The y axis is inverted. For example, steps (6, 6) put the balloon at (8 + 96, 8 + 16 ×
        // 18) = (104, 296).
        EXPECT_EQ(balloonCentre(), juce::Point<int>(8 + 16 * c.timbreStep, 8 + 16 * (24 - c.pitchStep)));
    }
}

TEST_F(CentrePanel, FieldCtrlDragMovesInTenPixelStepsFromTheLastStep)
{
    setState(false, 0.5f, 0.5f);
    // Ctrl must be down before the press, because the press is what starts the fine drag.
    holdKeys(juce::ModifierKeys::ctrlModifier);
    const juce::Point<int> start{ 150, 150 };
    press(field(), start);
    EXPECT_TRUE(field().isFineDragActive());
    struct Step
    {
        juce::Point<int> pointer;
        float timbre, pitch;
    };
    // 9 pixels change nothing; 25 change by 0.0002 and the next step counts from there.
    const Step steps[] = { { { 159, 159 }, 0.5f, 0.5f },
                           { { 175, 175 }, 0.5002f, 0.4998f },
                           { { 184, 184 }, 0.5002f, 0.4998f },
                           { { 185, 185 }, 0.5003f, 0.4997f } };
    // Trace of the steps: at 175, the pointer is 25 pixels from 150, which gives two steps of
    // 0.0001. The next step counts from 175, not from 170. So 184 is only 9 pixels on and changes
    // nothing, and 185 is one step. Timbre rises with x and pitch falls as y grows.
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.pointer.toString());
        drag(field(), s.pointer);
        EXPECT_NEAR(timbre().getValue(), s.timbre, 1e-6f);
        EXPECT_NEAR(pitch().getValue(), s.pitch, 1e-6f);
    }
    // Letting go of Ctrl ends the fine drag; the next drag event sends nothing.
    holdKeys(0);
    // The pointer jumps far, but because Ctrl is up the values stay at the last fine step rather
    // than following the pointer.
    drag(field(), { 300, 300 });
    EXPECT_FALSE(field().isFineDragActive());
    EXPECT_NEAR(timbre().getValue(), 0.5003f, 1e-6f);
    release(field(), { 300, 300 });
}

TEST_F(CentrePanel, LinkedFieldSendsPitchOnlyAndKeepsTheBalloonOnTheLine)
{
    setState(true, 0.5f, 0.5f);
    GestureRecorder pitchEvents, timbreEvents;
    pitch().addListener(&pitchEvents);
    timbre().addListener(&timbreEvents);
    // Three clicks at different points, each of which must land on the link line.
    for (auto p : { juce::Point<int>{ 40, 100 }, juce::Point<int>{ 380, 100 }, juce::Point<int>{ 200, 300 } })
    {
        SCOPED_TRACE(p.toString());
        clickAt(field(), p);
        // Offset 0: the diagonal from the bottom left to the top right.
        EXPECT_EQ(balloonCentre().x + balloonCentre().y, 400);
        EXPECT_NEAR(pitch().getValue(), timbre().getValue(), 1e-6f);
        // Pitch is read from the balloon's height: y = 392 gives 0, y = 8 gives 1, and y = 200
        // gives 0.5.
        EXPECT_NEAR(pitch().getValue(), float(392 - balloonCentre().y) / 384.0f, 1e-6f);
    }
    pitch().removeListener(&pitchEvents);
    timbre().removeListener(&timbreEvents);
    // Timbre still matches pitch after each click, yet its listener gets no value callback during
    // the clicks.
    EXPECT_EQ(std::count(timbreEvents.events.begin(), timbreEvents.events.end(), 'v'), 0);
    // One pitch value per click.
    EXPECT_EQ(std::count(pitchEvents.events.begin(), pitchEvents.events.end(), 'v'), 3);
}

TEST_F(CentrePanel, LinkLineEndsFollowTheOffset)
{
    struct Case
    {
        float pitch, timbre;
        juce::Point<float> p0, p1;
    };
    // Each line end sits 8 + offset × 384 from its corner. For example, an offset of 0.3 gives 393
    // − 115.2 ≈ 278. The far ends are at 393, one pixel past the last row or column.
    const Case cases[] = {
        { 0.5f, 0.5f, { 8, 393 }, { 393, 8 } },        // offset 0: bottom edge to right edge
        { 0.25f, 0.5f, { 104, 393 }, { 393, 104 } },   // offset -0.25
        { 0.75f, 0.5f, { 8, 298 }, { 297, 8 } },       // offset 0.25: left edge to top edge
        { 0.4f, 0.1f, { 8, 278 }, { 278, 8 } },        // offset 0.3, pitch below the middle
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pitch - c.timbre);
        setState(true, c.pitch, c.timbre);
        EXPECT_EQ(field().getLinkLine().getStart(), c.p0);
        EXPECT_EQ(field().getLinkLine().getEnd(), c.p1);
    }
}

// At the largest offsets the link line shrinks into a corner: a vertical stroke at the top left
// (offset 1) or a point at the bottom right (offset -1). Every height then gives that corner,
// never a point computed from an infinite slope.
TEST_F(CentrePanel, LinkPointAtTheLargestOffsetsIsTheCorner)
{
    struct Case
    {
        float pitch, timbre;
        juce::Point<int> corner; // in the inner area (8, 8, 385, 385)
    };
    const Case cases[] = {
        { 1.0f, 0.0f, { 8, 8 } },     // offset 1
        { 0.0f, 1.0f, { 392, 392 } }, // offset -1
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pitch - c.timbre);
        setState(true, c.pitch, c.timbre);
        const auto inner = field().getInnerArea();
        ASSERT_EQ(inner, juce::Rectangle<int>(8, 8, 385, 385));
        // Every height of the inner area is checked, so no row can yield a point far from the
        // corner.
        for (int v = inner.getY(); v < inner.getBottom(); ++v)
        {
            const auto p = field().linkPointForHeight(v);
            // The line's own ends lie on the area's edge, one pixel outside its last row or column.
            ASSERT_LE(std::abs(std::int64_t(p.x) - c.corner.x), 1) << "height " << v << ": " << p.toString();
            ASSERT_LE(std::abs(std::int64_t(p.y) - c.corner.y), 1) << "height " << v << ": " << p.toString();
        }
        // At an offset of ±1 only one pair of values fits on the line. A click therefore leaves
        // both the balloon and the values where they are.
        EXPECT_EQ(balloonCentre(), c.corner);
        clickAt(field(), { 200, 250 });
        EXPECT_EQ(balloonCentre(), c.corner);
        EXPECT_FLOAT_EQ(pitch().getValue(), c.pitch);
        EXPECT_FLOAT_EQ(timbre().getValue(), c.timbre);
    }
}

TEST_F(CentrePanel, ChangeMessagesDuringAFieldDragMoveOnlyTheLink)
{
    setState(false, 0.5f, 0.5f);
    auto& top = *editor;
    const auto inEditor = [&](juce::Point<int> p) { return top.getLocalPoint(&field(), p); };
    // This goes through the editor and its real hit testing, not directly to the field, so the
    // drag is held as a user would hold it.
    vantor::test::sendMouseDown(top, inEditor({ 60, 340 }));
    const auto held = balloonCentre();
    EXPECT_EQ(held, juce::Point<int>(58, 337));
    // A host pitch change while the pointer is down does not move the held balloon.
    pitch().setValueAndNotify(0.9f);
    editor->sendSynchronousChangeMessage();
    EXPECT_EQ(balloonCentre(), held);
    // Switching the link on during the drag does move it, onto the new link line.
    parameter(dimensionLinkDefinition).setValue(1.0f);
    editor->sendSynchronousChangeMessage();
    // Pitch now lies above timbre: the line runs from the left edge to the top edge.
    EXPECT_EQ(field().getLinkLine().getStart().x, 8.0f);
    EXPECT_EQ(field().getLinkLine().getEnd().y, 8.0f);
    EXPECT_NE(balloonCentre(), held);
    vantor::test::sendMouseUp(top, inEditor({ 60, 340 }));
    editor->sendSynchronousChangeMessage();
    // After the release, pitch agrees with the balloon's height to within about a pixel and a
    // half.
    EXPECT_NEAR(pitch().getValue(), float(392 - balloonCentre().y) / 384.0f, 1.5f / 384.0f);
}

TEST_F(CentrePanel, BalloonSwellsWithThePeakAndRepaintsOnlyOnChange)
{
    auto& balloon = field().getBalloon();
    struct Case
    {
        float peak;
        int width;
    };
    // Side 61: the ellipse spans 30/61 of 59 pixels in silence, all 59 from 0 dB up.
    const Case cases[] = { { 0.0f, 29 }, { 1.0f, 59 }, { 4.0f, 59 }, { 0.001f, 29 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.peak);
        balloon.updateLevel(c.peak);
        auto image = vantor::test::renderComponent(balloon);
        const int row = image.getHeight() / 2;
        int first = -1, last = -1;
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, row).getAlpha() > 0x80 && image.getPixelAt(x, row).getGreen() > 0xa0)
            {
                if (first < 0)
                    first = x;
                last = x;
            }
        // The width is allowed to vary by two pixels to allow for antialiased edges.
        EXPECT_NEAR(last - first + 1, c.width, 2);
    }
    EXPECT_FLOAT_EQ(balloon.getEllipseFraction(), 30.0f / 61.0f);
    // updateLevel returns whether a repaint is needed. Some small level changes return false, and
    // a repeated 0 returns false.
    const std::pair<float, bool> updates[] = { { 0.00005f, true }, { 0.00009f, false }, { 0.00016f, true },
                                               { 0.00007f, false }, { 0.0f, true }, { 0.0f, false } };
    for (const auto& [peak, repaints] : updates)
        EXPECT_EQ(balloon.updateLevel(peak), repaints) << peak;
}

TEST_F(CentrePanel, SliderTravelFollowsTheLink)
{
    struct Case
    {
        bool linked;
        float pitch, timbre;
        int start, end;      // allowed thumb centres
        float lowest, highest; // values the slider can reach
        SliderV2* slider;
    };
    // When linked, each slider stops where the other value would leave 0..1. For example, at an
    // offset of 0.25 timbre stops at 0.75, which is a thumb centre of 5 + 0.75 × 384 = 293.
    const Case cases[] = {
        { false, 0.5f, 0.5f, 5, 389, 0.0f, 1.0f, &timbreSlider() },
        { false, 0.5f, 0.5f, 5, 389, 0.0f, 1.0f, &pitchSlider() },
        { true, 0.75f, 0.5f, 5, 293, 0.0f, 0.75f, &timbreSlider() },
        { true, 0.75f, 0.5f, 5, 293, 0.25f, 1.0f, &pitchSlider() },
        { true, 0.25f, 0.5f, 101, 389, 0.25f, 1.0f, &timbreSlider() },
        { true, 0.25f, 0.5f, 101, 389, 0.0f, 0.75f, &pitchSlider() },
    };
    for (const auto& c : cases)
    {
        auto& s = *c.slider;
        SCOPED_TRACE(s.getName() + " offset " + juce::String(c.pitch - c.timbre) + (c.linked ? " linked" : ""));
        setState(c.linked, c.pitch, c.timbre);
        EXPECT_EQ(s.getAllowedRange(), juce::Range<int>(c.start, c.end));
        const bool across = s.getOrientation() == SliderV2::horizontal;
        // Points 50 pixels beyond the slider push the value to its limit. On the vertical slider,
        // low values are at the bottom.
        const juce::Point<int> low = across ? juce::Point<int>{ -50, 5 } : juce::Point<int>{ 5, 500 };
        const juce::Point<int> high = across ? juce::Point<int>{ 500, 5 } : juce::Point<int>{ 5, -50 };
        // A press, a one-pixel drag and a release at the high end.
        press(s, high);
        drag(s, high + juce::Point<int>(1, -1));
        release(s, high);
        EXPECT_NEAR(s.getValue(), c.highest, 1.0f / 384.0f);
        clickAt(s, low);
        EXPECT_NEAR(s.getValue(), c.lowest, 1.0f / 384.0f);

        // A fine drag keeps the same limits.
        holdKeys(juce::ModifierKeys::ctrlModifier);
        // The value is already at its lowest from the click before, so a fine drag further down
        // must not take it past that limit.
        press(s, { 200, 200 });
        drag(s, across ? juce::Point<int>{ 100, 200 } : juce::Point<int>{ 200, 300 });
        release(s, { 100, 300 });
        holdKeys(0);
        EXPECT_NEAR(s.getValue(), c.lowest, 1.0f / 384.0f);
    }
}

TEST_F(CentrePanel, SliderShiftDoubleClickAndThumbShape)
{
    setState(false, 0.5f, 0.5f);
    holdKeys(juce::ModifierKeys::shiftModifier);
    for (auto* s : { &timbreSlider(), &pitchSlider() })
    {
        auto& p = s == &timbreSlider() ? timbre() : pitch();
        for (int at : { 7, 33, 150, 211, 390 })
        {
            SCOPED_TRACE(s->getName() + " at " + juce::String(at));
            clickAt(*s, s->getOrientation() == SliderV2::horizontal ? juce::Point<int>{ at, 5 }
                                                                    : juce::Point<int>{ 5, at });
            const float steps = p.getValue() * 24.0f;
            EXPECT_EQ(steps, std::round(steps));
        }
    }
    holdKeys(0);

    for (auto* s : { &timbreSlider(), &pitchSlider() })
    {
        auto& p = s == &timbreSlider() ? timbre() : pitch();
        const bool across = s->getOrientation() == SliderV2::horizontal;
        const auto along = [&](juce::Rectangle<int> r) { return across ? r.getWidth() : r.getHeight(); };
        // A single click, then a press with a click count of 2, resets the value to 0.5.
        press(*s, { 30, 30 });
        release(*s, { 30, 30 });
        press(*s, { 30, 30 }, 2);
        release(*s, { 30, 30 });
        EXPECT_FLOAT_EQ(p.getValue(), 0.5f) << s->getName();
        EXPECT_EQ(along(s->getThumb().getBounds()), 17);
        struct Shape
        {
            float value;
            int length;
        };
        // The thumb shortens near the track's ends: 9 pixels at either end, 11 pixels three pixels
        // in, and its full 17 pixels by 0.25.
        for (const auto& [value, length] : { Shape{ 0.0f, 9 }, Shape{ 1.0f, 9 }, Shape{ 3.0f / 384.0f, 11 },
                                             Shape{ 0.25f, 17 } })
        {
            p.setValueAndNotify(value);
            editor->sendSynchronousChangeMessage();
            EXPECT_EQ(along(s->getThumb().getBounds()), length) << s->getName() << " " << value;
        }
    }
}

TEST_F(CentrePanel, SliderIgnoresAutomationUntilMouseUp)
{
    setState(false, 0.5f, 0.5f);
    auto& s = timbreSlider();
    // While the slider is held, a host change does not move the thumb.
    press(s, { 100, 5 });
    const auto thumb = s.getThumb().getBounds();
    timbre().setValueAndNotify(0.9f);
    editor->sendSynchronousChangeMessage();
    EXPECT_EQ(s.getThumb().getBounds(), thumb);
    release(s, { 100, 5 });
    editor->sendSynchronousChangeMessage();
    EXPECT_FLOAT_EQ(s.getValue(), 0.9f);
    // After the release the thumb catches up: 384 × 0.9 = 345.6 rounds to 346, and the track
    // starts at 5, so the position is 351.
    EXPECT_EQ(s.getThumbPosition(), 5 + juce::roundToInt(384 * 0.9));
}

TEST_F(CentrePanel, GesturesEncloseEveryValue)
{
    setState(false, 0.5f, 0.5f);
    struct Control
    {
        juce::Component* component;
        std::vector<TessalineParameters*> parameters;
    };
    const Control controls[] = { { &field(), { &pitch(), &timbre() } },
                                 { &timbreSlider(), { &timbre() } },
                                 { &pitchSlider(), { &pitch() } } };
    for (const auto& c : controls)
    {
        // Kind 0 is a click, kind 1 a press with four drags, and kind 2 a click followed by a
        // double click.
        for (int kind = 0; kind < 3; ++kind)
        {
            SCOPED_TRACE(c.component->getName() + " " + juce::String(kind));
            std::vector<std::unique_ptr<GestureRecorder>> recorders;
            for (auto* p : c.parameters)
            {
                recorders.push_back(std::make_unique<GestureRecorder>());
                p->addListener(recorders.back().get());
            }
            if (kind == 0)
                clickAt(*c.component, { 100, 100 });
            else if (kind == 1)
            {
                press(*c.component, { 100, 100 });
                for (int i = 1; i <= 4; ++i)
                    drag(*c.component, { 100 + 20 * i, 100 + 20 * i });
                release(*c.component, { 180, 180 });
            }
            else
            {
                clickAt(*c.component, { 70, 70 });
                press(*c.component, { 70, 70 }, 2);
                release(*c.component, { 70, 70 });
            }
            for (size_t i = 0; i < recorders.size(); ++i)
            {
                c.parameters[i]->removeListener(recorders[i].get());
                // A double click is two gestures, so "bvebve". The other kinds are one gesture
                // each.
                const auto expected = kind == 2 ? "bvebve" : "bve";
                EXPECT_EQ(collapsed(recorders[i]->events), expected) << c.parameters[i]->getName(20);
                if (kind == 1)
                {
                    // At least five values, one for the press and one for each of the four drags.
                    EXPECT_GE(std::count(recorders[i]->events.begin(), recorders[i]->events.end(), 'v'), 5);
                }
            }
        }
    }
}

TEST_F(CentrePanel, SnapshotsOfTheCentrePanels)
{
    for (int height : { 0, 9999 })
    {
        // Heights of 0 and 9999 clamp to the editor's smallest and largest sizes, 483 and 675.
        editor->getBoundsConstrainer().setBoundsForComponent(editor.get(), { 0, 0, 0, height }, false, false, true,
                                                             true);
        for (bool linked : { true, false })
        {
            setState(linked, 0.7f, 0.45f);
            // The level as the processor reports it: the balloon's timer takes it from there.
            processor->getSharedValues().peakLevel.store(0.3f);
            const auto image = renderEditor(*editor);
            const juce::String name = juce::String("field-normal-") + (linked ? "linked-" : "unlinked-")
                                      + juce::String(image.getHeight());
            EXPECT_EQ(image.getHeight(), height == 0 ? 483 : 675);
            writeSnapshot(image, name);
            // The balloon's outline is where the values put it.
            const auto inner = field().getInnerArea();
            // Timbre 0.45 sets x and pitch 0.7 sets y from the top at 1 − 0.7. In the smallest
            // field this is (8 + round(172.8), 8 + round(115.2)) = (181, 123).
            const auto centre = editor->getLocalPoint(
                &field(), juce::Point<int>(inner.getX() + juce::roundToInt(0.45f * (inner.getWidth() - 1)),
                                           inner.getY() + juce::roundToInt(0.3f * (inner.getHeight() - 1))));
            // Some pixel within 35 pixels of the centre must be close to the outline colour. A
            // strip 60 to 100 pixels to the right must have none.
            EXPECT_LE(distanceToOutline(image, { centre.x - 35, centre.y - 35, 70, 70 }), 24) << name;
            EXPECT_GT(distanceToOutline(image, { centre.x + 60, centre.y - 35, 40, 70 }), 100) << name;
        }
    }
    editor->showSimpleView();
    pump(20);
    auto& plate = editor->getCenterPanelSmall();
    EXPECT_EQ(plate.getTitle(), "TessalinePitchV2 V2");
    // The plate is rendered at scale 2, which gives the glyphs more pixels to count.
    const auto image = renderEditor(plate, 2.0f);
    writeSnapshot(image, "field-simple-title-plate");
    // Glyphs are drawn: the fill colour appears in the middle band.
    const int glyphPixels = vantor::test::countPixels(image, { 0, image.getHeight() / 3, image.getWidth(), image.getHeight() / 3 },
                                                      [](juce::Colour c) { return c.getARGB() == 0xff343a3au; });
    EXPECT_GT(glyphPixels, 50);
}

} // namespace
} // namespace TessalinePitchV2::test
