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
    child->owner = nullptr;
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

//==============================================================================
InternalStateMasterModul::InternalStateMasterModul (juce::Identifier id, juce::PropertiesFile::Options settingsOptions,
                                                    juce::ValueTree initialData)
    : InternalStateModul (std::move (id), std::move (initialData)), settings (std::move (settingsOptions))
{
}

InternalStateMasterModul::~InternalStateMasterModul() { stopTimer(); }

void InternalStateMasterModul::notifyChanged (juce::String) { save(); }

void InternalStateMasterModul::save()
{
    auto* file = settings.get();
    if (file == nullptr)
        return;

    juce::ValueTree tree (identifier);
    attachTo (tree);
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    file->setValue (identifier.toString(), stream.getMemoryBlock().toBase64Encoding());
    file->saveIfNeeded();
}

void InternalStateMasterModul::timerCallback()
{
    // In a plug-in there is no application object at all.
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        if (app->isInitialising())
            return;
    save();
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
