/*
 * Keeps a directory path typed into a juce::TextEditor and an editable copy of a stored directory
 * in step. SaveAndCancelableValue holds the copy, reverts it to its source on cancel, and tells
 * its listeners, newest first, about each change and about its own deletion. The synchroniser
 * listens to the editor, to the editor as a component, and to the value. Return validates the text
 * and writes it into the value, whose notification writes the full path back into the editor.
 * Escape and the invalid-path dialog's Cancel revert the value, and the synchroniser deletes
 * itself when either the editor or the value goes away.
 */
#include "toolkit/widgets/DirectoryValue.h"

#include <sys/stat.h>

#include "toolkit/Dialog.h"
#include "toolkit/NewestFirst.h"

namespace vantor
{
// The copy starts equal to the source, and the source is read again only by cancel.
SaveAndCancelableValue<juce::File>::SaveAndCancelableValue (AbstractValue<juce::File>& s)
    : source (&s), current (s.getValue())
{
}

SaveAndCancelableValue<juce::File>::~SaveAndCancelableValue()
{
    // Listeners may delete themselves (and leave the list) while they are told.
    callNewestFirst (listeners, [this] (Listener& l) { l.valueBeingDeleted (*this); });
}

void SaveAndCancelableValue<juce::File>::setValue (const juce::File& file)
{
    // An unchanged directory sends no notification, so listeners only hear about real changes.
    if (file == current)
        return;
    current = file;
    notifyValueChanged();
}

void SaveAndCancelableValue<juce::File>::cancel()
{
    setValue (source->getValue());
    // Reverting also drops every saved value and releases their storage.
    savedValues.clear();
    savedValues.minimiseStorageOverheads();
}

void SaveAndCancelableValue<juce::File>::notifyValueChanged()
{
    callNewestFirst (listeners, [this] (Listener& l) { l.valueChanged (*this); });
}

void SaveAndCancelableValue<juce::File>::addListener (Listener* listener)
{
    // Null and already registered listeners are ignored, so each listener is told at most once per
    // notification.
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void SaveAndCancelableValue<juce::File>::removeListener (Listener* listener)
{
    // Removes every occurrence of the listener; an unregistered one leaves the list as it is.
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

//==============================================================================
DirectoryPathEditorValueSyncronizer::DirectoryPathEditorValueSyncronizer (juce::TextEditor& e,
                                                                          SaveAndCancelableValue<juce::File>& v)
    : editor (e), value (v)
{
    editor.addListener (this);
    editor.addComponentListener (this);
    value.addListener (this);
}

DirectoryPathEditorValueSyncronizer::~DirectoryPathEditorValueSyncronizer()
{
    // While the editor is being deleted only its Component part is left to unregister from.
    if (! editorBeingDeleted)
        editor.removeListener (this);
    editor.removeComponentListener (this);
    value.removeListener (this);
}

void DirectoryPathEditorValueSyncronizer::textEditorReturnKeyPressed (juce::TextEditor&)
{
    const auto text = editor.getText();
    // A valid path goes into the value, and the value's notification replaces the editor text with
    // the full path name before the selection is cleared.
    if (isValidDirectoryPath (text))
    {
        value.setValue (juce::File (text));
        editor.setHighlightedRegion ({ 0, 0 });
        return;
    }

    // The dialog ends after this handler has returned; by then the editor or the value (and
    // with them this object) may be gone, so the ending looks us up again.
    juce::WeakReference<DirectoryPathEditorValueSyncronizer> self (this);
    showInvalidPathDialog ([self] (bool accepted)
                           {
                               auto* s = self.get();
                               if (s == nullptr)
                                   return;
                               if (accepted)
                                   s->editor.moveCaretToEnd();
                               else
                                   s->editor.moveKeyboardFocusToSibling (true);
                           });
}

void DirectoryPathEditorValueSyncronizer::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    // cancel notifies only when the value actually moves back. The explicit notification also
    // rewrites the editor when the value already equals its source, which discards the typed text.
    value.cancel();
    value.notifyValueChanged();
    editor.setHighlightedRegion ({ 0, 0 });
}

void DirectoryPathEditorValueSyncronizer::textEditorFocusLost (juce::TextEditor&)
{
    // While the invalid-path dialog is up, focus leaves the editor, and resetting the text then
    // would replace the path the user is being asked about.
    if (dialogShowing)
        return;
    // Sends the editor's own change notification, unlike valueChanged, which sets the text
    // silently.
    editor.setText (value.getValue().getFullPathName(), true);
    editor.setHighlightedRegion ({ 0, 0 });
}

void DirectoryPathEditorValueSyncronizer::valueChanged (SaveAndCancelableValue<juce::File>&)
{
    editor.setText (value.getValue().getFullPathName(), false);
}

void DirectoryPathEditorValueSyncronizer::valueBeingDeleted (SaveAndCancelableValue<juce::File>&)
{
    delete this;
}

void DirectoryPathEditorValueSyncronizer::componentBeingDeleted (juce::Component& component)
{
    // Deletion notices for any other component are ignored.
    if (&component != &editor)
        return;
    editorBeingDeleted = true;
    delete this;
}

void DirectoryPathEditorValueSyncronizer::showInvalidPathDialog (std::function<void (bool)> onClosed)
{
    auto* dialog = new Dialog ("Set Path", "Invalid path. Please enter a valid path", Dialog::error, nullptr);
    dialog->addButton ("OK", 1);
    dialog->addButton ("Cancel", 0);

    // Saved so that a dialog opened while another is showing restores the flag it found instead of
    // clearing it.
    const auto wasShowing = dialogShowing;
    dialogShowing = true;

    juce::WeakReference<DirectoryPathEditorValueSyncronizer> self (this);
    dialog->runModal ({}, [self, wasShowing, onClosed = std::move (onClosed)] (int result)
                      {
                          auto* s = self.get();
                          if (s == nullptr)
                              return;
                          // Result 0 comes from Cancel or Escape: the value reverts to its source,
                          // and the notification rewrites the editor text.
                          if (result == 0)
                          {
                              s->value.cancel();
                              s->value.notifyValueChanged();
                          }
                          // A listener of the value may have deleted us.
                          if ((s = self.get()) == nullptr)
                              return;
                          s->dialogShowing = wasShowing;
                          if (onClosed)
                              onClosed (result != 0);
                      });
}

bool DirectoryPathEditorValueSyncronizer::isValidDirectoryPath (const juce::String& path)
{
    // A relative or empty path names no directory of its own here.
    if (! juce::File::isAbsolutePath (path))
        return false;

    const juce::File f (path);
    const auto full = f.getFullPathName();
    // Rejects any path that createLegalPathName would alter.
    if (full != juce::File::createLegalPathName (full))
        return false;

    // An existing directory is judged by itself, and a file or a path that does not exist yet by
    // its parent.
    const auto dir = f.isDirectory() ? f : f.getParentDirectory();
    const auto probe = dir.getChildFile ("dummy.txt");

    // Judged by the permission bits: write access is always granted to root.
    struct stat info {};
    // A missing dummy.txt (stat fails) counts as valid, and so does a directory of that name. Only
    // an existing non-directory entry is tested, by its owner-write bit.
    if (::stat (probe.getFullPathName().toRawUTF8(), &info) != 0)
        return true;
    if (S_ISDIR (info.st_mode))
        return true;
    return (info.st_mode & S_IWUSR) != 0;
}
} // namespace vantor
