// Millimetre conversion, listeners told newest first, the multi-state button, the animated strip, the sample-rate notice,
// tab pages, command entries, the popup-free label, the debug log and the optimiser's shell.

#include <algorithm>
#include <array>
#include <functional>

#include "GuiTestSupport.h"
#include "NewestFirstCases.h"
#include "toolkit/NewestFirst.h"
#include "toolkit/layout/Section.h"
#include "toolkit/widgets/Millimetres.h"
#include "toolkit/widgets/MultiStateButton.h"
#include "toolkit/widgets/SmallWidgets.h"

using namespace vantor;
using namespace vantor::test;

namespace
{
// Swaps in a display lookup that returns the same metrics for every point, and puts the earlier
// lookup back on destruction. setDisplayLookup returns that earlier lookup, which is kept in
// previous.
struct ScopedDisplay
{
    // The lambda copies the optional, so the lookup stays valid after the constructor's argument
    // is gone.
    explicit ScopedDisplay (std::optional<DisplayMetrics> metrics)
        : previous (setDisplayLookup ([metrics] (juce::Point<int>) { return metrics; }))
    {
    }
    // Restoring here puts the real display back for code that runs after each scope.
    ~ScopedDisplay() { setDisplayLookup (previous); }
    DisplayLookup previous;
};

// Builds a one-click mouse event at (2, 2) on c with the given modifiers. The tests pass it
// straight to mouseUp rather than sending it through the desktop.
juce::MouseEvent mouseUpOn (juce::Component& c, juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 2.0f, 2.0f }, mods, 0.0f, 0.0f,
                             0.0f, 0.0f, 0.0f, &c, &c, now, { 2.0f, 2.0f }, now, 1, false);
}

// A state that logs what happens to it and reports a settable frame rate and progress.
struct FakeState : MultiStateButton::State
{
    // log is a reference into a vector the caller owns, so that vector must outlive every state.
    FakeState (std::vector<juce::String>& l, int i, int f, juce::Colour c) : log (l), id (i), fps (f), colour (c) {}
    // Fills the whole area whatever the flags, so a pixel probe shows which state was painted.
    void paint (juce::Graphics& g, juce::Rectangle<float> area, bool, bool) override
    {
        g.setColour (colour);
        g.fillRect (area);
    }
    int getFramesPerSecond() override { return fps; }
    // Tests set progress directly to steer when an animated transition counts as finished.
    float getTransitionProgress() override { return progress; }
    void startTransition() override { log.push_back ("transition " + juce::String (id)); }
    void stateEntered() override { log.push_back ("entered " + juce::String (id)); }
    void stateLeft() override { log.push_back ("left " + juce::String (id)); }

    std::vector<juce::String>& log;
    int id;
    int fps;
    juce::Colour colour;
    float progress = 0.0f;
};

// Prefixes each entry with its name, so the shared log shows the order across listeners. It
// records the index as seen during the callback.
struct ButtonLog : MultiStateButton::Listener
{
    ButtonLog (std::vector<juce::String>& l, juce::String n) : log (l), name (std::move (n)) {}
    void buttonClicked (MultiStateButton&) override { log.push_back (name + " clicked"); }
    // Reading getStateIndex inside the callback shows whether the change has already been applied
    // when listeners are told.
    void stateChanged (MultiStateButton& b) override
    {
        log.push_back (name + " state " + juce::String (b.getStateIndex()));
    }
    std::vector<juce::String>& log;
    juce::String name;
};

// log is declared before button, so it is destroyed after the button and the states it owns, which
// keep a reference to it.
struct ButtonFixture : ::testing::Test
{
    std::vector<juce::String> log;
    MultiStateButton button;
    std::vector<FakeState*> states;
    ButtonLog older { log, "older" }, newer { log, "newer" };

