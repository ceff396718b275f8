#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace vantor::Layout
{
// Where the layout engine's diagnostics and path messages go: one line per call, without the
// line end. The default writes through juce::Logger::outputDebugString (stderr on Linux),
// never through the current logger, and shows nothing to the user.
// Message thread only; the sink is a plain process-wide setting, not meant to be swapped
// while layout code runs on another thread.
using DebugSink = std::function<void (const juce::String& line)>;

// Installs a sink and returns the previous one; an empty sink restores the default.
DebugSink setDebugSink (DebugSink sink);

// Writes one line to the current sink.
void writeDebugLine (const juce::String& line);
} // namespace vantor::Layout
