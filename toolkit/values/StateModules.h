#pragma once
// A tree of state modules whose data trees are saved together into the application's settings,
// and a saver of key mappings. Settings live in a juce::PropertiesFile made from explicit
// options on first use (a plug-in has no application object to ask). Message thread only.

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{
// Opens the settings file from its options on first use; null when its folder cannot be made.
class SettingsFile
{
public:
    explicit SettingsFile (juce::PropertiesFile::Options options);
    juce::PropertiesFile* get();

private:
    juce::PropertiesFile::Options options;
    std::unique_ptr<juce::PropertiesFile> file;
};

class InternalStateModul
{
public:
    // data may be invalid: the module then holds no values of its own.
    InternalStateModul (juce::Identifier identifier, juce::ValueTree data = {});
    // Tells its owner to forget it.
    virtual ~InternalStateModul();

    // The owner is told the name, or this module's identifier when the name is empty.
    virtual void notifyChanged (juce::String name);
    // Not owned. The child's own data moves into this module's subtree of its identifier, and
    // this module becomes the child's owner (its former owner forgets it).
    virtual void addChild (InternalStateModul* child);

    void setOwner (InternalStateModul* newOwner) { owner = newOwner; }
    InternalStateModul* getOwner() const { return owner; }
    const juce::Identifier& getIdentifier() const { return identifier; }
    juce::ValueTree& getData() { return data; }
    const juce::Array<InternalStateModul*>& getChildren() const { return children; }

    // The tree takes this module's data and its children's, and the modules now write into it.
    void attachTo (juce::ValueTree tree);
    // A copy of this module's data with its children's, named by its identifier; a child
    // without data gives an empty subtree. The modules' own trees are left as they are.
    juce::ValueTree createSnapshot() const;

protected:
    void forgetChild (InternalStateModul* child);

    juce::Identifier identifier;
    juce::ValueTree data;
    InternalStateModul* owner = nullptr;
    juce::Array<InternalStateModul*> children;

    JUCE_DECLARE_NON_COPYABLE (InternalStateModul)
};

// The root: saves the whole tree as Base64 of the streamed tree under its identifier, at once
// when a module notifies a change, and by itself shortly after any change made through its
// tree (its children's data live in it). Saving copies the tree: handles taken from the
// modules' trees (ValueTree, Value, listeners) stay live across saves.
class InternalStateMasterModul : public InternalStateModul,
                                 public juce::Timer,
                                 private juce::ValueTree::Listener
{
public:
    InternalStateMasterModul (juce::Identifier identifier, juce::PropertiesFile::Options settingsOptions,
                              juce::ValueTree data = {});
    ~InternalStateMasterModul() override;

    void notifyChanged (juce::String name) override;
    virtual bool isMaster() const { return true; }

    // Nothing is stored when the settings file cannot be opened.
    void save();
    juce::PropertiesFile* getSettings() { return settings.get(); }

    void timerCallback() override;

    // How long after a change in the tree the master saves by itself.
    static constexpr int saveDelayMs = 500;

private:
    void scheduleSave();
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { scheduleSave(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { scheduleSave(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { scheduleSave(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { scheduleSave(); }

    SettingsFile settings;
};

// Stores its mapping set's XML under "KeyMapping" whenever the set changes.
class KeyMappingAutoSaver : public juce::ChangeListener
{
public:
    KeyMappingAutoSaver (juce::KeyPressMappingSet& mappings, juce::PropertiesFile::Options settingsOptions);
    ~KeyMappingAutoSaver() override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    juce::PropertiesFile* getSettings() { return settings.get(); }

private:
    juce::KeyPressMappingSet& mappings;
    SettingsFile settings;
};
} // namespace vantor
