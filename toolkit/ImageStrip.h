#pragma once
// An animation strip of equally sized frames, and the loaders of embedded PNG artwork.
// Strips made by loadImageStrip hold three frames cut from one image stacked vertically
// (double-resolution artwork, drawn at half its pixel size). Message thread; allocates.

#include <memory>

#include <juce_graphics/juce_graphics.h>

namespace vantor
{
class ImageStrip
{
public:
    // Appends the image; a valid one grows the bounds to the union of all frames at (0, 0).
    void addFrame (const juce::Image& image);
    // The frame at index, or a null image outside the list.
    juce::Image getFrame (int index) const;
    // Steps to the next frame (wrapping) and returns it; a null image when empty.
    juce::Image getNextFrame();
    int getNumFrames() const { return frames.size(); }
    int getCurrentFrameIndex() const { return currentFrame; }
    juce::Rectangle<int> getBounds() const { return bounds; }
    // The size at which the double-resolution frames are drawn.
    juce::Rectangle<float> getHalfScaleBounds() const { return bounds.toFloat() * 0.5f; }
    // Draws frame 0 stretched onto destination; nothing when empty.
    void drawFirstFrame (juce::Graphics& g, juce::Rectangle<float> destination) const;

private:
    juce::Array<juce::Image> frames;
    int currentFrame = 0;
    juce::Rectangle<int> bounds;
};

// Decodes PNG data; a null image when it cannot.
juce::Image loadPngImage (const void* data, size_t size);

// Three frames of the decoded image, each a third of its height (rounded to nearest, ties to
// even), sharing its pixels. Data that cannot be decoded gives three null frames and empty
// bounds. The caller owns the strip.
std::unique_ptr<ImageStrip> loadImageStrip (const void* data, size_t size);
} // namespace vantor
