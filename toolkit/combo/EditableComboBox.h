#pragma once
// A combo box whose list the user extends and shrinks in its own popup: the items in a
// scrollable column, Add and Delete below them, a text row for a new item and a delete button
// on every deletable item. The popup is a modal desktop window opened through a posted message
// and closed through the modal state's callback (no modal loop). Message thread only.

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "toolkit/layout/Section.h"

namespace vantor
{
class EditablePopupMenu;

class EditableComboBox : public juce::ComboBox
{
public:
    enum ColourIds
    {
        itemToDeleteColourId = 0x0fedcba0,  // a deletable item's text under the mouse while deleting
        addButtonOnColourId = 0x0fedcba1,
        deleteButtonOnColourId = 0x0fedcba2
    };

    // Told newest first.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void popupAboutToShow (EditableComboBox*) {}
        virtual void itemAdded (EditableComboBox*, const juce::String& text) { juce::ignoreUnused (text); }
        // Ids are renumbered 1..n after a deletion.
        virtual void itemDeleted (EditableComboBox*, int index) { juce::ignoreUnused (index); }
    };

    // Drawings of the popup's buttons; a look-and-feel may implement them. The defaults fill the
    // button's bounds as an ellipse.
    class LookAndFeelMethods
    {
    public:
        virtual void drawAddButton (juce::Graphics&, juce::Button&);
        virtual void drawDeleteButton (juce::Graphics&, juce::Button&);
        virtual void drawItemDeleteButton (juce::Graphics&, juce::Button&);
    };

    using DrawMethod = void (LookAndFeelMethods::*) (juce::Graphics&, juce::Button&);

    explicit EditableComboBox (const juce::String& name = {});
    ~EditableComboBox() override;

    // Opens the popup after the current message, unless one is open.
    void showPopup() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // From 0: the popup is this minus the box's height; negative: as high as its rows need.
    int dropDownHeight = -1;
    juce::Array<int>& getUndeletableItems() { return undeletableItems; }

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    EditablePopupMenu* getPopup() const { return popup.get(); }

    // The popup's modal callback: deletes the popup and selects the result's item (from 0).
    static void popupClosed (int result, EditableComboBox* box);

private:
    friend class EditablePopupMenu;
    struct ShowPopupMessage;
    void openPopup();

    juce::Array<int> undeletableItems;
    juce::ListenerList<Listener> listeners;
    std::unique_ptr<EditablePopupMenu> popup;
    // Set when a click on the box closes the popup: that click's release must not reopen it.
    bool ignoreNextMouseUp = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditableComboBox)
};

// A drawable that paints a button through one of the LookAndFeelMethods of the look-and-feel
// it finds (its own or a parent's), or through the defaults.
class ButtonDrawableAdapter : public juce::Drawable
{
public:
    ButtonDrawableAdapter (juce::DrawableButton* button, EditableComboBox::DrawMethod method);

    void paint (juce::Graphics& g) override;
    std::unique_ptr<juce::Drawable> createCopy() const override;
    juce::Path getOutlineAsPath() const override { return {}; }
    juce::Rectangle<float> getDrawableBounds() const override;

private:
    juce::DrawableButton* button;
    EditableComboBox::LookAndFeelMethods defaultMethods;
    EditableComboBox::DrawMethod drawMethod;
};

// Gives the button adapter images for its normal, disabled and disabled-on states and a
// transparent background.
void setButtonDrawables (juce::DrawableButton& button, EditableComboBox::DrawMethod method);

class EditablePopupMenu : public juce::Component,
                          public juce::Button::Listener,
                          public juce::TextEditor::Listener,
                          public juce::FocusChangeListener
{
public:
    enum Mode
    {
        browsing = 0,
        adding = 1,
        deleting = 2
    };

    // Closes the popup with result -1 (answered after the current event).
    static constexpr int dismissCommandId = 0x0f7a8c6b;

    class ItemComponent : public juce::Component,
                          public juce::Button::Listener
    {
    public:
        class ItemLabel : public juce::Component
        {
        public:
            ItemLabel (EditablePopupMenu& menu, int index, bool deletable);
            void paint (juce::Graphics& g) override;
            void mouseUp (const juce::MouseEvent&) override;

        private:
            EditablePopupMenu& menu;
            int index;
            bool deletable;
        };

        ItemComponent (EditablePopupMenu& menu, int index, bool deletable);
        ~ItemComponent() override;

        void resized() override;
        void buttonClicked (juce::Button*) override;
        void mouseEnter (const juce::MouseEvent&) override { repaintAll(); }
        void mouseExit (const juce::MouseEvent&) override { repaintAll(); }
        void mouseMove (const juce::MouseEvent&) override { repaintAll(); }

        // Shows the delete button while deleting, when deletable.
        void updateDeleteButton();
        bool isDeleteButtonShown() const { return deleteButton.isVisible(); }
        juce::DrawableButton& getDeleteButton() { return deleteButton; }
        int getIndex() const { return index; }

    private:
        void repaintAll();

        EditablePopupMenu& menu;
        int index;
        bool deletable;
        ItemLabel label;
        juce::DrawableButton deleteButton;
        juce::Component content;
        Layout::Section rootSection;
    };

    EditablePopupMenu (EditableComboBox& box, juce::ListenerList<EditableComboBox::Listener>& listeners);
    ~EditablePopupMenu() override;

    int getItemHeight() const;
    void updateItems();

    void resized() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void inputAttemptWhenModal() override;
    void globalFocusChanged (juce::Component* focused) override;
    void handleCommandMessage (int commandId) override;

    void buttonClicked (juce::Button*) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override { finishAdding (true); }
    void textEditorEscapeKeyPressed (juce::TextEditor&) override { close (-1); }

    void startAdding();
    void finishAdding (bool accept);
    void startDeleting();
    void finishDeleting (int index);
    void close (int result);

    int getMode() const { return mode; }
    EditableComboBox& getBox() { return box; }
    juce::DrawableButton& getAddButton() { return addButton; }
    juce::DrawableButton& getDeleteButton() { return deleteButton; }
    juce::TextEditor& getEditor() { return editor; }
    juce::Viewport& getViewport() { return viewport; }
    Layout::Section& getItemsRoot() { return itemsRoot; }
    ItemComponent* getItem (int index);
    int getButtonHeight() const { return buttonHeight; }

private:
    // Sizes what the viewport scrolls and the rows' container inside it alike.
    void setItemsSize (int width, int height);

    EditableComboBox& box;
    juce::ListenerList<EditableComboBox::Listener>& listeners;
    juce::Component content;
    Layout::Section rootSection;
    juce::Viewport viewport;
    juce::Component itemsView;
    juce::Component itemsContainer;
    Layout::Section itemsRoot;
    juce::DrawableButton addButton { "add", juce::DrawableButton::ImageRaw };
    juce::DrawableButton deleteButton { "delete", juce::DrawableButton::ImageRaw };
    juce::TextEditor editor;
    int mode = browsing;
    int buttonHeight = 21;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditablePopupMenu)
};
} // namespace vantor
