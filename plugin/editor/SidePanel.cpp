/*
 * Lays out and paints the side column. SidePanel holds the four sub-panels, stacks them top to
 * bottom with two thin spacers between the first three, and pins the preferences strip to the
 * bottom. The freeze button reads and writes its parameter through the editor and registers on the
 * editor's change broadcasts, so a value moved by the host or processor is redrawn here. The
 * preferences strip opens the about box and hands it to a self-deleting observer, which clears the
 * strip's open flag once the box is gone.
 */
#include "editor/SidePanel.h"

#include "editor/EditorHelpers.h"
#include "editor/EditorPalette.h"
#include "editor/HeadPanel.h"
#include "editor/TessalineFonts.h"
#include "editor/TessalineLookAndFeel.h"
#include "editor/TessalinePluginEditorV2.h"
#include "TessalineEditorData.h"
#include "toolkit/ComponentOwnedLookAndFeel.h"
#include "toolkit/DrawingHelpers.h"
#include "toolkit/InformationsPanel.h"

namespace TessalinePitchV2
{
namespace
{
// This is the fill of the input and dry/wet panels and of the whole delay/feedback panel, so the
// three read as one column.
constexpr juce::uint32 panelColour = 0xff2e2e2e;
constexpr juce::uint32 labelColour = palette::idleText;
constexpr juce::uint32 frameColour = palette::boxFill;

// Rounding gives label rectangles whole-pixel heights. For example, a font height of 13.6 yields
// 14.
int fontHeight(const juce::Font& f)
{
    return juce::roundToInt(f.getHeight());
}

// The top of a content block of blockHeight centred in height.
int blockTop(int height, int blockHeight)
{
    // The two halves are rounded separately, so the result can be a pixel off the exact centre. It
    // goes negative when the block is taller than height. For example, height 57 and block 40 give
    // 8.
    return height / 2 - blockHeight / 2;
}

void drawLabel(juce::Graphics& g, const juce::Font& font, const juce::String& text, juce::Rectangle<int> area)
{
    g.setFont(font);
    g.setColour(juce::Colour(labelColour));
    // centredTop pins the text to the top of area, and the final true shortens over-wide text with
    // an ellipsis instead of letting it overflow.
    g.drawText(text, area, juce::Justification::centredTop, true);
}

// A rectangle from the open line a-b-c-d, rounded only at b and c: the edge d-a closes it with
// square corners, where the panel meets its neighbour.
juce::Path halfRoundedPath(juce::Point<float> a, juce::Point<float> b, juce::Point<float> c, juce::Point<float> d)
{
    return vantor::createRoundedPolyline({ a, b, c, d }, 10.0f, true);
}
} // namespace

// --- FreezeButton -----------------------------------------------------------------------------

FreezeButton::FreezeButton(TessalinePluginEditorV2& owner)
    : font(createFont(freezeLabelFont)),
      editor(owner),
      freezeParameter(*owner.findParameterByIndex(freezeDefinition.index))
{
    // The freeze parameter is dereferenced without a check, so findParameterByIndex must find the
    // freeze index.
    setName("Freeze");
    // paint reads these ids back: 0 and 2 are the off and on fills, 3 and 5 the off and on text,
    // and 6, 7 and 8 the idle, hovered and on outlines.
    setColour(0, juce::Colour(0xff363636));
    setColour(2, juce::Colour(palette::idleText));
    setColour(3, juce::Colour(palette::idleText));
    setColour(5, juce::Colour(0xff2e2e2e));
    setColour(6, juce::Colour(palette::outline));
    setColour(7, juce::Colour(palette::outlineHover));
    setColour(8, juce::Colour(palette::selected));
    // Registration lets changeListenerCallback follow parameter changes the editor announces. The
    // destructor unregisters, so the editor must still exist when this button is destroyed.
    editor.addChangeListener(this);
}

FreezeButton::~FreezeButton()
{
    editor.removeChangeListener(this);
}

void FreezeButton::mouseDown(const juce::MouseEvent&)
{
    // The state flips on press, not on release. The gesture begins before setValue so the new
    // value falls inside it, and it stays open until mouseUp.
    isOn = !isOn;
    const float v = isOn ? 1.0f : 0.0f;
    freezeParameter.beginChangeGesture();
    freezeParameter.setValue(v);
    freezeParameter.sendValueChangedMessageToListeners(v);
    repaint();
}

void FreezeButton::mouseUp(const juce::MouseEvent&)
{
    freezeParameter.endChangeGesture();
    repaint();
}

void FreezeButton::mouseEnter(const juce::MouseEvent&)
{
    repaint();
}

void FreezeButton::mouseExit(const juce::MouseEvent&)
{
    repaint();
}

void FreezeButton::changeListenerCallback(juce::ChangeBroadcaster*)
{
    // A repaint happens only when the parameter differs from the shown state. Anything above 0.5
    // counts as on, so 0.7 shows on and 0.3 shows off.
    const float v = freezeParameter.getValue();
    if (v != (isOn ? 1.0f : 0.0f))
    {
        isOn = v > 0.5f;
        repaint();
    }
}

void FreezeButton::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const bool over = isMouseOver();
    auto background = findColour(isOn ? 2 : 0);
    // On hover the colour is kept but its alpha is scaled by 0.8. For example, 255 becomes 204.
    if (over)
        background = background.withAlpha(juce::uint8(std::min(255, juce::roundToInt(background.getAlpha() * 0.8f))));
    g.setColour(background);
    g.fillRoundedRectangle(1.0f, 1.0f, float(w - 2), float(h - 2), 4.0f);

