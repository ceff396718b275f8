/*
 * Owns a drawable as a visible child and, on each resize to a non-empty size, fits it centred into
 * the whole component, keeping its proportions.
 */
#include "toolkit/VantorLogo.h"

namespace vantor
{

VantorLogo::VantorLogo (std::unique_ptr<juce::Drawable> logo) : drawable (std::move (logo))
{
    if (drawable != nullptr)
        addAndMakeVisible (*drawable);
}

VantorLogo::~VantorLogo() = default;

void VantorLogo::resized()
{
    if (drawable != nullptr && getWidth() > 0 && getHeight() > 0)
        drawable->setTransformToFit (getLocalBounds().toFloat(), juce::RectanglePlacement::centred);
}

} // namespace vantor
