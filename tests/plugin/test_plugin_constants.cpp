// The module constants the editor and the state rely on.

#include <gtest/gtest.h>

#include <cmath>

#include "processor/TessalinePitchConstants.h"

using namespace TessalinePitchV2;

// The rate a preset name gives: the NTSC rates written 23.98 and 29.97 are 24 and 30 slowed
// by 1000/1001.
double NamedRate(const juce::String& text)
{
    const double written = text.getDoubleValue();
    if (text == "23.98" || text == "29.97")
        return std::round(written) * 1000.0 / 1001.0;
    return written;
}

// Each preset converts between the two rates in its name: material made at the first rate
// and played at the second must be shifted by first / second to keep its pitch. Row 0 is
// "no preset" and leaves the pitch.
TEST(PluginConstants, EachPresetFactorIsTheRatioOfTheRatesInItsName)
{
    EXPECT_EQ(factoryPresets.front().pitchFactor, 1.0f);
    for (size_t i = 1; i < factoryPresets.size(); ++i)
    {
        const FactoryPreset& preset = factoryPresets[i];
        SCOPED_TRACE(preset.name);
        const juce::String from = preset.name.upToFirstOccurrenceOf(" --> ", false, false);
        const juce::String to = preset.name.fromFirstOccurrenceOf(" --> ", false, false).upToFirstOccurrenceOf(" ", false, false);
        ASSERT_TRUE(from.isNotEmpty() && to.isNotEmpty());
        EXPECT_NEAR(preset.pitchFactor, NamedRate(from) / NamedRate(to), 2e-6 * preset.pitchFactor);
    }
}

TEST(PluginConstants, NoteTable)
{
    ASSERT_EQ(noteValues.size(), 14u);
    EXPECT_EQ(noteValues[0].name, "1/32");
    EXPECT_EQ(noteValues[6].name, "1/4");
    EXPECT_EQ(noteValues[6].wholeNotes, 0.25f);
    EXPECT_EQ(noteValues[13].name, "3");
    for (size_t i = 1; i < noteValues.size(); ++i)
        EXPECT_GT(noteValues[i].wholeNotes, noteValues[i - 1].wholeNotes) << noteValues[i].name;
    EXPECT_EQ(firstMillisecondValue, 14);
}

TEST(PluginConstants, DefinitionsHaveDistinctIndicesAndIds)
{
    const ParameterDefinition* all[] = { &pitchDefinition,       &timbreDefinition,        &voicingDefinition,
                                         &freezeDefinition,      &dryWetDefinition,        &feedbackDefinition,
                                         &feedbackDelayDefinition, &dimensionLinkDefinition, &delaySyncDefinition,
                                         &linkOffsetDefinition };
    ASSERT_EQ(std::size(all), size_t(numParameters));
    for (int i = 0; i < numParameters; ++i)
    {
        EXPECT_EQ(all[i]->index, i) << all[i]->id;
        for (int j = 0; j < i; ++j)
            EXPECT_NE(all[i]->id, all[j]->id);
    }
}

TEST(PluginConstants, ManualLivesInTheCommonApplicationDataFolder)
{
    const auto base = juce::File::getSpecialLocation(juce::File::commonApplicationDataDirectory);
    EXPECT_EQ(localManualFile.getFileName(), "TessalinePitchV2 User Manual.pdf");
    EXPECT_EQ(localManualFile.getParentDirectory().getFileName(), "TessalinePitchV2");
    EXPECT_EQ(localManualFile.getParentDirectory().getParentDirectory().getFileName(), "vantor");
    EXPECT_TRUE(localManualFile.isAChildOf(base));
    EXPECT_TRUE(productPageLink.endsWith("/products/tessalinepitch/"));
    EXPECT_TRUE(manualDownloadLink.endsWith("/wp-content/downloads/TessalinePitch/TessalinePitchV2_manual.pdf"));
}
