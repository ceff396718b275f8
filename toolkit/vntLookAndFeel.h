#pragma once
// The toolkit's base look-and-feel: the embedded Roboto faces (Thin, Light, Regular, Medium,
// Bold), the standard fonts, the colour scheme, the version text, the maker's logo, the three
// dialog icons and the product's information for the about box. Panels, dialogs and the about
// box need one as their effective look-and-feel; the plug-in's derives from it.
//
// Construction may run on a host thread (a processor builds one): it needs no message thread
// and makes no typeface. Each face is made when text first needs it and the version text is
// laid out when first drawn, so a look-and-feel that never draws text reads no font.
// Everything else runs on the message thread.

#include <memory>
#include <mutex>

#include <juce_gui_basics/juce_gui_basics.h>

#include "toolkit/FontDescription.h"
#include "toolkit/ImageStrip.h"
#include "toolkit/LazyTypeface.h"
#include "toolkit/ProductInfo.h"
#include "toolkit/UnityBackgroundComponent.h"

namespace vantor
{
class vntLookAndFeel : public juce::LookAndFeel_V3,
                       public UnityBackgroundComponent::vntLookAndFeelMethods
{
public:
    enum ColourIds
    {
        // Background of full-size notice pages.
        toolkitBackgroundColourId = 0xfee
    };

    vntLookAndFeel();
    ~vntLookAndFeel() override;

    // The area one frame of a derived look-and-feel's combo-box artwork covers; empty here.
    virtual juce::Rectangle<int> getComboBoxImageBounds() const;
    // Paints the background of a derived look-and-feel's own combo-box menu; nothing here.
    virtual void drawComboBoxMenuBackground (juce::Graphics& g, int width, int height, juce::ComboBox& box);

    // "Roboto" and the default sans-serif name resolve to the embedded faces by style.
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;

    void drawUnityBackground (juce::Graphics& g, UnityBackgroundComponent& background, bool drawVersion) override;

    ProductInfo getProductInfo() const { return productInfo; }
    void setProductInfo (ProductInfo info) { productInfo = std::move (info); }

    // Each made on its first call.
    const juce::Typeface::Ptr& getThinTypeface() const { return thinTypeface.get(); }
    const juce::Typeface::Ptr& getLightTypeface() const { return lightTypeface.get(); }
    const juce::Typeface::Ptr& getRegularTypeface() const { return regularTypeface.get(); }
    const juce::Typeface::Ptr& getMediumTypeface() const { return mediumTypeface.get(); }
    const juce::Typeface::Ptr& getBoldTypeface() const { return boldTypeface.get(); }
    // How many of the five faces have been made so far.
    int getNumTypefacesMade() const noexcept;
    // Laid out on its first call, with the date of construction.
    const juce::TextLayout& getVersionLayout() const;
    const juce::Drawable* getLogo() const { return logo.get(); }
    // Kind 0 information, 1 warning, 2 error; a null image for any other kind.
    juce::Image getDialogIcon (int kind) const;
    // Drawn in the top right corner of the about-box background when set.
    void setImageSequence (std::unique_ptr<ImageStrip> strip) { imageSequence = std::move (strip); }
    const ImageStrip* getImageSequence() const { return imageSequence.get(); }

    // The version text: "Version: <major>.<minor>.<patch> (<commit>) - <architecture>",
    // then "\nDate: " and the date (dd-mm-yyyy).
    static juce::String createVersionText (const juce::Time& date);

private:
    LazyTypeface thinTypeface, lightTypeface, regularTypeface, mediumTypeface, boldTypeface;

public:
    juce::Font lightFont;
    juce::Font mediumFont;

private:
    const juce::Time versionDate;
    mutable std::once_flag versionLaidOut;
    mutable juce::TextLayout versionLayout;
    std::unique_ptr<ImageStrip> imageSequence;
    std::unique_ptr<juce::Drawable> logo;

public:
    ProductInfo productInfo;

private:
    juce::Image infoIcon, warningIcon, errorIcon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (vntLookAndFeel)
};

// The maker's logo from the embedded SVG, its mark ("bubbles") and lettering ("vantor")
// recoloured; null when the SVG cannot be read.
std::unique_ptr<juce::Drawable> createLogoDrawable (const juce::FillType& bubblesFill, const juce::FillType& letteringFill);
} // namespace vantor