    auto text = findColour(isOn ? 5 : 3);
    // The text brightens by 10% only on a plain hover. While dragging or holding any mouse button
    // it keeps its colour.
    if (over && !juce::Desktop::getInstance().getMainMouseSource().isDragging()
        && !juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        text = text.withBrightness(std::min(1.0f, text.getBrightness() * 1.1f));
    g.setColour(text);
    g.setFont(font);
    g.drawText("Freeze", 0, 2, w, h - 2, juce::Justification::centred, true);

    drawFramedBox(g, getLocalBounds(), 4.0f, juce::Colour(frameColour));

    // The outline is drawn last, over the frame box, inset half a pixel so the 1-pixel stroke
    // lands on whole pixels.
    g.setColour(findColour(isOn ? 8 : (over ? 7 : 6)));
    g.drawRoundedRectangle(0.5f, 0.5f, float(w) - 1.0f, float(h) - 1.0f, 4.0f, 1.0f);
}

namespace Panel
{

// --- SubPanelInput ----------------------------------------------------------------------------

SubPanelInput::SubPanelInput(TessalinePluginEditorV2& editor)
    : freezeButton(editor), labelFont(createFont(subPanelLabelFont))
{
    setName("SubPanelInput");
    // The block is the label height, a 9-pixel gap and the 17-pixel button. resized centres this
    // block vertically.
    blockHeight = int(labelFont.getHeight() + 9.0f + 17.0f);
    minWidth = 72;
    minHeight = 66;
    freezeButton.setTooltip(freezeTooltip);
    addAndMakeVisible(freezeButton);
}

void SubPanelInput::resized()
{
    const int fh = fontHeight(labelFont);
    const int d = blockTop(getHeight(), blockHeight);
    labelArea = { 0, d, getWidth(), fh };
    // min keeps the button inside the block. With a 14-pixel font and height 57: the block is 40,
    // its top is at 8, and the button sits at y 31. Its 48-pixel width is centred by width/2 - 24.
    freezeButton.setBounds(getWidth() / 2 - 24, d + std::min(blockHeight, fh + 9), 48, 17);
}

void SubPanelInput::paint(juce::Graphics& g)
{
    const auto w = float(getWidth());
    const auto h = float(getHeight());
    g.setColour(juce::Colour(panelColour));
    // Here b and c are the top-left and top-right points, so only the top corners are rounded. The
    // bottom stays square where the spacer and delay panel follow.
    g.fillPath(halfRoundedPath({ 0, h }, { 0, 0 }, { w, 0 }, { w, h }));
    drawLabel(g, labelFont, "Input", labelArea);
}

// --- SubPanelDelayAndFeedback -----------------------------------------------------------------

SubPanelDelayAndFeedback::SubPanelDelayAndFeedback(TessalinePluginEditorV2& editor)
    : labelFont(createFont(subPanelLabelFont)),
      unitSelektor(editor),
      delaySlider(editor, millisecondsUnitLabel, 0.0, 100.0, 1.0),
      feedbackSlider(editor, feedbackDefinition, "%", 0.0, 100.0, 1.0)
{
    setName("SubPanelDelayAndFeedback");
    // The block is two label heights plus 180 fixed pixels for gaps, the delay knob, the unit
    // switch and the feedback knob. A 14-pixel font gives 208.
    blockHeight = int(2.0f * labelFont.getHeight() + 8.0f + 106.0f + 28.0f + 16.0f + 22.0f);
    delaySlider.setName("Delay");
    feedbackSlider.setName("Feedback");
    delaySlider.setTooltip(delayTimeTooltip);
    feedbackSlider.setTooltip(feedbackTooltip);
    addAndMakeVisible(delaySlider);
    addAndMakeVisible(unitSelektor);
    addAndMakeVisible(feedbackSlider);
}

void SubPanelDelayAndFeedback::resized()
{
    const int fh = fontHeight(labelFont);
    const int w = getWidth();
    const int d = blockTop(getHeight(), blockHeight);
    delayLabelArea = { 0, d, w, fh };
    // Layout runs top down, and each gap is clipped to what is left of blockHeight. With a
    // 14-pixel font (block 208), the delay knob sits at d+18 and rest is 190, so g is 61. The unit
    // switch then sits at d+83, the feedback label at d+129 and the feedback knob at d+147.
    int used = std::min(blockHeight, fh + 4);
    const int y1 = d + used;
    // Only the knob's top-left is set here: its left edge goes 30 pixels left of the centre line,
    // and its size is not changed.
    delaySlider.setTopLeftPosition(w / 2 - 30, y1);
    const int rest = blockHeight - used;
    const int g = rest <= 60 ? rest : 61;
    // The unit switch is fixed at 46 by 28 pixels, 11 pixels in from the left edge, below the
    // delay knob.
    unitSelektor.setBounds(11, y1 + g + 4, 46, 28);
    const int afterDelay = std::max(0, rest - g);
    const int y2 = y1 + g + std::min(afterDelay, 50);
    feedbackLabelArea = { 0, y2, w, fh };
    const int afterGap = std::max(0, afterDelay - std::min(afterDelay, 50));
    feedbackSlider.setTopLeftPosition(w / 2 - 30, y2 + std::min(afterGap, fh + 4));
}

void SubPanelDelayAndFeedback::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(panelColour));
    // This panel is filled as a plain rectangle with square corners, since it sits between the
    // input and dry/wet panels.
    g.fillRect(g.getClipBounds());
    drawLabel(g, labelFont, "Delay", delayLabelArea);
    drawLabel(g, labelFont, "Feedback", feedbackLabelArea);
}

