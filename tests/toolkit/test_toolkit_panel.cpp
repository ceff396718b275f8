// Panels over a window: keys, dragging, placement, outside clicks, the window they watch,
// modal runs, drop shadows, owned look-and-feels, and the drawing probes they rely on.

#include "GuiTestSupport.h"
#include "toolkit/BasePeer.h"
#include "toolkit/ComponentOwnedLookAndFeel.h"
#include "toolkit/DrawingHelpers.h"
#include "toolkit/Panel.h"

using namespace vantor;
using namespace vantor::test;

namespace
{
// An editor-sized window with a panel of 120 x 80 made for it.
struct PanelFixture : ::testing::Test
{
    // The window sits at 100, 100 and is 400 by 300; the panel bounds below are in its
    // coordinates.
    std::unique_ptr<TestWindow> window = std::make_unique<TestWindow> (juce::Rectangle<int> (100, 100, 400, 300));
    // A SafePointer turns null when the panel deletes itself on Escape, an outside click or its
    // window going away, so tests check it instead of holding a dangling pointer.
    juce::Component::SafePointer<Panel> panel;

    // Pumps first so the new window is shown before a test sends input.
    void SetUp() override { pumpMessages (20); }
    void TearDown() override
    {
        // The panel goes before the window, and a pump then runs any deferred deletions; deleting
        // a null pointer does nothing.
        delete panel.getComponent();
        window.reset();
        pumpMessages();
    }

    Panel& makePanel (bool deleteOnOutsideClick = false, juce::Component* owner = nullptr, juce::Rectangle<int> bounds = { 0, 0, 120, 80 })
    {
        // Each call replaces the tracked panel, so callers delete the previous one first; the
        // owner defaults to the window.
        panel = new Panel (bounds, deleteOnOutsideClick, owner != nullptr ? owner : window.get());
        return *panel;
    }
};
} // namespace

TEST_F (PanelFixture, EscapeClosesAndDeletesOtherKeysDoNothing)
{
    makePanel().show();
    pumpMessages();
    // The key checks below rely on the shown panel holding keyboard focus.
    ASSERT_TRUE (panel->hasKeyboardFocus (true));

    for (const auto& key : { juce::KeyPress ('a'), juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::spaceKey) })
    {
        // Other keys are consumed, returning true, but leave the panel open and modal.
        EXPECT_TRUE (panel->keyPressed (key));
        sendKey (*window, key);
        ASSERT_NE (panel, nullptr);
        EXPECT_TRUE (panel->isCurrentlyModal());
    }

    sendKey (*window, juce::KeyPress (juce::KeyPress::escapeKey));
    // Escape closes asynchronously, so the test pumps until the SafePointer clears.
    EXPECT_TRUE (pumpUntil ([&] { return panel == nullptr; }));
}

TEST_F (PanelFixture, DragStaysInsideTheParent)
{
    // Drops are clamped inside the 400 by 300 window. With a grab at 10, 10, dropping at 390, 295
    // would put the corner at 380, 285, which clamps to 280, 220; dropping at -50, -40 clamps to
    // 0, 0; dropping at 60, 70 lands at 50, 60 unchanged.
    const struct
    {
        juce::Rectangle<int> panelBounds;
        juce::Point<int> grab, dropAt;
        juce::Rectangle<int> expected;
    } cases[] = {
        { { 0, 0, 120, 80 }, { 10, 10 }, { 390, 295 }, { 280, 220, 120, 80 } },
        { { 0, 0, 120, 80 }, { 10, 10 }, { -50, -40 }, { 0, 0, 120, 80 } },
        { { 0, 0, 120, 80 }, { 10, 10 }, { 60, 70 }, { 50, 60, 120, 80 } },
        // Larger than the parent: shrunk to the parent while dragged.
        { { 0, 0, 500, 400 }, { 55, 55 }, { 30, 30 }, { 0, 0, 400, 300 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected.toString().toStdString());
        makePanel (false, nullptr, c.panelBounds).show();
        pumpMessages();
        // The grab point is in window coordinates; a short first drag comes before the jump to the
        // drop point.
        const auto start = panel->getPosition() + c.grab;
        sendMouseDown (*window, start);
        sendMouseDrag (*window, start + juce::Point<int> (3, 3));
        sendMouseDrag (*window, c.dropAt);
        sendMouseUp (*window, c.dropAt);
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->getBounds(), c.expected);
        // Each case deletes its panel and pumps before the next makePanel reuses the SafePointer.
        delete panel.getComponent();
        pumpMessages();
    }
}

