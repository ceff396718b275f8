// The combo-box facet: where it finds the popup, the closed box and popup as one shape, the
// arrow's direction, the edit buttons' colours, signs and corners, and the scroll bar.

#include "GuiTestSupport.h"
#include "toolkit/combo/ComboBoxLookAndFeel.h"

using namespace vantor;
using namespace vantor::test;

namespace
{
// Distinct colours, so each pixel check can tell which part of the facet drew it.
const juce::Colour fill (0xff404040), outline (0xff808080), outlineHigh (0xffc0c0c0), popupBack (0xff203040),
    addOn (0xff30c030), deleteOn (0xffc03030), thumb (0xff6080a0);

DrawHelpers makeHelpers()
{
    // One style is used for both states, so fill and outline colours do not depend on the state.
    DrawHelpers::StateStyle s;
    s.fillColour = fill;
    s.outlineColour = outline;
    s.outlineHighlightedColour = outlineHigh;
    s.outlineOnColour = juce::Colours::white;
    s.cornerSize = 6.0f;
    s.outlineThickness = 1.0f;
    return DrawHelpers ({ s, s });
}

// A window with a 200 x 24 box that uses the facet.
struct FacetFixture : ::testing::Test
{
    // Window at screen (100, 200); the box at (20, 100) inside it spans screen y 300..324.
    std::unique_ptr<TestWindow> window = std::make_unique<TestWindow> (juce::Rectangle<int> (100, 200, 400, 300));
    std::unique_ptr<EditableComboBox> box = std::make_unique<EditableComboBox> ("box");
    // The facet is given the box as its owner; the tests read owner, menuPosition and the popup
    // through it.
    std::unique_ptr<ComboBoxLookAndFeel> lnf = std::make_unique<ComboBoxLookAndFeel> (makeHelpers(), box.get());
    std::unique_ptr<juce::Component> fakeMenu;

    void SetUp() override
    {
        box->setLookAndFeel (lnf.get());
        box->setColour (juce::PopupMenu::backgroundColourId, popupBack);
        box->setColour (EditableComboBox::addButtonOnColourId, addOn);
        box->setColour (EditableComboBox::deleteButtonOnColourId, deleteOn);
        box->setBounds (20, 100, 200, 24);
        window->addAndMakeVisible (*box);
        for (int i = 1; i <= 3; ++i)
            box->addItem ("item " + juce::String (i), i);
        pumpMessages (20);
    }

    void TearDown() override
    {
        // Order matters. The fake modal goes first, then any open popup is closed and its messages
        // pumped, all while the box and the look-and-feel still exist. The box is deleted before
        // the look-and-feel it points to, and the window last.
        fakeMenu.reset();
        if (auto* p = box->getPopup())
            p->close (-1);
        pumpMessages();
        box.reset();
        lnf.reset();
        window.reset();
        pumpMessages();
    }

    // A modal desktop component of that name at a screen position.
    void showModal (const juce::String& name, juce::Rectangle<int> screenBounds)
    {
        fakeMenu = std::make_unique<juce::Component> (name);
        fakeMenu->setBounds (screenBounds);
        // A temporary desktop window, like a real popup; modal without focus, so it can stand in
        // for the box's menu.
        fakeMenu->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        fakeMenu->setVisible (true);
        fakeMenu->enterModalState (false, nullptr, false);
    }
};

} // namespace

TEST_F (FacetFixture, MenuPositionFollowsTheTopmostModalMenu)
{
    EXPECT_EQ (lnf->menuPosition(), ComboBoxLookAndFeel::noMenu);
    struct Case { const char* name; int screenY; int expected; };
    // A window named "menu" at y 324 touches the box's bottom edge, so it counts as below. One at
    // y 200 ends at 280, above the box top at 300. A window named "other" is not taken for a menu
    // at all.
    const Case cases[] = { { "menu", 324, ComboBoxLookAndFeel::menuBelow }, // box spans 300..324
                           { "menu", 200, ComboBoxLookAndFeel::menuAbove },
                           { "other", 324, ComboBoxLookAndFeel::noMenu } };
    for (const auto& c : cases)
    {
        showModal (c.name, { 120, c.screenY, 200, 80 });
        EXPECT_EQ (lnf->menuPosition(), c.expected) << c.name << " at " << c.screenY;
        // Deleting the fake menu ends its modal state before the next case shows one.
        fakeMenu.reset();
    }
    showModal ("menu", { 120, 324, 200, 80 });
    // With no owner the facet is expected to report no menu, even with one showing; the owner is
    // restored for TearDown.
    lnf->owner = nullptr;
    EXPECT_EQ (lnf->menuPosition(), ComboBoxLookAndFeel::noMenu) << "no owner";
    lnf->owner = box.get();
}