// --- SubPanelDryWet ---------------------------------------------------------------------------

SubPanelDryWet::SubPanelDryWet(TessalinePluginEditorV2& editor)
    : dryWetSlider(editor, dryWetDefinition, "%", 0.0, 100.0, 1.0), labelFont(createFont(subPanelLabelFont))
{
    setName("SubPanelDryWet");
    // The block is the label, a 9-pixel gap and 53 pixels for the knob.
    blockHeight = int(labelFont.getHeight() + 9.0f + 53.0f);
    minWidth = 72;
    // This adds to the minHeight the base class set, whereas minWidth is replaced outright.
    minHeight += 92;
    dryWetSlider.setName("DryWet");
    dryWetSlider.setTooltip(dryWetTooltip);
    addAndMakeVisible(dryWetSlider);
}

void SubPanelDryWet::resized()
{
    const int fh = fontHeight(labelFont);
    const int d = blockTop(getHeight(), blockHeight);
    labelArea = { 0, d, getWidth(), fh };
    dryWetSlider.setTopLeftPosition(getWidth() / 2 - 30, d + std::min(blockHeight, fh + 9));
}

void SubPanelDryWet::paint(juce::Graphics& g)
{
    const auto w = float(getWidth());
    const auto h = float(getHeight());
    g.setColour(juce::Colour(panelColour));
    // The path starts at the top-right and runs down, so the rounded corners are the bottom ones.
    // The top edge stays square against the spacer above.
    g.fillPath(halfRoundedPath({ w, 0 }, { w, h }, { 0, h }, { 0, 0 }));
    drawLabel(g, labelFont, "Dry/Wet", labelArea);
}

