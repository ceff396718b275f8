// Small widgets of the toolkit: cycling text button, its host row, logo and painted toggle.
#include <array>
#include <functional>

#include "toolkit/CyclingTextButton.h"
#include "toolkit/SvgButton.h"
#include "toolkit/ToggleButton.h"
#include "toolkit/VantorLogo.h"

#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "NewestFirstCases.h"

using vantor::Components::CyclingTextButton;

namespace
{
// Each listener pushes its id into a shared vector, so the vector shows the order in which the
// listeners were called.
struct Recorder : CyclingTextButton::Listener
{
    Recorder (std::vector<int>& log, int id) : calls (log), name (id) {}
    void cyclingTextChanged (CyclingTextButton& b) override
    {
        calls.push_back (name);
        // Reading the index inside the callback shows whether the button had already moved to the
        // new index before notifying.
        index = b.getCurrentIndex();
    }

    std::vector<int>& calls;
    int name;
    int index = -1;
};
} // namespace

// A new button starts at index 0 and shows the first of its three texts.
TEST (CyclingTextButton, ListenersHearChangesNewestFirst)
{
    CyclingTextButton button ({ "ms", "sync", "bars" });
    EXPECT_EQ (button.getButtonText(), "ms");

    std::vector<int> calls;
    Recorder a (calls, 1), b (calls, 2), c (calls, 3);
    button.addListener (&a);
    button.addListener (&b);
    button.addListener (&c);

    // The listeners were added as a, b, c, so newest first means the order 3, 2, 1.
    button.setCurrentIndex (2);
    EXPECT_EQ (calls, (std::vector<int> { 3, 2, 1 }));
    EXPECT_EQ (button.getButtonText(), "bars");
    // Even a, the last listener called, sees index 2, so the index is set before any listener
    // runs.
    EXPECT_EQ (a.index, 2);

    // Same index, negative or past the end: nothing happens.
    calls.clear();
    // 2 is already the current index, and -1 and 3 lie outside the three valid indices 0 to 2.
    for (int index : { 2, -1, 3 })
        button.setCurrentIndex (index);
    EXPECT_TRUE (calls.empty());

    // A click steps on and wraps after the last text.
    button.removeListener (&b);
    // triggerClick only posts a message, so the click takes effect once the message loop is
    // pumped.
    button.triggerClick();
    vantor::test::pumpMessages (50);
    // Stepping on from index 2, the last of three, wraps back to 0.
    EXPECT_EQ (button.getCurrentIndex(), 0);
    EXPECT_EQ (button.getButtonText(), "ms");
    // With b removed only c and a are told, still newest first.
    EXPECT_EQ (calls, (std::vector<int> { 3, 1 }));
}

// Whatever a listener adds or removes while it is told, each listener hears a change once.
TEST (CyclingTextButton, EachListenerHearsAChangeOnceWhateverTheListenersAddOrRemove)
{
    // This gives runNewestFirstCases five listeners that it can add and remove by index, a notify
    // that makes one change, and an onTold hook that receives each told probe's id.
    struct Notifier
    {
        struct Probe : CyclingTextButton::Listener
        {
            void cyclingTextChanged (CyclingTextButton&) override
            {
                // onTold may still be empty when a probe is told, so it is checked before the
                // call.
                if (owner->onTold)
                    owner->onTold (id);
            }
            Notifier* owner = nullptr;
            int id = 0;
        };
        Notifier()
        {
            for (int i = 0; i < 5; ++i)
            {
            // Each probe keeps a pointer back to this Notifier, so the Notifier must stay at one
            // address once probes are added.
            probes[(size_t) i].owner = this;
            probes[(size_t) i].id = i;
        }
        }
        void add (int i) { button.addListener (&probes[(size_t) i]); }
        void remove (int i) { button.removeListener (&probes[(size_t) i]); }
        // With two texts, each showNext changes the index, so every notify gives one real change.
        void notify() { button.showNext(); }

        CyclingTextButton button { { "ms", "sync" } };
        std::array<Probe, 5> probes;
        std::function<void (int)> onTold;
    };
    vantor::test::runNewestFirstCases<Notifier>();
}