TEST_F (PanelFixture, ShowPlacesThePanel)
{
    // An area: centred on it at the constructed size.
    makePanel (false, nullptr, { 7, 9, 120, 80 });
    // The resize is overridden: show restores the constructed 120 by 80 and centres it on the
    // area, whose centre of 200, 100 gives a corner of 140, 60.
    panel->setSize (50, 50);
    panel->show ({ 100, 50, 201, 101 });
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (140, 60, 120, 80));
    EXPECT_EQ (panel->getParentComponent(), window.get());
    EXPECT_TRUE (panel->isAlwaysOnTop());
    delete panel.getComponent();

    // No area: centred on the owner.
    makePanel().show();
    // Without an area, the panel centres on its owner: the window's centre of 200, 150 gives 140,
    // 110.
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (140, 110, 120, 80));
    EXPECT_EQ (panel->getWatchedComponent(), window.get());
    delete panel.getComponent();

    // Neither owner nor BasePeer: on the desktop, centred on the display under the mouse.
    panel = new Panel ({ 0, 0, 120, 80 }, false, nullptr);
    panel->show();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (juce::Desktop::getMousePosition());
    ASSERT_NE (display, nullptr);
    EXPECT_TRUE (panel->isOnDesktop());
    EXPECT_EQ (panel->getBounds().getCentre(), display->userArea.getCentre());
    EXPECT_EQ (panel->getWatchedComponent(), nullptr);
}

TEST_F (PanelFixture, OutsideClickDeletesOnlyWhenAsked)
{
    makePanel (false).show();
    pumpMessages();
    // 5, 5 lies outside the panel at 140, 110; without deleteOnOutsideClick, the click leaves it
    // open and modal.
    sendClick (*window, { 5, 5 });
    ASSERT_NE (panel, nullptr);
    EXPECT_TRUE (panel->isCurrentlyModal());
    delete panel.getComponent();

    makePanel (true).show();
    pumpMessages();
    // The panel spans 140, 110 to 260, 190, so 150, 130 is inside it.
    sendClick (*window, { 150, 130 }); // on the panel
    ASSERT_NE (panel, nullptr);
    sendClick (*window, { 5, 5 });
    EXPECT_EQ (panel, nullptr);
}

TEST_F (PanelFixture, GoesWithTheWindowItBelongsTo)
{
    // Another window first on the desktop (another instance's editor, a tooltip): hiding or
    // deleting it leaves this window's panel alone.
    window.reset();
    // Creating other first makes it desktop component 0, ahead of the window the panel belongs to,
    // as the assert confirms.
    auto other = std::make_unique<TestWindow> (juce::Rectangle<int> (600, 100, 200, 200));
    window = std::make_unique<TestWindow> (juce::Rectangle<int> (100, 100, 400, 300));
    ASSERT_EQ (juce::Desktop::getInstance().getComponent (0), other.get());

    // The steps run in order against one panel: hiding or deleting the other window keeps it, and
    // hiding its own window deletes it.
    const struct
    {
        const char* what;
        std::function<void()> act;
        bool panelRemains;
    } steps[] = {
        { "other hidden", [&] { other->setVisible (false); }, true },
        { "other deleted", [&] { other.reset(); }, true },
        { "window hidden", [&] { window->setVisible (false); }, false },
    };

    makePanel().show();
    pumpMessages();
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.act();
        pumpMessages();
        EXPECT_EQ (panel != nullptr, step.panelRemains);
    }

    // Deleting the window deletes the panel at once; so does deleting an owner inside it.
    window->setVisible (true);
    makePanel().show();
    window.reset();
    // Deleting the window removes the panel synchronously, with no pump in between.
    EXPECT_EQ (panel, nullptr);

    window = std::make_unique<TestWindow> (juce::Rectangle<int> (100, 100, 400, 300));
    auto inner = std::make_unique<juce::Component>();
    inner->setBounds (0, 0, 300, 200);
    window->addAndMakeVisible (*inner);
    makePanel (false, inner.get()).show();
    // The watched component is the top-level window, not the inner owner, yet deleting the owner
    // still deletes the panel.
    EXPECT_EQ (panel->getWatchedComponent(), window.get());
    inner.reset();
    EXPECT_EQ (panel, nullptr);
}

