// The debug overlay on screen: outlines of every visible Section, the one under the mouse
// drawn thicker, and its label next to the mouse.

#include "GuiTestSupport.h"
#include "toolkit/layout/LayoutDebugOverlay.h"

using namespace vantor::Layout;
using namespace vantor::test;

TEST (LayoutDebugOverlayOnScreen, OutlinesSectionsAndLabelsTheOneUnderTheMouse)
{
    // Off the desktop: the overlay reads the pointer from the display all the same.
    TestWindow window ({ 100, 100, 240, 160 }, false);
    juce::Component host;
    window.addAndMakeVisible (host);
    Section root ("", &host);
    root.applyMarkup ("Head height=30, Body arrange=horizontal { Left, Right, Gone visibility=collapsed }");
    host.setSize (240, 160);
    ASSERT_EQ (root.findSection ("Body/Right")->getBounds(), juce::Rectangle<int> (120, 30, 120, 130));

    LayoutDebugOverlay overlay (window, root);
    overlay.getToggle().setVisible (false); // keeps the button out of the probed pixels
    const auto plain = renderComponent (window);
    overlay.getToggle().setToggleState (true, juce::dontSendNotification);

    // Over "Body/Right", near its bottom so that the label sits above the mouse.
    juce::Desktop::setMousePosition (window.localPointToGlobal (juce::Point<int> (180, 150)));
    ASSERT_TRUE (pumpUntil ([&] { return overlay.getMouseXYRelative() == juce::Point<int> (180, 150); }));
    const auto image = renderComponent (window);
    // The overlay picks its outlines' hues and saturations at random: the snapshot shows every
    // pixel that is not grey in one hue at its own brightness. (Everything else here is grey, and
    // an outline's brightest channel is the same whatever its hue, under the label too.)
    auto oneHue = image.createCopy();
    for (int y = 0; y < oneHue.getHeight(); ++y)
        for (int x = 0; x < oneHue.getWidth(); ++x)
            if (const auto c = oneHue.getPixelAt (x, y); c.getRed() != c.getGreen() || c.getGreen() != c.getBlue())
                oneHue.setPixelAt (x, y, juce::Colour::fromHSV (0.8f, 1.0f, c.getBrightness(), c.getFloatAlpha()));
    saveSnapshot (oneHue, "layout/debug_overlay");

    auto outlined = [&] (int x, int y) { return pixelAt (image, x, y) != pixelAt (plain, x, y); };
    // Head (0, 0, 240, 30) has a one-pixel outline; Right (120, 30, 120, 130) a three-pixel one.
    EXPECT_TRUE (outlined (60, 29));
    EXPECT_FALSE (outlined (60, 27));
    EXPECT_TRUE (outlined (122, 100));
    EXPECT_FALSE (outlined (124, 100));
    EXPECT_TRUE (outlined (237, 100));

    // The label: two lines as wide as the overlay allows, its bottom at the mouse, dark with
    // white text.
    const juce::Font font (13.0f);
    const int labelHeight = (int) std::ceil (font.getHeight() * 2.0f);
    const juce::Rectangle<int> label (0, 150 - labelHeight, 240, labelHeight);
    auto isText = [] (juce::Colour c) { return c.getBrightness() > 0.9f && c.getSaturation() < 0.1f; };
    EXPECT_GT (countPixels (image, label, isText), 100);
    // Darkened behind the short first line, and no text outside the label.
    EXPECT_LT (pixelAt (image, 200, label.getY() + 3).getBrightness(), pixelAt (plain, 200, label.getY() + 3).getBrightness());
    EXPECT_EQ (countPixels (image, { 0, 0, 240, label.getY() }, isText), 0);

    // Switched off, it paints nothing.
    overlay.getToggle().setToggleState (false, juce::dontSendNotification);
    const auto off = renderComponent (window);
    int differing = 0;
    for (int y = 0; y < off.getHeight(); ++y)
        for (int x = 0; x < off.getWidth(); ++x)
            differing += pixelAt (off, x, y) != pixelAt (plain, x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);
}
