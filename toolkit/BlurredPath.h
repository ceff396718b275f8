#pragma once
// A drawable that paints only the blurred shadow of an outline: the outline gives it its
// bounds, the shadow path (in local coordinates) is what the shadow is cast for. Made by
// addBlurredShadowPaths behind the shapes of SVG artwork. Message thread.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{
class BlurredPath : public juce::Drawable
{
public:
    BlurredPath (const juce::Path& path, const juce::Path& shadowPath, const juce::DropShadow& shadow);
    // The shadow path is the outline moved so that its rounded top left lies at the origin.
    BlurredPath (const juce::Path& path, const juce::DropShadow& shadow);

    void paint (juce::Graphics& g) override;
    juce::Rectangle<float> getDrawableBounds() const override;
    juce::Path getOutlineAsPath() const override;
    std::unique_ptr<juce::Drawable> createCopy() const override;

    const juce::Path& getPath() const { return path; }
    const juce::Path& getShadowPath() const { return shadowPath; }
    const juce::DropShadow& getShadow() const { return shadow; }

private:
    juce::Path path;
    juce::Path shadowPath;
    juce::DropShadow shadow;
};
} // namespace vantor
