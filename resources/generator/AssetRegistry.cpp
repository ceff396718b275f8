/*
 * The asset generator's table of drawings and the helpers they use. Each AssetRegistration
 * constructor adds one drawing under its file name during static initialisation. The helpers turn
 * images, text, paths and the embedded Roboto fonts into file bytes or outlines.
 */
#include "AssetRegistry.h"

#include "vntToolkitFonts.h"

namespace vantor::assets
{
std::map<juce::String, Drawing>& registry()
{
    // A function-local static is built on first use, so registrations from other files' static
    // initialisers always find the map ready.
    static std::map<juce::String, Drawing> drawings;
    return drawings;
}

AssetRegistration::AssetRegistration (const char* fileName, Drawing drawing)
{
    // A second registration under the same file name replaces the first.
    registry()[fileName] = std::move (drawing);
}

juce::MemoryBlock encodePng (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat png;
    png.writeImageToStream (image, out);
    return out.getMemoryBlock();
}

juce::MemoryBlock textFile (const juce::String& text)
{
    // The UTF-8 bytes only, with no terminating zero.
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

static juce::String number (float v)
{
    // Two decimals, then trailing zeros and a bare point are dropped: 3.50 gives "3.5", 2.00 gives
    // "2".
    return juce::String (v, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

juce::String svgPathData (const juce::Path& path)
{
    juce::String d;
    const auto point = [] (float x, float y) { return number (x) + " " + number (y); };
    for (juce::Path::Iterator it (path); it.next();)
    {
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath: d << "M" << point (it.x1, it.y1); break;
            case juce::Path::Iterator::lineTo: d << "L" << point (it.x1, it.y1); break;
            case juce::Path::Iterator::quadraticTo: d << "Q" << point (it.x1, it.y1) << " " << point (it.x2, it.y2); break;
            case juce::Path::Iterator::cubicTo:
                d << "C" << point (it.x1, it.y1) << " " << point (it.x2, it.y2) << " " << point (it.x3, it.y3);
                break;
            case juce::Path::Iterator::closePath: d << "Z"; break;
        }
    }
    return d;
}

juce::Typeface::Ptr robotoTypeface (const juce::String& style)
{
    int size = 0;
    // For example, "Bold" looks up the resource "RobotoBold_ttf".
    const auto resource = "Roboto" + style + "_ttf";
    const auto* data = vntToolkitFonts::getNamedResource (resource.toRawUTF8(), size);
    jassert (data != nullptr);
    return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
}

juce::Path textOutline (const juce::String& text, const juce::Typeface::Ptr& typeface, float height, float x, float y)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (juce::Font (typeface).withHeight (height), text, x, y);
    juce::Path outline;
    glyphs.createPath (outline);
    return outline;
}
} // namespace vantor::assets