TEST (CyclingTextButton, RowGivesTheButtonItsFixedOrBestWidth)
{
    // The row takes ownership of the label as its main component and builds the cycling button
    // from the two texts.
    vantor::Components::TextWithCyclingButton row (std::make_unique<juce::Label>(), { "ms", "a much longer text" });
    auto& button = row.getButton();

    row.setSize (300, 24);
    // The best width is 16 plus the width of the longest text in the button's font at the row
    // height of 24, which is why the expected value uses the longer text.
    const auto best = button.getBestWidth();
    const auto font = row.getLookAndFeel().getTextButtonFont (button, 24);
    EXPECT_EQ (best, 16 + (int) font.getStringWidthFloat ("a much longer text"));
    // The button sits against the right edge and the main component gets the rest of the row, 300
    // minus the best width.
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (300 - best, 0, best, 24));
    EXPECT_EQ (row.getMainComponent()->getBounds(), juce::Rectangle<int> (0, 0, 300 - best, 24));

    // A fixed width replaces the best width but is still limited by the row: 40 is cut to the 30
    // available, which leaves the main component zero width.
    button.fixedWidth = 40;
    row.setSize (30, 24);
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (0, 0, 30, 24));
    EXPECT_EQ (row.getMainComponent()->getBounds(), juce::Rectangle<int> (0, 0, 0, 24));

    // A button with no texts has only the 16 of padding as its best width, and showNext leaves its
    // index at 0.
    CyclingTextButton empty;
    EXPECT_EQ (empty.getBestWidth(), 16);
    empty.showNext();
    EXPECT_EQ (empty.getCurrentIndex(), 0);
}

TEST (PaintedToggleButton, ClicksToggleAndPaintGoesThroughItsFunction)
{
    // The counter is static so that the captureless lambda can reach it.
    static int painted = 0;
    vantor::Components::ToggleButton button ([] (juce::Graphics&, vantor::Components::ToggleButton&) { ++painted; });
    button.setSize (20, 20);

    juce::Image image (juce::Image::ARGB, 20, 20, true);
    juce::Graphics g (image);
    // Painting the component must call the supplied function exactly once.
    button.paintEntireComponent (g, false);
    EXPECT_EQ (painted, 1);

    // The click is posted, so the messages have to be pumped before the toggle state flips.
    button.triggerClick();
    vantor::test::pumpMessages (50);
    EXPECT_TRUE (button.getToggleState());
}

TEST (VantorLogo, DrawableIsFittedCentred)
{
    // The 800 by 400 rectangle has an aspect ratio of 2:1.
    auto rect = std::make_unique<juce::DrawableRectangle>();
    rect->setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0, 0, 800, 400)));
    auto* drawable = rect.get();
    vantor::VantorLogo logo (std::move (rect));
    // The logo takes ownership of the drawable and makes it a child component, so the raw pointer
    // stays valid for as long as the logo exists.
    EXPECT_EQ (drawable->getParentComponent(), &logo);

    logo.setSize (100, 100);
    // Fitting 2:1 into 100 by 100 gives 100 by 50, and centring it places the top at (100 - 50) /
    // 2 = 25.
    const auto placed = drawable->getDrawableBounds().transformedBy (drawable->getTransform());
    EXPECT_NEAR (placed.getX(), 0.0f, 0.01f);
    EXPECT_NEAR (placed.getY(), 25.0f, 0.01f);
    EXPECT_NEAR (placed.getWidth(), 100.0f, 0.01f);
    EXPECT_NEAR (placed.getHeight(), 50.0f, 0.01f);

    // A null drawable gives a logo with no child, and resizing it has nothing to place.
    vantor::VantorLogo none (nullptr);
    none.setSize (10, 10);
    EXPECT_EQ (none.getNumChildComponents(), 0);
}

namespace
{
// Both images are 21 by 11 and use the same fill colour; one is a rectangle and the other a
// circle.
const char* const rectSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="21" height="11" viewBox="0 0 21 11">
<rect x="0" y="0" width="21" height="11" fill="#808080"/></svg>)";
const char* const circleSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="21" height="11" viewBox="0 0 21 11">
<circle cx="5" cy="5" r="5" fill="#808080"/></svg>)";

