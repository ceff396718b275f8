#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

/** Shows a drawable (normally the maker's logo) fitted and centred into the component. */
class VantorLogo : public juce::Component
{
public:
    explicit VantorLogo (std::unique_ptr<juce::Drawable> logo);
    ~VantorLogo() override;

    void resized() override;

    juce::Drawable* getDrawable() const noexcept { return drawable.get(); }

private:
    std::unique_ptr<juce::Drawable> drawable;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorLogo)
};

} // namespace vantor
