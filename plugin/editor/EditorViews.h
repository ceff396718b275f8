#pragma once
// The three layouts of the editor (simple, normal, advanced) and the rule that the corner
// resizer sizes the editor by: the width follows the height, and the height snaps so that
// the pitch/timbre field's grid stays whole.

#include "editor/MinSizedComponent.h"

namespace TessalinePitchV2
{
class TessalinePluginEditorV2;

namespace Panel
{
class HeadPanel;
class FootPanel;
class CenterPanelLarge;
class CenterPanelSmall;
class SidePanel;
} // namespace Panel

// The panels a view places, not owned.
struct ViewPanels
{
    TessalinePluginEditorV2* editor = nullptr;
    juce::Component* resizer = nullptr;
    MinSizedComponent* head = nullptr;
    MinSizedComponent* centerLarge = nullptr;
    MinSizedComponent* centerSmall = nullptr;
    MinSizedComponent* side = nullptr;
    MinSizedComponent* foot = nullptr;
};

class View : public MinSizedScalable
{
public:
    View(bool scalable, const ViewPanels& panels);

    // Shows or hides the panels and the resizer for this view.
    virtual void showPanels() = 0;

    bool isScalable() const noexcept { return scalable; }
    bool snapsToGrid() const noexcept { return snaps; }
    int getMaxWidth() const noexcept { return maxWidth; }
    int getMaxHeight() const noexcept { return maxHeight; }
    int getCurrentWidth() const noexcept { return currentWidth; }
    int getCurrentHeight() const noexcept { return currentHeight; }
    int getWidthOffset() const noexcept { return widthOffset; }
    int getHeadExtra() const noexcept { return headExtra; }
    int getFootExtra() const noexcept { return footExtra; }

protected:
    // Takes the size of the request by the scalable rule and records it.
    void takeSize(int width, int height);
    // Limits of a view with head and foot bars around a centre of the given minimum width.
    void setBarredLimits(int minimumWidth);
    void setPanelsVisible(bool side, bool large, bool small, bool resizer);
    void placeResizerAndRepaint();

    const bool scalable;
    bool snaps = true;
    int maxWidth = 0;
    int maxHeight = 0;
    int currentWidth = 0;
    int currentHeight = 0;
    int widthOffset = 0;
    int headExtra = 0;
    int footExtra = 0;
    ViewPanels panels;
};

class SimpleView final : public View
{
public:
    explicit SimpleView(const ViewPanels& panels);
    // Fixed size: the request is ignored and the editor takes the view's size.
    void resizeTo(int width, int height) override;
    void showPanels() override;
};

class NormalView final : public View
{
public:
    explicit NormalView(const ViewPanels& panels);
    void resizeTo(int width, int height) override;
    void showPanels() override;
};

class AdvancedView final : public View
{
public:
    explicit AdvancedView(const ViewPanels& panels);
    void resizeTo(int width, int height) override;
    void showPanels() override;
};

// The corner resizer's rule: the requested width is ignored, the width is height + the
// view's width offset, both are kept within the view's limits, and the height snaps down to
// the nearest size that keeps the field's grid whole (483 + 24k for the scalable views).
class ComponentBoundsConstrainerTP : public juce::ComponentBoundsConstrainer
{
public:
    explicit ComponentBoundsConstrainerTP(TessalinePluginEditorV2& editor);

    void checkBounds(juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                     const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                     bool isStretchingBottom, bool isStretchingRight) override;

    // The size the rule gives a request of height h in view v with the given limits.
    static juce::Point<int> applyRule(const View& v, int h, int minW, int maxW, int minH, int maxH);

private:
    TessalinePluginEditorV2& editor;
};

} // namespace TessalinePitchV2