    // Each state's id is its insertion index, and colours cycle through four. Raw pointers stay in
    // states while the button owns the objects.
    void addStates (std::initializer_list<int> rates)
    {
        const juce::Colour colours[] = { juce::Colours::red, juce::Colours::green, juce::Colours::blue,
                                         juce::Colours::yellow };
        for (auto fps : rates)
        {
            auto state = std::make_unique<FakeState> (log, (int) states.size(), fps, colours[states.size() % 4]);
            states.push_back (state.get());
            button.addState (std::move (state));
        }
        button.setSize (20, 20);
        // older is added before newer, so newest-first order tells newer first.
        button.addListener (&older);
        button.addListener (&newer);
    }
};
} // namespace

// Expected values follow pixels = mm / 25.4 × first metric / second metric. E.g. 10 mm at {144,
// 1.5} gives 10 / 25.4 × 144 / 1.5 = 1440 / 38.1 ≈ 37.795, and 25.4 mm at {96, 2} gives 48. With
// no metrics, 300 pixels are expected to be one inch.
TEST (Millimetres, ConversionOnTheDisplayUnderThePoint)
{
    const struct
    {
        std::optional<DisplayMetrics> display;
        double pixels;
        double millimetres;
    } cases[] = {
        { std::nullopt, 300.0, 25.4 },
        { DisplayMetrics { 144.0, 1.5 }, 1440.0 / 38.1, 10.0 },
        { DisplayMetrics { 96.0, 1.0 }, 96.0, 25.4 },
        { DisplayMetrics { 96.0, 2.0 }, 48.0, 25.4 },
    };
    for (const auto& c : cases)
    {
        // Each case's lookup lives only for its own iteration, and both directions of conversion
        // are checked within it.
        ScopedDisplay display (c.display);
        EXPECT_NEAR (pixelsToMillimetres (c.pixels, { 10, 10 }), c.millimetres, 1e-9);
        EXPECT_NEAR (millimetresToPixels (c.millimetres, { 10, 10 }), c.pixels, 1e-9);
    }
    {
        ScopedDisplay display (DisplayMetrics { 144.0, 1.5 });
        // The fake lookup ignores the point, so the origin gives the same 37.795 as (10, 10).
        EXPECT_NEAR (millimetresToPixels (10.0, {}), 37.795, 0.0005);
    }

    // The real display of the test: the two directions agree.
    EXPECT_NEAR (pixelsToMillimetres (millimetresToPixels (7.0, { 5, 5 }), { 5, 5 }), 7.0, 1e-9);
    // After every ScopedDisplay has gone, the real lookup is back, so these lines only check
    // round-trip agreement and a positive result.
    EXPECT_GT (millimetresToPixels (25.4, { 5, 5 }), 0.0);
}

namespace
{
// The five listeners live in a fixed array, so their addresses stay valid while list holds
// pointers to them in the order they were added.
struct ListOfFive
{
    struct Listener
    {
        ListOfFive* owner = nullptr;
        int id = 0;
    };
    ListOfFive()
    {
        // Each listener points back at its owner and carries its index as its id.
        for (int i = 0; i < 5; ++i)
            all[(size_t) i] = { this, i };
    }
    void add (int i) { list.push_back (&all[(size_t) i]); }
    // The erase-remove idiom drops every copy of that pointer, so a listener added twice is
    // removed completely.
    void remove (int i) { list.erase (std::remove (list.begin(), list.end(), &all[(size_t) i]), list.end()); }
    // Forwards each id to onTold in the order callNewestFirst visits the list.
    void notify() { callNewestFirst (list, [this] (Listener& l) { onTold (l.id); }); }
    std::array<Listener, 5> all;
    std::vector<Listener*> list;
    std::function<void (int)> onTold;
};

} // namespace

TEST (NewestFirst, EachListenerOnceWhateverTheCallsAddOrRemove)
{
    // Both types given to runNewestFirstCases supply add, remove, notify and onTold with the same
    // shapes.
    runNewestFirstCases<ListOfFive>();
}

