/*
 * Replaces the combo box's dropdown with an EditablePopupMenu that lists the items, lets the user
 * add an item through a text row, removes deletable items, and writes each change back into the
 * box. showPopup posts a message, and openPopup then builds the popup, places it under the box and
 * enters a non-blocking modal state. The modal callback popupClosed destroys the popup and selects
 * the chosen index. The popup is always in one of three modes (browsing, adding, deleting),
 * switched by its two toggle buttons. Rows read the mode and selection when they paint, and button
 * faces are drawn through LookAndFeelMethods member pointers.
 */
#include "toolkit/combo/EditableComboBox.h"

#include <utility>

namespace vantor
{
namespace
{
// Fills an ellipse from the graphics origin over the button's full size; the adapter's drawable
// bounds equal the button size, so the ellipse covers the button face.
void fillButtonEllipse (juce::Graphics& g, juce::Button& button, juce::Colour colour)
{
    g.setColour (colour);
    g.fillEllipse (0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight());
}

const char* const popupMarkup =
    "Items margin=[3 1 2 1], Actions height=buttonHeight arrange=horizontal { Add, Delete }";
// DeleteButton starts collapsed; updateDeleteButton makes it visible only for deletable rows while
// the popup is deleting.
const char* const rowMarkup =
    "Main arrange=horizontal { Label, DeleteButton size=[16 16] justification=centred visibility=collapsed }";
} // namespace

//==============================================================================
void EditableComboBox::LookAndFeelMethods::drawAddButton (juce::Graphics& g, juce::Button& button)
{
    // The toggle is on only while adding: clicking toggles it and finishAdding clears it, so the
    // colour shows the mode.
    fillButtonEllipse (g, button, button.getToggleState() ? juce::Colour (0xff0000ff) : juce::Colour (0xff808080));
}

void EditableComboBox::LookAndFeelMethods::drawDeleteButton (juce::Graphics& g, juce::Button& button)
{
    // On only while deleting; finishDeleting clears it without notification.
    fillButtonEllipse (g, button, button.getToggleState() ? juce::Colour (0xffff0000) : juce::Colour (0xff808080));
}

void EditableComboBox::LookAndFeelMethods::drawItemDeleteButton (juce::Graphics& g, juce::Button& button)
{
    // Drawn the same in every state; the button is only visible in deleting mode.
    fillButtonEllipse (g, button, juce::Colour (0xffff0000));
}

//==============================================================================
// Holds the box weakly: a box deleted while the message waits is left alone.
struct EditableComboBox::ShowPopupMessage : juce::Message
{
    explicit ShowPopupMessage (EditableComboBox& b) : box (&b) {}

    void messageCallback() override
    {
        if (auto* b = box.getComponent())
            b->openPopup();
    }

