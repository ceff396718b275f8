// The system report and its copy to the clipboard.
#include "BareProcessor.h"
#include "toolkit/BasePeer.h"
#include "toolkit/SystemInformation.h"

#include <gtest/gtest.h>

namespace
{
/** A processor as a plug-in wrapper of the given type builds it. */
struct ReportProcessor : vnttest::BareProcessor
{
    // The report reads the processor's name through this override, so the test processor needs
    // one.
    const juce::String getName() const override { return "Report"; }
};

// AudioProcessor's constructor takes its wrapper type from the static value set by
// setTypeOfNextNewPlugin, so the type has to be set before make_unique runs.
std::unique_ptr<ReportProcessor> makeProcessor (juce::AudioProcessor::WrapperType type)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto processor = std::make_unique<ReportProcessor>();
    // Resetting to Undefined keeps any processor built later in the run from also taking this
    // wrapper type.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

// Collects the names in the element's own attribute order, so the comparison below checks the
// order as well as the set of names.
juce::StringArray attributeNames (const juce::XmlElement& xml)
{
    juce::StringArray names;

    for (int i = 0; i < xml.getNumAttributes(); ++i)
        names.add (xml.getAttributeName (i));

    return names;
}

// The clipboard copy gets its processor only through getAudioProcessor; a null pointer here gives
// the processor-less report.
struct TestPeer : vantor::BasePeer
{
    juce::AudioProcessor* getAudioProcessor() override { return processor; }
    juce::AudioProcessor* processor = nullptr;
};
} // namespace

// A VST3 processor is passed, so the report includes the plug-in attributes.
TEST (SystemReport, PluginReportListsEveryAttributeInOrder)
{
    const auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    const auto text = vantor::systemInformation ("TessalinePitchV2", "2.2.0+294fa7f", processor.get());

    // The declaration must end in CRLF, and the next check confirms that every line break in the
    // text is a CRLF pair.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    // More than five lines shows that the thirteen attributes are spread over several lines rather
    // than written on one.
    EXPECT_GT (juce::StringArray::fromLines (text).size(), 5); // long attribute lists wrap

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "SystemInfo");
    // Any attribute added, dropped or moved breaks this list, because StringArray equality
    // compares names index by index.
    EXPECT_EQ (attributeNames (*xml),
               juce::StringArray ({ "JuceVersion", "OSType", "OSBuild", "CPUVendor", "NumCPUs", "CPUSpeed",
                                    "ProductBuild", "ProductName", "ProductVersion", "ProductWrapper",
                                    "PluginWrapperType", "HostType", "HostPath" }));

    // These fixed values only hold for a Linux x64 build linked against that library version.
    EXPECT_EQ (xml->getStringAttribute ("JuceVersion"), "JUCE v7.0.5");
    EXPECT_EQ (xml->getStringAttribute ("OSType"), "Linux");
    EXPECT_EQ (xml->getStringAttribute ("OSBuild"), "x64");
    EXPECT_EQ (xml->getStringAttribute ("ProductBuild"), "x64");
    // The CPU count is compared with the live value, not a constant, so this check holds on any
    // machine.
    EXPECT_EQ (xml->getIntAttribute ("NumCPUs"), juce::SystemStats::getNumCpus());
    EXPECT_EQ (xml->getStringAttribute ("ProductName"), "TessalinePitchV2");
    EXPECT_EQ (xml->getStringAttribute ("ProductVersion"), "2.2.0+294fa7f");
    EXPECT_EQ (xml->getStringAttribute ("ProductWrapper"), "Plugin");
    EXPECT_EQ (xml->getStringAttribute ("PluginWrapperType"), "VST3");
    EXPECT_EQ (xml->getStringAttribute ("HostPath"),
               juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFullPathName());

    // Without a processor the wrapper type is left out; the host is still reported.
    const auto bare = juce::parseXML (vantor::systemInformation ("P", "1", nullptr));
    // Building the bare report needs no processor; only the attribute that depends on it is left
    // out.
    ASSERT_NE (bare, nullptr);
    EXPECT_FALSE (bare->hasAttribute ("PluginWrapperType"));
    EXPECT_TRUE (bare->hasAttribute ("HostType"));
}

// Each wrapper enum value must map to its name without the wrapperType_ prefix.
TEST (SystemReport, WrapperTypesHaveNames)
{
    using P = juce::AudioProcessor;
    const std::pair<P::WrapperType, const char*> cases[] = {
        { P::wrapperType_Undefined, "Undefined" }, { P::wrapperType_VST, "VST" },
        { P::wrapperType_VST3, "VST3" },           { P::wrapperType_AudioUnit, "AudioUnit" },
        { P::wrapperType_AudioUnitv3, "AudioUnitv3" }, { P::wrapperType_AAX, "AAX" },
        { P::wrapperType_Standalone, "Standalone" }, { P::wrapperType_Unity, "Unity" },
        { P::wrapperType_LV2, "LV2" },
    };

    for (const auto& [type, name] : cases)
        EXPECT_EQ (vantor::getWrapperTypeName (type), name);
}

// The peer overload should produce the same report as a direct call with the peer's processor.
TEST (SystemReport, CopyPutsThePeersReportOnTheClipboard)
{
    const auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    TestPeer peer;
    peer.processor = processor.get();

    // Seeding the clipboard with text that is not XML makes parseXML return null if nothing was
    // copied, so the ASSERT_NE below fails.
    juce::SystemClipboard::copyTextToClipboard ("before");
    ASSERT_TRUE (vantor::copySystemInfoToClipboard ("TessalinePitchV2", "2.2.0", peer));

    // The measured clock may change between two reports: compare the rest.
    const auto copied = juce::parseXML (juce::SystemClipboard::getTextFromClipboard());
    // The expected report is built from the same processor and strings, so only attributes read
    // from the clock may differ.
    const auto expected = juce::parseXML (vantor::systemInformation ("TessalinePitchV2", "2.2.0", processor.get()));
    ASSERT_NE (copied, nullptr);
    copied->removeAttribute ("CPUSpeed");
    expected->removeAttribute ("CPUSpeed");
    // Passing false as ignoreOrderOfAttributes makes the attribute order count as well.
    EXPECT_TRUE (copied->isEquivalentTo (expected.get(), false));
    // This shows that the processor came from the peer, since only a non-null processor adds this
    // attribute.
    EXPECT_EQ (copied->getStringAttribute ("PluginWrapperType"), "VST3");
}
