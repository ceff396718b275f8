// The directory value, its editor synchroniser (Return, the invalid-path dialog, Escape, focus,
// lifetime) and the directory check.

#include <sys/stat.h>

#include "GuiTestSupport.h"
#include "toolkit/Dialog.h"
#include "toolkit/widgets/DirectoryValue.h"

using namespace vantor;
using namespace vantor::test;

namespace
{
// A source whose value is the file it was built with; tests compare against its file field to show
// that cancel returns to it and that nothing writes to it.
struct FixedSource : AbstractValue<juce::File>
{
    explicit FixedSource (juce::File f) : file (std::move (f)) {}
    juce::File getValue() override { return file; }
    juce::File file;
};

// Logs its id into a shared vector on each change, so the vector's order is the order in which the
// value told its listeners; onChange runs after the id is logged, letting a test change the
// listener set in the middle of a round.
struct Recorder : SaveAndCancelableValue<juce::File>::Listener
{
    Recorder (std::vector<int>& l, int i) : log (l), id (i) {}
    void valueChanged (SaveAndCancelableValue<juce::File>&) override
    {
        log.push_back (id);
        if (onChange)
            onChange();
    }
    std::vector<int>& log;
    int id;
    std::function<void()> onChange;
};

// Returns the first top-level desktop component that is a Dialog, or nullptr; tests use it to find
// the open dialog and, through pumpUntil, to wait for it to close.
Dialog* findDialog()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* d = dynamic_cast<Dialog*> (desktop.getComponent (i)))
            return d;
    return nullptr;
}

// Clicks the centre of the first button whose text matches exactly; when none matches it records a
// non-fatal failure and clicks nothing.
void clickDialogButton (Dialog& dialog, const juce::String& text)
{
    for (int i = 0; i < dialog.getNumButtons(); ++i)
        if (dialog.getButton (i)->getButtonText() == text)
        {
            sendClick (dialog, dialog.getButton (i)->getBounds().getCentre());
            return;
        }
    ADD_FAILURE() << "no button " << text;
}

// A scratch folder: TemporaryFile only supplies an unused path, which the constructor turns into a
// directory and the destructor removes with all it holds.
struct TempTree
{
    juce::TemporaryFile temp;
    juce::File root = temp.getFile();
    TempTree() { root.createDirectory(); }
    ~TempTree()
    {
        // Read-only files inside are removed by the owner's write bit on the folder.
        root.deleteRecursively();
    }
    // Creates the named child directory and returns its path, so asking for "b" twice gives equal
    // files to compare.
    juce::File dir (const juce::String& name) const
    {
        auto d = root.getChildFile (name);
        d.createDirectory();
        return d;
    }
};

// A window with the path editor and a second focusable component after it.
struct SynchroniserFixture : ::testing::Test
{
    // Members initialise in declaration order, so the tree exists before sourceDir and otherDir
    // are made inside it, and both exist before source and value take sourceDir.
    TempTree tree;
    juce::File sourceDir = tree.dir ("source");
    juce::File otherDir = tree.dir ("other");
    FixedSource source { sourceDir };
    // Held by pointer so a test can delete the value while the editor still exists.
    std::unique_ptr<SaveAndCancelableValue<juce::File>> value =
        std::make_unique<SaveAndCancelableValue<juce::File>> (source);
    std::unique_ptr<TestWindow> window = std::make_unique<TestWindow> (juce::Rectangle<int> (80, 80, 400, 200));
    // Held by pointer so a test can delete the editor, and its synchroniser with it, while the
    // dialog or the value remain.
    std::unique_ptr<juce::TextEditor> editor = std::make_unique<juce::TextEditor>();
    juce::TextEditor next;

