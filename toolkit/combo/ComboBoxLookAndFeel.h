#pragma once
// The combo-box facet: the closed box with its arrow, the text label, the popup's background,
// items, scroll bar and new-item editor, and the editable popup's buttons, all in the box
// look of DrawHelpers. While the popup is open, box and popup draw as one shape: square
// corners where they meet, the popup open towards the box. Belongs to one combo box (owner),
// whose colours it uses. Message thread only.

#include "toolkit/LookAndFeelFacets.h"
#include "toolkit/combo/EditableComboBox.h"

namespace vantor
{
class ComboBoxLookAndFeel : public DrawHelperLookAndFeel,
                            public EditableComboBox::LookAndFeelMethods
{
public:
    enum MenuPosition
    {
        noMenu = 0,
        menuBelow = 1,
        menuAbove = 2
    };

    explicit ComboBoxLookAndFeel (const DrawHelpers& helpers, juce::Component* owner = nullptr);

    // Where the topmost modal component named "menu" lies against the owner, if one is up.
    int menuPosition() const;

    void drawComboBox (juce::Graphics&, int width, int height, bool down, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}

    void drawAddButton (juce::Graphics&, juce::Button&) override;
    void drawDeleteButton (juce::Graphics&, juce::Button&) override;
    void drawItemDeleteButton (juce::Graphics&, juce::Button&) override;

    juce::Component* owner = nullptr;
    // Edges of the closed box that always join a neighbour (juce::Button::ConnectedEdgeFlags).
    int connectedEdges = 0;
    juce::BorderSize<int> labelBorder;
    // Not owned; null: a plain font of 0.8 x the box's height.
    const juce::Font* font = nullptr;

private:
    enum EditButtonKind
    {
        addKind = 0,
        deleteKind = 1,
        itemDeleteKind = 2
    };
    void drawEditButton (juce::Graphics&, juce::Button&, int kind);
    juce::Colour ownerColour (int colourId) const;
};
} // namespace vantor
