// What the balloon's 10 ms timer costs: repainting the balloon's region of the editor (the
// field behind it included) and repainting the whole field, in the advanced view at 675
// high, each against filling the same area with one colour in the same run. Counters: the
// times in milliseconds (update_ms, field_ms) and the ratios (update_vs_fill,
// field_vs_fill); update_ms / 10 is the share of a core the timer takes while the level moves.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "EditorBench.h"

namespace
{
using vntbench::millisecondsOf;

void report(benchmark::State& state, const char* name, double paintTotal, double fillTotal)
{
    state.counters[std::string(name) + "_ms"] = paintTotal / double(state.iterations());
    state.counters[std::string(name) + "_vs_fill"] = paintTotal / std::max(fillTotal, 1e-9);
}

void BM_BalloonUpdateAt675(benchmark::State& state)
{
    vntbench::EditorAtLargest e;
    auto& editor = *e.editor;
    auto& balloon = editor.getCenterPanelLarge().getField().getBalloon();
    const auto area = editor.getLocalArea(&balloon, balloon.getLocalBounds());
    juce::Image image(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    float level = 0.0f;
    // What the window does for the balloon's repaint: the editor painted inside its region.
    const auto update = [&]
    {
        level = level > 0.5f ? 0.01f : level + 0.05f;
        balloon.updateLevel(level);
        juce::Graphics g(image);
        g.reduceClipRegion(area);
        editor.paintEntireComponent(g, true);
    };
    const auto fill = [&] { image.clear(area, juce::Colour(0xff363636)); };
    update(); // first use renders the field's cached layer
    double paintTotal = 0.0, fillTotal = 0.0;
    for (auto _ : state)
    {
        paintTotal += millisecondsOf(update, 20);
        fillTotal += millisecondsOf(fill, 20);
    }
    report(state, "update", paintTotal, fillTotal);
    state.counters["side"] = area.getWidth();
}
BENCHMARK(BM_BalloonUpdateAt675)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_FieldRepaintAt675(benchmark::State& state)
{
    vntbench::EditorAtLargest e;
    auto& field = e.editor->getCenterPanelLarge().getField();
    juce::Image image(juce::Image::ARGB, field.getWidth(), field.getHeight(), true);
    const auto paint = [&]
    {
        juce::Graphics g(image);
        field.paintEntireComponent(g, true);
    };
    const auto fill = [&] { image.clear(image.getBounds(), juce::Colour(0xff363636)); };
    paint();
    double paintTotal = 0.0, fillTotal = 0.0;
    for (auto _ : state)
    {
        paintTotal += millisecondsOf(paint, 5);
        fillTotal += millisecondsOf(fill, 5);
    }
    report(state, "field", paintTotal, fillTotal);
    state.counters["side"] = field.getWidth();
}
BENCHMARK(BM_FieldRepaintAt675)->Unit(benchmark::kMillisecond)->Iterations(40);
} // namespace