TEST_F (PanelFixture, ModalRunReportsItsValueThenDeletes)
{
    std::vector<int> results;
    // runModal takes an area and a callback given the close value; closeWithValue delivers 7, and
    // the panel then deletes itself.
    makePanel().runModal ({}, [&] (int r) { results.push_back (r); });
    pumpMessages();
    panel->closeWithValue (7);
    EXPECT_TRUE (pumpUntil ([&] { return panel == nullptr; }));
    EXPECT_EQ (results, std::vector<int> { 7 });

    // Escape reports 0; so does the window going away.
    makePanel().runModal ({}, [&] (int r) { results.push_back (r); });
    pumpMessages();
    sendKey (*window, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (pumpUntil ([&] { return panel == nullptr; }));

    // Adding 100 marks the third run's result, so the window going away, which reports 0, shows as
    // 100.
    makePanel().runModal ({}, [&] (int r) { results.push_back (r + 100); });
    pumpMessages();
    window.reset();
    EXPECT_TRUE (pumpUntil ([&] { return panel == nullptr; }));
    EXPECT_EQ (results, (std::vector<int> { 7, 0, 100 }));
}

TEST_F (PanelFixture, ShadowWindowFollowsAndSnapshot)
{
    makePanel().show();
    pumpMessages();
    auto* shadow = panel->getShadow().getShadowWindow();
    ASSERT_NE (shadow, nullptr);
    EXPECT_EQ (shadow->getName(), "Shadow");
    EXPECT_EQ (shadow->getParentComponent(), window.get());
    // The shadow covers the panel's bounds grown by 40 on each side and sits directly behind the
    // panel among the window's children; it takes no clicks, so clicks outside the panel reach the
    // window.
    EXPECT_EQ (shadow->getBounds(), panel->getBounds().expanded (40));
    EXPECT_EQ (window->getIndexOfChildComponent (shadow) + 1, window->getIndexOfChildComponent (panel));
    bool clicks = true, childClicks = true;
    shadow->getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks);

    panel->setTopLeftPosition (20, 30);
    // Moving the panel moves the shadow with it.
    EXPECT_EQ (shadow->getBounds(), panel->getBounds().expanded (40));

    const auto image = renderComponent (*window);
    saveSnapshot (image, "toolkit/panel");
    const auto b = panel->getBounds();
    // The panel's centre shows the same grey that the background probe below pins.
    EXPECT_TRUE (pixelNear (image, b.getCentreX(), b.getCentreY(), juce::Colour (0xff333333), 1));
    // The shadow darkens the window's grey just outside the panel, fading with distance.
    const auto near = pixelAt (image, b.getRight() + 1, b.getCentreY()).getBrightness();
    const auto far = pixelAt (image, b.getRight() + 30, b.getCentreY()).getBrightness();
    EXPECT_LT (near, far);

    panel->setVisible (false);
    // Hiding the panel removes its shadow window.
    EXPECT_EQ (panel->getShadow().getShadowWindow(), nullptr);
}

namespace
{
// Sets the flag on construction and clears it on destruction, so a test can see when the
// look-and-feel is actually deleted.
struct TrackedLookAndFeel : juce::LookAndFeel_V4
{
    explicit TrackedLookAndFeel (bool& aliveFlag) : alive (aliveFlag) { alive = true; }
    ~TrackedLookAndFeel() override { alive = false; }
    bool& alive;
};
} // namespace

TEST_F (PanelFixture, OwnedLookAndFeelDiesAfterItsComponentAndAPump)
{
    bool alive = false;
    auto* owner = new juce::Component();
    auto* child = new juce::Component();
    owner->addAndMakeVisible (child);
    auto lnf = std::make_unique<TrackedLookAndFeel> (alive);
    auto* raw = lnf.get();
    setComponentOwnedLookAndFeel (*owner, std::move (lnf));
    // The owner and its child both use the owned look-and-feel.
    EXPECT_EQ (&owner->getLookAndFeel(), raw);
    EXPECT_EQ (&child->getLookAndFeel(), raw);

    delete owner;
    // The child outlives its parent: it no longer points to the owned look-and-feel.
    EXPECT_NE (&child->getLookAndFeel(), raw);
    // Deletion is deferred: the look-and-feel outlives its owner and is gone only after a pump.
    EXPECT_TRUE (alive);
    pumpMessages();
    EXPECT_FALSE (alive);
    delete child;

    // A panel (the about box) with its own look-and-feel, gone with its window.
    bool panelLookAlive = false;
    makePanel (true).show();
    setComponentOwnedLookAndFeel (*panel, std::make_unique<TrackedLookAndFeel> (panelLookAlive));
    // Deleting the window deletes the panel at once, but the panel's look-and-feel goes only at
    // the next pump.
    window.reset();
    EXPECT_EQ (panel, nullptr);
    EXPECT_TRUE (panelLookAlive);
    pumpMessages();
    EXPECT_FALSE (panelLookAlive);
}

