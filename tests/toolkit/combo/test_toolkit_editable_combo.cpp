// The editable combo box's popup: opening, height and place, the browse/add/delete modes,
// adding and deleting items with their renumbering and selection, undeletable rows, the ways
// it closes, and boxes deleted while a popup is pending or open.

#include "GuiTestSupport.h"
#include "toolkit/combo/EditableComboBox.h"

using namespace vantor;
using namespace vantor::test;

namespace
{
struct RecordingListener : EditableComboBox::Listener
{
    // Each listener writes into a shared log with its tag, so the order of calls across listeners
    // can be checked.
    RecordingListener (std::vector<juce::String>& logToUse, juce::String tagToUse) : log (logToUse), tag (tagToUse) {}
    void popupAboutToShow (EditableComboBox*) override { log.push_back (tag + ":show"); }
    void itemAdded (EditableComboBox*, const juce::String& text) override { log.push_back (tag + ":added " + text); }
    void itemDeleted (EditableComboBox*, int index) override { log.push_back (tag + ":deleted " + juce::String (index)); }
    std::vector<juce::String>& log;
    juce::String tag;
};

// A window with a 200 x 24 box holding the given items (ids 1..n).
struct ComboFixture : ::testing::Test
{
    // Window at screen (100, 100); the box at (20, 20) inside it spans screen x 120..320 and y
    // 120..144.
    std::unique_ptr<TestWindow> window = std::make_unique<TestWindow> (juce::Rectangle<int> (100, 100, 400, 300));
    std::unique_ptr<EditableComboBox> box = std::make_unique<EditableComboBox> ("box");
    std::vector<juce::String> log;
    RecordingListener listener { log, "L" };

    void SetUp() override
    {
        box->setBounds (20, 20, 200, 24);
        window->addAndMakeVisible (*box);
        box->addListener (&listener);
        setItems ({ "alpha", "beta", "gamma", "delta" });
        pumpMessages (20);
    }

    void TearDown() override
    {
        box.reset();
        window.reset();
        pumpMessages();
    }

    void setItems (const juce::StringArray& texts)
    {
        // Clears without notification so the listener's log records nothing. Ids are then 1..n in
        // order.
        box->clear (juce::dontSendNotification);
        for (int i = 0; i < texts.size(); ++i)
            box->addItem (texts[i], i + 1);
    }

    EditablePopupMenu& open()
    {
        box->showPopup();
        // showPopup opens the popup only after the current message, so one pump is needed before
        // getPopup returns it.
        pumpMessages();
        auto* popup = box->getPopup();
        EXPECT_NE (popup, nullptr);
        return *popup;
    }

    void click (juce::Button& b)
    {
        b.triggerClick();
        // The pump lets any messages a click posts run before the test checks state.
        pumpMessages();
    }

    // Closing takes messages too. This is false if the popup still exists after a second.
    bool closed() { return pumpUntil ([this] { return box->getPopup() == nullptr; }, 1000); }

    juce::StringArray texts() const
    {
        juce::StringArray t;
        for (int i = 0; i < box->getNumItems(); ++i)
            t.add (box->getItemText (i) + "=" + juce::String (box->getItemId (i)));
        return t;
    }
};
} // namespace

TEST_F (ComboFixture, OpensOnceDirectlyBelowAtTheHeightItsRowsNeed)
{
    box->showPopup();
    EXPECT_EQ (box->getPopup(), nullptr) << "opens after the current message";
    pumpMessages();
    auto* popup = box->getPopup();
    ASSERT_NE (popup, nullptr);
    // Right below the box at screen y 144, as wide as the box. The height is four 22-pixel rows,
    // the 21-pixel button row and 5 pixels more: 88 + 21 + 5 = 114.
    EXPECT_EQ (popup->getScreenBounds(), juce::Rectangle<int> (120, 144, 200, 4 * 22 + 21 + 5));
    EXPECT_EQ (popup->getHeight(), 114);
    EXPECT_TRUE (popup->isCurrentlyModal (false));
    EXPECT_TRUE (popup->isOnDesktop());
    EXPECT_EQ (popup->getName(), "menu");
    EXPECT_EQ (popup->getMode(), EditablePopupMenu::browsing);
    for (int i = 0; i < 4; ++i)
        ASSERT_NE (popup->getItem (i), nullptr) << i;
    // Row 1 starts at y 22 in its parent, one row height below row 0.
    EXPECT_EQ (popup->getItem (1)->getParentComponent()->getLocalArea (popup->getItem (1), popup->getItem (1)->getLocalBounds()).getY(), 22);
    EXPECT_EQ (popup->getAddButton().getHeight(), 21);

    box->showPopup();
    pumpMessages();
    EXPECT_EQ (box->getPopup(), popup) << "a second request opens nothing";
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);
    // The second request gave no second show notification.
    EXPECT_EQ (log, (std::vector<juce::String> { "L:show" }));
    saveSnapshot (renderComponent (*popup), "toolkit/combo/popup_browsing");

    popup->close (-1);
    ASSERT_TRUE (closed());
    box->dropDownHeight = 100;
    // A drop-down height of 100 minus the 24-pixel box leaves 76 for the popup.
    EXPECT_EQ (open().getHeight(), 76) << "a fixed drop-down height includes the box";
}

