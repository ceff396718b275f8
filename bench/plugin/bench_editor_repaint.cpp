// The cost of one full repaint of the editor in its largest view (advanced, 694 x 675) into
// an image, against filling that image with one colour in the same run: the ratio
// (repaint_vs_fill) and the repaint time in milliseconds (repaint_ms) are the counters. Runs
// on a private Xvfb, so it needs no display of its own.

#include <benchmark/benchmark.h>

#include <algorithm>

#include "EditorBench.h"

namespace
{
using vntbench::millisecondsOf;

void BM_EditorRepaintAdvancedLargest(benchmark::State& state)
{
    vntbench::EditorAtLargest e;
    auto& editor = *e.editor;
    juce::Image image(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    const auto repaint = [&]
    {
        juce::Graphics g(image);
        editor.paintEntireComponent(g, true);
    };
    const auto fill = [&] { image.clear(image.getBounds(), juce::Colour(0xff363636)); };
    repaint(); // first use decodes and caches glyphs
    double repaintTotal = 0.0, fillTotal = 0.0;
    for (auto _ : state)
    {
        repaintTotal += millisecondsOf(repaint, 5);
        fillTotal += millisecondsOf(fill, 5);
    }
    state.counters["repaint_ms"] = repaintTotal / double(state.iterations());
    state.counters["repaint_vs_fill"] = repaintTotal / std::max(fillTotal, 1e-9);
    state.counters["width"] = editor.getWidth();
    state.counters["height"] = editor.getHeight();
}
BENCHMARK(BM_EditorRepaintAdvancedLargest)->Unit(benchmark::kMillisecond)->Iterations(40);
} // namespace
