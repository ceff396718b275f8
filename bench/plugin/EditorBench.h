#pragma once
// What the editor's repaint benchmarks share: the editor in its largest view (advanced,
// 694 x 675) on a private Xvfb, its controls showing the parameters' values, and a wall
// clock for a repeated paint.

#include <chrono>
#include <functional>
#include <memory>

#include "XTestDriver.h"
#include "editor/TessalinePluginEditorV2.h"

namespace vntbench
{

struct EditorAtLargest
{
    EditorAtLargest()
    {
        editor.reset(dynamic_cast<TessalinePitchV2::TessalinePluginEditorV2*>(processor.createEditorIfNeeded()));
        editor->getBoundsConstrainer().setBoundsForComponent(editor.get(), { 0, 0, 0, 675 }, false, false, true,
                                                             true);
        // The controls take the parameters' values from the editor's first change message.
        editor->sendSynchronousChangeMessage();
    }
    vnttest::PrivateXServer server;
    juce::ScopedJuceInitialiser_GUI juce;
    TessalinePitchV2::TessalinePluginV2 processor;
    std::unique_ptr<TessalinePitchV2::TessalinePluginEditorV2> editor;
};

// Milliseconds per call of f, over repeats calls.
inline double millisecondsOf(const std::function<void()>& f, int repeats)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i)
        f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / repeats;
}

} // namespace vntbench