// --- SubPanelPreferences ----------------------------------------------------------------------

SubPanelPreferences::SubPanelPreferences(TessalinePluginEditorV2& owner)
    : editor(owner),
      infoIcon(decodeEmbeddedPng(TessalineEditorData::infoIcon_png, size_t(TessalineEditorData::infoIcon_pngSize)))
{
    setName("SubPanelPreferences");
    minWidth = 72;
    minHeight = 22;
}

SubPanelPreferences::~SubPanelPreferences() = default;

vantor::InformationsPanel* SubPanelPreferences::getInfoPanel() const
{
    // This returns null before the first open and after the box is deleted, because infoPanel is a
    // SafePointer. A component that is not an InformationsPanel also yields null.
    return dynamic_cast<vantor::InformationsPanel*>(infoPanel.getComponent());
}

void SubPanelPreferences::mouseDown(const juce::MouseEvent& e)
{
    // Clicks in the left half are ignored, as are clicks while a box is already open, so one strip
    // opens at most one box at a time.
    if (juce::roundToInt(e.position.x) < getWidth() / 2 || isInfoPanelOpen)
        return;
    auto* owner = findParentComponentOfClass<TessalinePluginEditorV2>();
    auto* box = new vantor::InformationsPanel(pluginName, pluginVersion, owner);
    auto lookAndFeel = std::make_unique<TessalineLookAndFeel>();
    lookAndFeel->productInfo = vantor::ProductInfo(pluginName, pluginVersion, productPageLink,
                                                   localManualFile.getFullPathName(), manualDownloadLink);
    // The look-and-feel, carrying the product info, is moved into the box. lookAndFeel is empty
    // after this line.
    vantor::setComponentOwnedLookAndFeel(*box, std::move(lookAndFeel));
    // The observer registers itself with both and lives until the box is gone.
    new ScopedPanelStateOberserver(*this, *box);
    // The flag and pointer are set before show so that paint and getInfoPanel already report the
    // box as open.
    isInfoPanelOpen = true;
    infoPanel = box;
    repaint();
    box->show({});
}

void SubPanelPreferences::mouseMove(const juce::MouseEvent& e)
{
    mouseEnter(e);
}