// Runs the same newest-first cases against the button's own listener list.
TEST (NewestFirst, MultiStateButtonTellsEachListenerOnce)
{
    struct Notifier
    {
        struct Probe : MultiStateButton::Listener
        {
            void stateChanged (MultiStateButton&) override { owner->onTold (id); }
            Notifier* owner = nullptr;
            int id = 0;
        };
        Notifier()
        {
            // Two states let notify flip between index 0 and 1. Every call is then a real change,
            // since setting the current index is ignored.
            for (int i = 0; i < 2; ++i)
                button.addState (std::make_unique<FakeState> (stateLog, i, 0, juce::Colours::red));
            for (int i = 0; i < 5; ++i)
            {
                probes[(size_t) i].owner = this;
                probes[(size_t) i].id = i;
            }
        }
        void add (int i) { button.addListener (&probes[(size_t) i]); }
        void remove (int i) { button.removeListener (&probes[(size_t) i]); }
        // 1 - index always toggles 0 and 1, so each notify makes the button tell its listeners.
        void notify() { button.setState (1 - button.getStateIndex(), false); }
        std::vector<juce::String> stateLog;
        MultiStateButton button;
        std::array<Probe, 5> probes;
        std::function<void (int)> onTold;
    };
    runNewestFirstCases<Notifier>();
}

