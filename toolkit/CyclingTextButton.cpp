/*
 * Implements a TextButton whose clicks step through its text list and tell listeners newest first.
 * Also implements a container that places a main component at the left and that button at the
 * right. setCurrentIndex is where the index, the shown text and the notification change together.
 */
#include "toolkit/CyclingTextButton.h"

#include "toolkit/NewestFirst.h"

namespace vantor::Components
{

CyclingTextButton::CyclingTextButton (juce::StringArray textList, const juce::String& name)
    : juce::TextButton (name), texts (std::move (textList))
{
    if (! texts.isEmpty())
        setButtonText (texts[0]);
}

void CyclingTextButton::setCurrentIndex (int index)
{
    // An unchanged index returns early, so a one-text list never notifies: (0 + 1) % 1 is 0.
    if (index < 0 || index >= texts.size() || index == currentIndex)
        return;

    currentIndex = index;
    setButtonText (texts[index]);
    callNewestFirst (listeners, [this] (Listener& l) { l.cyclingTextChanged (*this); });
}

void CyclingTextButton::addListener (Listener* listener) { addToList (listeners, listener); }
void CyclingTextButton::removeListener (Listener* listener) { removeFromList (listeners, listener); }

void CyclingTextButton::showNext()
{
    if (! texts.isEmpty())
        setCurrentIndex ((currentIndex + 1) % texts.size());
}

int CyclingTextButton::getBestWidth()
{
    const auto font = getLookAndFeel().getTextButtonFont (*this, getHeight());
    float widest = 0.0f;

    for (const auto& text : texts)
        widest = juce::jmax (widest, font.getStringWidthFloat (text));

    // Adds 16 px to the widest text, truncated: 73.6 px gives 89.
    return 16 + (int) widest;
}

void CyclingTextButton::clicked() { showNext(); }

TextWithCyclingButton::TextWithCyclingButton (std::unique_ptr<juce::Component> main, juce::StringArray texts)
    : mainComponent (std::move (main)), button (std::move (texts))
{
    if (mainComponent != nullptr)
        addAndMakeVisible (*mainComponent);

    addAndMakeVisible (button);
}

void TextWithCyclingButton::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    int a = button.fixedWidth;

    if (a < 1)
    {
        // The best width depends on the button's height: lay it over the whole area first.
        button.setBounds (getLocalBounds());
        a = button.getBestWidth();
    }

    if (mainComponent != nullptr)
        mainComponent->setBounds (0, 0, juce::jmax (0, w - a), h);

    // When the area is narrower than the wanted width, the button takes all of it and the main
    // component gets 0. For example, w 50 with a wanted width of 80 leaves main 0 wide.
    button.setBounds (w - juce::jmin (w, a), 0, juce::jmin (w, a), h);
}

} // namespace vantor::Components
