// The bars' controls driven as a user drives them (real pointer events on a private X
// display): presets and their popup, the value boxes' texts and typing, the unit switch, the
// link switch and the voicing bar with its change gestures.

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "EditorTestSupport.h"
#include "GuiTestSupport.h"
#include "ValueTextChecks.h"
#include "editor/EditorPalette.h"

namespace TessalinePitchV2::test
{
namespace
{

// Counts the change gestures a host would see for one parameter, and keeps their order:
// 'b' a gesture begins, 'v' a value, 'e' the gesture ends.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float v) override
    {
        ++values;
        events += 'v';
        lastValue = v;
    }
    void parameterGestureChanged(int, bool starting) override
    {
        ++(starting ? begins : ends);
        events += starting ? 'b' : 'e';
    }
    int begins = 0, ends = 0, values = 0;
    std::string events;
    float lastValue = -1.0f;
};

using vantor::test::pixelNear;
using vantor::test::renderComponent;

// How many pixels of the area are within tolerance of the colour in every channel.
int countColour(const juce::Image& image, juce::Rectangle<int> area, juce::uint32 argb, int tolerance = 0)
{
    const juce::Colour expected(argb);
    const auto near = [tolerance](juce::uint8 a, juce::uint8 b) { return std::abs(int(a) - int(b)) <= tolerance; };
    return vantor::test::countPixels(image, area,
                                     [&](juce::Colour c)
                                     {
                                         return near(c.getAlpha(), expected.getAlpha())
                                                && near(c.getRed(), expected.getRed())
                                                && near(c.getGreen(), expected.getGreen())
                                                && near(c.getBlue(), expected.getBlue());
                                     });
}

// The smallest rectangle holding every pixel of the area that is exactly the colour.
juce::Rectangle<int> boundsOfColour(const juce::Image& image, juce::Rectangle<int> area, juce::uint32 argb)
{
    juce::Rectangle<int> bounds;
    bool any = false;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt(x, y).getARGB() == argb)
            {
                const juce::Rectangle<int> pixel(x, y, 1, 1);
                bounds = any ? bounds.getUnion(pixel) : pixel;
                any = true;
            }
    return bounds;
}

class EditorControls : public EditorTest
{
protected:
    ComboBoxTP& presets() { return editor->getHeadPanel().getPresetBox(); }
    TextBoxCombo& pitchBox() { return editor->getHeadPanel().getPitchBox(); }
    TextBoxCombo& timbreBox() { return editor->getFootPanel().getTimbreBox(); }
    DimensionLinkButton& linkSwitch() { return editor->getFootPanel().getLinkButton(); }

    void choosePreset(int id) { presets().setSelectedId(id, juce::sendNotificationSync); }
    void type(TextBoxCombo& box, const juce::String& text)
    {
        box.getValueLabel().setText(text, juce::sendNotificationSync);
    }
    void clickAt(juce::Point<int> p) { input->click(p.x, p.y); }
};

TEST(ValueTexts, ConversionsBothWays)
{
    expectValueTexts();
}

TEST_F(EditorControls, TypedValuesAreClampedShownAndSent)
{
    const TypedValueCase cases[] = {
        { semitonesUnit, "7", "+7.00", 0.791667f },   { semitonesUnit, "-12,5", "-12.00", 0.0f },
        { percentUnit, "150", "+150.00", 0.792481f }, { percentUnit, "300", "+200.00", 1.0f },
        { semitonesUnit, "abc", "+0.00", 0.5f },      { percentUnit, "abc", "+50.00", 0.0f },
        { semitonesUnit, "1.5.2", "+1.50", 0.5625f },
    };
    for (auto* box : { &pitchBox(), &timbreBox() })
        for (const auto& c : cases)
        {
            // Unlinked, so each box's parameter takes exactly what was typed.
            parameter(dimensionLinkDefinition).setValue(0.0f);
            expectTypedValue(*box, parameter(box == &pitchBox() ? pitchDefinition : timbreDefinition), c);
        }
}

