#pragma once
// The plug-in's editor window. It owns every panel, arranges them in one of three views,
// lets the user resize the normal and advanced views with a snapping corner resizer, covers
// everything with a notice while the processor runs below 11025 Hz, relays the processor's
// change messages to its controls, and writes and reads its GUI state (view, preset, units,
// height) as the element "Editor". Message thread only, except saveEditorState, which reads
// plain fields.

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/CenterPanels.h"
#include "editor/EditorViews.h"
#include "editor/FootPanel.h"
#include "editor/HeadPanel.h"
#include "editor/SampleRateWarningPage.h"
#include "editor/SidePanel.h"
#include "processor/EditorStateOwner.h"
#include "processor/TessalinePluginV2.h"

namespace TessalinePitchV2
{

class TessalinePluginEditorV2 : public juce::AudioProcessorEditor,
                                public juce::ChangeBroadcaster,
                                public juce::ChangeListener,
                                public EditorStateOwner
{
public:
    explicit TessalinePluginEditorV2(TessalinePluginV2& processor);
    ~TessalinePluginEditorV2() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    void showSimpleView();
    void showNormalView();
    void showAdvancedView();
    void applyCurrentView();

    void saveEditorState(juce::XmlElement& element) override;
    void restoreEditorState(const juce::XmlElement& element) override;

    // Hands the current GUI state to the processor, so a save from another thread is current.
    void keepStateWithProcessor();

    TessalineParameters* findParameterByIndex(int index) { return processor.findParameterByIndex(index); }
    TessalinePluginV2& getProcessor() noexcept { return processor; }
    float getPeakLevel() const noexcept { return processor.getPeakLevel(); }
    const View& getCurrentView() const noexcept { return *currentView; }

    // For tests and the controls.
    Panel::HeadPanel& getHeadPanel() noexcept { return headPanel; }
    Panel::FootPanel& getFootPanel() noexcept { return footPanel; }
    Panel::CenterPanelLarge& getCenterPanelLarge() noexcept { return centerPanelLarge; }
    Panel::CenterPanelSmall& getCenterPanelSmall() noexcept { return centerPanelSmall; }
    Panel::SidePanel& getSidePanel() noexcept { return sidePanel; }
    juce::ResizableCornerComponent& getCornerResizer() noexcept { return cornerResizer; }
    ComponentBoundsConstrainerTP& getBoundsConstrainer() noexcept { return boundsConstrainer; }
    SampleRateWarningPage& getSampleRateWarningPage() noexcept { return sampleRateWarningPage; }
    int getLastHeight() const noexcept { return lastHeight; }
    int getLastEditorHeight() const noexcept { return lastEditorHeight; }

private:
    void showView(View& view);
    void copyLimitsToConstrainer(const View& view);
    void updateWarningPage();
    // The height a restored "LastHeight" gives in the current view.
    int restoredHeight(const juce::XmlElement& element) const;

    TessalinePluginV2& processor;
    Panel::HeadPanel headPanel;
    Panel::CenterPanelLarge centerPanelLarge;
    Panel::CenterPanelSmall centerPanelSmall;
    Panel::FootPanel footPanel;
    Panel::SidePanel sidePanel;
    juce::ResizableCornerComponent cornerResizer;
    ComponentBoundsConstrainerTP boundsConstrainer;
    SimpleView simpleView;
    NormalView normalView;
    AdvancedView advancedView;
    View* currentView = &advancedView;
    juce::SharedResourcePointer<juce::TooltipWindow> tooltipWindow;
    SampleRateWarningPage sampleRateWarningPage;
    int lastHeight = 0;
    int lastEditorHeight = 0;
    // Off while the constructor and destructor run: the state is handed over at their ends.
    bool keepsState = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TessalinePluginEditorV2)
};

} // namespace TessalinePitchV2
