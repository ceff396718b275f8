// Button painters, the colour lookup, and the hover/disabled fading.
#include "toolkit/ButtonOnClickLambdaCallback.h"
#include "toolkit/ButtonPainters.h"
#include "toolkit/HoverEffects.h"
#include "toolkit/PropertyIds.h"

#include <gtest/gtest.h>

#include "GuiTestSupport.h"

using vantor::test::renderImage;

namespace
{

/** Opaque pixels (alpha above half) in the columns [x0, x1) and rows [y0, y1). */
int countOpaque (const juce::Image& image, int x0, int x1, int y0 = 0, int y1 = -1)
{
    int n = 0;

    // A negative y1 stands for the image's full height, so the default counts every row from y0
    // down; a pixel counts only when its alpha is strictly above 128, which leaves out faint
    // anti-aliased edges.
    for (int y = y0; y < (y1 < 0 ? image.getHeight() : y1); ++y)
        for (int x = x0; x < x1; ++x)
            n += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;

    return n;
}

// Returns the pixel with the largest brightness times alpha, so a faint bright pixel loses to an
// opaque middle grey. Starting from transparent black (score 0) means an image with nothing drawn
// returns transparent black, and the strict comparison keeps the first of equal pixels in row
// order.
juce::Colour brightest (const juce::Image& image)
{
    juce::Colour best = juce::Colours::transparentBlack;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getBrightness() * image.getPixelAt (x, y).getFloatAlpha()
                > best.getBrightness() * best.getFloatAlpha())
                best = image.getPixelAt (x, y);

    return best;
}
} // namespace

// lookUpColour tries the ids in list order and, for each id, the component before its
// look-and-feel, returning the fallback when none is set. Trace: at first only the component has
// buttonFillColourId, so the list's second id gives 0xff112233; once the look-and-feel sets
// buttonFillOffColourId, that first id wins with 0xff445566 although the component never set it.
TEST (PainterColours, ListOrderWinsOverSourceAndComponentWinsPerId)
{
    juce::LookAndFeel_V4 lookAndFeel;
    juce::TextButton button;
    button.setLookAndFeel (&lookAndFeel);
    button.setColour (vantor::buttonFillColourId, juce::Colour (0xff112233));
    const juce::Array<int> offFill { vantor::buttonFillOffColourId, vantor::buttonFillColourId, vantor::fillColourId };
    const juce::WeakReference<juce::Component> ref (&button);

    EXPECT_EQ (vantor::lookUpColour (ref, offFill, juce::Colours::red).getARGB(), 0xff112233u);

    lookAndFeel.setColour (vantor::buttonFillOffColourId, juce::Colour (0xff445566));
    EXPECT_EQ (vantor::lookUpColour (ref, offFill, juce::Colours::red).getARGB(), 0xff445566u);

    // For one id the component's own setting beats its look-and-feel's.
    lookAndFeel.setColour (vantor::buttonFillColourId, juce::Colour (0xff778899));
    EXPECT_EQ (vantor::lookUpColour (ref, { vantor::buttonFillColourId }, juce::Colours::red).getARGB(), 0xff112233u);
    // Nothing sets textColourId, so the fallback red comes back unchanged.
    EXPECT_EQ (vantor::lookUpColour (ref, { vantor::textColourId }, juce::Colours::red), juce::Colours::red);

    button.setLookAndFeel (nullptr);
}

