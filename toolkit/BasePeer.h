#pragma once
// The content component of an application's main window that shows a product; the system
// report is built for the one found on the desktop. Message thread.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{
class BasePeer : public juce::Component
{
public:
    // The processor the content shows, or null.
    virtual juce::AudioProcessor* getAudioProcessor() { return nullptr; }
};

// The BasePeer of the desktop: the content of a top-level resizable window, or one deeper in
// a desktop component's tree that lies under the mouse pointer; null when none qualifies.
BasePeer* findBasePeer();
} // namespace vantor
