#pragma once
// What the editor's tests share (on the GUI test main's private display): a message pump, an
// editor on the desktop driven by real pointer events, and PNG snapshots in the build tree.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "XTestDriver.h"
#include "editor/TessalinePluginEditorV2.h"
#include "processor/TessalinePluginV2.h"

namespace TessalinePitchV2::test
{

// Runs the message loop for the given time.
void pump(int milliseconds);

// Writes image as <snapshot folder>/editor/<name>.png and compares it with its reference
// (saveSnapshot of the GUI tests' support); returns the path. Snapshots are drawn with
// renderEditor.
juce::File writeSnapshot(const juce::Image& image, const juce::String& name,
                         const std::vector<juce::Rectangle<int>>& changingAreas = {});

// The editor, or a part of it, painted with its children into an image at the given scale,
// once the message thread has settled (settleMessages): as a user sees it, the controls showing
// their values.
juce::Image renderEditor(juce::Component& editor, float scale = 1.0f);

// A processor with its editor; the editor can be put on the desktop for pointer tests.
class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the editor (again), as a host does.
    void openEditor();
    void closeEditor();
    // Shows the editor as a window at a fixed screen place and waits until it is there.
    void putOnDesktop();
    // The screen position of a point of a component of the editor.
    juce::Point<int> screenPoint(juce::Component& c, juce::Point<int> local) const;
    juce::Point<int> screenCentre(juce::Component& c) const;

    TessalineParameters& parameter(const ParameterDefinition& d) { return *processor->findParameterByIndex(d.index); }

    std::unique_ptr<TessalinePluginV2> processor;
    std::unique_ptr<TessalinePluginEditorV2> editor;
    std::unique_ptr<vnttest::XInput> input;
};

} // namespace TessalinePitchV2::test
