#pragma once
// What the about box shows and opens for the product: filled by the plug-in, read when the
// about box's buttons are clicked. A plain value; message thread.

#include <juce_core/juce_core.h>

namespace vantor
{
struct ProductInfo
{
    ProductInfo() = default;
    ProductInfo (juce::String name, juce::String versionText, juce::String pageUrl,
                 juce::String manualFile, juce::String manualUrl)
        : productName (std::move (name)), version (std::move (versionText)),
          productPageUrl (std::move (pageUrl)), userManualFile (std::move (manualFile)),
          userManualUrl (std::move (manualUrl))
    {
    }

    juce::String productName;
    juce::String version;
    juce::String productPageUrl;
    juce::String userManualFile;
    juce::String userManualUrl;
};

// The maker's own texts, shown where the product supplies none (placeholders of this build).
namespace maker
{
inline constexpr const char* name = "vantor";
inline constexpr const char* website = "https://www.vantor.example";
} // namespace maker
} // namespace vantor
