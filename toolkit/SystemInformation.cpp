/*
 * Builds a text system report for the product. systemInformation gathers framework,
 * operating-system, CPU and product details, plus wrapper and host details inside a plug-in, as
 * attributes of one XML element and returns it as text. copySystemInfoToClipboard puts that
 * report, made for the peer's processor, on the system clipboard and checks it by reading it back.
 * The architecture comes from build-time macros, not from the running system.
 */
#include "toolkit/SystemInformation.h"

#include "toolkit/BasePeer.h"

namespace vantor
{

namespace
{
/** The architecture the module was built for. */
const char* buildArchitecture()
{
#if JUCE_INTEL && JUCE_64BIT
    // Chosen at compile time from JUCE's platform macros; any other target reports "unknown".
    return "x64";
#elif JUCE_INTEL
    return "x86";
#elif JUCE_ARM && JUCE_64BIT
    return "arm64";
#elif JUCE_ARM
    return "arm";
#else
    return "unknown";
#endif
}
} // namespace

juce::String getWrapperTypeName (juce::AudioProcessor::WrapperType type)
{
    switch (type)
    {
        case juce::AudioProcessor::wrapperType_Undefined: return "Undefined";
        case juce::AudioProcessor::wrapperType_VST: return "VST";
        case juce::AudioProcessor::wrapperType_VST3: return "VST3";
        case juce::AudioProcessor::wrapperType_AudioUnit: return "AudioUnit";
        case juce::AudioProcessor::wrapperType_AudioUnitv3: return "AudioUnitv3";
        case juce::AudioProcessor::wrapperType_AAX: return "AAX";
        case juce::AudioProcessor::wrapperType_Standalone: return "Standalone";
        case juce::AudioProcessor::wrapperType_Unity: return "Unity";
        case juce::AudioProcessor::wrapperType_LV2: return "LV2";
    }

    // Wrapper types not listed above also come back as "Undefined".
    return "Undefined";
}

juce::String getHostApplicationPath()
{
    return juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFullPathName();
}

juce::String systemInformation (const juce::String& productName, const juce::String& version,
                                const juce::AudioProcessor* processor)
{
    juce::XmlElement info ("SystemInfo");
    info.setAttribute ("JuceVersion", juce::SystemStats::getJUCEVersion());
    info.setAttribute ("OSType", juce::SystemStats::getOperatingSystemName());
    info.setAttribute ("OSBuild", buildArchitecture());
    info.setAttribute ("CPUVendor", juce::SystemStats::getCpuVendor());
    info.setAttribute ("NumCPUs", juce::SystemStats::getNumCpus());
    info.setAttribute ("CPUSpeed", juce::SystemStats::getCpuSpeedInMegahertz());
    info.setAttribute ("ProductBuild", buildArchitecture());
    info.setAttribute ("ProductName", productName);
    info.setAttribute ("ProductVersion", version);

    const bool standalone = juce::JUCEApplicationBase::isStandaloneApp();
    info.setAttribute ("ProductWrapper", standalone ? "Standalone" : "Plugin");

    // Wrapper and host attributes are added only inside a plug-in; a null processor leaves out
    // just the wrapper type.
    if (! standalone)
    {
        if (processor != nullptr)
            info.setAttribute ("PluginWrapperType", getWrapperTypeName (processor->wrapperType));

        info.setAttribute ("HostType", juce::PluginHostType().getHostDescription());
        info.setAttribute ("HostPath", getHostApplicationPath());
    }

    return info.toString();
}

bool copySystemInfoToClipboard (const juce::String& productName, const juce::String& version, BasePeer& peer)
{
    const auto report = systemInformation (productName, version, peer.getAudioProcessor());
    juce::SystemClipboard::copyTextToClipboard (report);
    // Reading back catches a clipboard that did not take the text; any difference apart from case
    // gives false.
    return juce::SystemClipboard::getTextFromClipboard().equalsIgnoreCase (report);
}

} // namespace vantor
