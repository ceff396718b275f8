// The plug-in editor's artwork: the three-piece combo-box, menu and button images, the knob,
// the delay unit switch and the bars' icons (double-resolution PNGs, except the knob, which is
// drawn 1:1), and the display face, a serialised custom typeface whose outlines come from
// DejaVu Sans Condensed Bold (Debian's fonts-dejavu-extra).

#include <cmath>

#include "AssetRegistry.h"

namespace vantor::assets
{

namespace
{
using juce::Colour;
using juce::Graphics;
using juce::Image;
using juce::Path;
using juce::PathStrokeType;

const Colour outlineGrey{ 0xff5c5c5c };
const Colour iconGrey{ 0xff9c9c9c };
const Colour menuFill{ 0xff454445 };
const Colour menuBorder{ 0xff5e5e5e };
const Colour accent{ 0xff73e0e0 };

struct BoxLook
{
    Colour top, bottom, outline, highlight, arrow;
    bool arrowUp;
};

// Frame layout of the three-piece artwork: normal, pressed (or on), and a dimmed third
// frame that nothing draws.
BoxLook comboLook(int frame)
{
    if (frame == 1)
        return { Colour(0xff4c4c4c), Colour(0xff414141), Colour(0xff7a7a7a), Colour(0x10ffffff), Colour(0xffd3d3d3), true };
    BoxLook look{ Colour(0xff3e3e3e), Colour(0xff2c2c2c), outlineGrey, Colour(0x1cffffff), iconGrey, false };
    if (frame == 2)
        for (auto* c : { &look.top, &look.bottom, &look.outline, &look.arrow })
            *c = c->withMultipliedAlpha(0.5f);
    return look;
}

BoxLook buttonLook(int frame)
{
    if (frame == 1)
        return { Colour(0xff262626), Colour(0xff313131), accent.withAlpha(0.55f), Colour(0x00000000), accent, false };
    BoxLook look{ Colour(0xff444444), Colour(0xff333333), outlineGrey, Colour(0x22ffffff), iconGrey, false };
    if (frame == 2)
        for (auto* c : { &look.top, &look.bottom, &look.outline })
            *c = c->withMultipliedAlpha(0.5f);
    return look;
}

// A rounded box with a vertical gradient, a 2-pixel outline and a faint top highlight.
void drawBox(Graphics& g, juce::Rectangle<float> r, float corner, const BoxLook& look)
{
    g.setGradientFill(juce::ColourGradient(look.top, 0.0f, r.getY(), look.bottom, 0.0f, r.getBottom(), false));
    g.fillRoundedRectangle(r, corner);
    g.setColour(look.highlight);
    g.drawHorizontalLine(int(r.getY()) + 2, r.getX() + corner, r.getRight() - corner);
    g.setColour(look.outline);
    g.drawRoundedRectangle(r.reduced(1.0f), corner - 1.0f, 2.0f);
}

// Cuts each of the three frames (stacked) of a full-width drawing into pieces of the
// given widths: one image per piece, its frames stacked vertically.
std::vector<Image> cutPieces(const std::vector<Image>& frames, const std::vector<int>& widths, bool opaqueMiddle)
{
    std::vector<Image> pieces;
    int x = 0;
    for (size_t p = 0; p < widths.size(); ++p)
    {
        const int frameHeight = frames.front().getHeight();
        const bool rgb = opaqueMiddle && p == 1;
        Image piece(rgb ? Image::RGB : Image::ARGB, widths[p], frameHeight * int(frames.size()), true);
        Graphics g(piece);
        for (size_t f = 0; f < frames.size(); ++f)
            g.drawImage(frames[f], 0, int(f) * frameHeight, widths[p], frameHeight, x, 0, widths[p], frameHeight);
        pieces.push_back(piece);
        x += widths[p];
    }
    return pieces;
}

std::vector<Image> drawComboBoxPieces()
{
    // 108 x 42 per frame: 36-pixel ends, a 36-pixel middle that is the same in every
    // column, and the arrow in the right end.
    std::vector<Image> frames;
    for (int f = 0; f < 3; ++f)
    {
        const auto look = comboLook(f);
        Image frame(Image::ARGB, 108, 42, true);
        Graphics g(frame);
        drawBox(g, { 0.0f, 0.0f, 108.0f, 42.0f }, 7.0f, look);
        Path arrow;
        const float cx = 108.0f - 18.0f, cy = 21.0f;
        if (look.arrowUp)
            arrow.addTriangle(cx - 6.0f, cy + 3.5f, cx + 6.0f, cy + 3.5f, cx, cy - 3.5f);
        else
            arrow.addTriangle(cx - 6.0f, cy - 3.5f, cx + 6.0f, cy - 3.5f, cx, cy + 3.5f);
        g.setColour(look.arrow);
        g.fillPath(arrow);
        frames.push_back(frame);
    }
    return cutPieces(frames, { 36, 36, 36 }, false);
}

std::vector<Image> drawButtonPieces()
{
    std::vector<Image> frames;
    for (int f = 0; f < 3; ++f)
    {
        Image frame(Image::ARGB, 48, 34, true);
        Graphics g(frame);
        drawBox(g, { 0.0f, 0.0f, 48.0f, 34.0f }, 6.0f, buttonLook(f));
        frames.push_back(frame);
    }
    return cutPieces(frames, { 16, 16, 16 }, false);
}

// The bottom edge of the combo-box menu: rounded corners with the menu's border, 12 high.
std::vector<Image> drawMenuEdgePieces()
{
    Image full(Image::ARGB, 26, 12, true);
    Graphics g(full);
    const juce::Rectangle<float> box(0.0f, -14.0f, 26.0f, 26.0f);
    g.setColour(menuFill);
    g.fillRoundedRectangle(box, 6.0f);
    g.setColour(menuBorder);
    g.drawRoundedRectangle(box.reduced(1.0f), 5.0f, 2.0f);
    // The middle column is opaque: it sits on the menu's fill.
    return cutPieces({ full }, { 12, 2, 12 }, true);
}

// The menu body between box and edge: a border column on each side around the fill.
std::vector<Image> drawMenuBodyPieces()
{
    std::vector<Image> pieces;
    for (int p = 0; p < 3; ++p)
    {
        Image piece(Image::RGB, 4, 4, true);
        Graphics g(piece);
        g.fillAll(menuFill);
        g.setColour(menuBorder);
        if (p == 0)
            g.fillRect(0, 0, 2, 4);
        else if (p == 2)
            g.fillRect(2, 0, 2, 4);
        pieces.push_back(piece);
    }
    return pieces;
}

// The knob cap, drawn 1:1 inside the value ring of a 48-pixel rotary slider (the ring's
// inner radius is 0.7 of 24): a soft shadow, a rim lit from above and a flat dark face for
// the value text.
Image drawKnob()
{
    Image knob(Image::ARGB, 48, 48, true);
    Graphics g(knob);
    const float c = 24.0f;
    for (int i = 0; i < 4; ++i)
    {
        const float r = 16.0f - float(i) * 0.5f;
        g.setColour(Colour(0x18000000));
        g.fillEllipse(c - r, c - r + 1.0f, 2.0f * r, 2.0f * r);
    }
    const float body = 15.0f;
    g.setGradientFill(juce::ColourGradient(Colour(0xff5a5a5a), c, c - body, Colour(0xff1e1e1e), c, c + body, false));
    g.fillEllipse(c - body, c - body, 2.0f * body, 2.0f * body);
    const float face = 13.0f;
    g.setGradientFill(juce::ColourGradient(Colour(0xff333333), c, c - face, Colour(0xff2a2a2a), c, c + face, false));
    g.fillEllipse(c - face, c - face, 2.0f * face, 2.0f * face);
    g.setColour(Colour(0x30ffffff));
    Path rimLight;
    rimLight.addCentredArc(c, c, body - 0.5f, body - 0.5f, 0.0f, -1.1f, 1.1f, true);
    g.strokePath(rimLight, PathStrokeType(1.0f));
    return knob;
}

// The delay unit switch: a vertical slot whose thumb is up for milliseconds (upper half)
// and down for synced note values (lower half).
Image drawUnitSwitch()
{
    Image image(Image::ARGB, 18, 88, true);
    Graphics g(image);
    for (int state = 0; state < 2; ++state)
    {
        const float top = float(state * 44);
        const juce::Rectangle<float> slot(3.0f, top + 2.0f, 12.0f, 40.0f);
        g.setColour(Colour(0xff262626));
        g.fillRoundedRectangle(slot, 6.0f);
        g.setColour(Colour(0xff666666));
        g.drawRoundedRectangle(slot.reduced(0.75f), 5.25f, 1.5f);
        const float thumbY = state == 0 ? top + 12.0f : top + 32.0f;
        g.setColour(Colour(0xffd3d3d3));
        g.fillEllipse(9.0f - 4.5f, thumbY - 4.5f, 9.0f, 9.0f);
    }
    return image;
}

PathStrokeType roundStroke(float width)
{
    return PathStrokeType(width, PathStrokeType::curved, PathStrokeType::rounded);
}

// Alpha masks (white): the editor tints them when it draws them.
Image drawTrebleClef()
{
    Image image(Image::ARGB, 20, 30, true);
    Graphics g(image);
    g.setColour(juce::Colours::white);
    Path p;
    p.startNewSubPath(8.0f, 27.0f);
    p.cubicTo(10.5f, 28.5f, 12.6f, 26.6f, 12.1f, 24.0f);
    p.lineTo(9.6f, 4.6f);
    p.cubicTo(9.4f, 2.4f, 11.6f, 1.0f, 12.9f, 2.6f);
    p.cubicTo(14.6f, 4.6f, 13.0f, 8.2f, 8.6f, 12.0f);
    p.cubicTo(4.0f, 16.0f, 4.4f, 22.2f, 10.0f, 22.5f);
    p.cubicTo(14.6f, 22.8f, 16.2f, 18.4f, 13.0f, 16.6f);
    p.cubicTo(10.6f, 15.2f, 8.0f, 17.0f, 9.1f, 19.6f);
    g.strokePath(p, roundStroke(2.0f));
    g.fillEllipse(5.4f, 24.0f, 3.6f, 3.6f);
    return image;
}

Image drawBassClef()
{
    Image image(Image::ARGB, 20, 30, true);
    Graphics g(image);
    g.setColour(juce::Colours::white);
    Path p;
    p.startNewSubPath(3.6f, 10.6f);
    p.cubicTo(4.0f, 5.4f, 12.6f, 4.4f, 13.6f, 10.0f);
    p.cubicTo(14.6f, 16.2f, 9.0f, 21.2f, 2.8f, 24.2f);
    g.strokePath(p, roundStroke(2.4f));
    g.fillEllipse(2.6f, 8.6f, 4.6f, 4.6f);
    g.fillEllipse(15.6f, 6.8f, 3.0f, 3.0f);
    g.fillEllipse(15.6f, 12.8f, 3.0f, 3.0f);
    return image;
}

Image drawInfoIcon()
{
    Image image(Image::ARGB, 28, 28, true);
    Graphics g(image);
    g.setColour(juce::Colours::white);
    g.drawEllipse(1.5f, 1.5f, 25.0f, 25.0f, 2.0f);
    Path hook;
    hook.addCentredArc(14.0f, 10.8f, 4.2f, 4.0f, 0.0f, -juce::MathConstants<float>::halfPi, 2.3f, true);
    hook.lineTo(14.0f, 16.2f);
    hook.lineTo(14.0f, 17.6f);
    g.strokePath(hook, roundStroke(2.4f));
    g.fillEllipse(12.5f, 20.0f, 3.0f, 3.0f);
    return image;
}

// Coloured icons, drawn untinted: an eighth note (semitones) and a percent sign.
Image drawNoteIcon()
{
    Image image(Image::ARGB, 20, 30, true);
    Graphics g(image);
    g.setColour(iconGrey);
    Path head;
    head.addEllipse(-4.6f, -3.2f, 9.2f, 6.4f);
    head.applyTransform(juce::AffineTransform::rotation(-0.35f).translated(7.4f, 23.0f));
    g.fillPath(head);
    g.fillRect(10.9f, 4.0f, 1.9f, 19.0f);
    Path flag;
    flag.startNewSubPath(11.8f, 4.6f);
    flag.cubicTo(13.6f, 8.2f, 17.6f, 9.0f, 16.4f, 16.0f);
    g.strokePath(flag, roundStroke(1.9f));
    return image;
}

Image drawPercentIcon()
{
    Image image(Image::ARGB, 20, 30, true);
    Graphics g(image);
    g.setColour(iconGrey);
    g.drawEllipse(3.6f, 6.6f, 5.6f, 6.8f, 1.8f);
    g.drawEllipse(10.8f, 16.6f, 5.6f, 6.8f, 1.8f);
    g.drawLine(15.0f, 6.0f, 5.0f, 24.0f, 1.8f);
    return image;
}

// The characters of the display face: the control characters 0x09 to 0x0d, printable
// ASCII, no-break space, yen, copyright, registered and middle dot (105).
juce::Array<juce::juce_wchar> displayFaceCharacters()
{
    juce::Array<juce::juce_wchar> chars;
    for (juce::juce_wchar c = 0x09; c <= 0x0d; ++c)
        chars.add(c);
    for (juce::juce_wchar c = 0x20; c <= 0x7e; ++c)
        chars.add(c);
    for (juce::juce_wchar c : { 0xa0, 0xa5, 0xa9, 0xae, 0xb7 })
        chars.add(c);
    return chars;
}

const char* const displayFaceSource = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf";

// The framework's zlib-compressed custom-typeface stream: family "Tekuteku AL", regular,
// ascent 0.875, no kerning pairs. Empty when the source font cannot be read.
juce::MemoryBlock drawDisplayFace()
{
    juce::MemoryBlock data;
    if (!juce::File(displayFaceSource).loadFileAsData(data) || data.getSize() == 0)
        return {};
    auto source = juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
    if (source == nullptr)
        return {};

    juce::CustomTypeface face;
    face.setCharacteristics("Tekuteku AL", 0.875f, false, false, ' ');
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    source->getGlyphPositions(" ", glyphs, offsets);
    const float spaceWidth = offsets.size() > 1 ? offsets[1] : 0.25f;
    for (auto c : displayFaceCharacters())
    {
        juce::Path outline;
        float width = spaceWidth;
        // Control characters advance like a space and draw nothing.
        if (c >= 0x20)
        {
            glyphs.clearQuick();
            offsets.clearQuick();
            source->getGlyphPositions(juce::String::charToString(c), glyphs, offsets);
            if (glyphs.isEmpty() || glyphs[0] < 0 || offsets.size() < 2)
                return {};
            source->getOutlineForGlyph(glyphs[0], outline);
            width = offsets[1];
        }
        face.addGlyph(c, outline, width);
    }
    juce::MemoryOutputStream out;
    face.writeToStream(out);
    return out.getMemoryBlock();
}

juce::MemoryBlock piece(std::vector<Image> (*draw)(), size_t index)
{
    return encodePng(draw()[index]);
}

const AssetRegistration registrations[] = {
    { "comboBoxLeft.png", [] { return piece(drawComboBoxPieces, 0); } },
    { "comboBoxMiddle.png", [] { return piece(drawComboBoxPieces, 1); } },
    { "comboBoxRight.png", [] { return piece(drawComboBoxPieces, 2); } },
    { "menuEdgeLeft.png", [] { return piece(drawMenuEdgePieces, 0); } },
    { "menuEdgeMiddle.png", [] { return piece(drawMenuEdgePieces, 1); } },
    { "menuEdgeRight.png", [] { return piece(drawMenuEdgePieces, 2); } },
    { "menuBodyLeft.png", [] { return piece(drawMenuBodyPieces, 0); } },
    { "menuBodyMiddle.png", [] { return piece(drawMenuBodyPieces, 1); } },
    { "menuBodyRight.png", [] { return piece(drawMenuBodyPieces, 2); } },
    { "buttonLeft.png", [] { return piece(drawButtonPieces, 0); } },
    { "buttonMiddle.png", [] { return piece(drawButtonPieces, 1); } },
    { "buttonRight.png", [] { return piece(drawButtonPieces, 2); } },
    { "knob.png", [] { return encodePng(drawKnob()); } },
    { "unitSwitch.png", [] { return encodePng(drawUnitSwitch()); } },
    { "bassClef.png", [] { return encodePng(drawBassClef()); } },
    { "trebleClef.png", [] { return encodePng(drawTrebleClef()); } },
    { "infoIcon.png", [] { return encodePng(drawInfoIcon()); } },
    { "noteIcon.png", [] { return encodePng(drawNoteIcon()); } },
    { "percentIcon.png", [] { return encodePng(drawPercentIcon()); } },
    { "displayFace.bin", drawDisplayFace },
};
} // namespace

} // namespace vantor::assets