// With only the off caption set, the edges carry the opaque grey outline and the inside at (5, 15)
// stays fully transparent because the fill is. The brightest pixel is opaque white, and more than
// ten opaque pixels fall in columns 20 to 60, where the caption is.
TEST (PainterTextButton, DefaultsAreTransparentFillGreyOutlineWhiteCaption)
{
    juce::TextButton button;
    button.setSize (80, 30);
    button.getProperties().set (vantor::properties::offTextId, "Go");

    const auto image = renderImage (80, 30, [&] (juce::Graphics& g) { vantor::paintTextButton (g, button); });

    EXPECT_EQ (image.getPixelAt (0, 15).getARGB(), 0xff9c9c9cu);
    EXPECT_EQ (image.getPixelAt (40, 0).getARGB(), 0xff9c9c9cu);
    EXPECT_EQ (image.getPixelAt (5, 15).getAlpha(), 0);
    EXPECT_EQ (brightest (image).getARGB(), 0xffffffffu);
    EXPECT_GT (countOpaque (image, 20, 60), 10);

    // The on caption is empty: only the box.
    button.setToggleState (true, juce::dontSendNotification);
    const auto on = renderImage (80, 30, [&] (juce::Graphics& g) { vantor::paintTextButton (g, button); });
    // The 2 px inset on each side leaves the outline out of the count, so any opaque pixel here
    // would be caption text.
    EXPECT_EQ (countOpaque (on, 2, 78, 2, 28), 0);
}

TEST (PainterSwitch, DisabledSwitchIsDrawnAtHalfBrightness)
{
    juce::Component parent;
    juce::ToggleButton button;
    parent.addAndMakeVisible (button);
    button.setBounds (0, 0, 40, 40);
    button.setColour (vantor::buttonFillOffColourId, juce::Colour (0xff4080c0));
    button.getProperties().set (vantor::properties::shadowWidthInPxId, 0);

    const auto paint = [&] { return renderImage (40, 40, [&] (juce::Graphics& g) { vantor::paintSwitchButton (g, button); }); };
    const auto enabled = paint();
    parent.setEnabled (false); // disabled through its parent
    const auto disabled = paint();

    // Track 16 wide; off knob at the bottom (2, 24, 12, 14).
    struct Probe
    {
        int x, y;
        const char* what;
    };
    // Each probe compares the same pixel in both renders: disabling halves brightness but keeps
    // hue and alpha, so the switch darkens rather than turning transparent. For the fill
    // 0xff4080c0, brightness 0xc0 / 255 ≈ 0.753 should fall to about 0.376.
    for (const auto& p : { Probe { 8, 30, "knob" }, Probe { 8, 10, "fill" }, Probe { 0, 20, "outline" } })
    {
        const auto a = enabled.getPixelAt (p.x, p.y);
        const auto b = disabled.getPixelAt (p.x, p.y);
        EXPECT_NEAR (b.getBrightness(), a.getBrightness() * 0.5f, 0.01f) << p.what;
        EXPECT_NEAR (b.getHue(), a.getHue(), 0.01f) << p.what;
        EXPECT_EQ (b.getAlpha(), a.getAlpha()) << p.what;
    }
    // Pins the enabled colours the probes started from: a white knob and exactly the off fill
    // colour set on the button.
    EXPECT_EQ (enabled.getPixelAt (8, 30).getARGB(), 0xffffffffu);
    EXPECT_EQ (enabled.getPixelAt (8, 10).getARGB(), 0xff4080c0u);
}

TEST (PainterSwitch, KnobFollowsStateAndLabelsNeedRoom)
{
    juce::ToggleButton button;
    button.getProperties().set (vantor::properties::onTextId, "On");
    button.getProperties().set (vantor::properties::offTextId, "Off");

    struct Case
    {
        int width;
        bool labels;
    };
    // At 100 px wide the labels are drawn to the right of the track; at 50 px they must not be,
    // while the knob is drawn either way.
    for (const auto& c : { Case { 100, true }, Case { 50, false } })
    {
        button.setSize (c.width, 40);

        for (bool on : { true, false })
        {
            button.setToggleState (on, juce::dontSendNotification);
            const auto image = renderImage (c.width, 40, [&] (juce::Graphics& g) { vantor::paintSwitchButton (g, button); });

            // The track is 0.4 x 40 = 16 wide; nothing is drawn right of it without labels.
            EXPECT_EQ (countOpaque (image, 17, c.width) > 0, c.labels) << c.width;
            // On puts the white knob in the upper part of the track (probed at y 8), off in the
            // lower part (y 30); the other spot must then not be white.
            EXPECT_EQ (image.getPixelAt (8, on ? 8 : 30).getARGB(), 0xffffffffu) << on;
            EXPECT_NE (image.getPixelAt (8, on ? 30 : 8).getARGB(), 0xffffffffu) << on;
        }
    }
}