TEST_F(EditorControls, TypedValuesAndPresetsReachTheHostInsideOneGestureEach)
{
    struct Case
    {
        const char* what;
        bool linked;
        std::function<void()> act;
        const char* pitchEvents;
        const char* timbreEvents;
    };
    const Case cases[] = {
        { "pitch typed", false, [this] { type(pitchBox(), "7"); }, "bve", "" },
        { "timbre typed", false, [this] { type(timbreBox(), "-3"); }, "", "bve" },
        { "preset chosen", false, [this] { choosePreset(11); }, "bve", "bve" },
        { "preset chosen while linked", true, [this] { choosePreset(14); }, "bve", "bve" },
        // Timbre follows through the link; the host hears of it from the processor's timer.
        { "pitch typed while linked", true, [this] { type(pitchBox(), "5"); }, "bve", "v" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        parameter(dimensionLinkDefinition).setValue(0.0f);
        parameter(pitchDefinition).setValueAndNotify(0.5f);
        parameter(timbreDefinition).setValueAndNotify(0.5f);
        parameter(dimensionLinkDefinition).setValue(c.linked ? 1.0f : 0.0f);
        pump(100);
        GestureCounter pitchEvents, timbreEvents;
        parameter(pitchDefinition).addListener(&pitchEvents);
        parameter(timbreDefinition).addListener(&timbreEvents);
        c.act();
        pump(150);
        parameter(pitchDefinition).removeListener(&pitchEvents);
        parameter(timbreDefinition).removeListener(&timbreEvents);
        EXPECT_EQ(pitchEvents.events, c.pitchEvents);
        EXPECT_EQ(timbreEvents.events, c.timbreEvents);
        if (c.linked)
        {
            EXPECT_NE(parameter(timbreDefinition).getValue(), 0.5f);
            EXPECT_EQ(timbreEvents.lastValue, parameter(timbreDefinition).getValue());
        }
    }
}

TEST_F(EditorControls, ValueBoxShowsParameterChangesIncludingZero)
{
    // The first change message after opening writes the text, also for a value of exactly 0.
    closeEditor();
    parameter(dimensionLinkDefinition).setValue(0.0f);
    parameter(pitchDefinition).setValue(0.0f);
    pump(50);
    openEditor();
    ASSERT_TRUE(input->waitFor([this] { return pitchBox().getValueLabel().getText() == "-12.00"; }));
    parameter(timbreDefinition).setValue(0.75f);
    ASSERT_TRUE(input->waitFor([this] { return timbreBox().getValueLabel().getText() == "+6.00"; }));
}

TEST_F(EditorControls, PresetsSetThePitchFactor)
{
    parameter(dimensionLinkDefinition).setValue(0.0f);
    for (int id = 2; id <= int(factoryPresets.size()); ++id)
    {
        SCOPED_TRACE(factoryPresets[size_t(id - 1)].name);
        choosePreset(id);
        const float x = parameter(pitchDefinition).getValue();
        EXPECT_NEAR(std::pow(2.0, 2.0 * x - 1.0), factoryPresets[size_t(id - 1)].pitchFactor, 1e-5);
    }
    choosePreset(11); // 29.97 --> 23.98 fps, factor 1.25
    EXPECT_NEAR(parameter(pitchDefinition).getValue(), 0.660964f, 1e-6f);
    choosePreset(14); // 44.10 --> 48.00 kHz, factor 0.91875
    EXPECT_NEAR(parameter(pitchDefinition).getValue(), 0.438872f, 1e-6f);
    choosePreset(1);
    EXPECT_EQ(parameter(pitchDefinition).getValue(), 0.5f);
}

TEST_F(EditorControls, PresetKeepsTheLinkWithOffsetZero)
{
    parameter(dimensionLinkDefinition).setValue(0.0f);
    parameter(pitchDefinition).setValue(0.7f);
    parameter(timbreDefinition).setValue(0.4f);
    parameter(dimensionLinkDefinition).setValue(1.0f);
    choosePreset(11);
    EXPECT_GT(parameter(dimensionLinkDefinition).getValue(), 0.5f);
    EXPECT_NEAR(parameter(pitchDefinition).getValue(), 0.660964f, 1e-6f);
    EXPECT_NEAR(parameter(timbreDefinition).getValue(), parameter(pitchDefinition).getValue(), 1e-6f);
    // The offset itself; the host sees it mapped into 0..1.
    EXPECT_NEAR(parameter(linkOffsetDefinition).getProcessingValue(), 0.0f, 1e-6f);
}

TEST_F(EditorControls, LaterPitchMoveShowsSelectPreset)
{
    choosePreset(5);
    pump(100);
    EXPECT_EQ(presets().getSelectedId(), 5);
    parameter(pitchDefinition).setValue(0.3f);
    ASSERT_TRUE(input->waitFor([this] { return presets().getSelectedId() == 1; }));
    EXPECT_EQ(presets().getText(), "Select Preset");
    // Nothing selected (id 0) is no preset: the pitch stays.
    presets().setSelectedId(0, juce::sendNotificationSync);
    EXPECT_EQ(parameter(pitchDefinition).getValue(), 0.3f);
}

TEST_F(EditorControls, PopupListsThePresetsAndClosesOnAnOutsideClick)
{
    putOnDesktop();
    parameter(dimensionLinkDefinition).setValue(0.0f);
    choosePreset(4);
    pump(50);
    clickAt(screenCentre(presets()));
    ASSERT_TRUE(input->waitFor([this] { return presets().getOpenMenu() != nullptr; }));
    auto* menu = presets().getOpenMenu();
    EXPECT_TRUE(presets().isPopupShown());
    ASSERT_EQ(menu->getNumRows(), 14);
    EXPECT_EQ(menu->getHeight(), 6 + 14 * 25 + 22);
    for (int i = 0; i < menu->getNumRows(); ++i)
    {
        auto* row = menu->getRow(i);
        EXPECT_EQ(row->getText(), factoryPresets[size_t(i + 1)].name);
        EXPECT_EQ(row->getHeight(), 25);
        EXPECT_EQ(row->getY(), 22 + 25 * i);
        EXPECT_EQ(row->getFont().isBold(), i + 2 == 4) << i;
    }
    writeSnapshot(renderEditor(*editor), "editor-preset-popup");

    // A click outside closes it and changes nothing (in the window's margin: the field
    // would take a click as a new pitch).
    clickAt(screenPoint(*editor, { 4, 300 }));
    ASSERT_TRUE(input->waitFor([this] { return presets().getOpenMenu() == nullptr && !presets().isPopupShown(); }));
    EXPECT_EQ(presets().getSelectedId(), 4);

    // Opened again, a row chooses its preset.
    clickAt(screenCentre(presets()));
    ASSERT_TRUE(input->waitFor([this] { return presets().getOpenMenu() != nullptr; }));
    clickAt(screenCentre(*presets().getOpenMenu()->getRow(9))); // id 11
    ASSERT_TRUE(input->waitFor([this] { return presets().getSelectedId() == 11; }));
    ASSERT_TRUE(input->waitFor([this] { return std::abs(parameter(pitchDefinition).getValue() - 0.660964f) < 1e-6f; }));
    EXPECT_EQ(presets().getOpenMenu(), nullptr);
}

TEST_F(EditorControls, UnitButtonSwitchesTextAndTooltip)
{
    putOnDesktop();
    parameter(pitchDefinition).setValue(0.5f);
    pitchBox().refreshText();
    EXPECT_EQ(pitchBox().getValueLabel().getText(), "+0.00");
    EXPECT_EQ(pitchBox().getValueLabel().getTooltip(), pitchSemitonesTooltip);
    clickAt(screenCentre(pitchBox().getUnitButton()));
    ASSERT_TRUE(input->waitFor([this] { return pitchBox().getUnit() == percentUnit; }));
    EXPECT_EQ(pitchBox().getValueLabel().getText(), "+100.00");
    EXPECT_EQ(pitchBox().getValueLabel().getTooltip(), pitchPercentTooltip);
    clickAt(screenCentre(pitchBox().getUnitButton()));
    ASSERT_TRUE(input->waitFor([this] { return pitchBox().getUnit() == semitonesUnit; }));
    EXPECT_EQ(pitchBox().getValueLabel().getText(), "+0.00");
}

TEST_F(EditorControls, LinkSwitchClickTogglesDragSetsBySide)
{
    putOnDesktop();
    parameter(dimensionLinkDefinition).setValue(1.0f);
    pump(100);
    ASSERT_TRUE(linkSwitch().isSwitchedOn());
    const auto left = screenPoint(linkSwitch(), { 10, 11 });
    const auto right = screenPoint(linkSwitch(), { 62, 11 });

    clickAt(right);
    ASSERT_TRUE(input->waitFor([this] { return parameter(dimensionLinkDefinition).getValue() < 0.5f; }));
    EXPECT_FALSE(linkSwitch().isSwitchedOn());
    clickAt(left);
    ASSERT_TRUE(input->waitFor([this] { return parameter(dimensionLinkDefinition).getValue() > 0.5f; }));

    // On, dragged to the left side: off, and the release does not toggle it back.
    input->drag(right.x, right.y, left.x, left.y);
    pump(100);
    EXPECT_LT(parameter(dimensionLinkDefinition).getValue(), 0.5f);
    EXPECT_FALSE(linkSwitch().isSwitchedOn());
    // Off, dragged within the right side: on.
    input->drag(right.x - 4, right.y, right.x + 4, right.y);
    pump(100);
    EXPECT_GT(parameter(dimensionLinkDefinition).getValue(), 0.5f);
    EXPECT_TRUE(linkSwitch().isSwitchedOn());
}

TEST_F(EditorControls, VoicingBarGesturesAndDoubleClick)
{
    putOnDesktop();
    auto& voicing = parameter(voicingDefinition);
    GestureCounter counter;
    voicing.addListener(&counter);
    auto& bar = editor->getFootPanel().getVoicingSlider();

    // A drag moves the value within one gesture.
    input->drag(bar.getScreenX() + 20, bar.getScreenY() + 12, bar.getScreenX() + 100, bar.getScreenY() + 12);
    ASSERT_TRUE(input->waitFor([&] { return counter.ends == 1; }));
    EXPECT_EQ(counter.begins, 1);
    EXPECT_GT(voicing.getValue(), 0.6f);

    // A double click resets it to 0.3; every press is paired with a release.
    const auto p = screenPoint(bar, { 100, 12 });
    input->click(p.x, p.y);
    input->move(p.x, p.y);
    input->press();
    ASSERT_TRUE(input->waitFor([&] { return std::abs(voicing.getValue() - 0.3f) < 1e-6f; }));
    input->release();
    ASSERT_TRUE(input->waitFor([&] { return counter.ends == 3; }));
    EXPECT_EQ(counter.begins, 3);
    voicing.removeListener(&counter);

    // A change from elsewhere moves the bar without sending it back.
    voicing.setValue(0.8f);
    ASSERT_TRUE(input->waitFor([&] { return std::abs(bar.getSlider().getValue() - 0.8) < 1e-6; }));
    EXPECT_EQ(voicing.getValue(), 0.8f);
}

// The link switch at rest, off and on: the knob (flat, in its state's colour, "Link" centred on
// it in the dark grey) lies over the padlock of the state it is not in; the other padlock
// shows, the open one with its shackle cut by the dark grey; the outline is the rest colour.
TEST_F(EditorControls, LinkSwitchKnobCoversThePadlockOfTheOtherState)
{
    auto& link = linkSwitch();
    ASSERT_EQ(link.getWidth(), 72);
    ASSERT_EQ(link.getHeight(), 22);
    const auto dark = darkGreyColour.getARGB();
    struct Case
    {
        bool on;
        int knobX;
        juce::uint32 knob;
        juce::Point<int> coveredShackle, shownBody;
        juce::uint32 shownColour;
    };
    const Case cases[] = {
        { false, 2, palette::idleText, { 14, 4 }, { 52, 15 }, palette::idleText },
        { true, 37, 0xffb2b2b2, { 61, 4 }, { 14, 15 }, palette::selected },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.on ? "on" : "off");
        parameter(dimensionLinkDefinition).setValue(c.on ? 1.0f : 0.0f);
        editor->sendSynchronousChangeMessage();
        ASSERT_EQ(link.isSwitchedOn(), c.on);
        const auto image = renderComponent(link);

        const juce::Rectangle<int> knob(c.knobX, 2, 33, 18);
        const juce::Point<int> inside[] = { knob.getTopLeft() + juce::Point<int>(2, 2),
                                            knob.getTopRight() + juce::Point<int>(-3, 2),
                                            knob.getBottomLeft() + juce::Point<int>(2, -3),
                                            knob.getBottomRight() + juce::Point<int>(-3, -3) };
        for (const auto p : inside)
            EXPECT_TRUE(pixelNear(image, p.x, p.y, juce::Colour(c.knob), 0));
        const auto text = boundsOfColour(image, knob, dark);
        EXPECT_GT(countColour(image, knob, dark), 8);
        EXPECT_NEAR(text.getX() + text.getWidth() / 2.0, c.knobX + 16.5, 1.5) << text.toString();
        EXPECT_TRUE(knob.reduced(0, 2).contains(text)) << text.toString();

        EXPECT_TRUE(pixelNear(image, c.coveredShackle.x, c.coveredShackle.y, juce::Colour(c.knob), 0));
        EXPECT_TRUE(pixelNear(image, c.shownBody.x, c.shownBody.y, juce::Colour(c.shownColour), 0));
        if (!c.on)
        {
            EXPECT_TRUE(pixelNear(image, 66, 10, darkGreyColour, 0)) << "the open shackle's cut";
            EXPECT_EQ(countColour(image, image.getBounds(), palette::selected, 8), 0) << "the closed padlock shows";
        }

        // (A straight stroke covers its pixels to within a level or two.)
        const juce::Point<int> edges[] = { { 36, 0 }, { 36, 21 }, { 0, 11 }, { 71, 11 } };
        for (const auto p : edges)
            EXPECT_TRUE(pixelNear(image, p.x, p.y, juce::Colour(palette::outline), 2));
        EXPECT_LT(image.getPixelAt(0, 0).getAlpha(), 0x80) << "the outline's corners are round";
    }
}

