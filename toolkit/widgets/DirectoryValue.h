#pragma once
// A stored value, an editable and cancellable copy of a stored directory, and the synchroniser
// that keeps a text editor and such a copy in step. Message thread.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{
template <typename T>
class AbstractValue
{
public:
    virtual ~AbstractValue() = default;
    virtual T getValue() { return T(); }
    virtual void setValue (T) {}
};

template <typename T>
class SaveAndCancelableValue;

// The directory being edited (current) moves away from the stored one (source) with each
// setValue; cancel returns to it. The source is never written here.
template <>
class SaveAndCancelableValue<juce::File>
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void valueChanged (SaveAndCancelableValue& value) = 0;
        virtual void valueBeingDeleted (SaveAndCancelableValue&) {}
    };

    // The source must outlive the value.
    explicit SaveAndCancelableValue (AbstractValue<juce::File>& source);
    ~SaveAndCancelableValue();

    // Paths compare as file names do on this platform (case-sensitive on Linux).
    void setValue (const juce::File& file);
    const juce::File& getValue() const { return current; }
    void cancel();
    // Newest listener first; listeners may remove themselves or others during the call.
    void notifyValueChanged();

    void addListener (Listener* listener);
    void removeListener (Listener* listener);
    int getNumListeners() const { return (int) listeners.size(); }

    AbstractValue<juce::File>& getSource() const { return *source; }
    juce::Array<juce::File>& getSavedValues() { return savedValues; }

private:
    AbstractValue<juce::File>* source;
    juce::File current;
    juce::Array<juce::File> savedValues;
    std::vector<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE (SaveAndCancelableValue)
};

// Keeps the editor's text and the value's directory in step: Return takes a valid path (an
// invalid one asks through an error dialog), Escape cancels, losing focus shows the value.
// It owns itself: create it with new; it deletes itself with its editor or its value.
class DirectoryPathEditorValueSyncronizer : public juce::TextEditor::Listener,
                                            public SaveAndCancelableValue<juce::File>::Listener,
                                            public juce::ComponentListener
{
public:
    DirectoryPathEditorValueSyncronizer (juce::TextEditor& editor, SaveAndCancelableValue<juce::File>& value);
    ~DirectoryPathEditorValueSyncronizer() override;

    void textEditorTextChanged (juce::TextEditor&) override {}
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

    void valueChanged (SaveAndCancelableValue<juce::File>& value) override;
    void valueBeingDeleted (SaveAndCancelableValue<juce::File>& value) override;
    void componentBeingDeleted (juce::Component& component) override;

    // Shows the "Set Path" error dialog without waiting for it (modal loops are off). When it
    // closes, "OK" gives true; "Cancel" or Escape returns the value to its source, notifies
    // and gives false. onClosed is not called when the synchroniser is gone by then.
    void showInvalidPathDialog (std::function<void (bool accepted)> onClosed);
    bool isDialogShowing() const { return dialogShowing; }

    // Whether the path is legal and its directory (the path's own, or its parent's) has no
    // read-only "dummy.txt". Nothing on disk is changed.
    static bool isValidDirectoryPath (const juce::String& path);

private:
    juce::TextEditor& editor;
    SaveAndCancelableValue<juce::File>& value;
    bool dialogShowing = false;
    bool editorBeingDeleted = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DirectoryPathEditorValueSyncronizer)
    JUCE_DECLARE_NON_COPYABLE (DirectoryPathEditorValueSyncronizer)
};
} // namespace vantor