TEST (PainterRoundedBox, EmptyAreaDrawsNothing)
{
    // The area is 0 wide at (2, 2) and 6 high: nothing over half opaque may appear anywhere in the
    // 10 x 10 image, whatever colours and widths are passed.
    const auto image = renderImage (10, 10, [] (juce::Graphics& g)
                               {
                                   vantor::paintRoundedBox (g, { 2, 2, 0, 6 }, 2, 1, juce::Colours::white,
                                                            juce::Colours::red, 3, juce::Colours::black);
                               });
    EXPECT_EQ (countOpaque (image, 0, 10), 0);
}

TEST (HoverEffect, SecondInstallKeepsTheFirstSetterAndFadesOnEnablement)
{
    juce::Component parent;
    juce::Component component;
    parent.addAndMakeVisible (component);
    component.setBounds (0, 0, 10, 10);

    vantor::installHoverAndDisableStateEffect (component, 0.25f);
    // The setter is kept as an object in the component's properties under this key, which is how
    // the test reaches it.
    auto* first = component.getProperties()["_Ormida_HoverAndDisableStateEffectSetter"].getObject();
    // A second install, here with 0.9, must not replace it: the same pointer and the 0.25 remain.
    vantor::installHoverAndDisableStateEffect (component, 0.9f);

    auto* setter = dynamic_cast<vantor::HoverAndDisableStateEffectSetter*> (
        component.getProperties()["_Ormida_HoverAndDisableStateEffectSetter"].getObject());
    ASSERT_NE (setter, nullptr);
    EXPECT_EQ (setter, first);
    EXPECT_EQ (setter->alpha, 0.25f);
    // Installing alone applies no effect while the component is enabled and not under the pointer.
    EXPECT_EQ (component.getComponentEffect(), nullptr);

    // Disabling puts a HoverImageEffect carrying the setter's factor on the component; enabling
    // again removes it.
    component.setEnabled (false);
    auto* effect = dynamic_cast<vantor::HoverImageEffect*> (component.getComponentEffect());
    ASSERT_NE (effect, nullptr);
    EXPECT_EQ (effect->alpha, 0.25f);

    component.setEnabled (true);
    EXPECT_EQ (component.getComponentEffect(), nullptr);
}

TEST (HoverEffect, SetterOnADisabledComponentWaitsForTheNextEvent)
{
    juce::Component component;
    component.setEnabled (false);
    vantor::installHoverAndDisableStateEffect (component, 0.5f);
    // Installed on an already disabled component, the setter applies nothing at once; only a later
    // change of enablement makes it act, as the disable after re-enabling shows.
    EXPECT_EQ (component.getComponentEffect(), nullptr);

    component.setEnabled (true);
    component.setEnabled (false);
    EXPECT_NE (component.getComponentEffect(), nullptr);
}

TEST (HoverEffect, FadesTheWholeImageAndAnExistingEffectKeepsItsFactor)
{
    struct Solid : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
    };
    Solid component;
    component.setSize (8, 8);

    // The second call meets an effect already present and keeps its 0.5 rather than taking 0.1.
    vantor::applyHoverImageEffect (component, 0.5f);
    vantor::applyHoverImageEffect (component, 0.1f);
    auto* effect = dynamic_cast<vantor::HoverImageEffect*> (component.getComponentEffect());
    ASSERT_NE (effect, nullptr);
    EXPECT_EQ (effect->alpha, 0.5f);

    const auto image = renderImage (8, 8, [&] (juce::Graphics& g) { component.paintEntireComponent (g, false); });
    // The white square rendered through the effect has alpha 0.5 × 255 = 127.5, so 127 or 128 both
    // pass the tolerance of 1.
    EXPECT_NEAR (image.getPixelAt (4, 4).getAlpha(), 128, 1);

    // The setter is gone with its component and does nothing afterwards.
    auto component2 = std::make_unique<juce::Component>();
    vantor::installHoverAndDisableStateEffect (*component2, 0.5f);
    // The test's own reference keeps the setter alive after the component, which held it in its
    // properties, is deleted.
    juce::ReferenceCountedObjectPtr<vantor::HoverAndDisableStateEffectSetter> kept (
        dynamic_cast<vantor::HoverAndDisableStateEffectSetter*> (
            component2->getProperties()["_Ormida_HoverAndDisableStateEffectSetter"].getObject()));
    component2.reset();
    // update() runs on a setter whose component is gone; it must return without effect, and its
    // weak component pointer reads null.
    kept->update();
    EXPECT_EQ (kept->component.get(), nullptr);
}

