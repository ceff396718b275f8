#include "LayoutTestSupport.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor::Layout::test
{
CapturedLines::CapturedLines()
{
    previous = setDebugSink ([this] (const juce::String& line) { captured.push_back (line.toStdString()); });
}

CapturedLines::~CapturedLines()
{
    setDebugSink (std::move (previous));
}

std::string CapturedLines::text() const
{
    std::string all;
    for (const auto& line : captured)
        all += line + "\n";
    return all;
}
} // namespace vantor::Layout::test

// Components need the message manager (the test thread is the message thread); no window is
// opened, so no display is needed.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
