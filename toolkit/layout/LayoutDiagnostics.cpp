/*
 * Keeps one process-wide debug sink in a function-local static; setDebugSink swaps it and
 * writeDebugLine calls it, falling back to juce::Logger::outputDebugString while it is empty.
 */
#include "LayoutDiagnostics.h"

namespace vantor::Layout
{
namespace
{
DebugSink& currentSink()
{
    static DebugSink sink;
    return sink;
}
} // namespace

DebugSink setDebugSink (DebugSink sink)
{
    auto previous = std::move (currentSink());
    currentSink() = std::move (sink);
    return previous;
}

void writeDebugLine (const juce::String& line)
{
    if (auto& sink = currentSink())
        sink (line);
    else
        juce::Logger::outputDebugString (line);
}
} // namespace vantor::Layout