void SubPanelPreferences::mouseEnter(const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void SubPanelPreferences::mouseExit(const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void SubPanelPreferences::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    drawFramedBox(g, getLocalBounds(), 4.0f, juce::Colour(frameColour));

    // The bracket starts at the middle on a half pixel so the 1-pixel stroke is crisp. For
    // example, width 72 gives left 36.0.
    const auto left = float(w - 1) / 2.0f + 0.5f;
    const auto bracket = vantor::createRoundedPolyline(
        { { left, 0.5f }, { float(w) - 0.5f, 0.5f }, { float(w) - 0.5f, float(h) - 0.5f }, { left, float(h) - 0.5f } },
        4.0f, false);
    g.setColour(juce::Colour(isInfoPanelOpen ? palette::selected : palette::outline));
    g.strokePath(bracket, juce::PathStrokeType(1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    drawHalfSizeImage(g, infoIcon, { w / 2 + 11, 4 },
                      juce::Colour(isInfoPanelOpen ? palette::selected : palette::idleText), true);

    // Only the divider reacts to hover. The bracket and icon change colour only with the open
    // state.
    g.setColour(juce::Colour(isInfoPanelOpen ? palette::selected
                                             : (hovered ? palette::outlineHover : palette::outline)));
    g.fillRect(w / 2, 0, 1, h);
}

// --- ScopedPanelStateOberserver ---------------------------------------------------------------

ScopedPanelStateOberserver::ScopedPanelStateOberserver(SubPanelPreferences& panel, juce::Component& box)
    : preferencesPanel(&panel), infoPanel(&box), isOpen(&panel.isInfoPanelOpen)
{
    // The observer also listens to the strip, so it learns if the strip is deleted first and stops
    // writing through isOpen.
    panel.addComponentListener(this);
    box.addComponentListener(this);
}

void ScopedPanelStateOberserver::componentBeingDeleted(juce::Component& component)
{
    // Only the box's going ends the observer; the strip may go first (the editor closing with
    // the box open), and then nothing may reach it any more.
    if (auto* panel = preferencesPanel.getComponent(); panel != nullptr && &component == panel)
    {
        panel->removeComponentListener(this);
        preferencesPanel = nullptr;
        return;
    }
    if (&component != infoPanel.getComponent())
        return;
    // isOpen points into the strip, so it is written only while the SafePointer confirms the strip
    // still exists.
    if (auto* panel = preferencesPanel.getComponent())
    {
        *isOpen = false;
        panel->repaint();
        panel->removeComponentListener(this);
    }
    // The observer unregisters from the dying box before dropping its pointer, so no further
    // callbacks reach it.
    component.removeComponentListener(this);
    infoPanel = nullptr;
    // Owned by the message: deleted when it runs, or with it if the queue is dropped.
    std::shared_ptr<ScopedPanelStateOberserver> self(this);
    // The empty lambda only holds self. The observer is deleted after this call has returned, when
    // the lambda's copy of the shared_ptr is released.
    juce::MessageManager::callAsync([self] {});
}

// --- SidePanel --------------------------------------------------------------------------------

SidePanel::SidePanel(TessalinePluginEditorV2& owner)
    : editor(owner), inputPanel(owner), delayFeedbackPanel(owner), dryWetPanel(owner), preferencesPanel(owner)
{
    setName("SidePanel");
    minWidth = 72;
    // The minimum is the dry/wet panel's and the strip's own minimums plus a fixed 274 pixels for
    // the rest of the column.
    minHeight = dryWetPanel.getMinHeight() + preferencesPanel.getMinHeight() + 274;
    // Order matters here. addItem adds spacers only after the first two items, so spacers[0]
    // follows the input panel and spacers[1] the delay panel.
    addItem(&inputPanel);
    addItem(&delayFeedbackPanel);
    addItem(&dryWetPanel);
    addItem(&preferencesPanel);
}

SidePanel::~SidePanel() = default;

void SidePanel::addItem(juce::Component* component)
{
    addAndMakeVisible(component);
    // Children are counted after adding. The first item makes 1 child and gets a spacer (2), and
    // the second makes 3 and gets one (4). The third and fourth make 5 and 6 and get none, so
    // exactly two spacers exist.
    if (getNumChildComponents() <= 4)
    {
        auto* spacer = spacers.add(new SpaceArea());
        spacer->setSize(minWidth, 3);
        addAndMakeVisible(spacer);
    }
}

void SidePanel::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // The top 31 pixels are left to no child, and the strip takes 22 at the bottom. On a short
    // panel both shrink: height 40 gives a top of 31 and a strip of 9.
    const int top = h <= 30 ? h : 31;
    const int strip = std::min(22, h - top);
    preferencesPanel.setBounds(0, h - strip, w, strip);
    int rest = h - top - strip;
    int y = top;
    // Each take gives at most what is left, so the lower panels lose height first. At height 400
    // rest is 347: the input takes 57, a spacer 3, the delay panel 217 and a spacer 3. That leaves
    // 67 for dry/wet, capped at its minimum height.
    const auto take = [&](juce::Component& c, int wanted)
    {
        const int taken = std::min(rest, wanted);
        c.setBounds(0, y, w, taken);
        y += taken;
        rest -= taken;
    };
    take(inputPanel, 57);
    take(*spacers[0], 3);
    take(delayFeedbackPanel, 217);
    take(*spacers[1], 3);
    take(dryWetPanel, dryWetPanel.getMinHeight());
}

} // namespace Panel
} // namespace TessalinePitchV2

