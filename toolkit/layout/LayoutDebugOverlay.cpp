/*
 * Draws debug outlines of a Section tree over its target and keeps itself matched to the target's
 * size. The constructor adds the overlay as the target's child and starts a 50 ms timer that
 * resizes and repaints it; paint walks the tree in pre-order, outlines each visible Section at its
 * natural size and labels the last one under the mouse using describe.
 */
#include "LayoutDebugOverlay.h"

#include <cmath>

namespace vantor::Layout
{
namespace
{
void listPreOrder (Section& section, std::vector<Section*>& list)
{
    list.push_back (&section);
    for (auto* child : section.getChildren())
        listPreOrder (*child, list);
}

juce::String sizeText (int value)
{
    return value == maxLayoutSize ? juce::String ("~") : juce::String (value);
}

juce::String rectangleText (int x, int y, int w, int h)
{
    return juce::String (x) + ", " + juce::String (y) + ", " + sizeText (w) + ", " + sizeText (h);
}
} // namespace

LayoutDebugOverlay::LayoutDebugOverlay (juce::Component& targetComponent, Section& rootSection)
    : target (&targetComponent), root (rootSection)
{
    // The overlay itself lets clicks through to the target, while its children, such as the
    // toggle, still receive them.
    setInterceptsMouseClicks (false, true);
    addAndMakeVisible (toggle);
    // Toggling repaints at once instead of waiting for the next timer tick.
    toggle.onClick = [this] { repaint(); };
    targetComponent.addAndMakeVisible (this);
    setBounds (targetComponent.getLocalBounds());
    startTimer (50);
}

LayoutDebugOverlay::~LayoutDebugOverlay()
{
    stopTimer();
    if (auto* p = getParentComponent())
        p->removeChildComponent (this);
}

juce::StringArray LayoutDebugOverlay::describe (const juce::String& path, juce::Rectangle<int> natural, const SizeLimits& limits)
{
    return { path,
             rectangleText (natural.getX(), natural.getY(), natural.getWidth(), natural.getHeight())
                 + " | min " + rectangleText (0, 0, limits.getMinWidth(), limits.getMinHeight())
                 + " | max " + rectangleText (0, 0, limits.getMaxWidth(), limits.getMaxHeight()) };
}

void LayoutDebugOverlay::resized()
{
    toggle.setBounds (0, 0, 80, 20);
}

void LayoutDebugOverlay::timerCallback()
{
    auto* t = target.getComponent();
    if (t == nullptr)
    {
        // The SafePointer turned null when the target was deleted, so there is nothing left to
        // follow.
        stopTimer();
        return;
    }
    setBounds (0, 0, t->getWidth(), t->getHeight());
    repaint();
}

juce::Colour LayoutDebugOverlay::colourFor (const Section& section, juce::Random& random)
{
    auto it = colours.find (&section);
    if (it == colours.end())
    {
        const float hue = random.nextFloat();
        const float saturation = 0.5f + 0.5f * random.nextFloat();
        // Colours are cached per Section address, so the time-seeded Random in paint picks a
        // colour only the first time a Section is seen; saturation stays between 0.5 and 1 and
        // brightness at full.
        it = colours.emplace (&section, juce::Colour::fromHSV (hue, saturation, 1.0f, 1.0f)).first;
    }
    return it->second;
}

void LayoutDebugOverlay::paint (juce::Graphics& g)
{
    if (! toggle.getToggleState())
        return;

    std::vector<Section*> sections;
    listPreOrder (root, sections);
    juce::Random random (juce::Time::currentTimeMillis());
    const auto mouse = getMouseXYRelative();
    const auto origin = root.getBounds().getPosition();

    const Section* underMouse = nullptr;
    for (auto* section : sections)
    {
        // The colour is fetched before the visibility check, so hidden Sections also get their
        // colour fixed.
        const auto colour = colourFor (*section, random);
        if (! section->isEffectivelyVisible())
            continue;
        // The outline has the natural size but sits at the Section's actual position, shifted by
        // the root's position.
        const auto r = section->getNaturalSize().withPosition (section->getBounds().getPosition() - origin);
        const bool inside = r.contains (mouse);
        g.setColour (colour);
        g.drawRect (r, inside ? 3 : 1);
        if (inside)
            underMouse = section;
    }
    if (underMouse == nullptr)
        return;

    const auto lines = describe (underMouse->getPath(), underMouse->getNaturalBounds(), underMouse->getSizeLimits());
    const juce::Font font (13.0f);
    float widest = 0.0f;
    for (const auto& line : lines)
        widest = std::max (widest, font.getStringWidthFloat (line));
    const int labelWidth = std::min ((int) std::ceil (widest), getWidth());
    const int labelHeight = std::min ((int) std::ceil (font.getHeight() * (float) lines.size()), getHeight());
    // The label sits above and to the right of the mouse, sized to the widest line and the line
    // count, and is pushed back inside the overlay when it would cross an edge.
    const auto label = juce::Rectangle<int> (mouse.x, mouse.y - labelHeight, labelWidth, labelHeight).constrainedWithin (getLocalBounds());

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 128));
    g.fillRect (label);
    g.setColour (juce::Colours::white);
    g.setFont (font);
    for (int i = 0; i < lines.size(); ++i)
        g.drawSingleLineText (lines[i], label.getX(), label.getY() + (int) std::round (font.getAscent() + font.getHeight() * (float) i));
}
} // namespace vantor::Layout
