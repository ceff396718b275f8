#pragma once
// What every settings element the plug-in writes must hold: only finite numbers in the C
// form, each inside the range its reader takes unchanged. Shared by the in-process and the
// bundle tests (so it names the plug-in's limits itself instead of including the processor).

#include <charconv>
#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace vnt::checks
{

inline bool isCNumber(const juce::String& text, double& v)
{
    const auto s = text.toStdString();
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && error == std::errc() && end == s.data() + s.size() && std::isfinite(v);
}

inline void expectWellFormedSettings(const juce::XmlElement& xml)
{
    ASSERT_TRUE(xml.hasTagName("TessalinePitchProcessorSettings"));
    for (int i = 0; i < xml.getNumAttributes(); ++i)
    {
        double v = 0.0;
        ASSERT_TRUE(isCNumber(xml.getAttributeValue(i), v)) << xml.getAttributeName(i) << "=" << xml.getAttributeValue(i);
    }
    const auto bpm = xml.getDoubleAttribute("BPM");
    EXPECT_TRUE(bpm >= 1.0 && bpm <= 1000.0) << bpm;
    for (const char* id : { "Pitch", "Timbre", "Voicing", "Freeze", "DryWet", "Feedback", "IsDimensionLinked",
                            "IsDelaySynced" })
    {
        const auto v = xml.getDoubleAttribute(id, -1.0);
        EXPECT_TRUE(v >= 0.0 && v <= 1.0) << id << "=" << v;
    }
    const auto offset = xml.getDoubleAttribute("DimLinkOffset", -2.0);
    EXPECT_TRUE(offset >= -1.0 && offset <= 1.0) << offset;
    // Note rows below 14 while synced, milliseconds up to 2000 otherwise.
    const auto delay = xml.getIntAttribute("FeedbackDelay", -1);
    const bool synced = xml.getDoubleAttribute("IsDelaySynced") > 0.5;
    EXPECT_TRUE(synced ? delay >= 0 && delay < 14 : delay >= 14 && delay <= 2000) << delay << (synced ? " synced" : "");
}

} // namespace vnt::checks