TEST_F (ComboFixture, ListenersAreToldNewestFirst)
{
    RecordingListener newer (log, "N");
    box->addListener (&newer);
    open();
    // The listener added last is told first.
    EXPECT_EQ (log, (std::vector<juce::String> { "N:show", "L:show" }));
    // The local listener is removed before it goes out of scope.
    box->removeListener (&newer);
}

TEST_F (ComboFixture, AddAndDeleteButtonsMoveBetweenTheModes)
{
    struct Case { const char* clicks; int mode; bool addOn, deleteOn; };
    // Letters are clicks on Add and Delete in order. Add while adding, with empty text, cancels
    // back to browsing; Delete while deleting does the same; a click on the other button switches
    // modes directly.
    const Case cases[] = { { "A", EditablePopupMenu::adding, true, false },
                           { "AA", EditablePopupMenu::browsing, false, false }, // empty text cancels
                           { "AD", EditablePopupMenu::deleting, false, true },
                           { "D", EditablePopupMenu::deleting, false, true },
                           { "DD", EditablePopupMenu::browsing, false, false },
                           { "DA", EditablePopupMenu::adding, true, false },
                           { "ADA", EditablePopupMenu::adding, true, false } };
    for (const auto& c : cases)
    {
        auto& popup = open();
        for (const char* k = c.clicks; *k != 0; ++k)
            click (*k == 'A' ? (juce::Button&) popup.getAddButton() : (juce::Button&) popup.getDeleteButton());

        SCOPED_TRACE (c.clicks);
        EXPECT_EQ (popup.getMode(), c.mode);
        EXPECT_EQ (popup.getAddButton().getToggleState(), c.addOn);
        EXPECT_EQ (popup.getDeleteButton().getToggleState(), c.deleteOn);
        EXPECT_EQ (popup.getEditor().isShowing(), c.mode == EditablePopupMenu::adding);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (popup.getItem (i)->isDeleteButtonShown(), c.mode == EditablePopupMenu::deleting) << i;
        if (c.mode == EditablePopupMenu::deleting)
        {
            EXPECT_EQ (popup.getItem (0)->getDeleteButton().getBounds().getWidth(), 16);
        }
        // One snapshot per case: the same mode reached by other clicks may draw other hovers.
        if (c.mode == EditablePopupMenu::adding)
            saveSnapshot (renderComponent (popup), juce::String ("toolkit/combo/popup_adding_") + c.clicks);
        if (c.mode == EditablePopupMenu::deleting)
            saveSnapshot (renderComponent (popup), juce::String ("toolkit/combo/popup_deleting_") + c.clicks);

        popup.close (-1);
        ASSERT_TRUE (closed());
        // Switching modes alone must leave the items unchanged.
        EXPECT_EQ (box->getNumItems(), 4) << "no item added or deleted";
    }
}

TEST_F (ComboFixture, AddingGivesTheNextIdTellsListenersAndSelectsTheItem)
{
    setItems ({ "one", "two", "three" });
    auto& popup = open();
    click (popup.getAddButton());

    popup.getEditor().setText ({});
    // Return is called directly, as the editor would on the key.
    popup.textEditorReturnKeyPressed (popup.getEditor());
    // The Add button reads off while the mode stays adding.
    EXPECT_EQ (popup.getMode(), EditablePopupMenu::adding) << "Return with an empty text stays";
    EXPECT_FALSE (popup.getAddButton().getToggleState());

    popup.getEditor().setText ("four");
    popup.textEditorReturnKeyPressed (popup.getEditor());
    // The new item gets the next id, 4, after ids 1..3, at index 3.
    EXPECT_EQ (box->getItemId (3), 4);
    EXPECT_EQ (box->getItemText (3), "four");
    EXPECT_EQ (log.back(), "L:added four");
    ASSERT_TRUE (closed());
    // The selection is applied through messages after the popup closes.
    EXPECT_TRUE (pumpUntil ([this] { return box->getSelectedId() == 4; }, 1000));
    EXPECT_FALSE (box->isPopupActive());
}