// With three still states, a click on index 2 wraps to 0.
TEST_F (ButtonFixture, ClickOnTheLastStateWrapsAndTellsStateBeforeClick)
{
    addStates ({ 0, 0, 0 });
    button.setState (2, false);
    log.clear();

    // The expected log shows the old state left and the new one entered before listeners hear of
    // the change. Both notifications reach newer before older, and the clicked messages follow the
    // state messages.
    button.mouseUp (mouseUpOn (button, juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (button.getStateIndex(), 0);
    EXPECT_TRUE (button.getLastModifiers().isShiftDown());
    EXPECT_EQ (log, (std::vector<juce::String> { "left 2", "entered 0", "newer state 0", "older state 0",
                                                 "newer clicked", "older clicked" }));

    // Out of range and the current index change nothing.
    log.clear();
    // For three states, -1 and 3 are out of range and 0 is already current, so none of them logs
    // anything.
    for (int index : { -1, 3, 0 })
        button.setState (index, false);
    EXPECT_TRUE (log.empty());
}

// A click on an animated state is expected to start its transition, stay pending, and ignore
// further clicks until the transition finishes.
TEST_F (ButtonFixture, AnimatedChangeWaitsForTheTransitionAndIgnoresClicksMeanwhile)
{
    addStates ({ 30, 0 });
    button.setState (1, false);
    // Switching away and back re-enters state 0 through setState. Its 30 fps gives 1000 / 30
    // truncated to 33 ms.
    button.setState (0, false); // enter the animated state
    EXPECT_EQ (button.getTimerIntervalMs(), 33);
    log.clear();

    // The click only starts the transition: the index stays 0, and listeners hear the click but
    // not yet a state change.
    button.mouseUp (mouseUpOn (button));
    EXPECT_TRUE (button.isChangePending());
    EXPECT_EQ (button.getStateIndex(), 0);
    EXPECT_EQ (log, (std::vector<juce::String> { "transition 0", "newer clicked", "older clicked" }));

    log.clear();
    // A second click while the change is pending produces no log entries at all.
    button.mouseUp (mouseUpOn (button));
    EXPECT_TRUE (log.empty());

    // Progress below 1.0 keeps the change pending when the timer fires.
    states[0]->progress = 0.99f;
    button.timerCallback();
    EXPECT_TRUE (button.isChangePending());

    // Only progress of 1.0 lets the timer apply the change.
    states[0]->progress = 1.0f;
    button.timerCallback();
    EXPECT_FALSE (button.isChangePending());
    // The pending index is expected to still read 0 after the change has been applied.
    EXPECT_EQ (button.getPendingIndex(), 0);
    EXPECT_EQ (button.getStateIndex(), 1);
    EXPECT_EQ (log, (std::vector<juce::String> { "left 0", "entered 1", "newer state 1", "older state 1" }));
    EXPECT_EQ (button.getTimerIntervalMs(), 0); // a still state stops the timer
}

TEST_F (ButtonFixture, AnimatedFirstStateRunsFromTheStartSoItsTimerFinishesTheFirstClick)
{
    // The first state is entered as soon as it is added, so its timer is already running before
    // any click.
    addStates ({ 30, 0 });
    EXPECT_EQ (log, std::vector<juce::String> { "entered 0" }) << "the first state is entered when added";
    EXPECT_EQ (button.getTimerIntervalMs(), 33);

    // Progress is already complete, yet the click alone is expected to leave the change pending.
    // The running timer finishes it, and pumpUntil waits up to 2000 ms of message-loop time.
    states[0]->progress = 1.0f;
    button.mouseUp (mouseUpOn (button));
    EXPECT_TRUE (button.isChangePending());
    ASSERT_TRUE (pumpUntil ([this] { return ! button.isChangePending(); }, 2000)) << "the running timer ends the change";
    EXPECT_EQ (button.getStateIndex(), 1);

    // Later clicks count again.
    button.mouseUp (mouseUpOn (button));
    // From the still state 1 a click takes effect at once, and returning to state 0 restarts its
    // 33 ms timer.
    EXPECT_EQ (button.getStateIndex(), 0);
    EXPECT_EQ (button.getTimerIntervalMs(), 33);
}

TEST_F (ButtonFixture, AStateWithANegativeRateIsStillAndChangesAtOnce)
{
    // A negative rate is expected to behave like zero: no timer, and the change happens within the
    // click.
    addStates ({ -5, 0 });
    EXPECT_EQ (button.getTimerIntervalMs(), 0);
    log.clear();

    button.mouseUp (mouseUpOn (button));
    EXPECT_FALSE (button.isChangePending());
    EXPECT_EQ (button.getStateIndex(), 1);
    EXPECT_EQ (log, (std::vector<juce::String> { "left 0", "entered 1", "newer state 1", "older state 1",
                                                 "newer clicked", "older clicked" }));
    // Two more clicks go 1 → 0 → 1, so the index ends at 1.
    button.mouseUp (mouseUpOn (button));
    button.mouseUp (mouseUpOn (button));
    EXPECT_EQ (button.getStateIndex(), 1) << "every click advances";
}

TEST_F (ButtonFixture, TimerRunsAtTheNewStatesRateInWholeMilliseconds)
{
    // Expected intervals are 1000 / fps truncated: 30 gives 33, 24 gives 41, 1000 gives 1, 7 gives
    // 142. Rates -5 and 0 give 0, which stops the timer.
    addStates ({ 0, 30, 24, 1000, -5, 7 });
    const struct
    {
        int index;
        int interval;
    } cases[] = { { 1, 33 }, { 2, 41 }, { 3, 1 }, { 4, 0 }, { 5, 142 }, { 0, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        // Each setState enters a different state, so the interval is taken from the state just
        // entered.
        button.setState (c.index, false);
        EXPECT_EQ (button.getTimerIntervalMs(), c.interval);
    }
}

// Checks painting both with no states and with two states, one of them current.
TEST (MultiStateButtonPaint, PaintsTheCurrentStateAndNothingWithoutStates)
{
    std::vector<juce::String> log;
    MultiStateButton empty;
    empty.setSize (16, 16);
    ButtonLog listener (log, "l");
    empty.addListener (&listener);
    // With no states a click still reports a click, leaves the index at 0, and paints nothing.
    empty.mouseUp (mouseUpOn (empty));
    EXPECT_EQ (empty.getStateIndex(), 0);
    EXPECT_EQ (log, std::vector<juce::String> { "l clicked" });
    const auto blank = renderComponent (empty);
    EXPECT_EQ (countPixels (blank, blank.getBounds(), [] (juce::Colour c) { return ! isTransparent (c); }), 0);

    MultiStateButton button;
    button.setSize (16, 16);
    // Neither state is animated, so setState (1) applies immediately and the blue state fills the
    // whole button.
    button.addState (std::make_unique<FakeState> (log, 0, 0, juce::Colours::red));
    button.addState (std::make_unique<FakeState> (log, 1, 0, juce::Colours::blue));
    button.setState (1, false);
    const auto image = renderComponent (button);
    EXPECT_TRUE (pixelNear (image, 8, 8, juce::Colours::blue));
    // The corner (0, 15) checks that the state fills the full bounds, not just the centre.
    EXPECT_TRUE (pixelNear (image, 0, 15, juce::Colours::blue));
}

// Tests the animated strip: each paint shows the next frame, stretched over the whole component.
TEST (AnimatedImageStrip, EveryPaintShowsTheNextFrameStretched)
{
    ImageStrip strip;
    const juce::Colour colours[] = { juce::Colours::red, juce::Colours::green, juce::Colours::blue };
    // Three frames in one flat colour each, so a pixel shows which frame was drawn.
    for (auto c : colours)
    {
        juce::Image frame (juce::Image::ARGB, 4, 2, true);
        frame.clear (frame.getBounds(), c);
        strip.addFrame (frame);
    }

    // A rate of 30 gives a 1000 / 30 = 33 ms timer, and nothing animates until startAnimation.
    AnimatedImageStrip player (strip, 30.0f);
    player.setSize (40, 30);
    EXPECT_FALSE (player.isAnimating());
    player.startAnimation();
    EXPECT_EQ (player.getTimerIntervalMs(), 33);

    // Each render is expected to advance the strip before painting. Starting at frame 0, the
    // renders show 1, 2, then wrap to 0, then 1.
    for (int i : { 1, 2, 0, 1 })
    {
        const auto image = renderComponent (player);
        EXPECT_TRUE (pixelNear (image, 1, 1, colours[i]));
        EXPECT_TRUE (pixelNear (image, 38, 28, colours[i]));
    }
    player.stopAnimation();
    EXPECT_FALSE (player.isAnimating());

    // On screen the timer's repaints step the frames.
    TestWindow window ({ 50, 50, 100, 100 });
    // Once the player is on screen, only its timer-driven repaints can move the frame.
    window.addAndMakeVisible (player);
    const auto before = strip.getCurrentFrameIndex();
    // Pumping messages first lets pending paints settle, so the frame recorded next is stable.
    pumpMessages (50);
    const auto settled = strip.getCurrentFrameIndex();
    player.startAnimation();
    EXPECT_TRUE (pumpUntil ([&] { return strip.getCurrentFrameIndex() != settled; }, 2000));
    player.stopAnimation();
    (void) before;

    // A rate of 0 keeps the strip still even after startAnimation.
    AnimatedImageStrip still (strip, 0.0f);
    still.startAnimation();
    EXPECT_FALSE (still.isAnimating());
}

TEST (SampleRateNotice, RendersItsTextOnTheToolkitBackground)
{
    // The rate is printed without decimals, between fixed line breaks.
    EXPECT_EQ (SampleRateNotice::getText (22050.0f), "Please choose \n a sampling frequency \nabove 22050Hz\n");
    EXPECT_EQ (SampleRateNotice::getText (11025.0f), "Please choose \n a sampling frequency \nabove 11025Hz\n");

    SampleRateNotice notice (22050.0f);
    notice.setSize (300, 200);
    const auto image = renderComponent (notice);
    saveSnapshot (image, "toolkit/widgets/sample_rate_notice");

    // The toolkit background at alpha 217 is expected everywhere, including the corners and the
    // top 20 rows.
    const auto background = notice.findColour (vntLookAndFeel::toolkitBackgroundColourId).withAlpha ((juce::uint8) 217);
    EXPECT_TRUE (pixelNear (image, 2, 2, background));
    EXPECT_TRUE (pixelNear (image, 297, 197, background));
    const auto text = notice.findColour (juce::Label::textColourId);
    // A pixel counts as text if its brightness is within 0.1 of the text colour and more than 0.2
    // from the background.
    const auto textPixels = countPixels (image, { 0, 40, 300, 120 }, [&] (juce::Colour c)
                                         { return std::abs (c.getBrightness() - text.getBrightness()) < 0.1f
                                                  && std::abs (c.getBrightness() - background.getBrightness()) > 0.2f; });
    EXPECT_GT (textPixels, 100);
    EXPECT_EQ (countPixels (image, { 0, 0, 300, 20 }, [&] (juce::Colour c) { return c != background; }), 0);

    // Another look-and-feel: no background, the text in the current colour.
    juce::LookAndFeel_V4 plain;
    // With a plain look-and-feel the corners stay transparent, but the text is still painted.
    notice.setLookAndFeel (&plain);
    const auto bare = renderComponent (notice);
    EXPECT_TRUE (isTransparent (pixelAt (bare, 2, 2)));
    EXPECT_GT (countPixels (bare, bare.getBounds(), [] (juce::Colour c) { return ! isTransparent (c); }), 100);
    // Detaches plain before it is destroyed; it is declared after notice, so it goes first.
    notice.setLookAndFeel (nullptr);
}

TEST (TabbedPages, ShowsOnePageInTheContentSection)
{
    // pages is a unique_ptr so the test can destroy it midway and check what the owned page takes
    // with it.
    auto pages = std::make_unique<TabbedPages>();
    pages->setSize (200, 100);
    // A SafePointer turns null when its component is deleted, which shows whether the owned page's
    // content was destroyed.
    juce::Component::SafePointer<juce::Component> owned (new juce::Component ("owned"));
    juce::Component kept ("kept");
    // The true flag marks content that goes with its page; kept lives on the stack and is passed
    // with false.
    auto* b0 = pages->addPage ("One", owned.getComponent(), true);
    auto* b1 = pages->addPage ("Two", &kept, false);
    EXPECT_NE (dynamic_cast<juce::ToggleButton*> (b0), nullptr);
    EXPECT_EQ (b1->getButtonText(), "Two");

    // The content section is looked up by its shared name, and then tracks which page is shown.
    auto* content = pages->getLayout().getContentRoot()->findSection (Layout::LayoutRoot::contentName);
    ASSERT_NE (content, nullptr);

    pages->showPage (1);
    EXPECT_EQ (pages->getCurrentPage(), 1);
    EXPECT_EQ (content->getComponent(), &kept);

    // Out-of-range indices are ignored, leaving page 1 and its content in place.
    for (int ignored : { -1, 2 })
    {
        pages->showPage (ignored);
        EXPECT_EQ (pages->getCurrentPage(), 1);
        EXPECT_EQ (content->getComponent(), &kept);
    }

    // Selecting by button switches to that button's page. The section does not own the attached
    // content even when the page does.
    pages->showPageForButton (b0);
    EXPECT_EQ (pages->getCurrentPage(), 0);
    EXPECT_EQ (content->getComponent(), owned.getComponent());
    EXPECT_FALSE (content->ownsAttachedComponent());

    // Calling the button's onClick switches pages the same way a real click would.
    b1->onClick();
    EXPECT_EQ (content->getComponent(), &kept);

    // Destroying pages deletes only the content added with ownership; kept stays intact.
    pages.reset();
    EXPECT_EQ (owned.getComponent(), nullptr); // owned content goes with its page
    EXPECT_EQ (kept.getName(), "kept");
}

TEST (CommandEntry, EnabledCheckDecidesOnlyTheDisabledFlag)
{
    // The stored flags go in and the check's answer decides only isDisabled. E.g. isDisabled |
    // isTicked with the check returning true comes out as isTicked alone.
    const struct
    {
        int storedFlags;
        bool enabled;
        int flags;
    } cases[] = {
        { 0, true, 0 },
        { 0, false, juce::ApplicationCommandInfo::isDisabled },
        { juce::ApplicationCommandInfo::isDisabled | juce::ApplicationCommandInfo::isTicked, true,
          juce::ApplicationCommandInfo::isTicked },
        { juce::ApplicationCommandInfo::hiddenFromKeyEditor, false,
          juce::ApplicationCommandInfo::hiddenFromKeyEditor | juce::ApplicationCommandInfo::isDisabled },
    };
    // Each iteration builds its entry from scratch, so nothing carries over from the previous
    // case.
    for (const auto& c : cases)
    {
        CommandEntry entry;
        entry.commandInfo = juce::ApplicationCommandInfo (0x2001);
        entry.commandInfo.setInfo ("Save", "Saves", "File", c.storedFlags);
        entry.commandInfo.addDefaultKeypress ('s', juce::ModifierKeys::commandModifier);
        // The lambda captures the case by reference; this is only sound because the entry dies
        // within the same iteration.
        entry.isEnabledCheck = [&] { return c.enabled; };

        juce::ApplicationCommandInfo info (0);
        // info starts with ID 0, so matching ID, names and keypress prove the stored info was
        // copied over.
        entry.getCommandInfo (info);
        EXPECT_EQ (info.flags, c.flags);
        EXPECT_EQ (info.commandID, 0x2001);
        EXPECT_EQ (entry.getCommandID(), 0x2001);
        EXPECT_EQ (info.shortName, "Save");
        EXPECT_EQ (info.categoryName, "File");
        EXPECT_EQ (info.defaultKeypresses.size(), 1);
    }

    CommandEntry entry;
    std::vector<int> calls;
    // With no primary action, invoke runs the fallback and returns its false.
    entry.fallbackAction = [&] (const auto&) { calls.push_back (2); return false; };
    const juce::ApplicationCommandTarget::InvocationInfo invocation (0x2001);
    EXPECT_FALSE (entry.invoke (invocation));
    // Once a primary action is set it runs instead of the fallback, so calls ends as {2, 1}.
    entry.primaryAction = [&] (const auto& i) { calls.push_back (i.commandID == 0x2001 ? 1 : -1); return true; };
    EXPECT_TRUE (entry.invoke (invocation));
    EXPECT_EQ (calls, (std::vector<int> { 2, 1 }));
    CommandEntry unset;
    // With neither action set, invoke calls an empty std::function, which throws
    // bad_function_call.
    EXPECT_THROW (unset.invoke (invocation), std::bad_function_call);
}

TEST (SmallPieces, LabelEditorWithoutMenuDebugLogAndOptimiserOwnership)
{
    // The label has to be in a visible window before showEditor can create a text editor.
    TestWindow window ({ 60, 60, 200, 60 });
    LabelWithoutTextEditorPopup label ("name", "text");
    window.addAndMakeVisible (label);
    label.setBounds (5, 5, 150, 24);
    // The editor is expected to open with the label's text and with its popup menu switched off.
    label.showEditor();
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);
    EXPECT_FALSE (label.getCurrentTextEditor()->isPopupMenuEnabled());
    EXPECT_EQ (label.getCurrentTextEditor()->getText(), "text");
    label.hideEditor (true);

    struct Capture : juce::Logger
    {
        void logMessage (const juce::String& m) override { lines.add (m); }
        juce::StringArray lines;
    } capture;
    // The logger is reset to null before capture goes out of scope, so no dangling logger stays
    // installed.
    juce::Logger::setCurrentLogger (&capture);
    debugLog ("one line");
    juce::Logger::setCurrentLogger (nullptr);
    EXPECT_EQ (capture.lines, juce::StringArray ("one line"));

    // Counted adds one to a counter when destroyed, showing how many times the optimiser deletes
    // its collector.
    struct Counted : RepaintAreaOptimizer::Collector
    {
        explicit Counted (int& d) : deleted (d) {}
        ~Counted() override { ++deleted; }
        int& deleted;
    };
    int deleted = 0;
    {
        // The optimiser takes ownership of the collector; a default-built one has none.
        RepaintAreaOptimizer optimiser (std::make_unique<Counted> (deleted));
        EXPECT_NE (optimiser.getCollector(), nullptr);
        RepaintAreaOptimizer empty;
        EXPECT_EQ (empty.getCollector(), nullptr);
    }
    // Leaving the scope deletes the collector exactly once.
    EXPECT_EQ (deleted, 1);
}