// Searches depth first and returns the fill of the first path it meets, or of the first child
// search that returns a non-transparent colour; a default Colour is transparent and stands for
// "none found".
juce::Colour firstPathFill (juce::Drawable* drawable)
{
    if (drawable == nullptr)
        return {};

    if (auto* path = dynamic_cast<juce::DrawablePath*> (drawable))
        return path->getFill().colour;

    for (auto* child : drawable->getChildren())
        if (auto colour = firstPathFill (dynamic_cast<juce::Drawable*> (child)); ! colour.isTransparent())
            return colour;

    return {};
}
} // namespace

TEST (SvgButton, ImageKeepsItsSizeAndIsPlacedByJustification)
{
    vantor::Components::SvgButton button ("svg", rectSvg);
    // An indent of 3 on a 100 by 50 button leaves a content area of (3, 3, 94, 44).
    button.setEdgeIndent (3);
    button.setSize (100, 50);
    ASSERT_NE (button.getCurrentImage(), nullptr);
    // The image keeps its own 21 by 11 size, and only its position depends on the justification.
    const auto own = button.getCurrentImage()->getDrawableBounds();
    ASSERT_EQ (own.getWidth(), 21.0f);
    ASSERT_EQ (own.getHeight(), 11.0f);

    struct Case
    {
        int justification;
        float x, y;
    };
    // Content area (3, 3, 94, 44); centring offsets are whole pixels: (94 - 21) / 2 -> 36, (44 - 11) / 2 -> 16.
    const Case cases[] = {
        { 9, 3, 3 },   { 10, 76, 3 },  { 17, 3, 36 },  { 18, 76, 36 },
        { 33, 3, 19 }, { 34, 76, 19 }, { 36, 39, 19 }, { 12, own.getX(), own.getY() },
    };

    for (const auto& c : cases)
    {
        button.imageJustification = c.justification;
        // The justification value is printed with each failure to show which case failed.
        EXPECT_EQ (button.getImageBounds(), juce::Rectangle<float> (c.x, c.y, 21, 11)) << c.justification;
    }

    // Scaled bounds grow about the image's centre before they are placed.
    button.imageScale = 2.0f;
    // At scale 2 the 21 by 11 image becomes 42 by 22 and is placed at the content area's top-left
    // corner, (3, 3).
    button.imageJustification = 9;
    EXPECT_EQ (button.getScaledImageBounds(), juce::Rectangle<float> (3, 3, 42, 22));
}

TEST (SvgButton, ImagesAreRecolouredFromTheButtonsColours)
{
    // The button looks up its recolouring colours under these ids in its own colour table.
    constexpr int normalId = 0x7000001;
    constexpr int onId = 0x7000002;
    vantor::Components::SvgButton button ("svg", rectSvg, circleSvg, normalId, onId);
    button.setColour (normalId, juce::Colour (0xff123456));
    button.setColour (onId, juce::Colour (0xff654321));
    button.setSize (40, 20);

    // While the button is off, the normal image is shown with its fill replaced by the colour set
    // for normalId.
    EXPECT_EQ (firstPathFill (button.getCurrentImage()).getARGB(), 0xff123456u);

    // Turning the button on switches to the second image, recoloured with the onId colour.
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (firstPathFill (button.getCurrentImage()).getARGB(), 0xff654321u);

    // Shown while the mouse is over or down instead.
    button.onImageForOverAndDown = true;
    // The images are rebuilt only by updateImages, so changing the flag alone would have no
    // effect.
    button.updateImages();
    EXPECT_EQ (button.getOverImage() != nullptr, true);
    EXPECT_EQ (firstPathFill (button.getOverImage()).getARGB(), 0xff654321u);

    // No colour id: the SVG's own colours stay.
    vantor::Components::SvgButton plain ("plain", rectSvg);
    // With no colour ids the images are used as parsed, so the file's own fill shows.
    EXPECT_EQ (firstPathFill (plain.getNormalImage()).getARGB(), 0xff808080u);
}