    void SetUp() override
    {
        window->addAndMakeVisible (*editor);
        window->addAndMakeVisible (next);
        editor->setBounds (10, 10, 380, 24);
        next.setBounds (10, 50, 380, 24);
        editor->setExplicitFocusOrder (1);
        next.setExplicitFocusOrder (2);
        // The synchroniser is created with new and not stored;
        // SynchroniserLivesAsLongAsItsEditorAndValue shows it stops listening once its editor is
        // deleted.
        new DirectoryPathEditorValueSyncronizer (*editor, *value);
        // Pushes the source's directory into the editor now; the first synchroniser test expects
        // the editor to start with sourceDir's full path.
        value->notifyValueChanged();
        pumpMessages (20);
        editor->grabKeyboardFocus();
        pumpMessages();
    }
    void TearDown() override
    {
        // A dialog still open, for example after an assertion ended a test early, is deleted
        // before the editor and window go.
        if (auto* d = findDialog())
            delete d;
        // The editor goes before the window holding it; the final pump handles whatever their
        // deletion queued.
        editor.reset();
        window.reset();
        pumpMessages();
    }
    void typeAndReturn (const juce::String& text)
    {
        // The true flag sends the change message as typing would; taking the focus again makes
        // sure the Return that sendKey sends through the window reaches this editor.
        editor->setText (text, true);
        editor->grabKeyboardFocus();
        sendKey (*window, juce::KeyPress (juce::KeyPress::returnKey));
    }
};
} // namespace

TEST (DirectoryValue, NotifiesNewestFirstOnlyOnChangeAndCancelReturnsToSource)
{
    TempTree tree;
    FixedSource source (tree.dir ("a"));
    std::vector<int> log;
    // The listeners outlive the value: it tells those still listening that it goes.
    Recorder first (log, 1), second (log, 2), third (log, 3);
    // Listeners added as 1, 2, 3 must be told 3, 2, 1: the newest first.
    SaveAndCancelableValue<juce::File> value (source);
    value.addListener (&first);
    value.addListener (&second);
    value.addListener (&third);

    value.setValue (tree.dir ("b"));
    EXPECT_EQ (log, (std::vector<int> { 3, 2, 1 }));
    EXPECT_EQ (value.getValue(), tree.root.getChildFile ("b"));

    log.clear();
    // The same directory, built again from its path, tells nobody.
    value.setValue (tree.root.getChildFile ("b"));
    EXPECT_TRUE (log.empty());

    // File names are case-sensitive here: another spelling is another directory.
    value.setValue (tree.root.getChildFile ("B"));
    EXPECT_EQ (log.size(), 3u);

    // A listener that removes itself and an older one does not break the round.
    log.clear();
    // During cancel's round the newest listener removes itself and the next one; the expected {3,
    // 1} shows the removed second is skipped and the oldest is still told once.
    third.onChange = [&] { value.removeListener (&third); value.removeListener (&second); };
    // A saved entry is added only to show that cancel empties the saved values as well as
    // restoring the source's directory.
    value.getSavedValues().add (tree.root);
    value.cancel();
    EXPECT_EQ (log, (std::vector<int> { 3, 1 }));
    EXPECT_EQ (value.getValue(), source.file);
    EXPECT_TRUE (value.getSavedValues().isEmpty());
    EXPECT_EQ (source.file, tree.root.getChildFile ("a")); // the source is never written
}

