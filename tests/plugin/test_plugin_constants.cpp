// The module constants the editor and the state rely on.

#include <gtest/gtest.h>

#include "processor/TessalinePitchConstants.h"

using namespace TessalinePitchV2;

TEST(PluginConstants, PresetAndNoteTables)
{
    ASSERT_EQ(factoryPresets.size(), 15u);
    EXPECT_EQ(factoryPresets.front().name, "Select Preset");
    EXPECT_EQ(factoryPresets.front().pitchFactor, 1.0f);
    EXPECT_EQ(factoryPresets.back().name, "48.00 --> 44.10 kHz");
    for (const auto& preset : factoryPresets)
    {
        SCOPED_TRACE(preset.name);
        EXPECT_GT(preset.pitchFactor, 0.5f);
        EXPECT_LT(preset.pitchFactor, 2.0f);
    }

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
