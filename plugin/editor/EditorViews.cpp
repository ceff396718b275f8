/*
 * Each view derives its size limits from its panels' minimum sizes. When resized, it places the
 * head and foot bars and a centre panel, plus a side column in the advanced view, inside a 9-pixel
 * margin; barRows gives all three views their vertical split. takeSize records the size taken for
 * the getters. The constrainer rebuilds every requested editor size from its height alone, using
 * the current view's offset and bar extras.
 */
#include "editor/EditorViews.h"

#include <algorithm>

#include "editor/TessalinePluginEditorV2.h"
#include "processor/TessalinePitchConstants.h"

namespace TessalinePitchV2
{

namespace
{
// The bars' rows inside the 9-pixel margin, for an inner height ih: head height, the
// height left between head and foot after the gap, foot height and the top of the centre.
struct BarRows
{
    int hh, rest, fh, y0;
};

// Every step is clamped, so a cramped area never gives negative heights. With ih = 100 and both
// bars at least 22 high: hh = 22, gap = 9, rest = 69, fh = 22, y0 = top + 31. With ih = 10, the
// head takes all 10 and the rest are 0.
BarRows barRows(int top, int ih, const MinSizedComponent& head, const MinSizedComponent& foot)
{
    BarRows r{};
    r.hh = std::min(ih, head.getMinHeight());
    r.rest = ih - r.hh;
    const int gap = std::min(9, r.rest);
    r.rest -= gap;
    r.fh = std::min(r.rest, foot.getMinHeight());
    r.y0 = top + r.hh + gap;
    return r;
}
} // namespace

View::View(bool isScalable, const ViewPanels& p) : scalable(isScalable), panels(p) {}

void View::takeSize(int width, int height)
{
    MinSizedScalable::resizeTo(width, height);
    currentWidth = getWidth();
    currentHeight = getHeight();
}

void View::setPanelsVisible(bool side, bool large, bool small, bool resizer)
{
    panels.head->setVisible(true);
    panels.foot->setVisible(true);
    panels.side->setVisible(side);
    panels.centerLarge->setVisible(large);
    panels.centerSmall->setVisible(small);
    panels.resizer->setVisible(resizer);
}

void View::placeResizerAndRepaint()
{
    panels.resizer->setBounds(getWidth() - 20, getHeight() - 20, 20, 20);
    panels.editor->repaint();
}

// --- simple -----------------------------------------------------------------------------

SimpleView::SimpleView(const ViewPanels& p) : View(false, p)
{
    minWidth = p.centerSmall->getMinWidth() + 18;
    // The 36 pixels are four 9-pixel gaps: above the head, under the head, under the centre and
    // under the foot.
    minHeight = p.head->getMinHeight() + p.centerSmall->getMinHeight() + p.foot->getMinHeight() + 36;
    // Fixed size: the largest size is the smallest.
    maxWidth = minWidth;
    maxHeight = minHeight;
    // applyRule adds this offset to a height, so the minimum height maps onto the minimum width.
    widthOffset = minWidth - minHeight;
}

void SimpleView::resizeTo(int, int)
{
    takeSize(minWidth, minHeight);
    const int W = getWidth();
    const int H = getHeight();
    const int iw = std::max(0, W - 18);
    const int ih = std::max(0, H - 18);
    auto r = barRows(9, ih, *panels.head, *panels.foot);
    panels.head->setBounds(9, 9, iw, r.hh);
    panels.foot->setBounds(9, r.y0 + r.rest - r.fh, iw, r.fh);
    // rest now spans from y0 to the foot's top, and the centre leaves up to 9 of it as a gap above
    // the foot.
    r.rest -= r.fh;
    panels.centerSmall->setBounds(9, r.y0, iw, r.rest - std::min(9, r.rest));
    panels.editor->setSize(W, H);
    panels.editor->repaint();
}

void SimpleView::showPanels()
{
    setPanelsVisible(false, false, true, false);
}

void View::setBarredLimits(int minimumWidth)
{
    minWidth = minimumWidth;
    minHeight = panels.head->getMinHeight() + panels.centerLarge->getMinHeight() + panels.foot->getMinHeight() + 36;
    // Both limits get the same 200 of headroom, so width and height can grow together with the
    // offset unchanged.
    maxWidth = minWidth + 200;
    maxHeight = minHeight + 200;
    widthOffset = minWidth - minHeight;
    // applyRule subtracts these from the height to find the field's share.
    headExtra = panels.head->getMinHeight() + 18;
    footExtra = panels.foot->getMinHeight() + 18;
}

// --- normal -----------------------------------------------------------------------------

NormalView::NormalView(const ViewPanels& p) : View(true, p)
{
    setBarredLimits(p.centerLarge->getMinWidth() + 18);
}

void NormalView::resizeTo(int width, int height)
{
    takeSize(width, height);
    const int W = getWidth();
    const int H = getHeight();
    // The margins shrink on a tiny size so nothing goes negative. At 600 wide: l = 9, W1 = 591,
    // the bars are 582 wide and the centre 588, reaching 6 pixels past the bars.
    const int t = std::min(9, H);
    const int l = std::min(9, W);
    const int W1 = W - l;
    const int H1 = H - t - std::min(9, H - t);
    const int iw = std::max(0, W1 - 9);
    auto r = barRows(t, H1, *panels.head, *panels.foot);
    panels.head->setBounds(l, t, iw, r.hh);
    panels.foot->setBounds(l, r.y0 + r.rest - r.fh, iw, r.fh);
    r.rest -= r.fh;
    panels.centerLarge->setBounds(l, r.y0, W1 - std::min(3, W1), r.rest - std::min(3, r.rest));
    placeResizerAndRepaint();
}

void NormalView::showPanels()
{
    setPanelsVisible(false, true, false, true);
}

// --- advanced ---------------------------------------------------------------------------

AdvancedView::AdvancedView(const ViewPanels& p) : View(true, p)
{
    // The 27 pixels are three 9-pixel margins: left, between centre and side, and right.
    setBarredLimits(p.centerLarge->getMinWidth() + p.side->getMinWidth() + 27);
}

void AdvancedView::resizeTo(int width, int height)
{
    takeSize(width, height);
    const int W = getWidth();
    const int H = getHeight();
    int iw = std::max(0, W - 18);
    const int ih = std::max(0, H - 18);
    const int sw = std::min(iw, panels.side->getMinWidth());
    // The side column takes the right of the inner area at full inner height. At 800 wide with a
    // 200-wide side, it starts at x = 591, the bars get 573 and the centre 579.
    panels.side->setBounds(iw - sw + 9, 9, sw, ih);
    iw -= sw;
    const int hw = iw - std::min(9, iw);
    auto r = barRows(9, ih, *panels.head, *panels.foot);
    panels.head->setBounds(9, 9, hw, r.hh);
    panels.foot->setBounds(9, r.y0 + r.rest - r.fh, hw, r.fh);
    r.rest -= r.fh;
    panels.centerLarge->setBounds(9, r.y0, iw - std::min(3, iw), r.rest - std::min(3, r.rest));
    placeResizerAndRepaint();
}

void AdvancedView::showPanels()
{
    setPanelsVisible(true, true, false, true);
}

// --- bounds rule ------------------------------------------------------------------------

ComponentBoundsConstrainerTP::ComponentBoundsConstrainerTP(TessalinePluginEditorV2& e) : editor(e)
{
    // The size limits start as JUCE's own (0 to 0x3fffffff) until a view sets its own.
    setMinimumOnscreenAmounts(0, 0, 0, 0);
    // No ratio is fixed here; applyRule enforces the width-follows-height rule instead.
    setFixedAspectRatio(0.0);
}

juce::Point<int> ComponentBoundsConstrainerTP::applyRule(const View& v, int h, int minW, int maxW, int minH,
                                                         int maxH)
{
    const int w = h + v.getWidthOffset();
    int width = w < minW ? minW : std::min(w, maxW);
    int height = h < minH ? minH : std::min(h, maxH);
    if (v.snapsToGrid())
    {
        // The field's inner height must be an odd number of 12-pixel grid cells.
        const int inset = sliderThumbSize - 1;
        // e is the field's part of the height after the bars and insets, cut down to an odd
        // multiple of 12. For e = 40: q = 3 (odd), d = 4, leaving 36. For e = 30: q = 2 (even), d
        // = 18, leaving 12.
        const int e = int(float(height - v.getFootExtra() - v.getHeadExtra()) - 2.0f) - 2 * inset - 13;
        const int q = e / 12;
        const int r = e - 12 * q;
        const int d = (q % 2 != 0) ? r : r + 12;
        // Both sides shrink by d, so the width offset is kept.
        width -= d;
        height -= d;
    }
    return { width, height };
}

void ComponentBoundsConstrainerTP::checkBounds(juce::Rectangle<int>& bounds, const juce::Rectangle<int>&,
                                               const juce::Rectangle<int>&, bool, bool, bool, bool)
{
    // Only the requested height is used. Position, previous bounds, limits and stretch flags are
    // ignored, and only the size changes.
    const auto size = applyRule(editor.getCurrentView(), bounds.getHeight(), getMinimumWidth(), getMaximumWidth(),
                                getMinimumHeight(), getMaximumHeight());
    bounds.setSize(size.x, size.y);
}

} // namespace TessalinePitchV2