TEST_F (FacetFixture, BoxAndOpenPopupDrawAsOneShape)
{
    const auto closed = renderComponent (*box);
    saveSnapshot (closed, "toolkit/combo/box_closed");
    // In the 200 x 24 render, pixels 0 and 199 are the first and last columns, and row 23 is the
    // bottom row.
    EXPECT_TRUE (isTransparent (pixelAt (closed, 0, 23))) << "rounded bottom-left corner";
    EXPECT_TRUE (isTransparent (pixelAt (closed, 199, 23)));
    EXPECT_TRUE (isTransparent (pixelAt (closed, 0, 0)));

    // The arrow sits in the button area right of the label (x 182..199), clear of the
    // separator and the box's outline; compare its width in its first and last rows.
    auto arrowWidths = [] (const juce::Image& image) {
        int top = 0, bottom = 0;
        // Scans rows 6..18 over x 185..196. It records the bright, nearly opaque width of the
        // first and of the last row where the arrow has any pixels.
        for (int y = 6; y < 19; ++y)
        {
            const int n = countPixels (image, { 185, y, 12, 1 }, [] (juce::Colour p) {
                return p.getAlpha() > 200 && p.getBrightness() > 0.4f;
            });
            if (n > 0 && top == 0)
                top = n;
            if (n > 0)
                bottom = n;
        }
        return std::pair<int, int> { top, bottom };
    };
    const auto [closedTop, closedBottom] = arrowWidths (closed);
    // A down arrow is widest at its top row.
    EXPECT_GT (closedTop, closedBottom) << "points down while closed";

    // Window point (60, 112) falls inside the box, which spans x 20..220 and y 100..124.
    sendClick (*window, { 60, 112 });
    // The popup opens through messages, so the test pumps until it exists or a second has passed.
    ASSERT_TRUE (pumpUntil ([this] { return box->getPopup() != nullptr; }, 1000));
    auto& popup = *box->getPopup();
    EXPECT_EQ (lnf->menuPosition(), ComboBoxLookAndFeel::menuBelow);

    const auto open = renderComponent (*box);
    saveSnapshot (open, "toolkit/combo/box_open");
    // With the popup directly below, the box's bottom corners are drawn square to join the popup.
    EXPECT_FALSE (isTransparent (pixelAt (open, 0, 23))) << "square corner on the edge that meets the popup";
    EXPECT_FALSE (isTransparent (pixelAt (open, 199, 23)));
    EXPECT_TRUE (isTransparent (pixelAt (open, 0, 0))) << "the far corners stay round";
    const auto [openTop, openBottom] = arrowWidths (open);
    EXPECT_LT (openTop, openBottom) << "points up while the popup is open below";

    const auto menu = renderComponent (popup);
    saveSnapshot (menu, "toolkit/combo/popup_facet");
    const int h = menu.getHeight();
    // Render row h - 1 is the popup's bottom edge.
    EXPECT_TRUE (isTransparent (pixelAt (menu, 0, h - 1))) << "rounded bottom corners";
    EXPECT_TRUE (isTransparent (pixelAt (menu, 199, h - 1)));
    EXPECT_TRUE (pixelNear (menu, 100, h - 1, outlineHigh)) << "outlined bottom edge";
    EXPECT_FALSE (isTransparent (pixelAt (menu, 0, 0))) << "square top corners";
    // Row 0 must show the popup background, not the highlighted outline.
    EXPECT_TRUE (pixelNear (menu, 100, 0, popupBack)) << "no outline along the edge that faces the box";
    EXPECT_TRUE (pixelNear (menu, 0, 10, outlineHigh)) << "outlined sides";
}

