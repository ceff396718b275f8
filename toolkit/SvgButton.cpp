/*
 * Turns SVG text into the button's images and reports where the current image sits. makeImage
 * parses the text, recolours it from a colour id and adds the blurred shadow; updateImages hands
 * the results to DrawableButton for its image states. The constructor, colourChanged and
 * lookAndFeelChanged all call updateImages, so the images follow the current colours.
 * getImageBounds and getScaledImageBounds both go through placed, which positions a rectangle of
 * the image's size inside the edge indent by imageJustification.
 */
#include "toolkit/SvgButton.h"

#include "toolkit/DrawableQueries.h"
#include "toolkit/HoverEffects.h"

namespace vantor::Components
{

SvgButton::SvgButton (const juce::String& name, const char* normal, const char* on, int normalId, int onId,
                      bool fadeOnHoverAndWhenDisabled)
    : juce::DrawableButton (name, juce::DrawableButton::ImageFitted),
      normalSvg (normal),
      onSvg (on),
      normalColourId (normalId),
      onColourId (onId),
      fades (fadeOnHoverAndWhenDisabled)
{
    updateImages();
}

std::unique_ptr<juce::Drawable> SvgButton::makeImage (const char* svg, int colourId) const
{
    // Each failing step returns null, which updateImages treats as no image: null text, text that
    // is not XML, or XML that gives no drawable.
    if (svg == nullptr)
        return {};

    const auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (svg));

    if (xml == nullptr)
        return {};

    auto drawable = juce::Drawable::createFromSVG (*xml);

    if (drawable == nullptr)
        return {};

    if (colourId >= 0)
        vantor::recolourDrawable (*drawable, juce::FillType (findColour (colourId)));

    vantor::addBlurredShadowPaths (*drawable, imageShadow);
    return drawable;
}

void SvgButton::updateImages()
{
    const auto normal = makeImage (normalSvg, normalColourId);
    const auto on = makeImage (onSvg, onColourId);

    // With onImageForOverAndDown, the on image serves the over and down states; otherwise it is
    // the normal image while toggled on. DrawableButton keeps its own copies, so the local
    // drawables may go when this returns.
    if (on != nullptr && onImageForOverAndDown)
        setImages (normal.get(), on.get(), on.get());
    else if (on != nullptr)
        setImages (normal.get(), nullptr, nullptr, nullptr, on.get());
    else
        setImages (normal.get());

    if (fades)
        vantor::installHoverAndDisableStateEffect (*this, 0.7f);
}

juce::Rectangle<float> SvgButton::placed (juce::Rectangle<float> image) const
{
    const auto e = (float) getEdgeIndent();
    const auto w = (float) juce::jmax (0, getWidth() - 2 * getEdgeIndent());
    const auto h = (float) juce::jmax (0, getHeight() - 2 * getEdgeIndent());
    const auto left = e;
    // Example: edge indent 3, button 40 x 30, image 20 x 10. That gives w 34, h 24, right 17,
    // bottom 17, and centreX and centreY both 10. An odd gap of 15 gives an offset of 7, and a
    // negative offset is truncated towards zero.
    const auto right = e + w - image.getWidth();
    const auto top = e;
    const auto bottom = e + h - image.getHeight();
    // Centring offsets are whole pixels.
    const auto centreX = e + std::trunc ((w - image.getWidth()) / 2.0f);
    const auto centreY = e + std::trunc ((h - image.getHeight()) / 2.0f);

    switch (imageJustification)
    {
        case juce::Justification::topLeft: return image.withPosition (left, top);
        case juce::Justification::topRight: return image.withPosition (right, top);
        case juce::Justification::bottomLeft: return image.withPosition (left, bottom);
        case juce::Justification::bottomRight: return image.withPosition (right, bottom);
        case juce::Justification::centredLeft: return image.withPosition (left, centreY);
        case juce::Justification::centredRight: return image.withPosition (right, centreY);
        case juce::Justification::centred: return image.withPosition (centreX, centreY);
        default: return image;
    }
}

juce::Rectangle<float> SvgButton::getImageBounds() const
{
    const auto* image = getCurrentImage();
    return placed (image != nullptr ? image->getDrawableBounds() : juce::Rectangle<float>());
}

juce::Rectangle<float> SvgButton::getScaledImageBounds() const
{
    const auto* image = getCurrentImage();
    auto bounds = image != nullptr ? image->getDrawableBounds() : juce::Rectangle<float>();
    const auto w = juce::jmax (0.0f, bounds.getWidth() * imageScale);
    const auto h = juce::jmax (0.0f, bounds.getHeight() * imageScale);
    // The size is scaled first and then placed, so the scaled image is justified as a whole; 20 x
    // 10 at scale 1.5 is placed as 30 x 15.
    return placed (bounds.withSizeKeepingCentre (w, h));
}

void SvgButton::colourChanged()
{
    juce::DrawableButton::colourChanged();
    // Recoloured images depend on findColour, so a colour or look-and-feel change must rebuild
    // them.
    updateImages();
}

void SvgButton::lookAndFeelChanged()
{
    juce::DrawableButton::lookAndFeelChanged();
    updateImages();
}

} // namespace vantor::Components
