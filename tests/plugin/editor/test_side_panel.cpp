// The advanced view's side column driven as a user drives it (real pointer events on a private
// X display): the dry/wet, feedback and delay knobs with their gestures, the delay's unit switch
// and its tempo following, the freeze switch, the column's geometry, and the about box's
// lifetime.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "EditorTestSupport.h"
#include "GuiTestSupport.h"
#include "processor/ParameterFeedbackDelayTime.h"
#include "toolkit/InformationsPanel.h"

namespace TessalinePitchV2::test
{
namespace
{

struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float v) override
    {
        ++values;
        last = v;
    }
    void parameterGestureChanged(int, bool starting) override { ++(starting ? begins : ends); }
    int begins = 0, ends = 0, values = 0;
    float last = -1.0f;
};

class SidePanelTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        editor->showAdvancedView();
    }
    // The framework's start-up banner of test builds lies over the column's lower part for its
    // first seconds; the bundle is built without it.
    void hideBanner()
    {
        for (auto* c : editor->getChildren())
            if (dynamic_cast<juce::JUCESplashScreen*>(c) != nullptr)
                c->setVisible(false);
    }
    void putOnDesktop()
    {
        hideBanner();
        EditorTest::putOnDesktop();
    }
    Panel::SidePanel& side() { return editor->getSidePanel(); }
    RotarySliderConnectedToEditor& dryWet() { return side().getDryWetPanel().dryWetSlider; }
    RotarySliderSwitchUnits& delay() { return side().getDelayFeedbackPanel().delaySlider; }
    ToggleButtonTP& unitToggle() { return side().getDelayFeedbackPanel().unitSelektor.getToggle(); }
    FreezeButton& freeze() { return side().getInputPanel().freezeButton; }
    Panel::SubPanelPreferences& strip() { return side().getPreferencesPanel(); }
    ParameterFeedbackDelayTime& delayParameter()
    {
        return static_cast<ParameterFeedbackDelayTime&>(parameter(feedbackDelayDefinition));
    }
    // What the host would do: change a value, then the editor hears the processor's message.
    void hostSets(const ParameterDefinition& d, float v)
    {
        parameter(d).setValue(v);
        editor->sendSynchronousChangeMessage();
    }
    int countAboutBoxes()
    {
        int n = 0;
        for (auto* c : editor->getChildren())
            n += dynamic_cast<vantor::InformationsPanel*>(c) != nullptr ? 1 : 0;
        return n;
    }
    // On the question mark: the window's corner resizer lies over the strip's far corner.
    void clickStrip()
    {
        const auto p = screenPoint(strip(), { strip().getWidth() / 2 + 14, strip().getHeight() / 2 });
        input->click(p.x, p.y);
        pump(50);
    }
};

TEST_F(SidePanelTest, DryWetKnobShowsSendsAndIgnoresHostDuringDrag)
{
    putOnDesktop();
    hostSets(dryWetDefinition, 0.37f);
    EXPECT_EQ(dryWet().getValue(), 37.0);
    EXPECT_EQ(dryWet().getTextFromValue(dryWet().getValue()), "37");
    EXPECT_EQ(dryWet().getUnitText(), "%");

    GestureCounter gestures;
    parameter(dryWetDefinition).addListener(&gestures);
    const auto start = screenCentre(dryWet());
    input->move(start.x, start.y);
    input->press();
    // Up by single pixels until the knob reads 80.
    int y = start.y;
    while (dryWet().getValue() < 80.0 && y > start.y - 300)
        input->move(start.x, --y);
    EXPECT_EQ(dryWet().getValue(), 80.0);
    EXPECT_FLOAT_EQ(parameter(dryWetDefinition).getValue(), 0.8f);
    EXPECT_FLOAT_EQ(gestures.last, 0.8f);

    // A host message during the drag leaves the knob under the pointer alone.
    hostSets(dryWetDefinition, 0.1f);
    EXPECT_EQ(dryWet().getValue(), 80.0);
    input->release();
    pump(30);
    EXPECT_EQ(gestures.begins, 1);
    EXPECT_EQ(gestures.ends, 1);
    EXPECT_GT(gestures.values, 0);
    parameter(dryWetDefinition).removeListener(&gestures);

    hostSets(dryWetDefinition, 0.25f);
    EXPECT_EQ(dryWet().getValue(), 25.0);
    // The feedback knob follows its own parameter the same way.
    hostSets(feedbackDefinition, 0.5f);
    EXPECT_EQ(side().getDelayFeedbackPanel().feedbackSlider.getValue(), 50.0);
}