TEST_F (FacetFixture, EditButtonsShowTheirStateColourSignAndCorners)
{
    // The button is a hidden child of a row, standing in for an item's delete button; the drawing
    // calls get it in place of a real popup row.
    juce::Component row; // a row's delete button is active while the mouse is over its row
    juce::DrawableButton button ("b", juce::DrawableButton::ImageRaw);
    row.addChildComponent (button);

    struct Case { int kind; bool on; int w, h; juce::Colour fillColour, sign; };
    // Kinds 0, 1 and 2 call drawAddButton, drawDeleteButton and drawItemDeleteButton. Odd widths
    // and heights check how the inset rounds.
    const Case cases[] = { { 0, true, 40, 20, addOn, juce::Colours::black },
                           { 0, true, 41, 21, addOn, juce::Colours::black },
                           { 1, true, 40, 20, deleteOn, juce::Colours::white },
                           { 1, true, 39, 22, deleteOn, juce::Colours::white },
                           { 2, false, 16, 16, fill, juce::Colours::black },
                           { 2, false, 17, 15, fill, juce::Colours::black } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.kind) + (c.on ? " on " : " off ") + juce::String (c.w) + "x" + juce::String (c.h));
        button.setSize (c.w, c.h);
        button.setToggleState (c.on, juce::dontSendNotification);
        const auto image = renderImage (c.w, c.h, [&] (juce::Graphics& g) {
            if (c.kind == 0) lnf->drawAddButton (g, button);
            if (c.kind == 1) lnf->drawDeleteButton (g, button);
            if (c.kind == 2) lnf->drawItemDeleteButton (g, button);
        });
        saveSnapshot (image, "toolkit/combo/edit_button_" + juce::String (c.kind) + "_" + juce::String (c.w) + "x" + juce::String (c.h));

        // The inset is 2, plus 1 on an odd side: w 41 gives insetX 3, w 40 gives 2.
        const int insetX = 2 + c.w % 2, insetY = 2 + c.h % 2;
        EXPECT_TRUE (isTransparent (pixelAt (image, insetX - 1, c.h / 2))) << "inset left";
        EXPECT_TRUE (isTransparent (pixelAt (image, c.w - insetX, c.h / 2))) << "inset right";
        EXPECT_TRUE (isTransparent (pixelAt (image, c.w / 2, insetY - 1))) << "inset top";
        EXPECT_TRUE (isTransparent (pixelAt (image, c.w / 2, c.h - insetY))) << "inset bottom";
        EXPECT_TRUE (pixelNear (image, insetX, insetY, c.fillColour)) << "square corner";
        // The opposite inner corner, w - insetX - 1 by h - insetY - 1, must be filled too, so the
        // corners are square.
        EXPECT_TRUE (pixelNear (image, c.w - insetX - 1, c.h - insetY - 1, c.fillColour));

        // Centre of the inset area: w 40 gives insetX 2 and cx 2 + 36 / 2 = 20.
        const int cx = insetX + (c.w - 2 * insetX) / 2, cy = insetY + (c.h - 2 * insetY) / 2;
        EXPECT_TRUE (pixelNear (image, cx + 1, cy, c.sign, 40)) << "the sign's bar";
        const bool plus = c.kind == 0;
        // Three pixels above the centre is on a plus's vertical bar and clear of a minus.
        EXPECT_EQ (pixelNear (image, cx, cy - 3, c.sign, 40), plus) << "a plus for Add, a minus otherwise";
    }
}

TEST_F (FacetFixture, OffButtonsBelowTheBoxRoundTheirOuterBottomCorner)
{
    // A fake menu right below the box, so the facet treats the popup as open below.
    showModal ("menu", { 120, 324, 200, 80 });
    juce::DrawableButton button ("b", juce::DrawableButton::ImageRaw);
    button.setSize (100, 21);

    const auto add = renderImage (100, 21, [&] (juce::Graphics& g) { lnf->drawAddButton (g, button); });
    const auto del = renderImage (100, 21, [&] (juce::Graphics& g) { lnf->drawDeleteButton (g, button); });
    saveSnapshot (add, "toolkit/combo/add_off_below");
    // Shape: add x 3..98, delete x 1..96; y 0..17 (h - 3 below the box); corner 6 - 2.
    EXPECT_TRUE (isTransparent (pixelAt (add, 3, 17))) << "add: round bottom-left";
    EXPECT_TRUE (pixelNear (add, 98, 17, fill)) << "add: square bottom-right";
    EXPECT_TRUE (pixelNear (add, 3, 0, fill)) << "add: square top-left";
    // Row 18 is already outside the shape, which ends at y 17.
    EXPECT_TRUE (isTransparent (pixelAt (add, 50, 18)));
    EXPECT_TRUE (pixelNear (del, 1, 17, fill)) << "delete: square bottom-left";
    EXPECT_TRUE (isTransparent (pixelAt (del, 96, 17))) << "delete: round bottom-right";
    EXPECT_TRUE (pixelNear (add, 50, 10, juce::Colours::black, 40)) << "a black sign while off";

    fakeMenu.reset();
    const auto addAlone = renderImage (100, 21, [&] (juce::Graphics& g) { lnf->drawAddButton (g, button); });
    // With the fake menu gone, row 18 is filled too.
    EXPECT_TRUE (pixelNear (addAlone, 3, 18, fill)) << "no popup below: all corners square, one row taller";
}