// The voicing bar's three marks (bass clef, "V o i c i n g", treble clef) are black where the
// filled bar covers them and grey elsewhere.
TEST_F(EditorControls, VoicingMarksAreBlackOnlyWhereTheBarCoversThem)
{
    auto& bar = editor->getFootPanel().getVoicingSlider();
    ASSERT_EQ(bar.getWidth(), 128);
    ASSERT_EQ(bar.getHeight(), 24);
    const juce::uint32 black = 0xff000000, grey = palette::idleText;
    const juce::Rectangle<int> bass(6, 5, 10, 15), text(28, 0, 70, 24), treble(128 - 14, 4, 10, 15);
    struct Case
    {
        float value;
        int c; // where the fill ends: trunc(width x value)
    };
    const Case cases[] = { { 0.001f, 0 }, { 0.094f, 12 }, { 0.5f, 64 }, { 0.9f, 115 }, { 1.0f, 128 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        parameter(voicingDefinition).setValue(c.value);
        editor->sendSynchronousChangeMessage();
        ASSERT_FLOAT_EQ(float(bar.getSlider().getValue()), c.value);
        const auto image = renderComponent(bar);
        const juce::Rectangle<int> covered(0, 0, c.c, 24), uncovered(c.c, 0, 128 - c.c, 24);
        // The marks' thin strokes seldom cover a pixel whole: a mark's pixel is one mostly
        // covered and near its colour.
        const auto nearBlack = [](juce::Colour p) { return p.getAlpha() > 0x80 && std::max({ p.getRed(), p.getGreen(), p.getBlue() }) <= 40; };
        const auto nearGrey = [](juce::Colour p)
        {
            const auto off = [](juce::uint8 v) { return std::abs(int(v) - 0x9c) > 24; };
            return p.getAlpha() > 0x80 && !off(p.getRed()) && !off(p.getGreen()) && !off(p.getBlue());
        };
        // (Under the fill's white end marker, at c - 4 to c - 2, and the start cap, at 2 to 4, a
        // black stroke's edge may blend into the grey.)
        EXPECT_EQ(countColour(image, covered.withTrimmedLeft(5).withTrimmedRight(5), grey), 0);
        EXPECT_EQ(countColour(image, uncovered, black), 0);
        EXPECT_EQ(vantor::test::countPixels(image, uncovered, nearBlack), 0);
        for (const auto& mark : { bass, text, treble })
        {
            SCOPED_TRACE(mark.toString());
            // (A sliver of a few columns may fall between strokes.)
            if (covered.getIntersection(mark).getWidth() >= 4)
            {
                EXPECT_GT(vantor::test::countPixels(image, covered.getIntersection(mark), nearBlack), 2);
            }
            if (uncovered.getIntersection(mark).getWidth() >= 4)
            {
                EXPECT_GT(vantor::test::countPixels(image, uncovered.getIntersection(mark), nearGrey), 2);
            }
        }
    }
}

// The value box's brackets and separator: the rest colour, lit under the pointer on their own
// side (the separator with either).
TEST_F(EditorControls, ValueBoxBracketsLightUpOnTheSideUnderThePointer)
{
    putOnDesktop();
    auto& box = timbreBox();
    ASSERT_EQ(box.getWidth(), 90);
    ASSERT_EQ(box.getHeight(), 22);
    const auto rest = palette::outline, lit = palette::outlineHover;
    struct Case
    {
        const char* where;
        juce::Component* under;
        juce::uint32 value, unit, separator;
    };
    const Case cases[] = {
        { "away", nullptr, rest, rest, rest },
        { "value", &box.getValueLabel(), lit, rest, lit },
        { "unit", &box.getUnitButton(), rest, lit, lit },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.where);
        // Away: in the window's margin.
        const auto p = c.under != nullptr ? screenCentre(*c.under) : screenPoint(*editor, { 4, 300 });
        input->move(p.x, p.y);
        ASSERT_TRUE(input->waitFor(
            [&] { return c.under != nullptr ? c.under->isMouseOver(true) : !box.isMouseOver(true); }));
        pump(30);
        const auto image = renderComponent(box);
        const juce::Point<int> valueBracket[] = { { 40, 0 }, { 40, 21 }, { 18, 11 } };
        const juce::Point<int> unitBracket[] = { { 80, 0 }, { 80, 21 }, { 89, 11 } };
        for (const auto q : valueBracket)
            EXPECT_TRUE(pixelNear(image, q.x, q.y, juce::Colour(c.value), 2)) << "value bracket";
        for (const auto q : unitBracket)
            EXPECT_TRUE(pixelNear(image, q.x, q.y, juce::Colour(c.unit), 2)) << "unit bracket";
        EXPECT_TRUE(pixelNear(image, 72, 11, juce::Colour(c.separator), 2)) << "separator";
        // Round corners: the brackets' corner pixels are only partly covered.
        EXPECT_FALSE(pixelNear(image, 18, 0, juce::Colour(c.value), 8));
        EXPECT_FALSE(pixelNear(image, 89, 21, juce::Colour(c.unit), 8));
        // The name in the outline grey left of the brackets, the value in the accent between.
        EXPECT_GT(countColour(image, { 0, 0, 18, 22 }, palette::outline), 10);
        EXPECT_GT(countColour(image, { 19, 1, 53, 20 }, 0xff73e0e0), 5);
        EXPECT_EQ(countColour(image, { 0, 0, 18, 22 }, 0xff73e0e0, 40), 0);
    }
}