TEST (BasePeers, FoundAsWindowContentOrUnderTheMouse)
{
    // No BasePeer exists yet, so none is found.
    EXPECT_EQ (findBasePeer(), nullptr);

    // Deep inside a desktop component: only under the mouse.
    const auto mouse = juce::Desktop::getMousePosition();
    TestWindow away ({ mouse.x + 50, mouse.y + 50, 100, 100 });
    auto* peerAway = new BasePeer();
    peerAway->setBounds (0, 0, 100, 100);
    away.addAndMakeVisible (peerAway);
    // A BasePeer inside a window away from the mouse is not found.
    EXPECT_EQ (findBasePeer(), nullptr);

    TestWindow under ({ mouse.x - 50, mouse.y - 50, 100, 100 });
    auto* wrapper = new juce::Component();
    wrapper->setBounds (0, 0, 100, 100);
    under.addAndMakeVisible (wrapper);
    auto* peerUnder = new BasePeer();
    peerUnder->setBounds (0, 0, 100, 100);
    wrapper->addAndMakeVisible (peerUnder);
    // Nested under a wrapper in a window under the mouse, the peer is found.
    EXPECT_EQ (findBasePeer(), peerUnder);

    // The content of a top-level window, wherever the mouse is.
    under.removeFromDesktop();
    juce::ResizableWindow main ("Main", true);
    main.setContentOwned (new BasePeer(), false);
    main.setBounds (mouse.x + 300, mouse.y + 100, 200, 100);
    main.setVisible (true);
    main.toFront (false);
    // The main window lies away from the mouse, yet its content is found.
    EXPECT_EQ (findBasePeer(), main.getContentComponent());

    // These were added to windows that do not own them, so they are deleted by hand.
    delete peerAway;
    delete peerUnder;
    delete wrapper;
}

TEST (DrawingProbes, StateOutlineColours)
{
    // Pressed always gives the lightest outline, whatever the hover state; hover alone gives the
    // middle grey, and neither state gives the darkest.
    const struct
    {
        bool pressed, over;
        juce::uint32 colour;
    } cases[] = { { false, false, 0xff666666 }, { false, true, 0xffa5a5a5 }, { true, false, 0xfff1f1f1 }, { true, true, 0xfff1f1f1 } };

    juce::Component box;
    box.setSize (60, 24);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString ((int) c.colour).toStdString());
        // getStateOutlineColour takes pressed then over, while drawStateOutline takes over then
        // pressed.
        EXPECT_EQ (getStateOutlineColour (c.pressed, c.over).getARGB(), c.colour);
        const auto image = renderImage (60, 24, [&] (juce::Graphics& g) { drawStateOutline (g, box, c.over, c.pressed); });
        // The outline is checked on the top edge and the left edge within a tolerance of 3, and
        // the centre must stay unfilled.
        EXPECT_TRUE (pixelNear (image, 30, 0, juce::Colour (c.colour), 3));
        EXPECT_TRUE (pixelNear (image, 0, 12, juce::Colour (c.colour), 3));
        EXPECT_TRUE (isTransparent (pixelAt (image, 30, 12)));
    }
}

TEST (DrawingProbes, InnerShadowDeepestAtTheTop)
{
    const auto image = renderImage (60, 30, [] (juce::Graphics& g)
                                    {
                                        g.fillAll (juce::Colours::white);
                                        // A depth of 4 over white, so any darkening comes from the
                                        // shadow alone.
                                        drawInnerShadow (g, { 0, 0, 60, 30 }, 4.0f);
                                    });
    saveSnapshot (image, "toolkit/inner_shadow");
    const auto at = [&] (int x, int y) { return pixelAt (image, x, y).getBrightness(); };
    // Top band: darkest at the edge, fading over five pixels.
    EXPECT_LT (at (30, 1), 0.8f);
    EXPECT_LT (at (30, 1), at (30, 3));
    EXPECT_NEAR (at (30, 7), 1.0f, 0.01f);
    // Side bands: lighter than the top, darker at the edge than inside.
    EXPECT_LT (at (59, 15), 1.0f);
    EXPECT_LT (at (0, 15), 1.0f);
    // The side edge is brighter than the top edge, so the side bands are the lighter ones.
    EXPECT_GT (at (59, 15), at (30, 1));
    EXPECT_NEAR (at (30, 15), 1.0f, 0.01f);
    // The bottom row is left untouched.
    EXPECT_NEAR (at (30, 29), 1.0f, 0.01f);
}

TEST (DrawingProbes, PanelBackgroundAndOutline)
{
    const auto image = renderImage (100, 60, [] (juce::Graphics& g) { drawPanelBackground (g, 100, 60); });
    // The centre takes the panel fill within a tolerance of 1.
    EXPECT_TRUE (pixelNear (image, 50, 30, juce::Colour (0xff333333), 1));
    EXPECT_TRUE (isTransparent (pixelAt (image, 0, 0))); // rounded corner
    // The outline's gradient: lighter at the top than at the bottom.
    EXPECT_GT (pixelAt (image, 50, 0).getBrightness(), pixelAt (image, 50, 59).getBrightness());
}