TEST_F(SidePanelTest, DelayTextsFollowTheUnitSwitchAndTheTempo)
{
    // Prepared, so that a new tempo limits the delay to its range.
    processor->setPlayConfigDetails(2, 2, 44100.0, 512);
    processor->prepareToPlay(44100.0, 512);
    putOnDesktop();
    static_cast<ParameterIsDelaySynced&>(parameter(delaySyncDefinition)).setSynced(true);
    ASSERT_TRUE(input->waitFor([this] { return delay().getUnitText() == "sync"; }));
    for (int n = 0; n < numNoteValues; ++n)
        EXPECT_EQ(delay().getTextFromValue(n), noteValues[size_t(n)].name) << n;
    EXPECT_EQ(delay().getTextFromValue(14), "3");
    EXPECT_EQ(delay().getTextFromValue(40), "3");
    EXPECT_FALSE(unitToggle().getToggleState() == false);

    // To milliseconds and back with the switch: text and unit follow once the message arrives.
    auto p = screenCentre(unitToggle());
    input->click(p.x, p.y);
    ASSERT_TRUE(input->waitFor([this] { return delay().getUnitText() == "ms"; }));
    EXPECT_LT(parameter(delaySyncDefinition).getValue(), 0.5f);
    EXPECT_EQ(delay().getValue(), double(delayParameter().getIntegerValue()));
    EXPECT_GE(delayParameter().getIntegerValue(), firstMillisecondValue);
    EXPECT_EQ(delay().getTextFromValue(delay().getValue()), juce::String(delayParameter().getIntegerValue()));
    input->click(p.x, p.y);
    ASSERT_TRUE(input->waitFor([this] { return delay().getUnitText() == "sync"; }));
    EXPECT_LT(delayParameter().getIntegerValue(), numNoteValues);
    EXPECT_EQ(delay().getTextFromValue(delay().getValue()),
              noteValues[size_t(delayParameter().getIntegerValue())].name);

    // A tempo change arrives only as the processor's message (posted by its timer): the range
    // narrows and the shown value is clamped, then widens again.
    delayParameter().setIntegerValue(delayParameter().getMaxValue());
    pump(50);
    const int wideMax = int(delay().getMaximum());
    ASSERT_EQ(int(delay().getValue()), wideMax);
    auto setTempo = [this](float bpm)
    {
        processor->getSharedValues().bpm.store(bpm);
        delayParameter().updateTempo();
    };
    setTempo(40.0f);
    ASSERT_TRUE(input->waitFor([&] { return int(delay().getMaximum()) < wideMax; }));
    EXPECT_EQ(int(delay().getMaximum()), delayParameter().getMaxValue());
    EXPECT_EQ(int(delay().getValue()), delayParameter().getIntegerValue());
    EXPECT_LE(int(delay().getValue()), int(delay().getMaximum()));
    setTempo(200.0f);
    ASSERT_TRUE(input->waitFor([&] { return int(delay().getMaximum()) > wideMax; }));
    EXPECT_EQ(int(delay().getMaximum()), delayParameter().getMaxValue());
}

TEST_F(SidePanelTest, FreezeTogglesOnMouseDownAndFollowsTheParameter)
{
    putOnDesktop();
    GestureCounter gestures;
    parameter(freezeDefinition).addListener(&gestures);
    const auto p = screenCentre(freeze());
    input->move(p.x, p.y);
    input->press();
    pump(30);
    EXPECT_EQ(parameter(freezeDefinition).getValue(), 1.0f);
    EXPECT_EQ(gestures.begins, 1);
    EXPECT_EQ(gestures.ends, 0);
    input->release();
    pump(30);
    EXPECT_EQ(gestures.ends, 1);
    EXPECT_TRUE(freeze().getIsOn());
    parameter(freezeDefinition).removeListener(&gestures);

    hostSets(freezeDefinition, 0.0f);
    EXPECT_FALSE(freeze().getIsOn());
    hostSets(freezeDefinition, 1.0f);
    EXPECT_TRUE(freeze().getIsOn());
}