// The folders differ only in what sits at dummy.txt: a read-only file makes the folder invalid,
// while a writable file or a folder by that name leaves it valid; plain has nothing there.
TEST (DirectoryValue, ValidDirectoryPaths)
{
    TempTree tree;
    const auto plain = tree.dir ("plain");
    const auto locked = tree.dir ("locked");
    const auto writable = tree.dir ("writable");
    const auto folderProbe = tree.dir ("folderProbe");
    locked.getChildFile ("dummy.txt").replaceWithText ("x");
    ::chmod (locked.getChildFile ("dummy.txt").getFullPathName().toRawUTF8(), 0444);
    writable.getChildFile ("dummy.txt").replaceWithText ("x");
    folderProbe.getChildFile ("dummy.txt").createDirectory();

    // A missing last part is judged by its folder, so missing.wav under locked fails like locked
    // itself; '*', '?' and ':' in a name, an 1100-character name, a relative path and the empty
    // string all fail.
    const struct
    {
        juce::String path;
        bool valid;
    } cases[] = {
        { plain.getFullPathName(), true },
        { locked.getFullPathName(), false },
        { writable.getFullPathName(), true },
        { folderProbe.getFullPathName(), true },
        { plain.getChildFile ("missing.wav").getFullPathName(), true },  // judged by its parent
        { locked.getChildFile ("missing.wav").getFullPathName(), false },
        { tree.root.getChildFile ("not yet").getFullPathName(), true },
        { plain.getFullPathName() + "/a*b", false },
        { plain.getFullPathName() + "/what?", false },
        { plain.getFullPathName() + "/x:y", false },
        { plain.getFullPathName() + "/" + juce::String::repeatedString ("n", 1100), false },
        { "relative/path", false },
        { "", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        EXPECT_EQ (DirectoryPathEditorValueSyncronizer::isValidDirectoryPath (c.path), c.valid);
    }
    // Nothing was created or removed.
    EXPECT_FALSE (plain.getChildFile ("dummy.txt").exists());
    EXPECT_TRUE (locked.getChildFile ("dummy.txt").existsAsFile());
}

// A valid path ending in a slash is taken as otherDir itself: the editor shows it without the
// slash, caret at the start, nothing selected, and no dialog opens.
TEST_F (SynchroniserFixture, ReturnTakesAValidPathWithTheCaretAtTheStart)
{
    EXPECT_EQ (editor->getText(), sourceDir.getFullPathName());
    typeAndReturn (otherDir.getFullPathName() + "/");
    EXPECT_EQ (value->getValue(), otherDir);
    EXPECT_EQ (editor->getText(), otherDir.getFullPathName());
    EXPECT_EQ (editor->getCaretPosition(), 0);
    EXPECT_TRUE (editor->getHighlightedRegion().isEmpty());
    EXPECT_EQ (findDialog(), nullptr);
}

TEST_F (SynchroniserFixture, InvalidPathOkKeepsTheTextWithTheCaretAtTheEnd)
{
    // The value is moved off the source first, so keeping it (OK) and cancelling it back to the
    // source give different results.
    value->setValue (otherDir);
    const auto bad = sourceDir.getFullPathName() + "/a*b";
    typeAndReturn (bad);

    auto* dialog = findDialog();
    ASSERT_NE (dialog, nullptr);
    // The '*' makes Return open an error dialog titled "Set Path" with OK first and Cancel second.
    EXPECT_EQ (dialog->getKind(), Dialog::error);
    EXPECT_EQ (dialog->getTitle().getText(), "Set Path");
    ASSERT_EQ (dialog->getNumButtons(), 2);
    EXPECT_EQ (dialog->getButton (0)->getButtonText(), "OK");
    EXPECT_EQ (dialog->getButton (1)->getButtonText(), "Cancel");
    // The dialog takes the focus; the rejected text stays.
    EXPECT_EQ (editor->getText(), bad);

    clickDialogButton (*dialog, "OK");
    ASSERT_TRUE (pumpUntil ([] { return findDialog() == nullptr; }));
    EXPECT_EQ (editor->getText(), bad);
    // OK leaves the rejected text for editing with the caret after its last character, nothing
    // selected and the value untouched.
    EXPECT_EQ (editor->getCaretPosition(), bad.length());
    EXPECT_TRUE (editor->getHighlightedRegion().isEmpty());
    EXPECT_EQ (value->getValue(), otherDir);

    auto image = renderComponent (*window);
    // The text holds the temporary folder's name, another on every run.
    saveSnapshot (image, "toolkit/widgets/path_editor_after_ok", { editor->getBounds().reduced (2) });
}

TEST_F (SynchroniserFixture, InvalidPathCancelShowsTheSourceAgain)
{
    value->setValue (otherDir);
    typeAndReturn ("/tmp/what?");
    auto* dialog = findDialog();
    ASSERT_NE (dialog, nullptr);
    saveSnapshot (renderComponent (*dialog), "toolkit/widgets/set_path_dialog");

    clickDialogButton (*dialog, "Cancel");
    ASSERT_TRUE (pumpUntil ([] { return findDialog() == nullptr; }));
    // Cancel cancels the value back to the source, shows the source path again and leaves the
    // editor without the focus.
    EXPECT_EQ (value->getValue(), sourceDir);
    EXPECT_EQ (editor->getText(), sourceDir.getFullPathName());
    EXPECT_FALSE (editor->hasKeyboardFocus (true));
}

// The dialog ends after the Return handler: an editor deleted meanwhile (and with it the
// synchroniser) is not touched, and the value is left alone.
TEST_F (SynchroniserFixture, DialogEndingAfterTheEditorIsGoneTouchesNothing)
{
    value->setValue (otherDir);
    typeAndReturn ("/tmp/a|b");
    auto* dialog = findDialog();
    ASSERT_NE (dialog, nullptr);

    // Deleting the editor takes the synchroniser's listener off the value, so the Cancel click
    // below leaves the value at otherDir.
    editor.reset();
    EXPECT_EQ (value->getNumListeners(), 0);
    clickDialogButton (*dialog, "Cancel");
    ASSERT_TRUE (pumpUntil ([] { return findDialog() == nullptr; }));
    EXPECT_EQ (value->getValue(), otherDir);
}

TEST_F (SynchroniserFixture, EscapeCancelsAndNotifiesEvenWithoutAChange)
{
    std::vector<int> log;
    Recorder recorder (log, 7);
    value->addListener (&recorder);

    // Escape with the value never changed still tells the listener once and puts back the source
    // path with the caret at 0.
    editor->setText ("typing", true);
    sendKey (*window, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (log, std::vector<int> { 7 });
    EXPECT_EQ (editor->getText(), sourceDir.getFullPathName());
    EXPECT_TRUE (editor->getHighlightedRegion().isEmpty());
    EXPECT_EQ (editor->getCaretPosition(), 0);

    log.clear();
    value->setValue (otherDir);
    sendKey (*window, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (value->getValue(), sourceDir);
    EXPECT_EQ (log, (std::vector<int> { 7, 7, 7 })); // set, cancel's change, the notification
    // The recorder lives on the stack, so it leaves the value, which outlives the test body,
    // before it goes.
    value->removeListener (&recorder);
}

TEST_F (SynchroniserFixture, LosingFocusShowsTheValue)
{
    value->setValue (otherDir);
    editor->setText ("half typed", true);
    // Moving the focus drops the half-typed text without committing it: the editor shows the value
    // again.
    next.grabKeyboardFocus();
    pumpMessages();
    EXPECT_EQ (editor->getText(), otherDir.getFullPathName());
    EXPECT_EQ (value->getValue(), otherDir);
}

TEST_F (SynchroniserFixture, SynchroniserLivesAsLongAsItsEditorAndValue)
{
    // The fixture's synchroniser is the value's only listener.
    EXPECT_EQ (value->getNumListeners(), 1);
    editor.reset();
    EXPECT_EQ (value->getNumListeners(), 0);

    // Deleting the value instead leaves the editor without a synchroniser: Return does nothing.
    juce::TextEditor second;
    window->addAndMakeVisible (second);
    // A second synchroniser, on a stack editor, raises the count back to 1.
    new DirectoryPathEditorValueSyncronizer (second, *value);
    EXPECT_EQ (value->getNumListeners(), 1);
    value.reset();
    second.setText ("/tmp/a*b", false);
    second.grabKeyboardFocus();
    // With the value gone, Return on an invalid path ('*') opens no dialog.
    sendKey (*window, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (findDialog(), nullptr);
    window->removeChildComponent (&second);
}
