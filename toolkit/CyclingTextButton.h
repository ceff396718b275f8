#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor::Components
{

/** A text button that steps through a list of texts, one per click, wrapping after the last. */
class CyclingTextButton : public juce::TextButton
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void cyclingTextChanged (CyclingTextButton& button) = 0;
    };

    explicit CyclingTextButton (juce::StringArray texts = {}, const juce::String& name = {});

    /** Ignores an index out of range or equal to the current one; otherwise shows that text and
        tells the listeners, the last registered first. */
    void setCurrentIndex (int index);
    int getCurrentIndex() const noexcept { return currentIndex; }
    void showNext();

    /** 16 + the widest text in the look-and-feel's button font for the current height. */
    int getBestWidth();

    /** Each listener is told once per change, whatever listeners it adds or removes meanwhile. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    juce::StringArray texts;
    /** The width a TextWithCyclingButton gives the button; 0 = its best width. */
    int fixedWidth = 0;

protected:
    void clicked() override;

private:
    int currentIndex = 0;
    std::vector<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CyclingTextButton)
};

/** A main component with a CyclingTextButton joined to its right. */
class TextWithCyclingButton : public juce::Component
{
public:
    TextWithCyclingButton (std::unique_ptr<juce::Component> main, juce::StringArray texts);

    juce::Component* getMainComponent() const noexcept { return mainComponent.get(); }
    CyclingTextButton& getButton() noexcept { return button; }

    void resized() override;

private:
    std::unique_ptr<juce::Component> mainComponent;
    CyclingTextButton button;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextWithCyclingButton)
};

} // namespace vantor::Components