    juce::Component::SafePointer<EditableComboBox> box;
};

EditableComboBox::EditableComboBox (const juce::String& name) : juce::ComboBox (name) {}

// Destroys the popup in the body, while the box and its listener list, both referenced by the
// popup, still exist.
EditableComboBox::~EditableComboBox() { popup.reset(); }

void EditableComboBox::showPopup()
{
    // Repeat requests while a popup exists do nothing. Otherwise opening is deferred until after
    // the current event, such as the click that asked for it.
    if (popup != nullptr)
        return;
    (new ShowPopupMessage (*this))->post();
}

void EditableComboBox::mouseDown (const juce::MouseEvent& e)
{
    // Clears the flag on each press the box receives, so only the release after a press blocked by
    // the popup is swallowed.
    ignoreNextMouseUp = false;
    juce::ComboBox::mouseDown (e);
}

void EditableComboBox::mouseUp (const juce::MouseEvent& e)
{
    // The press went to the open popup (which closed); the framework's box would still take
    // the release as the end of its own opening click.
    if (std::exchange (ignoreNextMouseUp, false))
        return;
    juce::ComboBox::mouseUp (e);
}

void EditableComboBox::openPopup()
{
    // Listeners are told before the popup is built, so items they add or remove are the ones the
    // popup lists.
    listeners.call ([this] (Listener& l) { l.popupAboutToShow (this); });

    // The old popup is destroyed first, removing its desktop listeners, before the new one
    // registers its own.
    popup.reset();
    popup = std::make_unique<EditablePopupMenu> (*this, listeners);
    auto& menu = *popup;

    auto& lf = getLookAndFeel();
    // The editor takes focus explicitly in startAdding; otherwise neither the popup nor clicks on
    // it take keyboard focus.
    menu.setWantsKeyboardFocus (false);
    menu.setMouseClickGrabsKeyboardFocus (false);
    menu.setAlwaysOnTop (true);
    menu.setLookAndFeel (&lf);
    // A translucent menu background makes the window non-opaque, so what lies beneath shows
    // through.
    menu.setOpaque (lf.findColour (juce::PopupMenu::backgroundColourId).isOpaque());

    // Example: dropDownHeight -1, 4 items of height 20 and buttonHeight 21 give 80+21+5 = 106.
    // dropDownHeight 200 with a box 24 high gives 176. The jmax below turns a negative result into
    // 0.
    const int height = dropDownHeight < 0 ? getNumItems() * menu.getItemHeight() + menu.getButtonHeight() + 5
                                          : dropDownHeight - getHeight();
    // Screen coordinates, because the popup is its own desktop window directly beneath the box and
    // as wide as it.
    const auto position = getScreenPosition();
    menu.setBounds (position.x, position.y + getHeight(), getWidth(), juce::jmax (0, height));

    menu.addToDesktop (lf.getMenuWindowFlags() | juce::ComponentPeer::windowIsTemporary);
    menu.setVisible (true);
    // The popup is not deleted on dismissal because the box owns it; forComponent passes
    // popupClosed this box, or null if the box was deleted first.
    menu.enterModalState (false, juce::ModalCallbackFunction::forComponent (popupClosed, this), false);
    menu.toFront (false);
    menu.toFront (true);
}

void EditableComboBox::popupClosed (int result, EditableComboBox* box)
{
    // The box was deleted while the popup was open, so there is nothing to update.
    if (box == nullptr)
        return;
    box->popup.reset();
    box->hidePopup();
    // Result is an item index from 0, or -1 for a dismissal, which leaves the selection alone; for
    // example, 2 selects the third item's id.
    if (result >= 0)
        box->setSelectedId (box->getItemId (result), juce::sendNotificationAsync);
}

//==============================================================================
ButtonDrawableAdapter::ButtonDrawableAdapter (juce::DrawableButton* b, EditableComboBox::DrawMethod method)
    : button (b), drawMethod (method)
{
}

void ButtonDrawableAdapter::paint (juce::Graphics& g)
{
    // With no button or no method there is nothing to paint.
    if (button == nullptr || drawMethod == nullptr)
        return;
    // A look-and-feel that does not derive from LookAndFeelMethods gets the default drawings. The
    // member-pointer call is virtual, so a look-and-feel's overrides are used.
    auto* methods = dynamic_cast<EditableComboBox::LookAndFeelMethods*> (&getLookAndFeel());
    if (methods == nullptr)
        methods = &defaultMethods;
    (methods->*drawMethod) (g, *button);
}

std::unique_ptr<juce::Drawable> ButtonDrawableAdapter::createCopy() const
{
    return std::make_unique<ButtonDrawableAdapter> (button, drawMethod);
}

juce::Rectangle<float> ButtonDrawableAdapter::getDrawableBounds() const
{
    // Reports 1x1 while the button has no size yet, so the bounds are never empty.
    if (button != nullptr && button->getWidth() > 0 && button->getHeight() > 0)
        return { 0.0f, 0.0f, (float) button->getWidth(), (float) button->getHeight() };
    return { 0.0f, 0.0f, 1.0f, 1.0f };
}

void setButtonDrawables (juce::DrawableButton& button, EditableComboBox::DrawMethod method)
{
    const ButtonDrawableAdapter adapter (&button, method);
    // The button keeps its own copies made through createCopy, so this stack adapter may end with
    // the function.
    button.setImages (&adapter, nullptr, nullptr, &adapter, nullptr, nullptr, nullptr, &adapter);
    // Both backgrounds are transparent, so only the adapter's drawing shows, whether the toggle is
    // on or off.
    button.setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    button.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
}

//==============================================================================
EditablePopupMenu::ItemComponent::ItemLabel::ItemLabel (EditablePopupMenu& m, int i, bool d)
    : menu (m), index (i), deletable (d)
{
}

void EditablePopupMenu::ItemComponent::ItemLabel::paint (juce::Graphics& g)
{
    // Text and selection are read from the box at every paint, so a row follows the box without
    // being rebuilt.
    auto& box = menu.getBox();
    const auto text = box.getItemText (index);
    const bool selected = box.getSelectedItemIndex() == index;
    auto font = getLookAndFeel().getComboBoxFont (box).withHeight (14.0f);
    if (selected)
        font = font.boldened();

    auto* row = getParentComponent();
    // Hover counts the whole row, children included, so pointing at the delete button still marks
    // the text.
    const bool hovered = row != nullptr && row->isMouseOver (true);
    const int w = getWidth(), h = getHeight();

    // While deleting, a deletable row takes the delete colour when hovered and is struck through.
    // The colour is not inherited from parents.
    if (deletable && menu.getMode() == EditablePopupMenu::deleting)
    {
        g.setColour (box.findColour (hovered ? (int) EditableComboBox::itemToDeleteColourId
                                             : (int) juce::PopupMenu::textColourId,
                                     false));
        if (hovered)
        {
            const auto t = font.getStringWidthFloat (text);
            // Example: w 100 and text width 40 give a line from 30 to 70; h 20, font height 14 and
            // ascent 11 give y = 10 + 1.5 = 11.5.
            const auto y = (float) (h / 2) + (font.getHeight() - font.getAscent()) / 2.0f;
            g.drawLine ((float) (w / 2) - t / 2.0f, y, (float) (w / 2) + t / 2.0f, y, 1.0f);
        }
    }
    else
    {
        // The highlight appears only in browsing mode, where a click selects.
        if (hovered && menu.getMode() == EditablePopupMenu::browsing)
        {
            g.setColour (box.findColour (juce::PopupMenu::highlightedBackgroundColourId));
            g.fillRect (getLocalBounds());
        }
        g.setColour (box.findColour (selected ? juce::PopupMenu::highlightedTextColourId
                                              : juce::PopupMenu::textColourId));
    }

    g.setFont (font);
    // Centred, with an ellipsis when the text is too wide.
    g.drawText (text, 0, 0, w, h, juce::Justification::centred, true);
}

void EditablePopupMenu::ItemComponent::ItemLabel::mouseUp (const juce::MouseEvent&)
{
    // Only in browsing mode does a click select. The row index becomes the modal result that
    // popupClosed selects.
    if (menu.getMode() == EditablePopupMenu::browsing)
        menu.close (index);
}

EditablePopupMenu::ItemComponent::ItemComponent (EditablePopupMenu& m, int i, bool d)
    : menu (m), index (i), deletable (d), label (m, i, d), deleteButton ("delete", juce::DrawableButton::ImageRaw),
      rootSection ("root", &content)
{
    addAndMakeVisible (content);
    rootSection.applyMarkup (rowMarkup);
    if (auto* s = rootSection.findSection ("*/Label"))
        s->attachComponent (&label);
    if (auto* s = rootSection.findSection ("*/DeleteButton"))
        s->attachComponent (&deleteButton);
    setButtonDrawables (deleteButton, &EditableComboBox::LookAndFeelMethods::drawItemDeleteButton);
    deleteButton.addListener (this);
    // Mouse events from the label and the button also reach this row, so the overrides repaint on
    // hover changes anywhere in the row.
    addMouseListener (this, true);
    // The button's visibility starts from the popup's current mode.
    updateDeleteButton();
}

EditablePopupMenu::ItemComponent::~ItemComponent()
{
    removeMouseListener (this);
    deleteButton.removeListener (this);
}

void EditablePopupMenu::ItemComponent::resized()
{
    rootSection.setBounds (getLocalBounds());
}

void EditablePopupMenu::ItemComponent::buttonClicked (juce::Button*)
{
    // Clicks outside deleting mode are ignored.
    if (menu.getMode() == EditablePopupMenu::deleting)
        menu.finishDeleting (index);
}

void EditablePopupMenu::ItemComponent::updateDeleteButton()
{
    auto* section = rootSection.findSection ("*/DeleteButton");
    if (section == nullptr)
        return;
    const auto wanted = deletable && menu.getMode() == EditablePopupMenu::deleting ? Layout::Visibility::visible
                                                                                    : Layout::Visibility::collapsed;
    // The row is laid out and repainted only when visibility changes, so repeated calls cost
    // nothing.
    if (section->getVisibility() != wanted)
    {
        section->setVisibility (wanted);
        rootSection.relayout();
        // The label is repainted too, because its colours and strike-through depend on the mode.
        repaintAll();
    }
}

void EditablePopupMenu::ItemComponent::repaintAll()
{
    repaint();
    label.repaint();
}

//==============================================================================
EditablePopupMenu::EditablePopupMenu (EditableComboBox& b, juce::ListenerList<EditableComboBox::Listener>& l)
    : box (b), listeners (l), rootSection ("root", &content), itemsRoot ("itemsRoot", &itemsContainer)
{
    setName ("menu");
    // Toggling buttons keep their state in step with the mode; the finish methods reset them.
    addButton.setClickingTogglesState (true);
    deleteButton.setClickingTogglesState (true);

    rootSection.applyMarkup (popupMarkup, { { "buttonHeight", std::to_string (buttonHeight) } });

    // Vertical scrollbar only, shown when needed.
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (8);
    if (auto* s = rootSection.findSection ("*/Items"))
        s->attachComponent (&viewport);
    // The viewport scrolls itemsView; the rows' layout root sits still at its origin, since a
    // layout root places its rows from its own position in its parent.
    itemsView.addAndMakeVisible (itemsContainer);
    // Not owned by the viewport, since itemsView is a member.
    viewport.setViewedComponent (&itemsView, false);

    if (auto* s = rootSection.findSection ("*/Add"))
        s->attachComponent (&addButton);
    if (auto* s = rootSection.findSection ("*/Delete"))
        s->attachComponent (&deleteButton);
    editor.addListener (this);
    addButton.addListener (this);
    deleteButton.addListener (this);

    addAndMakeVisible (content);
    updateItems();

    setButtonDrawables (addButton, &EditableComboBox::LookAndFeelMethods::drawAddButton);
    setButtonDrawables (deleteButton, &EditableComboBox::LookAndFeelMethods::drawDeleteButton);

    // These registrations let a click or focus change anywhere reach the popup; the destructor
    // removes them first.
    juce::Desktop::getInstance().addGlobalMouseListener (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

EditablePopupMenu::~EditablePopupMenu()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    addButton.removeListener (this);
    deleteButton.removeListener (this);
    editor.removeListener (this);
    // The rows and the editor go before the sections that place them.
    itemsRoot.clearChildren();
    // The viewport is declared before itemsView and outlives it, so it must stop referring to it
    // here.
    viewport.setViewedComponent (nullptr, false);
}

int EditablePopupMenu::getItemHeight() const
{
    int width = 0, height = 0;
    // Only the height is used; the row height passed is the box height minus 2.
    getLookAndFeel().getIdealPopupMenuItemSize ({}, false, box.getHeight() - 2, width, height);
    return height;
}

void EditablePopupMenu::updateItems()
{
    const int rowHeight = box.getHeight() - 2;
    // Example: a box 26 high gives rows of 24; with 5 items the scrolled area is 120 high.
    setItemsSize (viewport.getMaximumVisibleWidth(), rowHeight * box.getNumItems());
    // Rows from a previous call are removed before new ones are added.
    itemsRoot.clearChildren();

    int ideal = 0, unusedWidth = 0;
    getLookAndFeel().getIdealPopupMenuItemSize ({}, false, rowHeight, unusedWidth, ideal);
    const int h = juce::jmin (999999, ideal);

    // Stops at the first index whose id is 0; no row is made for it or for any later item.
    for (int i = 0; i < box.getNumItems() && box.getItemId (i) != 0; ++i)
    {
        // A row is deletable unless its index is listed in the box's undeletable items.
        auto* row = new ItemComponent (*this, i, ! box.getUndeletableItems().contains (i));
        auto* section = itemsRoot.addChild ("Item" + juce::String (i));
        // Equal minimum and maximum fix the row height.
        section->setMinHeight (h);
        section->setMaxHeight (h);
        section->attachComponent (row, true);
    }
    itemsRoot.relayout();
}

EditablePopupMenu::ItemComponent* EditablePopupMenu::getItem (int index)
{
    // Null when no row has that index or its component is not an ItemComponent.
    if (auto* s = itemsRoot.findSection ("*/Item" + juce::String (index)))
        return dynamic_cast<ItemComponent*> (s->getComponent());
    return nullptr;
}

void EditablePopupMenu::resized()
{
    viewport.setBounds ({});
    rootSection.setBounds (getLocalBounds());
    // The scrolled content takes the width left beside the scrollbar.
    setItemsSize (viewport.getMaximumVisibleWidth(), getItemHeight() * box.getNumItems());

    const int selected = box.getSelectedItemIndex();
    if (selected < 0)
        return;
    if (auto* s = itemsRoot.findSection ("*/Item" + juce::String (selected)))
    {
        // Scrolls no further than needed to show the whole selected row.
        const auto row = s->getBounds();
        const auto view = viewport.getViewArea();
        // Example: a row at 100..124 with the view at 0..80 moves the view to 44, putting the
        // row's bottom at the view's bottom.
        if (row.getBottom() > view.getBottom())
            viewport.setViewPosition (0, row.getBottom() - view.getHeight());
        else if (row.getY() < view.getY())
            viewport.setViewPosition (0, row.getY());
    }
}

void EditablePopupMenu::setItemsSize (int width, int height)
{
    itemsView.setSize (width, height);
    // The container sits at the scrolled component's origin with the same size.
    itemsContainer.setBounds (0, 0, width, height);
}

void EditablePopupMenu::paint (juce::Graphics& g)
{
    getLookAndFeel().drawPopupMenuBackground (g, getWidth(), getHeight());
}

bool EditablePopupMenu::keyPressed (const juce::KeyPress& key)
{
    // Escape dismisses. Return and the arrow keys are consumed without effect, and other keys pass
    // on.
    if (key == juce::KeyPress::escapeKey)
    {
        close (-1);
        return true;
    }
    return key == juce::KeyPress::returnKey || key == juce::KeyPress::upKey || key == juce::KeyPress::downKey;
}

void EditablePopupMenu::inputAttemptWhenModal()
{
    // Where the blocked press happened (the live pointer may have moved on).
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getLastMouseDownPosition().roundToInt();
    // A press on the box sets the flag and posts the dismissal, so the box's own click is handled
    // first and its release does not reopen the popup. Any other press closes at once.
    if (box.getScreenBounds().contains (mouse))
    {
        box.ignoreNextMouseUp = true;
        postCommandMessage (dismissCommandId); // the click on the box is handled first
    }
    else
        close (-1);
}

void EditablePopupMenu::globalFocusChanged (juce::Component* focused)
{
    // Focus moving inside the popup, such as to the editor, keeps it open; focus anywhere else, or
    // to nothing, dismisses it.
    if (focused != nullptr && (focused == this || isParentOf (focused)))
        return;
    // Focus changes before openPopup puts the popup on the desktop are ignored.
    if (isOnDesktop())
        postCommandMessage (dismissCommandId);
}

void EditablePopupMenu::handleCommandMessage (int commandId)
{
    if (commandId == dismissCommandId)
        close (-1);
}

void EditablePopupMenu::close (int result)
{
    // Later closes after the first, for example from a second posted dismissal, do nothing.
    if (isCurrentlyModal (false))
        exitModalState (result);
}

//==============================================================================
void EditablePopupMenu::buttonClicked (juce::Button* button)
{
    // Add ends adding (accepted if the editor has text) or starts it, first cancelling any
    // deleting. Delete cancels adding and starts deleting, ends deleting, or starts it.
    if (button == &addButton)
    {
        if (mode == adding)
        {
            finishAdding (editor.getText().isNotEmpty());
        }
        else
        {
            if (mode == deleting)
                finishDeleting (-1);
            startAdding();
        }
    }
    else if (button == &deleteButton)
    {
        if (mode == adding)
        {
            finishAdding (false);
            startDeleting();
        }
        else if (mode == deleting)
        {
            finishDeleting (-1);
        }
        else
        {
            startDeleting();
        }
    }
}

void EditablePopupMenu::startAdding()
{
    // Calling this while already adding does nothing.
    if (mode == adding)
        return;
    const int rowHeight = box.getHeight() - 2;
    // The editor row is added as "NewItem" below the existing rows, and the scrolled area grows by
    // one row height.
    auto* section = itemsRoot.addChild ("NewItem");
    section->setMinHeight (rowHeight);
    section->setMaxHeight (rowHeight);
    section->attachComponent (&editor);
    setItemsSize (itemsContainer.getWidth(), itemsContainer.getHeight() + rowHeight);
    itemsRoot.relayout();
    editor.grabKeyboardFocus();
    viewport.setViewPosition (viewport.getViewPosition());
    mode = adding;
}

void EditablePopupMenu::finishAdding (bool accept)
{
    if (mode != adding)
        return;
    // The toggle is cleared without notification, so buttonClicked is not re-entered.
    addButton.setToggleState (false, juce::dontSendNotification);

    if (accept)
    {
        const auto text = editor.getText();
        if (text.isEmpty())
            return;
        // The new id is the count plus one; with 3 items it is 4. The close below passes the new
        // item's index, 3, so popupClosed selects it.
        box.addItem (text, box.getNumItems() + 1);
        listeners.call ([this, &text] (EditableComboBox::Listener& l) { l.itemAdded (&box, text); });
        mode = browsing;
        close (box.getNumItems() - 1);
        return;
    }

    // Cancelling removes the editor row and shrinks the area by one row height, never below 0.
    editor.clear();
    if (auto* section = itemsRoot.findSection ("*/NewItem"))
    {
        section->detachComponent();
        itemsRoot.removeChild (section);
    }
    setItemsSize (itemsContainer.getWidth(), juce::jmax (0, itemsContainer.getHeight() - (box.getHeight() - 2)));
    mode = browsing;
}

void EditablePopupMenu::startDeleting()
{
    if (mode == deleting)
        return;
    // The mode is set before the rows update, because updateDeleteButton reads it.
    mode = deleting;
    for (auto* s : itemsRoot.getChildren())
        if (auto* row = dynamic_cast<ItemComponent*> (s->getComponent()))
            row->updateDeleteButton();
}

void EditablePopupMenu::finishDeleting (int index)
{
    if (mode != deleting)
        return;
    deleteButton.setToggleState (false, juce::dontSendNotification);

    // A negative index cancels: the mode returns to browsing first, so every row collapses its
    // button.
    if (index < 0)
    {
        mode = browsing;
        for (auto* s : itemsRoot.getChildren())
            if (auto* row = dynamic_cast<ItemComponent*> (s->getComponent()))
                row->updateDeleteButton();
        return;
    }

    const int selected = box.getSelectedItemIndex();
    juce::StringArray texts;
    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add (box.getItemText (i));
    // Rebuilds the box from the saved texts with ids renumbered 1..n.
    box.clear (juce::sendNotificationAsync);
    texts.remove (index);
    for (int i = 0; i < texts.size(); ++i)
        box.addItem (texts[i], i + 1);
    listeners.call ([this, index] (EditableComboBox::Listener& l) { l.itemDeleted (&box, index); });
    // Example with items A B C D and C selected (index 2): deleting 0 closes with 1, still C;
    // deleting 3 keeps 2; deleting C closes with -1 and leaves nothing selected after the clear.
    close (index == selected ? -1 : (index < selected ? selected - 1 : selected));
}
} // namespace vantor
