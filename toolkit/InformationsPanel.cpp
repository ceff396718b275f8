/*
 * Lays out and handles the about box: four buttons stacked at a fixed margin below the painted
 * header, with the website and manual buttons handing their targets to ExternalOpener. The opener
 * reports back later through a callback that holds the box weakly, and openerRunning blocks a
 * second opener until that callback or a failed start clears it. When the manual cannot be opened,
 * a modal Dialog offers the manual's download page; any outcome that opened something closes the
 * box.
 */
#include "toolkit/InformationsPanel.h"

#include "toolkit/BasePeer.h"
#include "toolkit/Dialog.h"
#include "toolkit/DrawingHelpers.h"
#include "toolkit/ExternalOpener.h"
#include "toolkit/ProductInfo.h"
#include "toolkit/SystemInformation.h"
#include "toolkit/vntLookAndFeel.h"

namespace vantor
{

// Built from maker::website during static initialisation; the product page URL from ProductInfo is
// used in its place when it is not empty.
const juce::String InformationsPanel::makerProductSiteUrl { juce::String (maker::website) + "/products/" };

namespace
{
constexpr int buttonHeight = 21;
constexpr int buttonsTop = 110;

// The system has no program that opens documents and pages: the user is told so in a dialog
// over the box, which stays open.
void tellNoOpener (const juce::String& title, const juce::String& what, juce::Component* box)
{
    Dialog::showMessage (title, "No program to open " + what + " was found.", Dialog::error, box);
}
} // namespace

// The panel starts at 300 by 300 and is dismissed by a click outside it; the header background is
// made once from the title and product name.
InformationsPanel::InformationsPanel (const juce::String& name, const juce::String& versionText,
                                      juce::Component* owner)
    : Panel ({ 0, 0, 300, 300 }, true, owner),
      productName (name),
      version (versionText),
      background (createTitleLayout ("About", name))
{
    for (auto* button : { &userGuideButton, &websiteButton, &copySystemInfoButton, &closeButton })
    {
        button->setColour (juce::TextButton::textColourOffId, juce::Colour (0xffcdcdcd));
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    setCloseOnDoubleClick (true);
}

InformationsPanel::~InformationsPanel() = default;

void InformationsPanel::paint (juce::Graphics& g)
{
    drawPanelBackground (g, getWidth(), getHeight());

    if (auto* lookAndFeel = dynamic_cast<vntLookAndFeel*> (&getLookAndFeel()))
        lookAndFeel->drawUnityBackground (g, background, true);
}

void InformationsPanel::resized()
{
    background.setBounds (getLocalBounds());

    // Four rows below the title, logo and version; the last takes what the first three leave.
    const int rowsHeight = juce::jmax (0, juce::jmax (0, getHeight() - 10) - 200);
    // With the initial 300-pixel height, rowsHeight is 90, row 22 and width 240, so the first
    // three buttons sit at y 110, 132 and 154 and the last gets the remaining 24 pixels, centred
    // at y 177; under 210 pixels high every row is zero and the buttons overlap near buttonsTop.
    const int row = (int) (rowsHeight * 0.25);
    const int width = juce::jmax (0, getWidth() - 60);
    int top = buttonsTop;
    int left = rowsHeight;
    int index = 0;

    for (auto* button : { &userGuideButton, &websiteButton, &copySystemInfoButton, &closeButton })
    {
        // The first three rows take a quarter each, clipped to what is left; the fourth takes all
        // that remains, so rounding leftovers go to it.
        const int height = ++index < 4 ? juce::jmin (row, left) : left;
        button->setBounds (30, top + (height - buttonHeight) / 2, width, buttonHeight);
        top += height;
        left -= height;
    }
}

void InformationsPanel::buttonClicked (juce::Button* button)
{
    // A default ProductInfo stands when the look-and-feel is not a vntLookAndFeel; its empty
    // fields then send the website button to the maker's site and the manual button straight to
    // the download offer.
    ProductInfo info;

    if (auto* lookAndFeel = dynamic_cast<vntLookAndFeel*> (&getLookAndFeel()))
        info = lookAndFeel->getProductInfo();

    // One opener at a time: the box waits for the one started to tell how it went.
    if (openerRunning && (button == &websiteButton || button == &userGuideButton))
        return;

    if (button == &websiteButton)
    {
        openWebPage (info.productPageUrl.isNotEmpty() ? info.productPageUrl : makerProductSiteUrl);
    }
    else if (button == &userGuideButton)
    {
        openUserGuide (info);
    }
    else if (button == &copySystemInfoButton)
    {
        copySystemInformation();
    }
    else if (button == &closeButton)
    {
        close();
    }
}

void InformationsPanel::openWebPage (const juce::String& address)
{
    // The outcome may arrive after the box is gone, so it holds the box weakly and then does
    // nothing.
    juce::Component::SafePointer<InformationsPanel> self (this);
    auto outcome = [self] (bool opened)
    {
        if (self == nullptr)
            return;

        self->openerRunning = false;

        if (opened)
            self->close();
        else
            Dialog::showMessage ("Open website", "The web page could not be opened.", Dialog::error, self.getComponent());
    };

    openerRunning = true;
    const auto result = ExternalOpener::current().openUrl (juce::URL (address), std::move (outcome));

    // Only a started open keeps the flag set, for the outcome to clear; any other result clears it
    // here, and noOpener is also told to the user.
    if (result != ExternalOpener::Result::opened)
        openerRunning = false;

    if (result == ExternalOpener::Result::noOpener)
        tellNoOpener ("Open website", "web pages", this);
}

void InformationsPanel::openUserGuide (const ProductInfo& info)
{
    const auto& path = info.userManualFile;

    // A manual file that is relative or missing is not tried: the download is offered at once.
    if (juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
    {
        juce::Component::SafePointer<InformationsPanel> self (this);
        auto outcome = [self, info] (bool opened)
        {
            if (self == nullptr)
                return;

            self->openerRunning = false;

            if (opened)
                self->close();
            else
                self->offerDownload (info);
        };

        openerRunning = true;
        const auto result = ExternalOpener::current().openFile (juce::File (path), std::move (outcome));

        // From here the outcome decides: it closes the box or offers the download.
        if (result == ExternalOpener::Result::opened)
            return;

        openerRunning = false;

        // Nothing would open the download either.
        if (result == ExternalOpener::Result::noOpener)
        {
            tellNoOpener ("Open user manual", "the user manual", this);
            return;
        }
    }

    offerDownload (info);
}

void InformationsPanel::offerDownload (const ProductInfo& info)
{
    auto* dialog = new Dialog ("Open user manual",
                               "Could not open user manual.\nPlease download the manual from our website\n"
                                   + juce::String (maker::website) + ".",
                               2, this);
    dialog->addButton ("Open website", 1);
    dialog->addButton ("Cancel", 0);

    // The dialog answers later, from the message loop: the host may have closed the editor, and
    // with it this box, by then.
    juce::Component::SafePointer<InformationsPanel> self (this);
    // Copied by value, since info is a reference that does not outlive this call.
    const auto manualUrl = info.userManualUrl;

    // Result 1 is the Open website button; Cancel (0) and any other dismissal do nothing.
    dialog->runModal ({}, [self, manualUrl] (int result)
                      {
                          if (self != nullptr && result == 1)
                              self->openWebPage (manualUrl);
                      });
}

void InformationsPanel::copySystemInformation()
{
    auto* peer = findBasePeer();

    if (peer != nullptr && copySystemInfoToClipboard (productName, version, *peer))
        Dialog::showMessage ("Copy system information", "System information was copied to clipboard.", 0, this);
    else
        Dialog::showMessage ("Copy system information", "System information could not be copied to clipboard.", 2,
                             this);
}

} // namespace vantor
