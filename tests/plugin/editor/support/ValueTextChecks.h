#pragma once
// The value boxes' texts, checked in whatever locale the process runs in: a '.' as the decimal
// mark whatever the locale says, and typed texts read with either '.' or ','.

#include <gtest/gtest.h>

#include "editor/ValueBox.h"
#include "processor/TessalineParameters.h"

namespace TessalinePitchV2::test
{

inline void expectValueTexts()
{
    struct Case
    {
        float value;
        const char* semitones;
        const char* percent;
    };
    const Case cases[] = {
        { 0.5f, "+0.00", "+100.00" }, { 0.25f, " -6.00", "+70.71" }, { 0.0f, "-12.00", "+50.00" },
        { 1.0f, "+12.00", "+200.00" }, { 0.75f, "+6.00", "+141.42" }, { 0.339167f, " -3.86", "+80.01" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(normalisedValueToText(c.value, semitonesUnit), c.semitones);
        EXPECT_EQ(normalisedValueToText(c.value, percentUnit), c.percent);
        EXPECT_NEAR(textToNormalisedValue(c.semitones, semitonesUnit), c.value, 1e-4f);
        EXPECT_NEAR(textToNormalisedValue(c.percent, percentUnit), c.value, 1e-4f);
        // As a user with a decimal comma types them.
        const auto comma = [](const char* text) { return juce::String(text).replaceCharacter('.', ','); };
        EXPECT_NEAR(textToNormalisedValue(comma(c.semitones), semitonesUnit), c.value, 1e-4f);
        EXPECT_NEAR(textToNormalisedValue(comma(c.percent), percentUnit), c.value, 1e-4f);
    }
    EXPECT_EQ(normalisedValueToText(0.25f, 7), "0.25");
    EXPECT_EQ(formatSignedValue(3.0), "+3.00");
    EXPECT_EQ(formatSignedValue(-5.0), " -5.00");
    EXPECT_EQ(formatSignedValue(-12.5), "-12.50");
    EXPECT_EQ(formatSignedValue(100.0), "+100.00");
}

struct TypedValueCase
{
    int unit;
    const char* typed;
    const char* shown;
    float value;
};

// Types c.typed into the box, which shows parameter, in c.unit: the box then shows c.shown
// and the parameter holds c.value.
inline void expectTypedValue(TextBoxCombo& box, TessalineParameters& parameter, const TypedValueCase& c)
{
    SCOPED_TRACE(juce::String(box.getName()) + " " + c.typed + " unit " + juce::String(c.unit));
    juce::XmlElement unit("Box");
    unit.setAttribute(parameter.getId(), c.unit);
    box.restoreState(unit);
    box.getValueLabel().setText(c.typed, juce::sendNotificationSync);
    EXPECT_EQ(box.getValueLabel().getText(), c.shown);
    EXPECT_NEAR(parameter.getValue(), c.value, 1e-5f);
}

} // namespace TessalinePitchV2::test
