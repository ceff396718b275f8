// Drawing through a clip of many rectangles, as a host's window repainted in pieces gives it:
// the framework's edge table (a filled path with every other rectangle excluded) and the side
// column's dry/wet block. Rendered into images, no display; in the sanitizer build too, where
// an overlapping copy of the renderer aborts the test.

#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/SidePanel.h"
#include "editor/TessalinePluginEditorV2.h"
#include "processor/TessalinePluginV2.h"

namespace TessalinePitchV2::test
{
namespace
{

// The levels an edge table gives each pixel of an area.
class Coverage
{
public:
    explicit Coverage(juce::Rectangle<int> a) : area(a), levels(size_t(a.getWidth() * a.getHeight()), 0) {}

    void setEdgeTableYPos(int newY) { y = newY; }
    void handleEdgeTablePixel(int x, int level) { at(x) = level; }
    void handleEdgeTablePixelFull(int x) { at(x) = 255; }
    void handleEdgeTableLine(int x, int width, int level)
    {
        for (int i = 0; i < width; ++i)
            at(x + i) = level;
    }
    void handleEdgeTableLineFull(int x, int width) { handleEdgeTableLine(x, width, 255); }

    int level(int px, int py) const
    {
        return levels[size_t((py - area.getY()) * area.getWidth() + px - area.getX())];
    }

private:
    int& at(int x) { return levels[size_t((y - area.getY()) * area.getWidth() + x - area.getX())]; }

    juce::Rectangle<int> area;
    std::vector<int> levels;
    int y = 0;
};

Coverage coverageOf(const juce::EdgeTable& table, juce::Rectangle<int> area)
{
    Coverage c(area);
    table.iterate(c);
    return c;
}

// One-pixel holes every third pixel along a row, from x = 2 up to the right edge.
std::vector<juce::Rectangle<int>> holesAlongRow(int y, int width)
{
    std::vector<juce::Rectangle<int>> holes;
    for (int x = 2; x + 1 < width; x += 3)
        holes.emplace_back(x, y, 1, 1);
    return holes;
}

juce::RectangleList<int> areaWithout(juce::Rectangle<int> area, const std::vector<juce::Rectangle<int>>& holes)
{
    juce::RectangleList<int> clip(area);
    for (const auto& h : holes)
        clip.subtract(h);
    return clip;
}

// The renderer's clip of a filled shape to a rectangle list: every rectangle of the shape's
// bounds outside the list is excluded.
void excludeOutside(juce::EdgeTable& table, const juce::RectangleList<int>& clip)
{
    juce::RectangleList<int> outside(table.getMaximumBounds());
    if (outside.subtract(clip))
        for (const auto& r : outside)
            table.excludeRectangle(r);
}

// A filled rectangle has two edges a row; each hole excluded inside it adds two more. The
// table's lines hold 16 edges for so short a path, so the holes fill a line after seven, and
// the next hole's intersection copies that full line into the scratch line after the last
// line: when the full line is the last one, the copy's source reaches into its destination.
// The last line is the path's own, or one that a rectangle clip made the last.
TEST(ClipLists, HolesFillingTheLastLineOfAPathsTableLeaveTheRestOfTheShape)
{
    const juce::Rectangle<int> bounds(0, 0, 48, 10);
    juce::Path path;
    path.addRectangle(bounds.toFloat());
    const Coverage whole = coverageOf(juce::EdgeTable(bounds, path, {}), bounds);

    struct Case
    {
        const char* name;
        int row;     // the row the holes go along
        int cutRows; // rows the table keeps before the last hole (0: all)
    };
    const Case cases[] = { { "the path's own last line", 9, 0 }, { "a line made the last by a clip", 5, 6 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::EdgeTable table(bounds, path, {});
        auto holes = holesAlongRow(c.row, bounds.getWidth());
        ASSERT_GE(holes.size(), 8u);
        if (c.cutRows > 0)
        {
            // Seven holes fill the line; the cut makes it the last; the rest come after.
            excludeOutside(table, areaWithout(bounds, { holes.begin(), holes.begin() + 7 }));
            table.clipToRectangle(bounds.withHeight(c.cutRows));
            excludeOutside(table, areaWithout(bounds, { holes.begin() + 7, holes.end() }));
        }
        else
        {
            excludeOutside(table, areaWithout(bounds, holes));
        }

        const auto kept = bounds.withHeight(c.cutRows > 0 ? c.cutRows : bounds.getHeight());
        ASSERT_EQ(table.getMaximumBounds(), kept);
        const Coverage clipped = coverageOf(table, bounds);
        for (int y = 0; y < bounds.getHeight(); ++y)
            for (int x = 0; x < bounds.getWidth(); ++x)
            {
                const bool inHole = std::any_of(holes.begin(), holes.end(),
                                                [&](const auto& h) { return h.contains(x, y); });
                const int expected = inHole || !kept.contains(x, y) ? 0 : whole.level(x, y);
                ASSERT_EQ(clipped.level(x, y), expected) << "at (" << x << ", " << y << ")";
            }
    }
}

// The dry/wet block's background is a path (rounded at the bottom); under a clip whose last
// row is a comb of one-pixel holes, its table's last line fills as above. What is drawn equals
// the unclipped drawing inside the clip and leaves the holes untouched.
TEST(ClipLists, DryWetBlockDrawsTheSameThroughAClipOfManyRectangles)
{
    juce::ScopedJuceInitialiser_GUI juceGui;
    TessalinePluginV2 processor;
    std::unique_ptr<juce::AudioProcessorEditor> created(processor.createEditor());
    auto* editor = dynamic_cast<TessalinePluginEditorV2*>(created.get());
    ASSERT_NE(editor, nullptr);
    editor->showAdvancedView();
    auto& block = editor->getSidePanel().getDryWetPanel();
    const auto w = block.getWidth();
    const auto h = block.getHeight();
    ASSERT_GT(w, 40);
    ASSERT_GT(h, 40);

    // Above the rounded corners, both sides are straight: two edges a row.
    const auto area = juce::Rectangle<int>(0, 0, w, h - 11);
    const auto holes = holesAlongRow(area.getBottom() - 1, w);
    const auto clip = areaWithout(area, holes);
    const auto paint = [&](const juce::RectangleList<int>* region)
    {
        juce::Image image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        juce::Graphics g(image);
        if (region != nullptr)
            g.reduceClipRegion(*region);
        block.paintEntireComponent(g, true);
        return image;
    };
    const auto whole = paint(nullptr);
    const auto clipped = paint(&clip);

    int drawn = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto expected = clip.containsPoint(x, y) ? whole.getPixelAt(x, y) : juce::Colour();
            ASSERT_EQ(clipped.getPixelAt(x, y).getARGB(), expected.getARGB()) << "at (" << x << ", " << y << ")";
            drawn += expected.getAlpha() > 0 ? 1 : 0;
        }
    // The block's background covers the whole clip.
    EXPECT_EQ(drawn, area.getWidth() * area.getHeight() - int(holes.size()));
}

} // namespace
} // namespace TessalinePitchV2::test
