/*
 * Builds the editor around one set of panels that all three views share, shows one view at a time
 * through currentView, and keeps the processor holding a current copy of the GUI state. The
 * constructor restores a kept state before sizing, then turns keepsState on; from then on each
 * resize, view change or restore hands a fresh state element to the processor through
 * keepStateWithProcessor. Change messages from the processor update the sample-rate notice and are
 * rebroadcast to the editor's own listeners. The destructor switches keeping off, saves the final
 * state once, and detaches listeners.
 */
#include "editor/TessalinePluginEditorV2.h"

#include "processor/TessalinePitchConstants.h"

namespace TessalinePitchV2
{

namespace
{
// Each view receives pointers to the same components, so the views differ only in how they arrange
// them.
ViewPanels makePanels(TessalinePluginEditorV2& editor)
{
    ViewPanels p;
    p.editor = &editor;
    p.resizer = &editor.getCornerResizer();
    p.head = &editor.getHeadPanel();
    p.centerLarge = &editor.getCenterPanelLarge();
    p.centerSmall = &editor.getCenterPanelSmall();
    p.side = &editor.getSidePanel();
    p.foot = &editor.getFootPanel();
    return p;
}
} // namespace

TessalinePluginEditorV2::TessalinePluginEditorV2(TessalinePluginV2& p)
    : juce::AudioProcessorEditor(p),
      processor(p),
      headPanel(*this),
      centerPanelLarge(*this),
      centerPanelSmall(*this),
      footPanel(*this),
      sidePanel(*this),
      cornerResizer(this, &boundsConstrainer),
      boundsConstrainer(*this),
      simpleView(makePanels(*this)),
      normalView(makePanels(*this)),
      advancedView(makePanels(*this))
{
    // Both heights start at the current view's minimum until a kept state is restored.
    lastHeight = lastEditorHeight = currentView->getMinHeight();
    const auto kept = processor.getKeptEditorState();
    // Only an element with the editor's tag is restored; anything else leaves the minimum height.
    // keepsState is still off here, so restoring does not hand state back yet.
    if (kept != nullptr && kept->hasTagName(editorStateTag))
        restoreEditorState(*kept);
    else
        lastHeight = currentView->getMinHeight();

    addAndMakeVisible(headPanel);
    addChildComponent(centerPanelLarge);
    addChildComponent(centerPanelSmall);
    addAndMakeVisible(footPanel);
    addAndMakeVisible(sidePanel);
    addChildComponent(sampleRateWarningPage);
    copyLimitsToConstrainer(*currentView);
    addAndMakeVisible(cornerResizer);
    // Keeps the resizer above the panels and the warning page.
    cornerResizer.setAlwaysOnTop(true);
    updateWarningPage();

    // The width is the height plus the view's width offset, so views are sized by their height.
    setSize(lastEditorHeight + currentView->getWidthOffset(), lastEditorHeight);
    setWantsKeyboardFocus(true);

    currentView->showPanels();
    processor.addChangeListener(this);
    // Turned on only after the constructor has set everything up, so one complete state is handed
    // over.
    keepsState = true;
    keepStateWithProcessor();
    // Lets the controls that are listening bring themselves into line with the processor.
    sendChangeMessage();
}

TessalinePluginEditorV2::~TessalinePluginEditorV2()
{
    // Switched off first so that any resize during teardown does not hand over state. The final
    // state is saved explicitly below.
    keepsState = false;
    processor.removeChangeListener(this);
    juce::XmlElement element(editorStateTag);
    saveEditorState(element);
    processor.keepEditorState(element);
    setLookAndFeel(nullptr);
    // Controls leave the broadcaster as they go; nothing may be sent to them meanwhile.
    removeAllChangeListeners();
}

void TessalinePluginEditorV2::paint(juce::Graphics& g)
{
    g.fillAll(darkGreyColour);
}

void TessalinePluginEditorV2::resized()
{
    const int height = getHeight();
    // The view lays out its panels for this height and the width derived from it.
    currentView->resizeTo(height + currentView->getWidthOffset(), height);
    sampleRateWarningPage.setBounds(0, 0, getWidth(), getHeight());
    updateWarningPage();
    // The new height is recorded before it is handed to the processor.
    lastEditorHeight = getHeight();
    keepStateWithProcessor();
}

void TessalinePluginEditorV2::changeListenerCallback(juce::ChangeBroadcaster*)
{
    // A prepare at another sample rate comes with a change message.
    updateWarningPage();
    // Passes the processor's change on to the controls listening to the editor.
    sendChangeMessage();
}

void TessalinePluginEditorV2::updateWarningPage()
{
    // Any sample-rate state other than 0 shows the warning page over everything.
    sampleRateWarningPage.setVisible(processor.getSampleRateState() != 0);
}

void TessalinePluginEditorV2::showView(View& view)
{
    // Only a scalable view records its height. A fixed-size view leaves lastHeight alone, so
    // switching back to a scalable view restores its earlier height.
    if (currentView->isScalable())
        lastHeight = getHeight();
    currentView = &view;
    applyCurrentView();
}

void TessalinePluginEditorV2::showSimpleView()
{
    showView(simpleView);
}

void TessalinePluginEditorV2::showNormalView()
{
    showView(normalView);
}

void TessalinePluginEditorV2::showAdvancedView()
{
    showView(advancedView);
}

void TessalinePluginEditorV2::copyLimitsToConstrainer(const View& view)
{
    boundsConstrainer.setSizeLimits(view.getMinWidth(), view.getMinHeight(), view.getMaxWidth(),
                                    view.getMaxHeight());
}

void TessalinePluginEditorV2::applyCurrentView()
{
    auto& v = *currentView;
    v.showPanels();
    // The new view is laid out at lastHeight, and the editor then takes whatever size the view
    // reports.
    v.resizeTo(lastHeight + v.getWidthOffset(), lastHeight);
    copyLimitsToConstrainer(v);
    setSize(v.getCurrentWidth(), v.getCurrentHeight());
    keepStateWithProcessor();
    sendChangeMessage();
}

void TessalinePluginEditorV2::saveEditorState(juce::XmlElement& element)
{
    element.setAttribute("LastHeight", lastEditorHeight);
    headPanel.saveState(*element.createNewChildElement("HeadPanel"));
    footPanel.saveState(*element.createNewChildElement("FootPanel"));
}

int TessalinePluginEditorV2::restoredHeight(const juce::XmlElement& element) const
{
    const auto& v = *currentView;
    // A state without a height, or any height in a view of fixed size, opens at the minimum;
    // any other height goes through the resizer's rule.
    if (!element.hasAttribute("LastHeight") || !v.isScalable())
        return v.getMinHeight();
    const int requested = element.getIntAttribute("LastHeight");
    // The requested height is passed through the constrainer's rule, and the y of the result is
    // used.
    return ComponentBoundsConstrainerTP::applyRule(v, requested, v.getMinWidth(), v.getMaxWidth(), v.getMinHeight(),
                                                   v.getMaxHeight())
        .y;
}

void TessalinePluginEditorV2::restoreEditorState(const juce::XmlElement& element)
{
    // Turned off while restoring so the setSize call below does not hand over a half-restored
    // state. It is set back afterwards and the state is handed over once.
    const bool wasKeeping = keepsState;
    keepsState = false;
    if (const auto* head = element.getChildByName("HeadPanel"))
        headPanel.restoreState(*head);
    if (const auto* foot = element.getChildByName("FootPanel"))
        footPanel.restoreState(*foot);

    lastEditorHeight = restoredHeight(element);
    setSize(lastEditorHeight + currentView->getWidthOffset(), lastEditorHeight);
    // Both heights are matched so a later view switch starts from the restored height.
    lastHeight = lastEditorHeight;
    keepsState = wasKeeping;
    keepStateWithProcessor();
}

void TessalinePluginEditorV2::keepStateWithProcessor()
{
    if (!keepsState)
        return;
    juce::XmlElement element(editorStateTag);
    saveEditorState(element);
    processor.keepEditorState(element);
}

} // namespace TessalinePitchV2