TEST_F (FacetFixture, ScrollBarDrawsOnlyAVerticalThumb)
{
    juce::ScrollBar vertical (true), horizontal (false);
    for (auto* bar : { &vertical, &horizontal })
    {
        bar->setColour (juce::ScrollBar::thumbColourId, thumb);
        bar->setLookAndFeel (lnf.get());
        bar->setRangeLimits (0.0, 100.0);
        // The thumb covers range 0..50 of 100, the top half of the bar.
        bar->setCurrentRange (0.0, 50.0);
        bar->setAutoHide (false);
    }
    vertical.setSize (8, 100);
    horizontal.setSize (100, 8);

    const auto v = renderComponent (vertical);
    EXPECT_TRUE (pixelNear (v, 2, 10, thumb));
    EXPECT_TRUE (pixelNear (v, 5, 10, thumb));
    // An 8-wide bar inset by 2 leaves the thumb at x 2..5; columns 1 and 6 stay clear.
    EXPECT_TRUE (isTransparent (pixelAt (v, 1, 10))) << "inset by 2, no track";
    EXPECT_TRUE (isTransparent (pixelAt (v, 6, 10)));
    // y 90 is below the thumb, and no track is drawn there.
    EXPECT_TRUE (isTransparent (pixelAt (v, 3, 90)));

    const auto h = renderComponent (horizontal);
    // Not a single pixel of the horizontal bar may be drawn.
    EXPECT_EQ (countPixels (h, h.getBounds(), [] (juce::Colour c) { return ! isTransparent (c); }), 0);

    // Under the mouse the thumb lightens by 2/7 towards white.
    const auto lit = renderImage (8, 100, [&] (juce::Graphics& g) {
        lnf->drawScrollbar (g, vertical, 0, 0, 8, 100, true, 0, 50, true, false);
    });
    // Each channel moves 2/7 of the way to 255: 0x60 = 96 → 96 + 159 · 2/7 ≈ 141 = 0x8d, 0x80 →
    // 0xa4, 0xa0 → 0xbb; a tolerance of 1 absorbs the rounding.
    EXPECT_TRUE (pixelNear (lit, 3, 10, juce::Colour (0xff8da4bb), 1));
    // Clears the look-and-feel from both bars before they are destroyed.
    vertical.setLookAndFeel (nullptr);
    horizontal.setLookAndFeel (nullptr);
}

TEST_F (FacetFixture, TextLabelFontAndItemSize)
{
    // Without a font of its own, the facet gives 0.8 of the box height: 0.8 · 24 = 19.2.
    EXPECT_FLOAT_EQ (lnf->getComboBoxFont (*box).getHeight(), 0.8f * 24.0f);
    juce::Font own (11.0f);
    lnf->font = &own;
    // A font set on the facet is used as it is; the pointer is cleared again before the local font
    // goes out of scope.
    EXPECT_FLOAT_EQ (lnf->getComboBoxFont (*box).getHeight(), 11.0f);
    lnf->font = nullptr;

    std::unique_ptr<juce::Label> label (lnf->createComboBoxTextBox (*box));
    EXPECT_FALSE (label->hitTest (5, 5)) << "clicks go to the box";
    lnf->labelBorder = { 0, 4, 0, 0 };
    lnf->positionComboBoxText (*box, *label);
    // 200 - 18 leaves the 18-pixel button area on the right; y 1 with a height of 23 sits below
    // the top edge.
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (0, 1, 200 - 18, 23));
    EXPECT_EQ (label->getBorderSize(), lnf->labelBorder);

    int w = 0, h = 0;
    lnf->getIdealPopupMenuItemSize ("anything", false, 22, w, h);
    EXPECT_EQ (h, 22);
    // For this text, height 22 is taken as given and the width comes out as 44.
    EXPECT_EQ (w, 44);
}
