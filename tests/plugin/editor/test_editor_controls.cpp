// The bars' controls driven as a user drives them (real pointer events on a private X
// display): presets and their popup, the value boxes' texts and typing, the unit switch, the
// link switch and the voicing bar with its change gestures.

#include <cmath>
#include <functional>
#include <string>

#include "EditorTestSupport.h"
#include "ValueTextChecks.h"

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