// The preset list's rows: grey text from x = 20, the row under the pointer in the lighter grey
// over the highlight bar, which no other row has.
TEST_F(EditorControls, PresetRowsAreGreyAndTheRowUnderThePointerIsLit)
{
    putOnDesktop();
    parameter(dimensionLinkDefinition).setValue(0.0f);
    choosePreset(4);
    pump(50);
    clickAt(screenCentre(presets()));
    ASSERT_TRUE(input->waitFor([this] { return presets().getOpenMenu() != nullptr; }));
    auto* menu = presets().getOpenMenu();
    ASSERT_EQ(menu->getNumRows(), 14);
    const int litRow = 5;
    const auto p = screenCentre(*menu->getRow(litRow));
    input->move(p.x, p.y);
    ASSERT_TRUE(input->waitFor([&] { return menu->getRow(litRow)->isMouseOver(); }));
    pump(30);
    const auto image = renderComponent(*menu);
    const int w = menu->getWidth();
    const juce::uint32 grey = palette::idleText, light = 0xffcdcdcd, bar = 0xff808080;
    for (int i = 0; i < menu->getNumRows(); ++i)
    {
        SCOPED_TRACE(i);
        const bool lit = i == litRow;
        const juce::Rectangle<int> row(0, presets().getHeight() + 25 * i, w, 25);
        ASSERT_EQ(menu->getRow(i)->getBounds(), row.withTrimmedLeft(20).withTrimmedRight(20));
        // The light face's strokes rarely cover a pixel whole: text is what comes near its colour.
        EXPECT_GT(countColour(image, row.withTrimmedLeft(20), lit ? light : grey, 24), 5);
        EXPECT_EQ(countColour(image, row.withWidth(20), lit ? light : grey, 24), 0);
        if (!lit)
        {
            EXPECT_EQ(countColour(image, row, light, 24), 0);
        }
        const int y = row.getCentreY();
        EXPECT_EQ(bool(pixelNear(image, 3, y, juce::Colour(bar), 0)), lit);
        EXPECT_EQ(bool(pixelNear(image, w - 3, y, juce::Colour(bar), 0)), lit);
    }
    clickAt(screenPoint(*editor, { 4, 300 }));
    ASSERT_TRUE(input->waitFor([this] { return presets().getOpenMenu() == nullptr; }));
}

TEST_F(EditorControls, ViewButtonsSwitchViewsByClick)
{
    putOnDesktop();
    auto& selector = editor->getHeadPanel().getViewSelektor();
    clickAt(screenCentre(selector.getSimpleButton()));
    ASSERT_TRUE(input->waitFor([this] { return editor->getWidth() == 393 && editor->getHeight() == 127; }));
    clickAt(screenCentre(selector.getNormalButton()));
    ASSERT_TRUE(input->waitFor([this] { return editor->getWidth() == 421 && editor->getHeight() == 483; }));
    // The resizer, dragged down by 40 pixels, snaps to 507.
    const auto corner = screenPoint(editor->getCornerResizer(), { 14, 14 });
    input->drag(corner.x, corner.y, corner.x, corner.y + 40);
    ASSERT_TRUE(input->waitFor([this] { return editor->getHeight() == 507; }));
    EXPECT_EQ(editor->getWidth(), 445);
}

} // namespace
} // namespace TessalinePitchV2::test
