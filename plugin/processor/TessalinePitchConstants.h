#pragma once
// Module-wide constants of the plug-in: parameter definitions, factory presets, the note
// values of the synced feedback delay, unit labels, state keys, product texts, a few colours
// and sizes of the look, the sample-rate notice and the tooltips. Built once when the module
// loads, in declaration order, never written afterwards; safe to read from any thread.

#include <array>

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

namespace TessalinePitchV2
{

// One host parameter: the index plug-in code finds it by, its id (also its name) and its
// normalised default.
struct ParameterDefinition
{
    int index;
    juce::String id;
    float defaultValue;
};

// A factory preset sets the pitch factor; row 0 stands for "no preset".
struct FactoryPreset
{
    float pitchFactor;
    juce::String name;
};

// A note value of the synced feedback delay, as its length in whole notes.
struct NoteValue
{
    juce::String name;
    float wholeNotes;
};

inline const juce::String millisecondsUnitLabel{ "ms" };
inline const juce::String syncUnitLabel{ "sync" };

inline const std::array<FactoryPreset, 15> factoryPresets{ {
    { 1.0f, "Select Preset" },
    { 0.999f, "23.98 --> 24.00 fps" },
    { 0.95904f, "23.98 --> 25.00 fps" },
    { 0.8f, "23.98 --> 29.97 fps" },
    { 1.001001f, "24.00 --> 23.98 fps" },
    { 0.96f, "24.00 --> 25.00 fps" },
    { 0.8008008f, "24.00 --> 29.97 fps" },
    { 1.0427094f, "25.00 --> 23.98 fps" },
    { 1.0416666f, "25.00 --> 24.00 fps" },
    { 0.83416754f, "25.00 --> 29.97 fps" },
    { 1.25f, "29.97 --> 23.98 fps" },
    { 1.24875f, "29.97 --> 24.00 fps" },
    { 1.1988f, "29.97 --> 25.00 fps" },
    { 0.91875f, "44.10 --> 48.00 kHz" },
    { 1.0884354f, "48.00 --> 44.10 kHz" },
} };

inline const ParameterDefinition pitchDefinition{ 0, "Pitch", 0.5f };
inline const ParameterDefinition timbreDefinition{ 1, "Timbre", 0.5f };
inline const ParameterDefinition voicingDefinition{ 2, "Voicing", 0.3f };
inline const ParameterDefinition freezeDefinition{ 3, "Freeze", 0.0f };
inline const ParameterDefinition dryWetDefinition{ 4, "DryWet", 1.0f };
inline const ParameterDefinition feedbackDefinition{ 5, "Feedback", 0.0f };
inline const ParameterDefinition feedbackDelayDefinition{ 6, "FeedbackDelay", 0.4f };
inline const ParameterDefinition dimensionLinkDefinition{ 7, "IsDimensionLinked", 1.0f };
inline const ParameterDefinition delaySyncDefinition{ 8, "IsDelaySynced", 1.0f };
inline const ParameterDefinition linkOffsetDefinition{ 9, "DimLinkOffset", 0.0f };

inline constexpr int numParameters = 10;

inline const juce::String editorStateTag{ "Editor" };
inline const juce::String stateRootTag{ "TessalinePitchProcessorSettings" };
inline const juce::String pluginName{ "TessalinePitchV2" };
inline const juce::String productName{ pluginName };
inline const juce::String pluginVersion{ "2.2.0+294fa7f" };
inline const juce::String productPageLink{ "https://www.vantor.example/products/tessalinepitch/" };
inline const juce::String manualDownloadLink{
    "https://www.vantor.example/wp-content/downloads/TessalinePitch/TessalinePitchV2_manual.pdf"
};

// The installed manual lives in the system's common application-data folder.
juce::File makeLocalManualFile();
inline const juce::File localManualFile{ makeLocalManualFile() };

inline constexpr int sliderThumbSize = 9;
inline constexpr int linearSliderThumbSize = sliderThumbSize;

inline constexpr int numNoteValues = 14;
// Integer delay values below this are rows of noteValues, from it on milliseconds.
inline constexpr int firstMillisecondValue = numNoteValues;
inline const std::array<NoteValue, numNoteValues> noteValues{ {
    { "1/32", 0.03125f },
    { "1/32.", 0.046875f },
    { "1/16", 0.0625f },
    { "1/16.", 0.09375f },
    { "1/8", 0.125f },
    { "1/8.", 0.1875f },
    { "1/4", 0.25f },
    { "1/4.", 0.375f },
    { "1/2", 0.5f },
    { "1/2.", 0.75f },
    { "1", 1.0f },
    { "3/2", 1.5f },
    { "2", 2.0f },
    { "3", 3.0f },
} };

inline const juce::Colour darkGreyColour{ 0xff363636 };
inline const juce::Colour darkerGreyColour{ 0xff2e2e2e };
inline const juce::Colour transparentWhiteColour{ 0x00ffffff };

inline const juce::String sampleRateWarningText{ "Please choose \n a sampling frequency \nabove " };

inline const juce::String pitchTooltip{ "Change the pitch of the audio (up: higher, down: lower)" };
inline const juce::String timbreTooltip{ "Change the timbre of the audio (right: brighter, left: darker)" };
inline const juce::String fieldTooltip{ "Drag to control pitch & timbre" };
inline const juce::String linkTooltip{ "Link pitch and timbre" };
inline const juce::String unitSwitchTooltip{ "Switch display between percent and semi-tones" };
inline const juce::String voicingTooltip{
    "Start with middle position and move to bass or treble clef\n"
    "depending on the dominant audio frequency range.\n"
    "Only active when formant and pitch are unlinked."
};
inline const juce::String freezeTooltip{ "Hold current input buffer and perpetuate it" };
inline const juce::String delayTimeTooltip{ "Set feedback delay time" };
inline const juce::String delayUnitTooltip{
    "Switch feedback delay time between milliseconds and synced units according to BPM"
};
inline const juce::String feedbackTooltip{ "Set the amount of audio output, which will be fed into the input" };
inline const juce::String dryWetTooltip{ "Set the ratio of the unprocessed (dry) and processed (wet) signal" };
inline const juce::String simpleViewTooltip{ "Switch to simple view" };
inline const juce::String normalViewTooltip{ "Switch to normal view" };
inline const juce::String advancedViewTooltip{ "Switch to advanced view" };
inline const juce::String presetTooltip{ "Select a factory preset for the pitch factor" };
inline const juce::String pitchSemitonesTooltip{
    "Enter pitch factor in semitones (-12 to +12)\nclick note to switch to percent"
};
inline const juce::String pitchPercentTooltip{
    "Enter pitch factor in percent (50% to 200%)\nclick % to switch to semi-tones"
};
inline const juce::String timbreSemitonesTooltip{
    "Enter formant shift in semitones (-12 to +12)\nclick note to switch to percent"
};
inline const juce::String timbrePercentTooltip{
    "Enter formant shift in percent (50% to 200%)\nclick % to switch to semi-tones"
};

} // namespace TessalinePitchV2