TEST_F (ComboFixture, DeletingRenumbersAndKeepsTheSelectionOnItsItem)
{
    struct Case { int selected, deleted, selectedAfter; };
    // Each case is selected index, deleted index and expected selection. Deleting a row above the
    // selection moves it up (2 → 1); deleting the selected row leaves none; rows below it leave it
    // alone; -1 stands for nothing selected.
    const Case cases[] = { { 2, 0, 1 }, { 2, 2, -1 }, { 1, 3, 1 }, { -1, 0, -1 }, { 0, 1, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.selected) + " / " + juce::String (c.deleted));
        setItems ({ "alpha", "beta", "gamma", "delta" });
        box->setSelectedItemIndex (c.selected, juce::dontSendNotification);
        // An index of -1 may leave a selection in place; id 0 makes sure nothing is selected.
        if (c.selected < 0)
            box->setSelectedId (0, juce::dontSendNotification);
        log.clear();

        auto& popup = open();
        click (popup.getDeleteButton());
        // Deleting a row closes the popup.
        click (popup.getItem (c.deleted)->getDeleteButton());
        ASSERT_TRUE (closed());
        pumpMessages (10);

        juce::StringArray expected { "alpha", "beta", "gamma", "delta" };
        expected.remove (c.deleted);
        for (int i = 0; i < expected.size(); ++i)
            expected.set (i, expected[i] + "=" + juce::String (i + 1));
        EXPECT_EQ (texts(), expected);
        EXPECT_EQ (box->getSelectedItemIndex(), c.selectedAfter);
        EXPECT_EQ (log, (std::vector<juce::String> { "L:show", "L:deleted " + juce::String (c.deleted) }));
    }
}

TEST_F (ComboFixture, AScrolledListShowsTheSelectedRowAndKeepsItsRowsInPlace)
{
    juce::StringArray many;
    for (int i = 0; i < 12; ++i)
        many.add ("item " + juce::String (i));
    setItems (many);
    // 24 + 88 + 21 + 5 = 138; minus the box, this leaves a popup of 114 whose viewport shows 88
    // pixels, four rows.
    box->dropDownHeight = 24 + 4 * 22 + 21 + 5; // four rows in view

    // Covers the first row, the rows at the edge of the first view and past it, and the last row.
    for (int selected : { 0, 3, 4, 5, 11 })
    {
        SCOPED_TRACE (selected);
        box->setSelectedItemIndex (selected, juce::dontSendNotification);
        auto& popup = open();
        ASSERT_EQ (popup.getViewport().getViewHeight(), 4 * 22);
        const auto view = popup.getViewport().getViewArea();
        const auto row = popup.getItem (selected)->getBounds();
        // contains needs the whole row, not just part of it, to be in view.
        EXPECT_TRUE (view.contains (row)) << "view " << view.toString() << ", row " << row.toString();
        popup.close (-1);
        ASSERT_TRUE (closed());
    }

    box->setSelectedItemIndex (8, juce::dontSendNotification);
    auto& popup = open();
    ASSERT_GT (popup.getViewport().getViewPositionY(), 0) << "scrolled down to the selection";
    auto rowsOnScreen = [&popup]
    {
        juce::StringArray rows;
        for (int i = 0; i < 12; ++i)
            rows.add (popup.getItem (i)->getScreenBounds().toString());
        return rows.joinIntoString (" | ");
    };
    const auto before = rowsOnScreen();
    // Rows keep their positions in the content, whatever the scroll.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (popup.getItem (i)->getY(), 22 * i) << i;

    click (popup.getAddButton());
    ASSERT_EQ (popup.getMode(), EditablePopupMenu::adding);
    EXPECT_EQ (rowsOnScreen(), before) << "adding leaves the rows where they are";
    // The editor takes a 13th row at y 12 · 22 = 264, as wide as an item.
    EXPECT_EQ (popup.getEditor().getBounds(), juce::Rectangle<int> (0, 12 * 22, popup.getItem (0)->getWidth(), 22))
        << "the new item's row follows the last";

    click (popup.getAddButton()); // an empty text cancels
    ASSERT_EQ (popup.getMode(), EditablePopupMenu::browsing);
    EXPECT_EQ (rowsOnScreen(), before) << "cancelling leaves the rows where they are";
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (popup.getItem (i)->getY(), 22 * i) << i;
}

TEST_F (ComboFixture, UndeletableRowsShowNoDeleteButton)
{
    // Indices 0 and 2 are marked undeletable.
    box->getUndeletableItems().addArray ({ 0, 2 });
    auto& popup = open();
    click (popup.getDeleteButton());
    EXPECT_FALSE (popup.getItem (0)->isDeleteButtonShown());
    EXPECT_TRUE (popup.getItem (1)->isDeleteButtonShown());
    EXPECT_FALSE (popup.getItem (2)->isDeleteButtonShown());
    EXPECT_TRUE (popup.getItem (3)->isDeleteButtonShown());

}

