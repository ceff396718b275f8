#pragma once

#include "toolkit/Panel.h"
#include "toolkit/ProductInfo.h"
#include "toolkit/UnityBackgroundComponent.h"

namespace vantor
{

/** The about box: the product's title, the maker's logo, copyright and version over the about
    background, with buttons to open the user manual (or offer its download), visit the product
    page, copy the system report to the clipboard, and close. Reads the ProductInfo of its
    look-and-feel when a button is clicked. Shown with Panel::show; deletes itself when closed.
    Message thread only. */
class InformationsPanel : public Panel,
                          public juce::Button::Listener
{
public:
    InformationsPanel (const juce::String& productName, const juce::String& version, juce::Component* owner);
    ~InformationsPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    const UnityBackgroundComponent& getBackground() const noexcept { return background; }

    /** Where the website button goes when the product has no page of its own. */
    static const juce::String makerProductSiteUrl;

    juce::TextButton userGuideButton { "Open user guide" };
    juce::TextButton websiteButton { "Visit vantor online" };
    juce::TextButton copySystemInfoButton { "Copy system info to clipboard" };
    juce::TextButton closeButton { "Close" };

private:
    // The box closes once the opener has opened the page or manual; when it could not, the box
    // stays and says so (for the manual, by offering the download).
    void openWebPage (const juce::String& address);
    void openUserGuide (const ProductInfo& info);
    void offerDownload (const ProductInfo& info);
    void copySystemInformation();

    juce::String productName;
    juce::String version;
    UnityBackgroundComponent background;
    bool openerRunning = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InformationsPanel)
};

} // namespace vantor
