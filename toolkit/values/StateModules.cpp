#include "toolkit/values/StateModules.h"

namespace vantor
{
SettingsFile::SettingsFile (juce::PropertiesFile::Options optionsToUse) : options (std::move (optionsToUse)) {}

juce::PropertiesFile* SettingsFile::get()
{
    if (file == nullptr)
    {
        if (options.applicationName.isEmpty() && options.folderName.isEmpty())
            return nullptr;
        if (! options.getDefaultFile().getParentDirectory().createDirectory())
            return nullptr;
        file = std::make_unique<juce::PropertiesFile> (options);
    }
    return file.get();
}

//==============================================================================
InternalStateModul::InternalStateModul (juce::Identifier id, juce::ValueTree initialData)
    : identifier (std::move (id)), data (std::move (initialData))
{
}

InternalStateModul::~InternalStateModul()
{
    if (owner != nullptr)
        owner->forgetChild (this);
    // Children outlive us only as loose modules.
    for (auto* child : children)
        if (child->owner == this)
            child->owner = nullptr;
}

void InternalStateModul::forgetChild (InternalStateModul* child) { children.removeAllInstancesOf (child); }

void InternalStateModul::notifyChanged (juce::String name)
{
    if (owner != nullptr)
        owner->notifyChanged (name.isEmpty() ? identifier.toString() : name);
}

void InternalStateModul::addChild (InternalStateModul* child)
{
    if (child == nullptr || child == this)
        return;
    // The child reports its changes here from now on; a previous owner lets it go.
    if (child->owner != nullptr && child->owner != this)
        child->owner->forgetChild (child);
    child->owner = this;
    children.addIfNotAlreadyThere (child);
    if (child->data.isValid() && data.isValid())
        child->attachTo (data.getOrCreateChildWithName (child->identifier, nullptr));
}

void InternalStateModul::attachTo (juce::ValueTree tree)
{
    if (! tree.isValid())
        return;
    if (tree != data)
    {
        tree.removeAllChildren (nullptr);
        if (data.isValid())
        {
            tree.copyPropertiesFrom (data, nullptr);
            for (const auto& child : data)
                tree.appendChild (child.createCopy(), nullptr);
        }
        else
        {
            tree.removeAllProperties (nullptr);
        }
        data = tree;
    }
    for (auto* child : children)
        child->attachTo (data.getOrCreateChildWithName (child->identifier, nullptr));
}

juce::ValueTree InternalStateModul::createSnapshot() const
{
    juce::ValueTree tree (identifier);
    if (data.isValid())
    {
        tree.copyPropertiesFrom (data, nullptr);
        for (const auto& child : data)
            tree.appendChild (child.createCopy(), nullptr);
    }
    for (auto* child : children)
    {
        auto snapshot = child->createSnapshot();
        const auto existing = tree.getChildWithName (child->identifier);
        if (existing.isValid())
        {
            const auto index = tree.indexOf (existing);
            tree.removeChild (index, nullptr);
            tree.addChild (snapshot, index, nullptr);
        }
        else
        {
            tree.appendChild (snapshot, nullptr);
        }
    }
    return tree;
}

//==============================================================================
InternalStateMasterModul::InternalStateMasterModul (juce::Identifier id, juce::PropertiesFile::Options settingsOptions,
                                                    juce::ValueTree initialData)
    : InternalStateModul (std::move (id), std::move (initialData)), settings (std::move (settingsOptions))
{
    // The root always has a tree, so that its children's data live in it and every change
    // made through a handle of the tree reaches the listener below.
    if (! data.isValid())
        data = juce::ValueTree (identifier);
    data.addListener (this);
}

InternalStateMasterModul::~InternalStateMasterModul()
{
    data.removeListener (this);
    // A change made in the last moments before the master goes (an editor or the host closing)
    // is written now rather than lost with the timer.
    if (isTimerRunning())
        save();
    stopTimer();
}

void InternalStateMasterModul::notifyChanged (juce::String) { save(); }

void InternalStateMasterModul::save()
{
    stopTimer();
    auto* file = settings.get();
    if (file == nullptr)
        return;

    // A copy: the modules keep their trees, so handles taken from them stay live.
    juce::MemoryOutputStream stream;
    createSnapshot().writeToStream (stream);
    file->setValue (identifier.toString(), stream.getMemoryBlock().toBase64Encoding());
    file->saveIfNeeded();
}

void InternalStateMasterModul::timerCallback()
{
    // In a plug-in there is no application object at all; an application still starting up
    // is asked again at the next tick.
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        if (app->isInitialising())
            return;
    save();
}

void InternalStateMasterModul::scheduleSave()
{
    if (! isTimerRunning())
        startTimer (saveDelayMs);
}

//==============================================================================
KeyMappingAutoSaver::KeyMappingAutoSaver (juce::KeyPressMappingSet& mappingSet, juce::PropertiesFile::Options settingsOptions)
    : mappings (mappingSet), settings (std::move (settingsOptions))
{
    mappings.addChangeListener (this);
}

KeyMappingAutoSaver::~KeyMappingAutoSaver() { mappings.removeChangeListener (this); }

void KeyMappingAutoSaver::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &mappings)
        return;
    if (auto* file = settings.get())
    {
        if (auto xml = mappings.createXml (false))
        {
            file->setValue ("KeyMapping", xml.get());
            file->saveIfNeeded();
        }
    }
}
} // namespace vantor
