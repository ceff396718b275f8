/*
 * Builds a panel with a title, a message and a row of buttons; each button's component ID holds
 * the value the dialog closes with. showMessage creates and shows one on the message thread,
 * posting there from other threads. Preferred bounds come from a text layout of the title and
 * message. resized places the buttons and message layout, then trims the height to the text and
 * the display. paint draws the header through the free helpers, which place the look-and-feel's
 * icon, if any, at half size.
 */
#include "toolkit/Dialog.h"

#include <cmath>
#include <limits>

#include "toolkit/DrawingHelpers.h"
#include "toolkit/FontDescription.h"
#include "toolkit/vntLookAndFeel.h"

namespace vantor
{
namespace
{
// A layout height large enough that text is never cut vertically.
constexpr float unlimitedHeight = 10000000.0f;

int contentWidth (const juce::Component& c)
{
    // Content lies inside 20 px of horizontal padding and 10 px of vertical padding on each side,
    // and its size is never negative.
    return juce::jmax (0, c.getWidth() - 40);
}

int contentHeight (const juce::Component& c)
{
    return juce::jmax (0, c.getHeight() - 20);
}

// Only a display that contains the point (the framework's lookup falls back to the nearest).
const juce::Displays::Display* findDisplayContaining (juce::Point<int> point)
{
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        if (display.totalArea.contains (point))
            return &display;
    return nullptr;
}

int addWithoutOverflow (int a, int b)
{
    // Returns 0 instead of wrapping when the sum would exceed the int maximum; both callers pass b
    // as 40 or 20.
    return a > std::numeric_limits<int>::max() - b ? 0 : a + b;
}
} // namespace

Dialog::Dialog (const juce::String& titleText, const juce::String& messageText, int dialogKind, juce::Component* owner)
    : Panel ({ 0, 0, 200, 100 }, false, owner), kind (dialogKind)
{
    setName ("Dialog");

    title.setJustification (juce::Justification::centredTop);
    title.append (titleText, createFont (dialogTitleFontSpec), dialogTitleFontSpec.getColour());

    message.setJustification (juce::Justification::centred);
    if (messageText.isNotEmpty())
        message.append (messageText, createFont (dialogMessageFontSpec), juce::Colour (colours::textLight));

    // Done after the texts are appended, since getPreferredBounds measures them.
    setBounds (getPreferredBounds());
}

Dialog::~Dialog()
{
    for (auto* b : buttons)
        b->removeListener (this);
}

juce::Rectangle<int> Dialog::getPreferredBounds() const
{
    juce::AttributedString text;
    // Title and message are measured together in the title font, on a line up to 1000 px wide.
    text.append (title.getText() + "\n" + message.getText(), createFont (dialogTitleFontSpec));
    juce::TextLayout layout;
    layout.createLayout (text, 1000.0f, unlimitedHeight);

    // Width is the text width, at least 200, and height keeps the current height, both plus
    // padding with the origin moved up and left by it: 350 px of text gives a 390 px wide box.
    const auto w = juce::jmax (200, static_cast<int> (layout.getWidth()));
    const auto h = getHeight();
    return { -20, -10, addWithoutOverflow (w, 40), addWithoutOverflow (h, 20) };
}

juce::TextButton* Dialog::addButton (const juce::String& text, int returnValue)
{
    auto* button = buttons.add (new juce::TextButton (text));
    // The return value is stored as the ID text and parsed back by buttonClicked and
    // findLowestValueButton.
    button->setComponentID (juce::String (returnValue));
    button->addListener (this);
    button->setColour (juce::TextButton::textColourOffId, juce::Colour (0xfff1f1f1));
    addAndMakeVisible (button);
    return button;
}

void Dialog::showMessage (const juce::String& titleText, const juce::String& messageText, int dialogKind, juce::Component* owner)
{
    const auto showNow = [titleText, messageText, dialogKind] (juce::Component* ownerNow)
    {
        auto* dialog = new Dialog (titleText, messageText, dialogKind, ownerNow);
        // Only information and error dialogs get an OK button returning 1; other kinds are shown
        // without buttons.
        if (dialogKind == information || dialogKind == error)
            dialog->addButton ("OK", 1);
        dialog->show();
    };

    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        showNow (owner);
        return;
    }

    // Posted, never waited for: a host may hold the message thread while it waits for us.
    // The dialog is built on the message thread; an owner that is gone by then takes its
    // dialog with it.
    const bool hadOwner = owner != nullptr;
    juce::Component::SafePointer<juce::Component> weakOwner (owner);
    juce::MessageManager::callAsync ([showNow, hadOwner, weakOwner]
                                     {
                                         // hadOwner separates a dialog that never had an owner,
                                         // which still shows unowned, from one whose owner was
                                         // deleted before delivery.
                                         if (hadOwner && weakOwner == nullptr)
                                             return;
                                         showNow (weakOwner.getComponent());
                                     });
}

void Dialog::buttonClicked (juce::Button* button)
{
    closeWithValue (button->getComponentID().getIntValue());
}

juce::TextButton* Dialog::findLowestValueButton() const
{
    juce::TextButton* lowest = nullptr;
    // Ties keep the first button added.
    for (auto* b : buttons)
        if (lowest == nullptr || b->getComponentID().getIntValue() < lowest->getComponentID().getIntValue())
            lowest = b;
    return lowest;
}

void Dialog::parentHierarchyChanged()
{
    Panel::parentHierarchyChanged();
    // toFront(true) also asks for keyboard focus for that button.
    if (auto* lowest = findLowestValueButton())
        lowest->toFront (true);
}