TEST_F (ComboFixture, EscapeInTheNewItemEditorClosesWithoutAdding)
{
    auto& popup = open();
    click (popup.getAddButton());
    popup.getEditor().setText ("never");
    // Escape goes straight to the editor's keyPressed: it closes the popup and adds nothing.
    popup.getEditor().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (closed());
    EXPECT_EQ (box->getNumItems(), 4);
    // The log shows no added notification.
    EXPECT_EQ (log, (std::vector<juce::String> { "L:show" }));
}

TEST_F (ComboFixture, ClosesOnEscapeDismissCommandFocusLossAndOutsideClicks)
{
    box->setSelectedId (2, juce::dontSendNotification);
    enum Way { escape, dismiss, focusElsewhere, outsideClick };
    for (auto way : { escape, dismiss, focusElsewhere, outsideClick })
    {
        SCOPED_TRACE (way);
        auto& popup = open();
        switch (way)
        {
            case escape:
                // The popup consumes Escape and Return, which both close it, and passes other keys
                // on.
                EXPECT_TRUE (popup.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
                EXPECT_TRUE (popup.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
                EXPECT_FALSE (popup.keyPressed (juce::KeyPress ('x')));
                break;
            case dismiss:
                popup.postCommandMessage (EditablePopupMenu::dismissCommandId);
                // The command is a posted message, so the popup is still there until closed()
                // pumps.
                EXPECT_NE (box->getPopup(), nullptr) << "closes after the current event";
                break;
            case focusElsewhere:
                popup.globalFocusChanged (&popup.getAddButton());
                pumpMessages();
                EXPECT_NE (box->getPopup(), nullptr) << "focus inside the popup keeps it";
                // Focus moving to the window, outside the popup, is what closes it.
                popup.globalFocusChanged (window.get());
                break;
            case outsideClick:
                // Window point (380, 280) is clear of the box (x 20..220, y 20..44) and of the
                // popup below it (y 44..158 in window coordinates).
                sendMouseDown (*window, { 380, 280 }); // far from the box
                sendMouseUp (*window, { 380, 280 });
                break;
        }
        ASSERT_TRUE (closed());
        EXPECT_FALSE (box->isPopupActive());
        // Selection id 2, set before the loop, must survive every way of closing.
        EXPECT_EQ (box->getSelectedId(), 2) << "closing selects nothing";
    }
}

TEST_F (ComboFixture, ClickingAnItemSelectsItAndClickingTheBoxCloses)
{
    auto& popup = open();
    auto* row = popup.getItem (2);
    // The target is row 2 in popup coordinates, 40 pixels left of its centre.
    const auto inPopup = popup.getLocalArea (row, row->getLocalBounds()).getCentre().translated (-40, 0);
    // A click on a row selects it and closes the popup.
    sendClick (popup, inPopup);
    ASSERT_TRUE (closed());
    EXPECT_TRUE (pumpUntil ([this] { return box->getSelectedItemIndex() == 2; }, 1000));

    // A click on the box opens it (through the box's own mouse handling), a second closes it.
    sendClick (*window, { 60, 32 });
    ASSERT_TRUE (pumpUntil ([this] { return box->getPopup() != nullptr; }, 1000));
    EXPECT_TRUE (box->isPopupActive());
    sendMouseDown (*window, { 60, 32 }); // dispatches the dismissal too
    ASSERT_TRUE (closed());
    sendMouseUp (*window, { 60, 32 });
    pumpMessages (50);
    // 50 ms of pumping gives a reopen request the time to show up if the release caused one.
    EXPECT_EQ (box->getPopup(), nullptr) << "the release does not reopen it";
    EXPECT_FALSE (box->isPopupActive());
}

TEST_F (ComboFixture, ABoxDeletedWhileItsPopupIsPendingOrOpenIsLeftAlone)
{
    // The popup is requested but not yet open; deleting the box at this point must not leave a
    // popup or a modal behind.
    box->showPopup();
    box.reset();
    pumpMessages (20);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    // A fresh box with one item, so the second case deletes a box whose popup is already open.
    box = std::make_unique<EditableComboBox>();
    box->setBounds (20, 20, 200, 24);
    window->addAndMakeVisible (*box);
    box->addItem ("only", 1);
    open();
    // The box is deleted with its popup open; pumping afterwards must end with no modal component.
    box.reset();
    pumpMessages (20);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}
