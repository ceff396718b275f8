#pragma once
// A message dialog: a Panel with the icon of its kind, a title, a message and a row of buttons,
// each closing the dialog with its own return value. Kinds: 0 information, 1 warning, 2 error,
// 3 plain (no icon). It sizes itself to its text (clipped to the display) when laid out.
//
// Needs a vntLookAndFeel as its effective look-and-feel. Message thread, except showMessage.

#include <juce_gui_basics/juce_gui_basics.h>

#include "toolkit/Panel.h"

namespace vantor
{
class Dialog : public Panel,
               public juce::Button::Listener
{
public:
    enum Kind
    {
        information = 0,
        warning = 1,
        error = 2,
        plain = 3
    };

    Dialog (const juce::String& title, const juce::String& message, int kind, juce::Component* owner);
    ~Dialog() override;

    // Appends a button (owned by the dialog) that closes it with returnValue.
    juce::TextButton* addButton (const juce::String& text, int returnValue);

    // Shows a dialog that deletes itself when dismissed, with an "OK" button (value 1) for
    // kinds 0 and 2. From another thread the showing is posted to the message thread and the
    // call returns at once; the owner must then outlive the call. Any thread.
    static void showMessage (const juce::String& title, const juce::String& message, int kind, juce::Component* owner);

    virtual const juce::TextLayout& getMessageLayout() const { return messageLayout; }

    int getKind() const { return kind; }
    int getNumButtons() const { return buttons.size(); }
    juce::TextButton* getButton (int index) const { return buttons[index]; }
    const juce::AttributedString& getTitle() const { return title; }
    juce::Rectangle<int> getMessageArea() const { return messageArea; }
    // The size the text asks for: the title and message in the title font, at least 200 wide.
    juce::Rectangle<int> getPreferredBounds() const;

    void buttonClicked (juce::Button* button) override;
    void parentHierarchyChanged() override;
    void focusGained (FocusChangeType cause) override;
    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    juce::TextButton* findLowestValueButton() const;

    juce::AttributedString title;
    juce::AttributedString message;
    juce::TextLayout messageLayout;
    juce::OwnedArray<juce::TextButton> buttons;
    juce::Rectangle<int> messageArea;
    int kind;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Dialog)
};

// The icon of the dialog's kind from its look-and-feel; a null image for kind 3, an unknown
// kind or a look-and-feel that is not a vntLookAndFeel.
juce::Image getDialogIcon (const Dialog& dialog);
// The width the dialog's title wraps at, the same for laying the dialog out and drawing it.
float getDialogTitleWidth (const Dialog& dialog);
// Draws the icon and the title; returns the title's area (the message goes below it).
juce::Rectangle<float> drawDialogHeader (juce::Graphics& g, const Dialog& dialog, const juce::AttributedString& title);
// Where the message goes beside the icon.
juce::Rectangle<int> getDialogMessageArea (const Dialog& dialog);
} // namespace vantor
