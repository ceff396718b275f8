// The host's window for a plug-in's editor: at a given place on the display, it takes the size
// of the editor it holds, as a workstation's does.
#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

namespace vnthost
{
class HostWindow : public juce::Component, private juce::ComponentListener
{
public:
    HostWindow(std::unique_ptr<juce::AudioProcessorEditor> e, juce::Point<int> at) : editor(std::move(e))
    {
        setOpaque(true);
        addAndMakeVisible(*editor);
        editor->addComponentListener(this);
        setBounds(at.x, at.y, editor->getWidth(), editor->getHeight());
        addToDesktop(juce::ComponentPeer::windowIsTemporary);
        setVisible(true);
    }
    ~HostWindow() override
    {
        editor->removeComponentListener(this);
        editor.reset();
    }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }
    juce::Point<int> size() const { return { getWidth(), getHeight() }; }

private:
    void componentMovedOrResized(juce::Component&, bool, bool) override
    {
        setSize(editor->getWidth(), editor->getHeight());
    }
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace vnthost
