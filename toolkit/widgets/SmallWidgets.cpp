/*
 * Implements the toolkit's small widgets, each standing on its own. In the animated strip the
 * timer only asks for repaints, and each paint takes a frame from the shared strip, so the strip
 * advances with every paint, whatever triggers it. The tabbed pages keep their pages in an owned
 * array and show one by attaching its content to the layout's content section. Each tab button's
 * click handler finds its page by pointer and shows it. The command entry and the repaint
 * optimiser only hold and forward what they are given.
 */
#include "toolkit/widgets/SmallWidgets.h"

#include <cmath>

#include "toolkit/layout/Section.h"
#include "toolkit/vntLookAndFeel.h"

namespace vantor
{
LabelWithoutTextEditorPopup::LabelWithoutTextEditorPopup (const juce::String& componentName, const juce::String& text)
    : juce::Label (componentName, text)
{
}

juce::TextEditor* LabelWithoutTextEditorPopup::createEditorComponent()
{
    // The base class builds the editor; only its context menu is switched off before the label
    // takes it.
    auto* editor = juce::Label::createEditorComponent();
    editor->setPopupMenuEnabled (false);
    return editor;
}

//==============================================================================
AnimatedImageStrip::AnimatedImageStrip (ImageStrip& s, float fps) : strip (s), framesPerSecond (fps) {}

AnimatedImageStrip::~AnimatedImageStrip() { stopTimer(); }

void AnimatedImageStrip::startAnimation()
{
    // The comparison is written negated so that a NaN rate, for which every comparison is false,
    // also returns here and leaves the timer as it was.
    if (! (framesPerSecond > 0.0f))
        return;
    // Single precision, truncated: 30 frames per second tick every 33 ms.
    startTimer (std::max (1, (int) (1000.0f / framesPerSecond)));
}

void AnimatedImageStrip::stopAnimation() { stopTimer(); }

void AnimatedImageStrip::timerCallback() { repaint(); }

void AnimatedImageStrip::paint (juce::Graphics& g)
{
    // The frame is asked for before the clip test, so a paint that draws nothing still takes a
    // frame from the strip.
    const auto frame = strip.getNextFrame();
    if (! frame.isValid() || g.getClipBounds().isEmpty())
        return;

    // Stretches the frame to the whole component without keeping its aspect ratio: a 64 x 32 frame
    // in a 100 x 100 component is scaled by 1.5625 and 3.125.
    const auto placement = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                               .getTransformToFit (frame.getBounds().toFloat(), getLocalBounds().toFloat());
    g.drawImageTransformed (frame, placement);
}

//==============================================================================
SampleRateNotice::SampleRateNotice (float rate) : minimumSampleRate (rate) {}

juce::String SampleRateNotice::getText (float rate)
{
    return "Please choose \n a sampling frequency \nabove " + juce::String (rate, 0) + "Hz\n";
}

void SampleRateNotice::paint (juce::Graphics& g)
{
    // The fill, text colour and font are set only under the toolkit's look and feel. Under any
    // other, the text goes on no fill, with the context's current colour and font.
    if (dynamic_cast<vntLookAndFeel*> (&getLookAndFeel()) != nullptr)
    {
        g.fillAll (findColour (vntLookAndFeel::toolkitBackgroundColourId).withAlpha ((juce::uint8) 217));
        g.setColour (findColour (juce::Label::textColourId));
        g.setFont (juce::Font ("Roboto", "Regular", 18.0f));
    }
    g.drawFittedText (getText (minimumSampleRate), 0, 0, getWidth(), getHeight(), juce::Justification::centred, 4,
                      0.0f);
}

//==============================================================================
TabPage::TabPage (std::unique_ptr<juce::Button> b, juce::Component* c, bool owns)
    : button (std::move (b)), content (c), ownsContent (owns)
{
}

TabPage::~TabPage()
{
    if (ownsContent)
        delete content;
    content = nullptr;
    button.reset();
}

TabbedPages::TabbedPages() : layout (this) {}

TabbedPages::~TabbedPages()
{
    // The layout lets go of the shown content before the pages delete it.
    if (auto* root = layout.getContentRoot())
        if (auto* section = root->findSection (Layout::LayoutRoot::contentName))
            section->detachComponent();
}

juce::Button* TabbedPages::createTabButton() { return new juce::ToggleButton(); }

juce::Button* TabbedPages::addPage (const juce::String& name, juce::Component* content, bool ownsContent)
{
    std::unique_ptr<juce::Button> button (createTabButton());
    button->setName (name);
    button->setButtonText (name);
    auto* b = button.get();
    // The lambda captures the raw button pointer. It stays valid because the page that owns the
    // button stays in pages until this component is destroyed.
    b->onClick = [this, b] { showPageForButton (b); };
    pages.add (new TabPage (std::move (button), content, ownsContent));
    return b;
}

void TabbedPages::showPage (int index)
{
    // An index out of range is ignored and the current page is kept. With no content section, the
    // new index is still recorded but nothing is attached.
    if (index < 0 || index >= pages.size())
        return;
    currentPage = index;
    if (auto* root = layout.getContentRoot())
        if (auto* section = root->findSection (Layout::LayoutRoot::contentName))
            section->attachComponent (pages[index]->content, false);
}

void TabbedPages::showPageForButton (juce::Button* button)
{
    for (int i = 0; i < pages.size(); ++i)
        if (pages[i]->button.get() == button)
            showPage (i);
}

//==============================================================================
void CommandEntry::getCommandInfo (juce::ApplicationCommandInfo& result) const
{
    result = commandInfo;
    // Whatever disabled flag commandInfo carries is replaced on every query by the result of
    // isEnabledCheck.
    if (isEnabledCheck())
        result.flags &= ~juce::ApplicationCommandInfo::isDisabled;
    else
        result.flags |= juce::ApplicationCommandInfo::isDisabled;
}

bool CommandEntry::invoke (const juce::ApplicationCommandTarget::InvocationInfo& invocation) const
{
    if (primaryAction)
        return primaryAction (invocation);
    return fallbackAction (invocation);
}

void debugLog (const juce::String& message) { juce::Logger::writeToLog (message); }

RepaintAreaOptimizer::RepaintAreaOptimizer (std::unique_ptr<Collector> c) : collector (std::move (c)) {}

RepaintAreaOptimizer::~RepaintAreaOptimizer() = default;
} // namespace vantor
