/*
 * Holds image frames with their combined bounds and a cycling cursor, and loads a PNG from memory
 * into a strip of three frames. loadPngImage decodes into a premultiplied ARGB image and returns
 * an invalid image on any failure; loadImageStrip cuts that image into three horizontal bands of
 * equal height, and adds three invalid frames when decoding fails.
 */
#include "toolkit/ImageStrip.h"

#include <cmath>

#include <png.h>

namespace vantor
{
void ImageStrip::addFrame (const juce::Image& image)
{
    // Empty images are kept as frames but do not widen the bounds.
    if (image.getWidth() >= 1 && image.getHeight() >= 1)
        bounds = bounds.isEmpty() ? image.getBounds() : bounds.getUnion (image.getBounds());

    frames.add (image);
}

juce::Image ImageStrip::getFrame (int index) const
{
    return juce::isPositiveAndBelow (index, frames.size()) ? frames.getReference (index) : juce::Image();
}

juce::Image ImageStrip::getNextFrame()
{
    if (frames.isEmpty())
        return {};

    // Advances first, then returns, wrapping at the end: with 3 frames, index 2 goes to 0.
    currentFrame = (currentFrame + 1) % frames.size();
    return frames.getReference (currentFrame);
}

void ImageStrip::drawFirstFrame (juce::Graphics& g, juce::Rectangle<float> destination) const
{
    if (frames.isEmpty())
        return;

    const auto& frame = frames.getReference (0);
    const auto source = frame.getBounds().toFloat();
    if (source.isEmpty())
        return;

    // Stretches frame 0 over the whole destination; its aspect ratio is not kept.
    const auto transform = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                               .getTransformToFit (source, destination);
    g.drawImageTransformed (frame, transform);
}

// Decoded with libpng's simplified reader, which reports a malformed file as a failed call.
// (The framework's reader, built on the system's libpng, longjmps into a returned frame on
// malformed data and crashes.)
juce::Image loadPngImage (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};

    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory (&png, data, size) == 0)
        return {};

    // Chosen between the two reads, so finish_read writes bytes in B, G, R, A order.
    png.format = PNG_FORMAT_BGRA;
    const auto width = static_cast<int> (png.width);
    const auto height = static_cast<int> (png.height);
    // The cap keeps the pixel buffer at most 16384 x 16384 x 4 bytes.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
    {
        png_image_free (&png);
        return {};
    }

    juce::HeapBlock<juce::uint8> pixels (PNG_IMAGE_SIZE (png));
    // A row stride of 0 means packed rows of width * 4 bytes, which the row offset below relies
    // on.
    if (png_image_finish_read (&png, nullptr, pixels.get(), 0, nullptr) == 0)
    {
        png_image_free (&png);
        return {};
    }

    juce::Image image (juce::Image::ARGB, width, height, false);
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
    {
        const auto* src = pixels.get() + (size_t) y * (size_t) width * 4;
        for (int x = 0; x < width; ++x, src += 4)
        {
            auto* dest = reinterpret_cast<juce::PixelARGB*> (bitmap.getPixelPointer (x, y));
            dest->setARGB (src[3], src[2], src[1], src[0]);
            // Premultiplied because the framework's ARGB images store colours premultiplied by
            // alpha.
            dest->premultiply();
        }
    }
    return image;
}

std::unique_ptr<ImageStrip> loadImageStrip (const void* data, size_t size)
{
    auto strip = std::make_unique<ImageStrip>();
    const auto image = loadPngImage (data, size);
    // Rounded to nearest with ties to even: a 10 x 100 image gives frames of 33 rows.
    const auto frameHeight = static_cast<int> (std::nearbyint (image.getHeight() / 3.0));

    // For a 100-row image the frames start at rows 0, 33 and 66, so row 99 belongs to no frame.
    for (int i = 0; i < 3; ++i)
        strip->addFrame (image.isValid() ? image.getClippedImage ({ 0, i * frameHeight, image.getWidth(), frameHeight })
                                         : juce::Image());

    return strip;
}
} // namespace vantor