void Dialog::focusGained (FocusChangeType)
{
    // Showing makes the panel modal and focused after it was added: the focus still belongs
    // to the button of the lowest value (keys it does not use reach the dialog).
    if (auto* lowest = findLowestValueButton())
        lowest->grabKeyboardFocus();
}

void Dialog::resized()
{
    const auto W = contentWidth (*this);
    const auto H = contentHeight (*this);
    // Buttons are at most 21 px tall and sit at the bottom of the content area, offset by the 10
    // px top padding.
    const auto bh = juce::jmin (H, 21);
    const auto rowTop = H - bh + 10;

    if (! buttons.isEmpty())
    {
        // Each button gets an equal slot of the content width and is centred in it at the widest
        // fitted width, at least 60, less 10 px. With W 300 and 2 buttons the slots are 150, and a
        // bw of 60 puts the first button at x 70, 50 wide.
        const auto slot = juce::roundToInt ((double) W / buttons.size());
        auto bw = 60;
        for (auto* b : buttons)
            bw = juce::jmax (bw, getLookAndFeel().getTextButtonWidthToFitText (*b, bh));

        auto x = 20;
        auto remaining = W;
        for (auto* b : buttons)
        {
            // remaining keeps the slots within W after rounding: W 100 over 6 buttons gives slots
            // of 17, with the last cut to 15.
            const auto take = juce::jmin (remaining, slot);
            b->setBounds (x + (take - bw) / 2 + 5, rowTop, juce::jmax (0, bw - 10), juce::jmax (0, bh));
            x += take;
            remaining -= take;
        }
    }

    messageArea = { 20, 10, W, H - bh };
    messageLayout.createLayout (message, (float) W, unlimitedHeight);
    repaint();

    juce::TextLayout titleLayout;
    titleLayout.createLayout (title, getDialogTitleWidth (*this), unlimitedHeight);
    const auto total = titleLayout.getHeight() + messageLayout.getHeight() + 30.0f;

    // Applied only when the dialog's top left lies on a display. The height becomes both layouts
    // plus 30 px of spacing and 40 px of padding, and width and height are capped by the display's
    // user area.
    if (const auto* display = findDisplayContaining (getScreenPosition()))
        setBounds (getX(), getY(), juce::jmin (getWidth(), display->userArea.getWidth()),
                   juce::jmin (static_cast<int> (total) + 40, display->userArea.getHeight()));
}

void Dialog::paint (juce::Graphics& g)
{
    fillPanelBackground (g, getWidth(), getHeight());
    drawPanelOutline (g, getWidth(), getHeight());
    const auto titleArea = drawDialogHeader (g, *this, title);

    if (! buttons.isEmpty())
    {
        const auto top = titleArea.getBottom();
        // The message fills the band from the title area's bottom down to the first button's top;
        // without buttons it is not drawn.
        const auto bottom = (float) juce::jmax (0, buttons.getFirst()->getY());
        messageLayout.draw (g, { 0.0f, top, (float) getWidth(), juce::jmax (0.0f, bottom - top) });
    }
}

juce::Image getDialogIcon (const Dialog& dialog)
{
    if (auto* lnf = dynamic_cast<const vntLookAndFeel*> (&dialog.getLookAndFeel()))
        return lnf->getDialogIcon (dialog.getKind());
    return {};
}

float getDialogTitleWidth (const Dialog& dialog)
{
    const auto icon = getDialogIcon (dialog);
    const auto iw = icon.isValid() ? juce::roundToInt (icon.getWidth() * 0.5) : 0;
    return (float) juce::jmax (0, contentWidth (dialog) - iw - 10);
}

juce::Rectangle<float> drawDialogHeader (juce::Graphics& g, const Dialog& dialog, const juce::AttributedString& title)
{
    const auto W = (float) contentWidth (dialog);
    const auto H = (float) contentHeight (dialog);
    const auto icon = getDialogIcon (dialog);
    const auto iw = icon.isValid() ? juce::roundToInt (icon.getWidth() * 0.5) : 0;
    const auto ih = icon.isValid() ? juce::roundToInt (icon.getHeight() * 0.5) : 0;

    juce::TextLayout layout;
    layout.createLayout (title, getDialogTitleWidth (dialog), unlimitedHeight);
    const auto lh = layout.getHeight();
    // off is half the height difference between icon and title, rounded: an icon drawn 40 high
    // beside a 24 px title gives 8.
    const auto off = std::round (std::abs ((float) ih / 2.0f - lh / 2.0f));

    juce::Rectangle<float> textArea;
    auto iconY = 10.0f;
    // The shorter of icon and title is moved down by off so that their centres line up.
    if (lh > (float) ih)
    {
        iconY += off;
        textArea = { (float) iw + 20.0f, 10.0f, juce::jmax (0.0f, W - (float) iw), juce::jmin (H, lh) };
    }
    else
    {
        textArea = { (float) iw + 20.0f, 10.0f + off, juce::jmax (0.0f, W - (float) iw),
                     juce::jmin (juce::jmax (0.0f, H - off), lh) };
    }

    if (icon.isValid())
        g.drawImageTransformed (icon, juce::AffineTransform::scale (0.5f).translated (20.0f, iconY));

    layout.draw (g, textArea);
    return textArea;
}

juce::Rectangle<int> getDialogMessageArea (const Dialog& dialog)
{
    const auto icon = getDialogIcon (dialog);
    // Starts 3 px right of the header text (20 + icon width), and its right edge lies at the
    // content's right edge.
    const auto x0 = 23 + (icon.isValid() ? static_cast<int> (icon.getWidth() * 0.5) : 0);
    return { x0, 10, juce::jmax (0, contentWidth (dialog) - x0 + 20), contentHeight (dialog) };
}
} // namespace vantor
