#pragma once
// The head bar (view selector, preset menu, pitch value box) and the bar layout it shares
// with the foot bar.

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/MinSizedComponent.h"
#include "editor/PresetComboBox.h"
#include "editor/ValueBox.h"

namespace TessalinePitchV2
{
class TessalinePluginEditorV2;

// An empty filler between the bars' items.
class SpaceArea : public juce::Component
{
public:
    SpaceArea() { setSize(20, 22); }
};

class SelectViewButton : public MinSizedNotScalable, public juce::SettableTooltipClient
{
public:
    SelectViewButton(const juce::String& viewName, int iconHeight, int iconLeft, int width,
                     const juce::String& tooltip);

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;

    const juce::String& getViewName() const noexcept { return viewName; }
    void markSelected() noexcept { selected = true; }
    void markDeselected() noexcept { selected = false; }
    bool isSelectedButton() const noexcept { return selected; }

protected:
    juce::Colour fillColour() const;
    juce::Colour outlineColour() const;
    void strokeOutline(juce::Graphics& g, std::initializer_list<juce::Point<float>> points) const;
    virtual void paintShape(juce::Graphics& g) = 0;

    juce::Rectangle<int> iconArea;

private:
    void repaintSelector();

    bool selected = false;
    juce::String viewName;
};

class SelectSimpleViewButton final : public SelectViewButton
{
public:
    SelectSimpleViewButton();
private:
    void paintShape(juce::Graphics& g) override;
};

class SelectNormalViewButton final : public SelectViewButton
{
public:
    SelectNormalViewButton();
private:
    void paintShape(juce::Graphics& g) override;
};

class SelectAdvancedViewButton final : public SelectViewButton
{
public:
    SelectAdvancedViewButton();
private:
    void paintShape(juce::Graphics& g) override;
};

// Three icon buttons that read as one segmented box; one is always selected.
class ViewSelektor : public MinSizedNotScalable
{
public:
    explicit ViewSelektor(TessalinePluginEditorV2& editor);

    // Makes button current and switches the editor to its view.
    void select(SelectViewButton& button);
    void saveState(juce::XmlElement& element) const;
    void restoreState(const juce::XmlElement& element);

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;

    SelectViewButton& getCurrentButton() noexcept { return *currentButton; }
    SelectViewButton& getSimpleButton() noexcept { return simpleButton; }
    SelectViewButton& getNormalButton() noexcept { return normalButton; }
    SelectViewButton& getAdvancedButton() noexcept { return advancedButton; }

private:
    juce::Colour separatorColour(SelectViewButton& a, SelectViewButton& b) const;

    TessalinePluginEditorV2& editor;
    juce::Array<SelectViewButton*> buttons;
    SelectSimpleViewButton simpleButton;
    SelectNormalViewButton normalButton;
    SelectAdvancedViewButton advancedButton;
    SelectViewButton* currentButton = &advancedButton;
};

namespace Panel
{

// A bar of three items: left at its place, centre centred, right aligned to the right edge,
// with fillers between them.
class HeadAndFootPanel : public MinSizedWidthScalable
{
public:
    HeadAndFootPanel();
    // Adds a visible item, followed by a filler while there are fewer than five children.
    void addItem(juce::Component* component);
    void resized() override;

protected:
    juce::OwnedArray<SpaceArea> spacers;
};

class HeadPanel : public HeadAndFootPanel
{
public:
    explicit HeadPanel(TessalinePluginEditorV2& editor);

    void saveState(juce::XmlElement& element) const;
    void restoreState(const juce::XmlElement& element);

    ViewSelektor& getViewSelektor() noexcept { return viewSelektor; }
    ComboBoxTP& getPresetBox() noexcept { return presetBox; }
    TextBoxCombo& getPitchBox() noexcept { return pitchBox; }

private:
    ViewSelektor viewSelektor;
    ComboBoxTP presetBox;
    TextBoxCombo pitchBox;
};

} // namespace Panel
} // namespace TessalinePitchV2