/** Moves the display's pointer and hands the window the motion as its X event would: the
    pointer query of isMouseOver reads the real position, and the move is handled at once
    instead of whenever the display connection is next read. */
void movePointer (juce::Component& window, juce::Point<int> screenPosition)
{
    juce::Desktop::getInstance().setMousePosition (screenPosition);
    // Positions handed to the peer are relative to the window: with the window at (100, 100), the
    // screen point (180, 180) arrives as (80, 80). The window must be on the desktop for getPeer()
    // to return a peer.
    window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                        (screenPosition - window.getScreenPosition()).toFloat(), juce::ModifierKeys(),
                                        juce::MouseInputSource::defaultPressure,
                                        juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
}

// The window sits at (100, 100), watched at (20, 20) in it and the child at (50, 50) in watched,
// so the child covers screen points 170 to 210 on both axes; the pointer over the child must fade
// watched as if it were over watched itself.
TEST (HoverEffect, PointerOverAChildFadesTheWholeComponent)
{
    vantor::test::TestWindow window ({ 100, 100, 200, 200 });
    juce::Component watched;
    juce::Component child;
    window.addAndMakeVisible (watched);
    watched.setBounds (20, 20, 100, 100);
    watched.addAndMakeVisible (child);
    child.setBounds (50, 50, 40, 40);
    vantor::installHoverAndDisableStateEffect (watched, 0.4f);

    movePointer (window, { 110, 110 }); // in the window, outside the watched component
    EXPECT_EQ (watched.getComponentEffect(), nullptr);

    movePointer (window, { 100 + 20 + 60, 100 + 20 + 60 }); // inside the child
    ASSERT_TRUE (child.isMouseOver());
    auto* effect = dynamic_cast<vantor::HoverImageEffect*> (watched.getComponentEffect());
    ASSERT_NE (effect, nullptr);
    EXPECT_EQ (effect->alpha, 0.4f);

    movePointer (window, { 100 + 30, 100 + 30 }); // back in the watched component itself
    EXPECT_NE (watched.getComponentEffect(), nullptr);

    movePointer (window, { 100 + 150, 100 + 150 }); // out again
    EXPECT_EQ (watched.getComponentEffect(), nullptr);
}

TEST (ClickCallback, RunsOnClicksAndDiesAfterItsButton)
{
    auto button = std::make_unique<juce::TextButton>();
    auto token = std::make_shared<int> (0);
    const std::weak_ptr<int> alive (token);
    juce::Button* clicked = nullptr;
    int calls = 0;

    vantor::ButtonOnClickLambdaCallback::onClick (*button, [&calls, &clicked, token] (juce::Button* b)
                                                  {
                                                      ++calls;
                                                      clicked = b;
                                                  });
    // The lambda copies token, so once the test's own share is dropped the lambda is its only
    // owner and alive expires exactly when the callback is destroyed.
    token.reset();

    button->triggerClick();
    // triggerClick delivers the click through the message queue, so the count changes only once
    // messages are pumped.
    vantor::test::pumpMessages();
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (clicked, button.get());

    // A click still queued when the button goes never arrives; the callback outlives the button
    // until the message queue has run.
    button->triggerClick();
    button.reset();
    // Right after the button is deleted the callback still exists, holding token, though its
    // button is gone.
    EXPECT_FALSE (alive.expired());
    vantor::test::pumpMessages();
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (alive.expired());
}
