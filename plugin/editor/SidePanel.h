/*
 * Declares the side column's components. SidePanel holds its four sub-panels by value and stacks
 * them, and the delay panel in turn holds the unit switch and both knobs, built in member order.
 * FreezeButton keeps references to the editor and to a parameter fetched from it, and unregisters
 * from the editor in its destructor, so the editor must outlive it. SubPanelPreferences and
 * ScopedPanelStateOberserver share the open flag: the strip sets it on opening the about box, and
 * the observer clears it when the box is deleted.
 */
#pragma once
// The side column of the advanced view: the freeze switch, the feedback delay (with its unit
// switch) and amount, the dry/wet knob, and a strip whose right half opens the about box.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/MinSizedComponent.h"
#include "editor/RotarySliders.h"

namespace vantor
{
class InformationsPanel;
}

namespace TessalinePitchV2
{
class TessalinePluginEditorV2;
class TessalineParameters;
class SpaceArea;

// FreezeButton handles its own mouse events and paints itself rather than deriving from
// juce::Button.
class FreezeButton : public juce::Component,
                     public juce::Button::Listener,
                     public juce::ChangeListener,
                     public juce::SettableTooltipClient
{
public:
    explicit FreezeButton(TessalinePluginEditorV2& editor);
    ~FreezeButton() override;

    // This is left empty because clicks arrive through mouseDown and mouseUp.
    void buttonClicked(juce::Button*) override {}
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    bool getIsOn() const noexcept { return isOn; }

private:
    juce::Font font;
    TessalinePluginEditorV2& editor;
    TessalineParameters& freezeParameter;
    // This is the shown state, mirroring the freeze parameter, where values above 0.5 mean on.
    bool isOn = false;
};

namespace Panel
{

class SubPanelInput : public MinSizedNotScalable
{
public:
    explicit SubPanelInput(TessalinePluginEditorV2& editor);

    void resized() override;
    void paint(juce::Graphics& g) override;

    FreezeButton freezeButton;
    juce::Rectangle<int> getLabelArea() const noexcept { return labelArea; }

private:
    juce::Font labelFont;
    juce::Rectangle<int> labelArea;
    // This is the height of the label, gap and button, centred vertically by resized.
    int blockHeight;
};

// This panel has no minimum of its own; SidePanel gives it 217 pixels when there is room.
class SubPanelDelayAndFeedback : public juce::Component
{
public:
    explicit SubPanelDelayAndFeedback(TessalinePluginEditorV2& editor);

    void resized() override;
    void paint(juce::Graphics& g) override;

    juce::Font labelFont;
    int blockHeight;
    juce::Rectangle<int> delayLabelArea, feedbackLabelArea;
    // It is declared before the sliders, so it is constructed first, matching the initialiser
    // list.
    UnitSelektor unitSelektor;
    RotarySliderSwitchUnits delaySlider;
    RotarySliderConnectedToEditor feedbackSlider;
};

class SubPanelDryWet : public MinSizedNotScalable
{
public:
    explicit SubPanelDryWet(TessalinePluginEditorV2& editor);

    void resized() override;
    void paint(juce::Graphics& g) override;

    juce::Rectangle<int> getLabelArea() const noexcept { return labelArea; }
    RotarySliderConnectedToEditor dryWetSlider;

private:
    juce::Font labelFont;
    int blockHeight;
    juce::Rectangle<int> labelArea;
};

class SubPanelPreferences : public MinSizedNotScalable
{
public:
    explicit SubPanelPreferences(TessalinePluginEditorV2& editor);
    ~SubPanelPreferences() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    // The flag is public so the observer and callers can read it. mouseDown sets it and
    // ScopedPanelStateOberserver clears it.
    bool isInfoPanelOpen = false;
    // The about box while it is open, for tests.
    vantor::InformationsPanel* getInfoPanel() const;

private:
    friend class ScopedPanelStateOberserver;
    TessalinePluginEditorV2& editor;
    juce::Image infoIcon;
    bool hovered = false;
    // infoPanel is a SafePointer, so it turns null by itself once the box is deleted.
    juce::Component::SafePointer<juce::Component> infoPanel;
};

// Watches the about box; when it goes, clears the strip's open state. It deletes itself
// through a message once the box is gone.
class ScopedPanelStateOberserver : public juce::ComponentListener
{
public:
    ScopedPanelStateOberserver(SubPanelPreferences& panel, juce::Component& infoPanel);

    void componentBeingDeleted(juce::Component& component) override;

private:
    // The two SafePointers let the observer tell which component is being deleted and whether the
    // strip still exists.
    juce::Component::SafePointer<SubPanelPreferences> preferencesPanel;
    juce::Component::SafePointer<juce::Component> infoPanel;
    // This points into the strip's isInfoPanelOpen and is written only while preferencesPanel is
    // non-null.
    bool* isOpen;
};

// Its minWidth and minHeight are set in the constructor, partly from the sub-panels' own minimums.
class SidePanel : public MinSizedHeightScalable
{
public:
    explicit SidePanel(TessalinePluginEditorV2& editor);
    ~SidePanel() override;

    void resized() override;

    SubPanelInput& getInputPanel() noexcept { return inputPanel; }
    SubPanelDelayAndFeedback& getDelayFeedbackPanel() noexcept { return delayFeedbackPanel; }
    SubPanelDryWet& getDryWetPanel() noexcept { return dryWetPanel; }
    SubPanelPreferences& getPreferencesPanel() noexcept { return preferencesPanel; }

private:
    void addItem(juce::Component* component);

    TessalinePluginEditorV2& editor;
    SubPanelInput inputPanel;
    SubPanelDelayAndFeedback delayFeedbackPanel;
    SubPanelDryWet dryWetPanel;
    SubPanelPreferences preferencesPanel;
    // These are the two spacers created by addItem, which resized indexes as 0 and 1.
    juce::OwnedArray<SpaceArea> spacers;
};

} // namespace Panel
} // namespace TessalinePitchV2