TEST_F(SidePanelTest, ColumnGeometry)
{
    struct Case
    {
        int height;
        int input, delay, dryWet, strip;
    };
    const Case cases[] = {
        { 465, 57, 217, 92, 22 },
        { 425, 57, 217, 92, 22 },
        { 200, 57, 87, 0, 22 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.height);
        side().setBounds(0, 0, 72, c.height);
        auto& in = side().getInputPanel();
        auto& df = side().getDelayFeedbackPanel();
        auto& dw = side().getDryWetPanel();
        EXPECT_EQ(in.getBounds(), juce::Rectangle<int>(0, 31, 72, c.input));
        EXPECT_EQ(df.getY(), 31 + c.input + 3);
        EXPECT_EQ(df.getHeight(), c.delay);
        EXPECT_EQ(dw.getHeight(), c.dryWet);
        EXPECT_EQ(strip().getBounds(), juce::Rectangle<int>(0, c.height - 22, 72, c.strip));
        // "Input" and the freeze button in the 57-pixel panel.
        EXPECT_EQ(in.getLabelArea().getY(), 8);
        EXPECT_EQ(in.freezeButton.getPosition(), juce::Point<int>(12, 31));
        if (c.dryWet == 92)
        {
            EXPECT_EQ(dw.getY(), 31 + 57 + 3 + 217 + 3);
        }
    }
    // The unit switch sits centred in its 46 x 28 place.
    auto& selektor = side().getDelayFeedbackPanel().unitSelektor;
    EXPECT_EQ(selektor.getBounds().getWidth(), 46);
    EXPECT_EQ(selektor.getBounds().getHeight(), 28);
    const auto t = unitToggle().getBounds();
    EXPECT_NEAR(t.getCentreX(), 23, 1);
    EXPECT_NEAR(t.getCentreY(), 14, 1);
}

TEST_F(SidePanelTest, AboutBoxOpensOnceAndGoesWithItsLookAndFeel)
{
    putOnDesktop();
    clickStrip();
    ASSERT_EQ(countAboutBoxes(), 1);
    // A second press while the box is open opens no other. (A real click outside the modal
    // box would dismiss it first.)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::Point<float> at{ float(strip().getWidth() - 5), 10.0f };
        const auto now = juce::Time::getCurrentTime();
        strip().mouseDown(juce::MouseEvent(source, at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &strip(), &strip(), now,
                                           at, now, 1, false));
    }
    ASSERT_EQ(countAboutBoxes(), 1);
    EXPECT_TRUE(strip().isInfoPanelOpen);
    auto* box = strip().getInfoPanel();
    ASSERT_NE(box, nullptr);
    EXPECT_NE(&box->getLookAndFeel(), &editor->getLookAndFeel());
    juce::WeakReference<juce::LookAndFeel> boxLook(&box->getLookAndFeel());

    // The look-and-feel must outlive the box.
    struct Watch : juce::ComponentListener
    {
        juce::WeakReference<juce::LookAndFeel>* look;
        bool lookAliveAtDeletion = false;
        void componentBeingDeleted(juce::Component&) override { lookAliveAtDeletion = look->get() != nullptr; }
    } watch;
    watch.look = &boxLook;
    box->addComponentListener(&watch);

    box->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    ASSERT_TRUE(input->waitFor([this] { return countAboutBoxes() == 0 && !strip().isInfoPanelOpen; }));
    EXPECT_TRUE(watch.lookAliveAtDeletion);
    ASSERT_TRUE(input->waitFor([&] { return boxLook.get() == nullptr; }));

    clickStrip();
    EXPECT_EQ(countAboutBoxes(), 1);
    // A click on the left half opens nothing.
    box = strip().getInfoPanel();
    ASSERT_NE(box, nullptr);
    juce::WeakReference<juce::LookAndFeel> secondLook(&box->getLookAndFeel());
    juce::Component::SafePointer<juce::Component> secondBox(box);

    // Closing the editor with the box open takes both, and nothing reaches back.
    closeEditor();
    EXPECT_EQ(secondBox.getComponent(), nullptr);
    ASSERT_TRUE(input->waitFor([&] { return secondLook.get() == nullptr; }));
    openEditor();
    editor->showAdvancedView();
    putOnDesktop();
    EXPECT_FALSE(strip().isInfoPanelOpen);
    clickStrip();
    EXPECT_EQ(countAboutBoxes(), 1);
}

