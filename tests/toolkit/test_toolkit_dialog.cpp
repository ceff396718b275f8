// Message dialogs: button rows, the kinds of showMessage, focus, calls from other threads,
// clipping to the display, the title's wrap width, the message area, and snapshots.

#include <atomic>
#include <thread>

#include "GuiTestSupport.h"
#include "toolkit/Dialog.h"

using namespace vantor;
using namespace vantor::test;

namespace
{
// Only direct children of parent are searched, so this finds dialogs shown inside an owner
// component.
std::vector<Dialog*> dialogsIn (juce::Component& parent)
{
    std::vector<Dialog*> found;
    for (auto* c : parent.getChildren())
        if (auto* d = dynamic_cast<Dialog*> (c))
            found.push_back (d);
    return found;
}

// Scans the top-level desktop components, where dialogs shown without an owner end up.
std::vector<Dialog*> dialogsOnDesktop()
{
    std::vector<Dialog*> found;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* d = dynamic_cast<Dialog*> (desktop.getComponent (i)))
            found.push_back (d);
    return found;
}

struct DialogFixture : ::testing::Test
{
    std::unique_ptr<TestWindow> window = std::make_unique<TestWindow> (juce::Rectangle<int> (100, 100, 500, 400));
    void SetUp() override { pumpMessages (20); }
    // The window goes first, then any dialog left on the desktop is deleted and the queue pumped,
    // so leftovers from one test are not counted by the next.
    void TearDown() override
    {
        window.reset();
        for (auto* d : dialogsOnDesktop())
            delete d;
        pumpMessages();
    }
};
} // namespace

// The dialog is 340 wide and the button row spans the 300 px from x 20 to 320, split into one
// equal slot per button. For three buttons the slot is 100, so the second button's centre is 20 +
// 100 + 50 = 170; each button is 50 wide, 21 high and at y 100 − 21 + 10 = 89.
TEST (DialogLayout, ButtonsCentredInEqualSlots)
{
    const struct
    {
        int buttons;
        int slot;
    } cases[] = { { 1, 300 }, { 2, 150 }, { 3, 100 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.buttons);
        Dialog dialog ("Title", "Message", Dialog::information, nullptr);
        EXPECT_EQ (dialog.getHeight(), 120);
        for (int i = 0; i < c.buttons; ++i)
            dialog.addButton (juce::String::charToString ((juce::juce_wchar) ('A' + i)), i);
        dialog.setSize (340, 120);

        for (int i = 0; i < c.buttons; ++i)
        {
            const auto b = dialog.getButton (i)->getBounds();
            EXPECT_EQ (b.getWidth(), 50); // the 60 px minimum less 10
            EXPECT_EQ (b.getHeight(), 21);
            EXPECT_EQ (b.getY(), 100 - 21 + 10);
            EXPECT_NEAR (b.getCentreX(), 20 + c.slot * i + c.slot / 2, 1);
        }
        // From y 10 the message area is 100 − 21 = 79 high, so it ends at y 89, where the buttons
        // begin.
        EXPECT_EQ (dialog.getMessageArea(), juce::Rectangle<int> (20, 10, 300, 100 - 21));
    }
}

// One long caption sets the width of every button, so the short B button matches it.
TEST (DialogLayout, WideButtonTextWidensEveryButton)
{
    Dialog dialog ("Title", "Message", Dialog::warning, nullptr);
    dialog.addButton ("A rather long button text", 1);
    dialog.addButton ("B", 0);
    dialog.setSize (440, 120);
    const auto wide = dialog.getButton (0)->getWidth();
    EXPECT_GT (wide, 50);
    EXPECT_EQ (dialog.getButton (1)->getWidth(), wide);
}

