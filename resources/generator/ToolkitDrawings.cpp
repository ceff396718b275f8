// The toolkit's artwork: the maker's logo (SVG) and the three dialog icons (double-resolution
// PNGs: information 48 x 48, warning 56 x 48, error 48 x 48).

#include "AssetRegistry.h"

namespace vantor::assets
{
namespace
{
// A round button filling a square image: a vertical gradient, a darker rim and a soft top light.
void drawRoundButton (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour base)
{
    // The fill runs from a lighter shade at the top edge to a darker one at the bottom, along the
    // centre column, so the button looks lit from above.
    g.setGradientFill (juce::ColourGradient (base.brighter (0.25f), area.getCentreX(), area.getY(),
                                             base.darker (0.35f), area.getCentreX(), area.getBottom(), false));
    g.fillEllipse (area);
    g.setColour (base.darker (0.6f));
    // The rim is inset by half its 1.5 stroke width, so the whole stroke falls inside the area and
    // is not clipped at the image edge.
    g.drawEllipse (area.reduced (0.75f), 1.5f);
    // The highlight is inset by 18% of the width on every side, then cut to 32% of the height. For
    // the 46-wide area it starts at 9.28, 9.28 and is 29.44 by 14.72, which keeps it in the upper
    // part.
    const auto light = area.reduced (area.getWidth() * 0.18f).withHeight (area.getHeight() * 0.32f);
    // The highlight fades from translucent white to full transparency, so it has no hard lower
    // edge.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.35f), light.getCentreX(), light.getY(),
                                             juce::Colours::white.withAlpha (0.0f), light.getCentreX(), light.getBottom(), false));
    g.fillEllipse (light);
}

juce::MemoryBlock drawInfoIcon()
{
    // The last argument clears the image to transparent, so the corners outside the round button
    // stay see-through in the PNG.
    juce::Image image (juce::Image::ARGB, 48, 48, true);
    juce::Graphics g (image);
    // A 1-pixel margin around the 46-pixel button leaves room for the rim stroke.
    drawRoundButton (g, { 1.0f, 1.0f, 46.0f, 46.0f }, juce::Colour (0xff2fa84f));
    g.setColour (juce::Colours::white);
    // The dot and the bar are both 7 wide from x = 20.5, which centres them on x = 24, the middle
    // of the image.
    g.fillEllipse (20.5f, 9.5f, 7.0f, 7.0f);
    g.fillRoundedRectangle (20.5f, 19.5f, 7.0f, 20.0f, 2.0f);
    return encodePng (image);
}

juce::MemoryBlock drawWarningIcon()
{
    juce::Image image (juce::Image::ARGB, 56, 48, true);
    juce::Graphics g (image);
    juce::Path triangle;
    // The apex is at x = 28, the middle of the 56-wide image, and every corner keeps a 2-pixel
    // margin.
    triangle.addTriangle (28.0f, 2.0f, 54.0f, 46.0f, 2.0f, 46.0f);
    // Rounding happens before both the fill and the stroke, so the two use the same outline.
    triangle = triangle.createPathWithRoundedCorners (5.0f);
    const juce::Colour yellow (0xfff2c200);
    g.setGradientFill (juce::ColourGradient (yellow.brighter (0.3f), 28.0f, 2.0f, yellow.darker (0.25f), 28.0f, 46.0f, false));
    g.fillPath (triangle);
    g.setColour (yellow.darker (0.7f));
    g.strokePath (triangle, juce::PathStrokeType (1.5f));
    g.setColour (juce::Colour (0xff202020));
    juce::Path bar;
    // The bar spans x 25 to 31, centred under the apex at 28. The dot below it spans y 36 to 42.
    bar.addRoundedRectangle (25.0f, 15.0f, 6.0f, 18.0f, 2.5f);
    g.fillPath (bar);
    g.fillEllipse (25.0f, 36.0f, 6.0f, 6.0f);
    return encodePng (image);
}

juce::MemoryBlock drawErrorIcon()
{
    juce::Image image (juce::Image::ARGB, 48, 48, true);
    juce::Graphics g (image);
    drawRoundButton (g, { 1.0f, 1.0f, 46.0f, 46.0f }, juce::Colour (0xffd23a32));
    g.setColour (juce::Colours::white);
    // The bar spans 11 to 37 across and 20.5 to 27.5 down, centred on 24, 24.
    g.fillRoundedRectangle (11.0f, 20.5f, 26.0f, 7.0f, 2.0f);
    return encodePng (image);
}

// An 800 x 800 canvas: the mark (three bubbles) above the lettering, each one filled path
// whose id lets the look-and-feel recolour it.
juce::MemoryBlock drawLogo()
{
    juce::Path bubbles;
    bubbles.addEllipse (250.0f, 150.0f, 240.0f, 240.0f);
    bubbles.addEllipse (430.0f, 120.0f, 140.0f, 140.0f);
    bubbles.addEllipse (470.0f, 290.0f, 90.0f, 90.0f);
    // With even-odd filling, any region where the bubbles overlap is left unfilled, which matches
    // the fill-rule="evenodd" in the SVG path below.
    bubbles.setUsingNonZeroWinding (false);

    auto lettering = textOutline ("vantor", robotoTypeface ("Bold"), 190.0f, 0.0f, 0.0f);
    const auto b = lettering.getBounds();
    // Whatever bounds the font gives, this places the lettering's centre at x = 400 and its bottom
    // at y = 640 of the 800-pixel canvas.
    lettering.applyTransform (juce::AffineTransform::translation (400.0f - b.getCentreX(), 640.0f - b.getBottom()));

    juce::String svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"800\" viewBox=\"0 0 800 800\">\n"
        << "  <path id=\"bubbles\" fill=\"#ffa500\" fill-rule=\"evenodd\" d=\"" << svgPathData (bubbles) << "\"/>\n"
        << "  <path id=\"vantor\" fill=\"#808080\" d=\"" << svgPathData (lettering) << "\"/>\n"
        << "</svg>\n";
    return textFile (svg);
}

// Each object pairs an output file name with the function that produces its bytes.
const AssetRegistration logo { "vantor_logo.svg", drawLogo };
const AssetRegistration info { "dialog_info.png", drawInfoIcon };
const AssetRegistration warning { "dialog_warning.png", drawWarningIcon };
const AssetRegistration error { "dialog_error.png", drawErrorIcon };
} // namespace
} // namespace vantor::assets
