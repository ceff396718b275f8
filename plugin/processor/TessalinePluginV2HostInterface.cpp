// TessalinePluginV2: what it tells the host (layouts, ids, channel names) and its state chunk.

#include "processor/EditorStateOwner.h"
#include "processor/TessalineBusLayouts.h"
#include "processor/TessalinePluginV2.h"
#include "processor/TessalineStateChunk.h"

namespace TessalinePitchV2
{

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
const juce::String TessalinePluginV2::getInputChannelName(int channelIndex) const
{
    return juce::String(channelIndex + 1);
}

const juce::String TessalinePluginV2::getOutputChannelName(int channelIndex) const
{
    return juce::String(channelIndex + 1);
}
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

bool TessalinePluginV2::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    return isSupportedBusesLayout(layouts);
}

juce::int32 TessalinePluginV2::getAAXPluginIDForMainBusConfig(const juce::AudioChannelSet& mainInputLayout,
                                                             const juce::AudioChannelSet& mainOutputLayout,
                                                             bool idForAudioSuite) const
{
    if (const auto id = aaxPluginIdFor(mainInputLayout.size(), mainOutputLayout.size(), idForAudioSuite))
        return *id;
    return juce::AudioProcessor::getAAXPluginIDForMainBusConfig(mainInputLayout, mainOutputLayout, idForAudioSuite);
}

// --- state chunk -----------------------------------------------------------------------

void TessalinePluginV2::getStateInformation(juce::MemoryBlock& destination)
{
    TessalineStateChunk::write(*writeStateXml(), destination);
}

std::unique_ptr<juce::XmlElement> TessalinePluginV2::writeStateXml()
{
    auto xml = std::make_unique<juce::XmlElement>(stateRootTag);
    xml->setAttribute("PluginVersion", TessalineStateChunk::pluginVersion);
    xml->setAttribute("BPM", double(shared.bpm.load(std::memory_order_relaxed)));
    xml->setAttribute("Latency", shared.latencySamples.load(std::memory_order_relaxed));
    for (auto* p : getParameters())
        if (auto* t = dynamic_cast<TessalineParameters*>(p))
        {
            // The delay chosen, not the one a narrower range (this rate's latency, this
            // tempo's longest note) limits it to: loading limits it again, and a wider range
            // gives it back.
            if (t == params.feedbackDelay)
                xml->setAttribute(t->getId(), params.feedbackDelay->getChosenValue());
            else if (t == params.linkOffset)
                xml->setAttribute(t->getId(), double(params.linkOffset->getOffset()));
            else
                xml->setAttribute(t->getId(), double(t->getValue()));
        }

    if (auto* editor = dynamic_cast<EditorStateOwner*>(getActiveEditor()))
    {
        // The editor is a GUI object: it writes itself only on the message thread; elsewhere
        // the copy it handed over last stands in.
        if (juce::MessageManager::existsAndIsCurrentThread())
            editor->saveEditorState(*xml->createNewChildElement(editorStateTag));
        else if (auto kept = getKeptEditorState())
            xml->addChildElement(kept.release());
    }
    return xml;
}

void TessalinePluginV2::setStateInformation(const void* data, int sizeInBytes)
{
    // A structurally damaged chunk changes nothing.
    if (const auto element = TessalineStateChunk::parse(data, sizeInBytes))
        readStateXml(*element);
}

void TessalinePluginV2::readStateXml(const juce::XmlElement& element)
{
    // Checked as a whole first: malformed values change nothing.
    if (auto values = TessalineStateChunk::readXml(element))
        applyHostState(*values);
}

void TessalinePluginV2::applyState(ProcessorStateValues& values)
{
    // The latency is the plug-in's own: the next prepare computes it, a chunk cannot set it.
    if (values.bpm.has_value())
        shared.bpm.store(*values.bpm, std::memory_order_relaxed);

    const auto valueOf = [&values](const ParameterDefinition& d)
    { return values.parameters[size_t(d.index)].value_or(d.defaultValue); };
    // The values are the host's: its controller reads them back from the processor, so none is
    // told back, nor are the moves the link and the delay's range make of them.

    // Pitch and timbre are restored unlinked, each exactly; relinking then takes their
    // difference as the offset the chunk was saved with.
    const float linkSwitch = valueOf(dimensionLinkDefinition);
    const bool linked = linkSwitch > 0.5f;
    params.dimensionLinked->setValue(linked ? 0.0f : linkSwitch);
    params.pitch->setValue(valueOf(pitchDefinition));
    params.timbre->setValue(valueOf(timbreDefinition));
    params.voicing->setValue(valueOf(voicingDefinition));
    params.freeze->setValue(valueOf(freezeDefinition));
    // The switch first: the delay's integer value is read in the switch's unit.
    params.delaySynced->setValue(valueOf(delaySyncDefinition));
    params.feedbackDelay->updateTempo();
    applyFeedbackDelay(int(values.parameters[size_t(feedbackDelayDefinition.index)].value_or(
        float(ParameterFeedbackDelayTime::defaultIntegerValue))));
    params.feedback->setValue(valueOf(feedbackDefinition));
    params.dryWet->setValue(valueOf(dryWetDefinition));
    params.linkOffset->setValue(valueOf(linkOffsetDefinition));
    // The saved offset is kept when pitch and timbre agree with it: their difference can be
    // a rounding step off the offset they were moved with.
    if (linked)
        params.dimensionLinked->relink(linkSwitch,
                                       values.parameters[size_t(linkOffsetDefinition.index)]);

    handOverEditorState(std::move(values.editorState));
}

void TessalinePluginV2::applyFeedbackDelay(int v)
{
    auto& delay = *params.feedbackDelay;
    // Converted to the switch's unit, so a row is never read as milliseconds nor milliseconds
    // as a row; it stays the choice (what the next chunk holds), and what is applied is it
    // limited to the range.
    delay.restoreIntegerValue(v);
    delay.postOwnChangeMessage();
}

void TessalinePluginV2::handOverEditorState(std::unique_ptr<juce::XmlElement> editorState)
{
    if (editorState == nullptr)
        return;
    keepEditorState(*editorState);
    // An open editor restores itself on the message thread.
    const auto restoreOpenEditor = [weak = juce::WeakReference<TessalinePluginV2>(this)]
    {
        if (auto* self = weak.get())
            if (auto* editor = dynamic_cast<EditorStateOwner*>(self->getActiveEditor()))
                if (auto kept = self->getKeptEditorState())
                    editor->restoreEditorState(*kept);
    };
    if (juce::MessageManager::existsAndIsCurrentThread())
        restoreOpenEditor();
    else if (juce::MessageManager::getInstanceWithoutCreating() != nullptr && getActiveEditor() != nullptr)
        juce::MessageManager::callAsync(restoreOpenEditor);
}

} // namespace TessalinePitchV2