// Each icon kind moves the message area's left edge while its right edge stays at 320 (47 + 273,
// 51 + 269, 23 + 297); plain and the unknown kind 7 get the same 23.
TEST (DialogLayout, MessageAreaBesideTheIcon)
{
    const struct
    {
        int kind;
        juce::Rectangle<int> area;
    } cases[] = {
        { Dialog::information, { 47, 10, 273, 100 } },
        { Dialog::warning, { 51, 10, 269, 100 } },
        { Dialog::error, { 47, 10, 273, 100 } },
        { Dialog::plain, { 23, 10, 297, 100 } },
        { 7, { 23, 10, 297, 100 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        Dialog dialog ("Title", "Message", c.kind, nullptr);
        dialog.setSize (340, 120);
        EXPECT_EQ (getDialogMessageArea (dialog), c.area);
    }

    // Too small for the icon and margins, the area collapses to zero width and height at (47, 10)
    // instead of going negative.
    Dialog narrow ("T", "M", Dialog::information, nullptr);
    narrow.setSize (30, 10);
    EXPECT_EQ (getDialogMessageArea (narrow), juce::Rectangle<int> (47, 10, 0, 0));
}

// The dialog's height is measured with the title laid out at the width it is drawn with, so
// the message keeps the room it was measured for whatever the title's length.
TEST_F (DialogFixture, TitleWrapsAtTheWidthItIsDrawnWith)
{
    for (int words = 1; words <= 40; ++words)
    {
        SCOPED_TRACE (words);
        // "Title" is already five characters, so the padding adds nothing; each pass lengthens the
        // title by one more " lorem" to move its line breaks.
        const auto title = juce::String ("Title").paddedRight ('x', 5) + juce::String::repeatedString (" lorem", words);
        auto* dialog = new Dialog (title, "A message of one line.", Dialog::information, window.get());
        dialog->addButton ("OK", 1);
        dialog->show();

        juce::Rectangle<float> titleArea;
        renderImage (dialog->getWidth(), dialog->getHeight(), [&] (juce::Graphics& g)
                     { titleArea = drawDialogHeader (g, *dialog, dialog->getTitle()); });
        // The gap between the title's bottom and the button row must hold the whole message
        // layout; the 0.5 allows for fractional rounding.
        const auto room = (float) dialog->getButton (0)->getY() - titleArea.getBottom();
        EXPECT_GE (room + 0.5f, dialog->getMessageLayout().getHeight());
        delete dialog;
    }
}

TEST_F (DialogFixture, ShowMessageOfEachKind)
{
    const struct
    {
        int kind;
        int buttons;
        const char* name;
    } kinds[] = { { 0, 1, "information" }, { 1, 0, "warning" }, { 2, 1, "error" }, { 3, 0, "plain" }, { 4, 0, "unknown" } };

    // Kinds 0 and 2 get an OK button with id 1 and are closed by clicking it; the others, 4
    // included, have no buttons and are closed with Escape.
    for (const auto& k : kinds)
    {
        SCOPED_TRACE (k.name);
        Dialog::showMessage ("Copy system information", "System information could not be copied to clipboard.", k.kind,
                             window.get());
        const auto shown = dialogsIn (*window);
        ASSERT_EQ (shown.size(), 1u);
        // A SafePointer turns null when the dialog is deleted, which is what pumpUntil waits for
        // at the end of each pass.
        juce::Component::SafePointer<Dialog> dialog (shown.front());
        pumpMessages();
        ASSERT_EQ (dialog->getNumButtons(), k.buttons);
        EXPECT_TRUE (dialog->isCurrentlyModal());

        const auto image = renderComponent (*dialog);
        saveSnapshot (image, juce::String ("toolkit/dialog_") + k.name);
        // The message is drawn only under a row of buttons: count its light text pixels.
        const auto messageRows = juce::Rectangle<int> (0, 45, dialog->getWidth(), 25);
        const auto textPixels = countPixels (image, messageRows, [] (juce::Colour c) { return c.getBrightness() > 0.6f; });
        if (k.buttons > 0)
        {
            EXPECT_EQ (dialog->getButton (0)->getButtonText(), "OK");
            EXPECT_EQ (dialog->getButton (0)->getComponentID(), "1");
            EXPECT_GT (textPixels, 20);
            dialog->getButton (0)->triggerClick();
        }
        else
        {
            EXPECT_EQ (textPixels, 0);
            sendKey (*window, juce::KeyPress (juce::KeyPress::escapeKey));
        }
        EXPECT_TRUE (pumpUntil ([&] { return dialog == nullptr; }));
    }
}

TEST_F (DialogFixture, ButtonOfTheLowestValueTakesTheFocus)
{
    auto* dialog = new Dialog ("Open user manual", "Could not open user manual.", Dialog::error, window.get());
    auto* open = dialog->addButton ("Open website", 1);
    auto* cancel = dialog->addButton ("Cancel", 0);
    std::vector<int> results;
    dialog->runModal ({}, [&] (int r) { results.push_back (r); });
    pumpMessages();
    // Cancel holds the value 0, the lowest, so it gets the focus although it was added second.
    EXPECT_TRUE (cancel->hasKeyboardFocus (false));
    EXPECT_FALSE (open->hasKeyboardFocus (false));

    // Keys the focused button does not use reach the dialog: Escape closes with 0.
    sendKey (*window, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (pumpUntil ([&] { return ! results.empty(); }));
    EXPECT_EQ (results, std::vector<int> { 0 });

    dialog = new Dialog ("Open user manual", "Could not open user manual.", Dialog::error, window.get());
    dialog->addButton ("Open website", 1);
    dialog->addButton ("Cancel", 0);
    dialog->runModal ({}, [&] (int r) { results.push_back (r); });
    pumpMessages();
    // Button bounds are relative to the dialog; adding the dialog's position gives the window
    // coordinates sendClick expects.
    const auto openButton = dialog->getButton (0)->getBounds().getCentre() + dialog->getPosition();
    sendClick (*window, openButton);
    EXPECT_TRUE (pumpUntil ([&] { return results.size() == 2; }));
    EXPECT_EQ (results.back(), 1);
}

TEST_F (DialogFixture, ShowMessageFromAnotherThreadReturnsAtOnce)
{
    std::atomic<bool> returned { false };
    // The message thread is busy (this test waits without dispatching): a call that waited
    // for it would never return.
    std::thread caller ([&] {
        Dialog::showMessage ("Copy system information", "Sent from a worker.", Dialog::information, nullptr);
        returned = true;
    });
    // Polls with 1 ms sleeps for up to 5000 ms without dispatching messages, so showMessage is
    // seen to return while the message thread does nothing.
    const auto start = juce::Time::getMillisecondCounter();
    while (! returned && juce::Time::getMillisecondCounter() - start < 5000)
        juce::Thread::sleep (1);
    caller.join();
    ASSERT_TRUE (returned);
    // Right after the worker returns no dialog exists yet; it is built only when the message
    // thread runs.
    EXPECT_TRUE (dialogsOnDesktop().empty());

    EXPECT_TRUE (pumpUntil ([] { return dialogsOnDesktop().size() == 1; }));
    auto* dialog = dialogsOnDesktop().front();
    EXPECT_EQ (dialog->getNumButtons(), 1);
    EXPECT_TRUE (dialog->isShowing());
    // On the desktop, its shadow is a window of its own that ignores the mouse.
    auto* shadow = dialog->getShadow().getShadowWindow();
    ASSERT_NE (shadow, nullptr);
    EXPECT_TRUE (shadow->isOnDesktop());
    // The shadow window extends 40 px past the dialog on every side.
    EXPECT_EQ (shadow->getBounds(), dialog->getBounds().expanded (40));
    EXPECT_NE (shadow->getPeer()->getStyleFlags() & juce::ComponentPeer::windowIgnoresMouseClicks, 0);

    // An owner deleted before the message thread gets to it takes its dialog with it.
    auto owner = std::make_unique<TestWindow> (juce::Rectangle<int> (50, 50, 300, 200));
    std::thread second ([&] { Dialog::showMessage ("Late", "Too late.", Dialog::error, owner.get()); });
    second.join();
    // The owner goes before any message is dispatched, so the queued dialog for it never appears
    // and the count stays at the one from before.
    owner.reset();
    pumpMessages (20);
    EXPECT_EQ (dialogsOnDesktop().size(), 1u);
}

TEST_F (DialogFixture, TallerThanTheDisplayIsClipped)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    juce::StringArray lines;
    for (int i = 0; i < 120; ++i)
        lines.add ("Line " + juce::String (i));

    // With no owner, 120 lines make the dialog taller than the primary display's user area; its
    // height is cut to exactly that area's height and its width kept within it.
    Dialog::showMessage ("Report", lines.joinIntoString ("\n"), Dialog::information, nullptr);
    const auto shown = dialogsOnDesktop();
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown.front()->getHeight(), display->userArea.getHeight());
    EXPECT_LE (shown.front()->getWidth(), display->userArea.getWidth());
}