TEST_F(SidePanelTest, LeftHalfOfTheStripOpensNothing)
{
    putOnDesktop();
    const auto p = screenPoint(strip(), { strip().getWidth() / 4, strip().getHeight() / 2 });
    input->click(p.x, p.y);
    pump(50);
    EXPECT_EQ(countAboutBoxes(), 0);
    EXPECT_FALSE(strip().isInfoPanelOpen);
}

// The unit switch drawn on its own: the image in a column of its own at the left, "ms" and
// "sync" beside it one above the other without touching, the whole centred in the selector, the
// thumb up for milliseconds and down for note values.
TEST_F(SidePanelTest, UnitSwitchDrawsImageAndLabelsApartAndCentred)
{
    auto& selektor = side().getDelayFeedbackPanel().unitSelektor;
    side().setBounds(0, 0, 72, 465);
    ASSERT_EQ(selektor.getWidth(), 46);
    ASSERT_EQ(selektor.getHeight(), 28);
    const auto toggleBounds = unitToggle().getBounds();
    const int imageWidth = unitToggle().getImageArea().getWidth();
    ASSERT_GT(imageWidth, 0);

    for (const bool synced : { false, true })
    {
        SCOPED_TRACE(synced ? "sync" : "ms");
        unitToggle().setToggleState(synced, juce::dontSendNotification);
        const auto image = renderEditor(selektor);
        writeSnapshot(image.rescaled(46 * 4, 28 * 4, juce::Graphics::lowResamplingQuality),
                      synced ? "side_unit_switch_sync_x4" : "side_unit_switch_ms_x4");
        const auto drawn = [&](int x, int y) { return image.getPixelAt(x, y).getAlpha() > 40; };

        // Everything drawn lies centred in the 46 x 28 selector.
        int left = 46, right = -1, top = 28, bottom = -1;
        for (int y = 0; y < 28; ++y)
            for (int x = 0; x < 46; ++x)
                if (drawn(x, y))
                {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        ASSERT_GE(right, 0);
        EXPECT_LE(std::abs(left - (45 - right)), 3) << left << ".." << right;
        EXPECT_LE(std::abs(top - (27 - bottom)), 3) << top << ".." << bottom;
        EXPECT_GT(right - left, 20) << "labels missing";

        // An empty column between the image and the labels.
        const int imageEnd = toggleBounds.getX() + imageWidth;
        bool gap = false;
        for (int x = imageEnd; x < imageEnd + 3 && !gap; ++x)
        {
            bool any = false;
            for (int y = 0; y < 28; ++y)
                any = any || drawn(x, y);
            gap = !any;
        }
        EXPECT_TRUE(gap) << "labels run into the image";

        // The label columns hold two runs of rows: "ms" above, "sync" below.
        std::vector<std::pair<int, int>> runs;
        for (int y = 0; y < 28; ++y)
        {
            bool any = false;
            for (int x = imageEnd + 1; x < 46; ++x)
                any = any || drawn(x, y);
            if (any && (runs.empty() || runs.back().second != y - 1))
                runs.push_back({ y, y });
            else if (any)
                runs.back().second = y;
        }
        ASSERT_EQ(runs.size(), 2u) << "the labels overlap";
        EXPECT_GE(runs[0].second - runs[0].first, 3);
        EXPECT_GE(runs[1].second - runs[1].first, 3);

        // The thumb (the image's brightest pixels) is up for ms and down for sync.
        int thumbRows = 0, thumbY = 0;
        for (int y = 0; y < 28; ++y)
            for (int x = toggleBounds.getX(); x < imageEnd; ++x)
                if (image.getPixelAt(x, y).getBrightness() > 0.7f && image.getPixelAt(x, y).getAlpha() > 200)
                {
                    ++thumbRows;
                    thumbY += y;
                }
        ASSERT_GT(thumbRows, 0);
        const float thumbCentre = float(thumbY) / float(thumbRows);
        if (synced)
            EXPECT_GT(thumbCentre, float(toggleBounds.getCentreY()));
        else
            EXPECT_LT(thumbCentre, float(toggleBounds.getCentreY()));
    }
}

// Counts a component's repaint requests: a cached image hears of every one. (Counting paints
// instead would also count the window system's own repaints of the whole window.)
struct RepaintCounter : juce::CachedComponentImage
{
    explicit RepaintCounter(juce::Component& c) : component(c) {}
    void paint(juce::Graphics& g) override { component.paintEntireComponent(g, false); }
    bool invalidateAll() override
    {
        ++requests;
        return true;
    }
    bool invalidate(const juce::Rectangle<int>&) override
    {
        ++requests;
        return true;
    }
    void releaseResources() override {}
    juce::Component& component;
    int requests = 0;
};

// The column's controls are repainted only when what they show changes, and they learn of a
// change only by message: nothing of the column polls a parameter on a timer.
TEST_F(SidePanelTest, ControlsRepaintOnlyOnTheirOwnChanges)
{
    putOnDesktop();
    // The pointer away from the column: hovering repaints by right.
    input->move(5, 5);
    pump(200);

    auto& df = side().getDelayFeedbackPanel();
    struct Watched
    {
        const char* name;
        juce::Component* component;
    };
    const Watched watched[] = {
        { "freeze", &freeze() },         { "delay", &delay() },   { "units", &unitToggle() },
        { "feedback", &df.feedbackSlider }, { "dryWet", &dryWet() }, { "strip", &strip() },
    };
    std::vector<RepaintCounter*> counters;
    // Timed once, so that the same tempo again is no change.
    delayParameter().updateTempo();
    pump(200);
    for (auto& w : watched)
    {
        counters.push_back(new RepaintCounter(*w.component));
        w.component->setCachedComponentImage(counters.back()); // owned by the component
    }

    // Nothing of the column is a timer.
    std::function<void(juce::Component&)> noTimers = [&](juce::Component& c)
    {
        EXPECT_EQ(dynamic_cast<juce::Timer*>(&c), nullptr) << c.getName();
        for (auto* child : c.getChildren())
            noTimers(*child);
    };
    noTimers(side());

    struct Case
    {
        const char* what;
        std::function<void()> change;
        std::vector<juce::String> mayPaint;
    };
    const Case cases[] = {
        { "idle, with the level moving", [&] { processor->getSharedValues().peakLevel.store(0.5f); }, {} },
        { "pitch", [&] { hostSets(pitchDefinition, 0.8f); }, {} },
        { "voicing", [&] { hostSets(voicingDefinition, 0.9f); }, {} },
        { "dry/wet", [&] { hostSets(dryWetDefinition, 0.42f); }, { "dryWet" } },
        { "feedback", [&] { hostSets(feedbackDefinition, 0.3f); }, { "feedback" } },
        { "freeze", [&] { hostSets(freezeDefinition, 1.0f); }, { "freeze" } },
        { "delay", [&] { hostSets(feedbackDelayDefinition, 0.9f); }, { "delay" } },
        { "units", [&] { hostSets(delaySyncDefinition, 0.0f); }, { "delay", "units" } },
        { "the same tempo again", [&] { delayParameter().updateTempo(); }, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (auto* counter : counters)
            counter->requests = 0;
        c.change();
        pump(400);
        bool anyAllowedRepainted = c.mayPaint.empty();
        for (size_t i = 0; i < counters.size(); ++i)
        {
            const auto* name = watched[i].name;
            const bool allowed = std::find(c.mayPaint.begin(), c.mayPaint.end(), name) != c.mayPaint.end();
            if (allowed)
                anyAllowedRepainted = anyAllowedRepainted || counters[i]->requests > 0;
            else
                EXPECT_EQ(counters[i]->requests, 0) << name;
        }
        EXPECT_TRUE(anyAllowedRepainted) << "the changed control was not repainted";
    }
    for (auto& w : watched)
        w.component->setCachedComponentImage(nullptr);
}

// Cut off from its messages, no control follows a change however long it waits; the message
// alone brings it.
TEST_F(SidePanelTest, ControlsFollowParametersOnlyByMessage)
{
    putOnDesktop();
    auto& df = side().getDelayFeedbackPanel();
    struct Case
    {
        const char* what;
        juce::ChangeListener* listener;
        bool alsoDelayBroadcaster;
        std::function<void()> change;
        std::function<bool()> followed;
    };
    const Case cases[] = {
        { "dry/wet", &dryWet(), false, [&] { parameter(dryWetDefinition).setValue(0.61f); },
          [&] { return dryWet().getValue() == 61.0; } },
        { "feedback", &df.feedbackSlider, false, [&] { parameter(feedbackDefinition).setValue(0.27f); },
          [&] { return df.feedbackSlider.getValue() == 27.0; } },
        { "freeze", &freeze(), false, [&] { parameter(freezeDefinition).setValue(1.0f); },
          [&] { return freeze().getIsOn(); } },
        { "units", &df.unitSelektor, false, [&] { parameter(delaySyncDefinition).setValue(0.0f); },
          [&] { return !unitToggle().getToggleState(); } },
        { "delay", &delay(), true, [&] { parameter(feedbackDelayDefinition).setValue(0.0f); },
          [&] { return int(delay().getValue()) == delayParameter().getIntegerValue(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        editor->removeChangeListener(c.listener);
        if (c.alsoDelayBroadcaster)
            delayParameter().removeChangeListener(c.listener);
        c.change();
        pump(500);
        EXPECT_FALSE(c.followed());
        editor->addChangeListener(c.listener);
        if (c.alsoDelayBroadcaster)
            delayParameter().addChangeListener(c.listener);
        editor->sendSynchronousChangeMessage();
        pump(50);
        EXPECT_TRUE(c.followed());
    }
}

// The unit switch is one complete edit for the host.
TEST_F(SidePanelTest, UnitSwitchIsOneGestureForTheHost)
{
    putOnDesktop();
    std::string events;
    struct Recorder : juce::AudioProcessorParameter::Listener
    {
        std::string* events;
        void parameterValueChanged(int, float v) override { *events += v > 0.5f ? '1' : '0'; }
        void parameterGestureChanged(int, bool starting) override { *events += starting ? 'b' : 'e'; }
    } recorder;
    recorder.events = &events;
    parameter(delaySyncDefinition).addListener(&recorder);
    const bool wasSynced = unitToggle().getToggleState();
    const auto p = screenCentre(unitToggle());
    input->click(p.x, p.y);
    pump(50);
    input->click(p.x, p.y);
    pump(50);
    parameter(delaySyncDefinition).removeListener(&recorder);
    EXPECT_EQ(events, wasSynced ? "b0eb1e" : "b1eb0e");
}

// The input panel rounds its top corners only and the dry/wet panel its bottom ones: where
// they meet the delay panel they are square, so the editor's ground shows through no notch.
TEST_F(SidePanelTest, OnlyTheColumnsOuterCornersAreRound)
{
    hideBanner();
    editor->setSize(editor->getCurrentView().getMinWidth(), editor->getCurrentView().getMinHeight());
    const auto image = renderEditor(*editor);
    const juce::Colour panel(0xff2e2e2e);
    struct Case
    {
        const char* name;
        juce::Component* subPanel;
        bool roundTop, roundBottom;
    };
    const Case cases[] = {
        { "input", &side().getInputPanel(), true, false },
        { "delay", &side().getDelayFeedbackPanel(), false, false },
        { "dry/wet", &side().getDryWetPanel(), false, true },
    };
    for (const auto& c : cases)
    {
        const auto r = editor->getLocalArea(c.subPanel->getParentComponent(), c.subPanel->getBounds());
        ASSERT_GT(r.getHeight(), 20) << c.name;
        for (const bool top : { true, false })
            for (const bool left : { true, false })
            {
                SCOPED_TRACE(juce::String(c.name) + (top ? " top" : " bottom") + (left ? " left" : " right"));
                // Steps from the corner pixel towards the panel's inside.
                const auto at = [&](int step)
                {
                    return juce::Point<int>(left ? r.getX() + step : r.getRight() - 1 - step,
                                            top ? r.getY() + step : r.getBottom() - 1 - step);
                };
                const bool round = top ? c.roundTop : c.roundBottom;
                // A corner of radius 10 leaves the first two diagonal pixels wholly outside. (The
                // rounded path's straight edges cover their last column to within a level.)
                for (const int step : { 0, 1 })
                {
                    const auto p = at(step);
                    EXPECT_TRUE(vantor::test::pixelNear(image, p.x, p.y, round ? darkGreyColour : panel, 1));
                }
                const auto inside = at(4);
                EXPECT_TRUE(vantor::test::pixelNear(image, inside.x, inside.y, panel, 1));
            }
    }
}

// Each knob writes its value in the accent colour, centred in the band 12 pixels high across
// its middle, and its unit centred in the 12 pixels at its foot.
TEST_F(SidePanelTest, KnobTextsSitCentredInTheirBands)
{
    side().setBounds(0, 0, 72, 465);
    hostSets(dryWetDefinition, 0.37f);
    hostSets(feedbackDefinition, 0.25f);
    struct Case
    {
        const char* name;
        RotarySlider* knob;
        bool checkUnit;
    };
    // The delay's "sync" is wider than the gap in the ring below the knob: its unit is left out.
    const Case cases[] = {
        { "dry/wet", &dryWet(), true },
        { "feedback", &side().getDelayFeedbackPanel().feedbackSlider, true },
        { "delay", &delay(), false },
    };
    // The text's pixels in an area (inside the ring for the value, in its gap for the unit):
    // the bounds of those tinted towards the accent (edges blend into the knob's dark face) and
    // the count of those near the accent itself.
    const juce::Colour accent(0xff73e0e0);
    const auto textBounds = [&](const juce::Image& image, juce::Rectangle<int> area)
    {
        juce::Rectangle<int> bounds;
        int near = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt(x, y);
                near += vantor::test::pixelNear(image, x, y, accent, 24) ? 1 : 0;
                if (c.getGreen() > 0x60 && c.getGreen() > c.getRed() + 0x30)
                    bounds = bounds.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : bounds.getUnion({ x, y, 1, 1 });
            }
        return std::make_pair(bounds, near);
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.knob->getWidth(), 60);
        ASSERT_EQ(c.knob->getHeight(), 53);
        const auto image = vantor::test::renderComponent(*c.knob);
        const auto [value, valueNear] = textBounds(image, { 18, 18, 25, 17 });
        EXPECT_GT(valueNear, 5);
        EXPECT_GE(value.getY(), 20) << value.toString();
        EXPECT_LE(value.getBottom(), 33) << value.toString();
        EXPECT_NEAR(value.getX() + value.getWidth() / 2.0, 30.0, 1.5) << value.toString();
        if (c.checkUnit)
        {
            const auto [unit, unitNear] = textBounds(image, { 19, 36, 23, 17 });
            EXPECT_GT(unitNear, 5);
            EXPECT_GE(unit.getY(), 41) << unit.toString();
            EXPECT_NEAR(unit.getX() + unit.getWidth() / 2.0, 30.0, 1.5) << unit.toString();
        }
    }
}

TEST_F(SidePanelTest, Snapshots)
{
    hideBanner();
    editor->setSize(editor->getCurrentView().getMinWidth(), editor->getCurrentView().getMinHeight());
    hostSets(dryWetDefinition, 0.37f);
    hostSets(feedbackDefinition, 0.25f);
    writeSnapshot(renderEditor(*editor), "side_advanced_100");
    auto& limits = editor->getBoundsConstrainer();
    editor->setSize(limits.getMaximumWidth(), limits.getMaximumHeight());
    writeSnapshot(renderEditor(*editor), "side_advanced_largest");
    editor->setSize(editor->getCurrentView().getMinWidth(), editor->getCurrentView().getMinHeight());
    putOnDesktop();
    clickStrip();
    ASSERT_EQ(countAboutBoxes(), 1);
    auto* box = strip().getInfoPanel();
    ASSERT_NE(box, nullptr);
    std::vector<juce::Rectangle<int>> dated;
    for (const auto& area : vantor::test::datedAreas(box->getBackground(),
                                                     dynamic_cast<const vantor::vntLookAndFeel&>(box->getLookAndFeel())))
        dated.push_back(editor->getLocalArea(box, area)); // the box draws its background over its whole area
    writeSnapshot(renderEditor(*editor), "side_about_open", dated);
}

} // namespace
} // namespace TessalinePitchV2::test
