#pragma once
// Small pieces of the toolkit: a label whose editor has no context menu, an animated image
// strip, a notice asking for a higher sampling frequency, tab pages shown in a layout, a
// command record, a one-line debug log and the repaint-area optimiser's shell. Message thread.

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "toolkit/ImageStrip.h"
#include "toolkit/layout/LayoutRoot.h"

namespace vantor
{
class LabelWithoutTextEditorPopup : public juce::Label
{
public:
    explicit LabelWithoutTextEditorPopup (const juce::String& componentName = {}, const juce::String& text = {});

protected:
    juce::TextEditor* createEditorComponent() override;
};

// Plays a strip: every paint, whatever caused it, shows the strip's next frame; the timer
// repaints at the frame rate. The strip must outlive the component.
class AnimatedImageStrip : public juce::Component,
                           private juce::Timer
{
public:
    AnimatedImageStrip (ImageStrip& strip, float framesPerSecond);
    ~AnimatedImageStrip() override;

    // A rate of 0 or below (or not a number) leaves the animation stopped.
    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return isTimerRunning(); }
    int getTimerIntervalMs() const { return isTimerRunning() ? getTimerInterval() : 0; }

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

private:
    ImageStrip& strip;
    float framesPerSecond;
};

class SampleRateNotice : public juce::Component
{
public:
    explicit SampleRateNotice (float minimumSampleRate);
    void paint (juce::Graphics& g) override;
    static juce::String getText (float minimumSampleRate);

private:
    float minimumSampleRate;
};

struct TabPage
{
    TabPage (std::unique_ptr<juce::Button> button, juce::Component* content, bool ownsContent);
    ~TabPage();

    std::unique_ptr<juce::Button> button;
    juce::Component* content;
    bool ownsContent;

    JUCE_DECLARE_NON_COPYABLE (TabPage)
};

// Pages of which one at a time fills the "Content" section of the layout; each page has a
// tab button (clicking it shows the page) that the owner places where it likes.
class TabbedPages : public juce::Component
{
public:
    TabbedPages();
    ~TabbedPages() override;

    // Appends a page with a new tab button named after it; returns the button.
    juce::Button* addPage (const juce::String& name, juce::Component* content, bool ownsContent);
    virtual juce::Button* createTabButton();

    void showPage (int index);
    void showPageForButton (juce::Button* button);

    int getNumPages() const { return pages.size(); }
    TabPage* getPage (int index) const { return pages[index]; }
    int getCurrentPage() const { return currentPage; }
    Layout::LayoutRoot& getLayout() { return layout; }

private:
    juce::OwnedArray<TabPage> pages;
    int currentPage = -1;
    Layout::LayoutRoot layout;
};

// Describes and performs one application command.
struct CommandEntry
{
    juce::CommandID getCommandID() const { return commandInfo.commandID; }
    // A copy of commandInfo with the disabled flag from isEnabledCheck (which must be set).
    void getCommandInfo (juce::ApplicationCommandInfo& result) const;
    // primaryAction when set, else fallbackAction (which must then be set).
    bool invoke (const juce::ApplicationCommandTarget::InvocationInfo& invocation) const;

    juce::ApplicationCommandInfo commandInfo { 0 };
    std::function<bool (const juce::ApplicationCommandTarget::InvocationInfo&)> primaryAction;
    std::function<bool (const juce::ApplicationCommandTarget::InvocationInfo&)> fallbackAction;
    std::function<bool()> isEnabledCheck;
};

// One line to the current logger, or to the debugger output when none is set.
void debugLog (const juce::String& message);

// Holds (and deletes) whatever collects the areas to repaint; nothing more is defined of it.
class RepaintAreaOptimizer
{
public:
    struct Collector
    {
        virtual ~Collector() = default;
    };

    explicit RepaintAreaOptimizer (std::unique_ptr<Collector> collector = nullptr);
    ~RepaintAreaOptimizer();
    Collector* getCollector() const { return collector.get(); }

private:
    std::unique_ptr<Collector> collector;
};
} // namespace vantor
