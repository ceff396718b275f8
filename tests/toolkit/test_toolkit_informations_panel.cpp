// The about box over an editor-sized window: its buttons with a stand-in for the system's
// opener (no program is started), the user-guide dialog, the system report copy, closing, its
// title and copyright, and a snapshot.

#include <cstdlib>
#include <string>

#include "GuiTestSupport.h"
#include "toolkit/BasePeer.h"
#include "toolkit/ComponentOwnedLookAndFeel.h"
#include "toolkit/Dialog.h"
#include "toolkit/ExternalOpener.h"
#include "toolkit/FontDescription.h"
#include "toolkit/InformationsPanel.h"
#include "toolkit/ProductInfo.h"
#include "toolkit/vntLookAndFeel.h"

using namespace vantor;
using namespace vantor::test;

namespace
{
constexpr const char* productPage = "https://www.vantor.example/products/tessalinepitch/";
constexpr const char* manualDownload = "https://www.vantor.example/downloads/TessalinePitchV2_manual.pdf";

/** Records what the box asks the system to open and answers as told: an opener it started tells
    how it went from the message loop, or, held, when the test lets it. */
struct RecordingOpener : ExternalOpener
{
    Result openFile (const juce::File& file, Outcome outcome) override
    {
        files.add (file.getFullPathName());
        return answer (fileResult, fileOpens, std::move (outcome));
    }

    Result openUrl (const juce::URL& url, Outcome outcome) override
    {
        urls.add (url.toString (true));
        return answer (urlResult, urlOpens, std::move (outcome));
    }

    Result answer (Result result, bool opens, Outcome outcome)
    {
        if (result != Result::opened)
            return result;

        if (hold)
            held.push_back (std::move (outcome));
        else
            juce::MessageManager::callAsync ([outcome, opens] { outcome (opens); });

        return result;
    }

    juce::StringArray files, urls;
    Result fileResult = Result::opened;
    Result urlResult = Result::opened;
    bool fileOpens = true, urlOpens = true; // what an opener started tells
    bool hold = false;
    std::vector<Outcome> held;
};

std::vector<Dialog*> dialogsIn (juce::Component& parent)
{
    std::vector<Dialog*> found;

    for (auto* c : parent.getChildren())
        if (auto* d = dynamic_cast<Dialog*> (c))
            found.push_back (d);

    return found;
}

/** The glyphs of every run, line by line: two layouts of the same text in the same fonts and
    width have the same glyphs. */
std::vector<int> glyphsOf (const juce::TextLayout& layout)
{
    std::vector<int> glyphs;

    for (const auto& line : layout)
        for (auto* run : line.runs)
            for (const auto& glyph : run->glyphs)
                glyphs.push_back (glyph.glyphCode);

    return glyphs;
}

/** What the dialog shows as its message, compared as laid out in its message font. */
bool showsMessage (const Dialog& dialog, const juce::String& text)
{
    juce::AttributedString expected;
    expected.setJustification (juce::Justification::centred);
    expected.append (text, createFont (dialogMessageFontSpec), juce::Colour (0xffcdcdcd));
    juce::TextLayout layout;
    layout.createLayout (expected, dialog.getMessageLayout().getWidth(), 10000000.0f);
    return ! glyphsOf (layout).empty() && glyphsOf (layout) == glyphsOf (dialog.getMessageLayout());
}

/** The content of a host's main window that shows a product. */
struct TestPeer : BasePeer
{
    juce::AudioProcessor* getAudioProcessor() override { return nullptr; }
};

struct AboutBoxFixture : ::testing::Test
{
    std::unique_ptr<TestWindow> window = std::make_unique<TestWindow> (juce::Rectangle<int> (100, 100, 400, 400));
    juce::Component::SafePointer<InformationsPanel> box;
    RecordingOpener opener;
    ExternalOpener::ScopedReplacement useOpener { opener };
    juce::TemporaryFile manual { ".pdf" };

    void SetUp() override
    {
        juce::SystemClipboard::copyTextToClipboard ("unchanged");
        pumpMessages (20);
    }

    void TearDown() override
    {
        delete box.getComponent();
        window.reset();
        pumpMessages();
    }

    /** The box as the plug-in shows it: its own look-and-feel, with the product's information. */
    InformationsPanel& showBox (juce::Component* owner, ProductInfo info)
    {
        box = new InformationsPanel ("TessalinePitchV2", "2.2.0+294fa7f", owner);
        auto lookAndFeel = std::make_unique<vntLookAndFeel>();
        lookAndFeel->setProductInfo (std::move (info));
        setComponentOwnedLookAndFeel (*box, std::move (lookAndFeel));
        box->show();
        pumpMessages();
        return *box;
    }

    InformationsPanel& showBox (ProductInfo info) { return showBox (window.get(), std::move (info)); }

    ProductInfo info (juce::String manualPath, juce::String page = productPage)
    {
        return { "TessalinePitchV2", "2.2.0+294fa7f", std::move (page), std::move (manualPath), manualDownload };
    }

    void click (juce::Button& button)
    {
        button.triggerClick();
        pumpMessages (20);
    }

    bool boxClosed() { return pumpUntil ([this] { return box == nullptr; }); }
};
} // namespace

TEST_F (AboutBoxFixture, ButtonsLieInFourRowsBelowTheTitle)
{
    auto& about = showBox (info ({}));
    ASSERT_EQ (about.getBounds(), juce::Rectangle<int> (50, 50, 300, 300));

    const std::pair<juce::TextButton*, const char*> buttons[] = {
        { &about.userGuideButton, "Open user guide" },
        { &about.websiteButton, "Visit vantor online" },
        { &about.copySystemInfoButton, "Copy system info to clipboard" },
        { &about.closeButton, "Close" },
    };
    const int rows[] = { 110, 132, 154, 177 };

    for (int i = 0; i < 4; ++i)
    {
        auto& [button, text] = buttons[i];
        EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (30, rows[i], 240, 21)) << text;
        EXPECT_EQ (button->getButtonText(), text);
        EXPECT_EQ (button->findColour (juce::TextButton::textColourOffId).getARGB(), 0xffcdcdcdu);
    }

    click (about.closeButton);
    EXPECT_TRUE (boxClosed());
}

TEST_F (AboutBoxFixture, CopyWithoutAPeerReportsFailureAndLeavesTheClipboard)
{
    auto& about = showBox (info ({}));
    click (about.copySystemInfoButton);

    const auto dialogs = dialogsIn (about);
    ASSERT_EQ (dialogs.size(), 1u);
    auto& dialog = *dialogs.front();
    EXPECT_EQ (dialog.getKind(), Dialog::error);
    EXPECT_EQ (dialog.getTitle().getText(), "Copy system information");
    EXPECT_TRUE (showsMessage (dialog, "System information could not be copied to clipboard."));
    ASSERT_EQ (dialog.getNumButtons(), 1);
    EXPECT_EQ (dialog.getButton (0)->getButtonText(), "OK");
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "unchanged");

    juce::Component::SafePointer<Dialog> shown (&dialog);
    click (*dialog.getButton (0));
    EXPECT_TRUE (pumpUntil ([&] { return shown == nullptr; }));
    EXPECT_NE (box, nullptr);
}

TEST_F (AboutBoxFixture, CopyForAPeerPutsTheReportOnTheClipboard)
{
    // A host window whose content is the product's peer; the box is shown over it.
    TestPeer peer;
    juce::ResizableWindow host ("Host", juce::Colours::black, false);
    host.setContentNonOwned (&peer, false);
    host.setBounds (600, 100, 400, 400);
    host.addToDesktop (0);
    host.setVisible (true);
    pumpMessages (20);

    auto& about = showBox (&peer, info ({}));
    click (about.copySystemInfoButton);

    const auto dialogs = dialogsIn (about);
    ASSERT_EQ (dialogs.size(), 1u);
    EXPECT_EQ (dialogs.front()->getKind(), Dialog::information);
    EXPECT_TRUE (showsMessage (*dialogs.front(), "System information was copied to clipboard."));

    const auto report = juce::parseXML (juce::SystemClipboard::getTextFromClipboard());
    ASSERT_NE (report, nullptr);
    EXPECT_EQ (report->getTagName(), "SystemInfo");
    EXPECT_EQ (report->getStringAttribute ("ProductName"), "TessalinePitchV2");
    EXPECT_EQ (report->getStringAttribute ("ProductVersion"), "2.2.0+294fa7f");

    delete dialogs.front();
    delete box.getComponent();
}

TEST_F (AboutBoxFixture, WebsiteOpensTheProductPageOrTheMakersSite)
{
    using Result = ExternalOpener::Result;
    struct Case
    {
        const char* page;
        Result result;
        bool opens; // what an opener started tells
        juce::String expectedUrl;
    };
    const Case cases[] = {
        { productPage, Result::opened, true, productPage },
        { "", Result::opened, true, InformationsPanel::makerProductSiteUrl },
        { productPage, Result::opened, false, productPage },
        { productPage, Result::failed, true, productPage },
        { productPage, Result::noOpener, true, productPage },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.page) + " " + juce::String ((int) c.result) + (c.opens ? "" : ", opener fails"));
        opener.urls.clear();
        opener.urlResult = c.result;
        opener.urlOpens = c.opens;
        auto& about = showBox (info ({}, c.page));
        click (about.websiteButton);

        EXPECT_EQ (opener.urls, juce::StringArray (c.expectedUrl));
        EXPECT_TRUE (opener.files.isEmpty());

        // The box closes once the browser opened the page; otherwise it stays, and tells the
        // user when the system has nothing to open pages with, or the opener could not.
        if (c.result == Result::opened && c.opens)
        {
            EXPECT_TRUE (boxClosed());
        }
        else
        {
            ASSERT_NE (box, nullptr);
            const auto dialogs = dialogsIn (*box);
            if (c.result == Result::noOpener || ! c.opens)
            {
                ASSERT_EQ (dialogs.size(), 1u);
                EXPECT_EQ (dialogs.front()->getKind(), Dialog::error);
                EXPECT_EQ (dialogs.front()->getTitle().getText(), "Open website");
                EXPECT_TRUE (showsMessage (*dialogs.front(), c.opens ? "No program to open web pages was found."
                                                                     : "The web page could not be opened."));
                ASSERT_EQ (dialogs.front()->getNumButtons(), 1);
                EXPECT_EQ (dialogs.front()->getButton (0)->getButtonText(), "OK");
            }
            else
            {
                EXPECT_TRUE (dialogs.empty());
            }
        }

        delete box.getComponent();
        pumpMessages();
    }
}

TEST_F (AboutBoxFixture, ExistingManualOpensAndClosesTheBoxWithoutADialog)
{
    ASSERT_TRUE (manual.getFile().replaceWithText ("%PDF-1.4"));
    auto& about = showBox (info (manual.getFile().getFullPathName()));
    click (about.userGuideButton);

    EXPECT_EQ (opener.files, juce::StringArray (manual.getFile().getFullPathName()));
    EXPECT_TRUE (opener.urls.isEmpty());
    if (box != nullptr)
    {
        EXPECT_TRUE (dialogsIn (*box).empty());
    }
    EXPECT_TRUE (boxClosed());
}

// An installed manual that does not open: without a program to open it, nothing would open the
// download either, and the user is told so; an opener that cannot start, or ends with an error,
// offers the download.
TEST_F (AboutBoxFixture, ExistingManualThatDoesNotOpen)
{
    using Result = ExternalOpener::Result;
    ASSERT_TRUE (manual.getFile().replaceWithText ("%PDF-1.4"));
    opener.fileOpens = false;

    for (const auto result : { Result::noOpener, Result::failed, Result::opened })
    {
        SCOPED_TRACE ((int) result);
        opener.files.clear();
        opener.fileResult = result;
        auto& about = showBox (info (manual.getFile().getFullPathName()));
        click (about.userGuideButton);

        EXPECT_EQ (opener.files, juce::StringArray (manual.getFile().getFullPathName()));
        EXPECT_TRUE (opener.urls.isEmpty());
        ASSERT_NE (box, nullptr);
        const auto dialogs = dialogsIn (about);
        ASSERT_EQ (dialogs.size(), 1u);
        EXPECT_EQ (dialogs.front()->getKind(), Dialog::error);
        EXPECT_EQ (dialogs.front()->getTitle().getText(), "Open user manual");
        if (result == Result::noOpener)
        {
            EXPECT_TRUE (showsMessage (*dialogs.front(), "No program to open the user manual was found."));
            EXPECT_EQ (dialogs.front()->getNumButtons(), 1);
        }
        else
        {
            EXPECT_TRUE (showsMessage (*dialogs.front(), "Could not open user manual.\nPlease download the manual from our website\n"
                                                             + juce::String (maker::website) + "."));
            EXPECT_EQ (dialogs.front()->getNumButtons(), 2);
        }

        juce::Component::SafePointer<Dialog> shown (dialogs.front());
        click (*dialogs.front()->getButton (dialogs.front()->getNumButtons() - 1));
        EXPECT_TRUE (pumpUntil ([&] { return shown == nullptr; }));
        EXPECT_NE (box, nullptr);
        delete box.getComponent();
        pumpMessages();
    }
}

TEST_F (AboutBoxFixture, MissingManualOffersTheDownload)
{
    using Result = ExternalOpener::Result;
    struct Case
    {
        juce::String manualPath;
        const char* answer;
        Result urlResult;
        bool opens; // what an opener started tells
        bool boxCloses;
    };
    const auto missing = manual.getFile().getFullPathName(); // not created
    const Case cases[] = {
        { missing, "Open website", Result::opened, true, true },
        { missing, "Cancel", Result::opened, true, false },
        { missing, "Open website", Result::failed, true, false },
        { missing, "Open website", Result::noOpener, true, false },
        { missing, "Open website", Result::opened, false, false },
        { "", "Open website", Result::opened, true, true },
        { "relative/manual.pdf", "Cancel", Result::opened, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.manualPath + " " + c.answer + " " + juce::String ((int) c.urlResult) + (c.opens ? "" : ", opener fails"));
        opener.urls.clear();
        opener.files.clear();
        opener.urlResult = c.urlResult;
        opener.urlOpens = c.opens;
        auto& about = showBox (info (c.manualPath));
        click (about.userGuideButton);

        EXPECT_TRUE (opener.files.isEmpty());
        const auto dialogs = dialogsIn (about);
        ASSERT_EQ (dialogs.size(), 1u);
        auto& dialog = *dialogs.front();
        EXPECT_EQ (dialog.getKind(), Dialog::error);
        EXPECT_EQ (dialog.getTitle().getText(), "Open user manual");
        EXPECT_TRUE (showsMessage (dialog, "Could not open user manual.\nPlease download the manual from our website\n"
                                               + juce::String (maker::website) + "."));
        ASSERT_EQ (dialog.getNumButtons(), 2);
        EXPECT_EQ (dialog.getButton (0)->getButtonText(), "Open website");
        EXPECT_EQ (dialog.getButton (1)->getButtonText(), "Cancel");

        juce::Component::SafePointer<Dialog> shown (&dialog);
        const bool openWebsite = juce::String (c.answer) == "Open website";
        click (*dialog.getButton (openWebsite ? 0 : 1));

        EXPECT_TRUE (pumpUntil ([&] { return shown == nullptr; }));
        EXPECT_EQ (opener.urls, openWebsite ? juce::StringArray (manualDownload) : juce::StringArray());
        if (c.boxCloses)
        {
            EXPECT_TRUE (boxClosed());
        }
        else
        {
            ASSERT_NE (box, nullptr);
            // A missing opener, or one that ends with an error, is reported in a dialog of its
            // own.
            const auto after = dialogsIn (*box);
            if (openWebsite && (c.urlResult == Result::noOpener || ! c.opens))
            {
                ASSERT_EQ (after.size(), 1u);
                EXPECT_EQ (after.front()->getTitle().getText(), "Open website");
                EXPECT_TRUE (showsMessage (*after.front(), c.opens ? "No program to open web pages was found."
                                                                   : "The web page could not be opened."));
            }
            else
            {
                EXPECT_TRUE (after.empty());
            }
        }

        delete box.getComponent();
        pumpMessages();
    }
}

// While an opener it started has not told how it went, the box starts no other: a second click
// on either link does nothing. Once told, a link opens again.
TEST_F (AboutBoxFixture, OneOpenerAtATime)
{
    ASSERT_TRUE (manual.getFile().replaceWithText ("%PDF-1.4"));
    opener.hold = true;
    auto& about = showBox (info (manual.getFile().getFullPathName()));
    click (about.websiteButton);
    click (about.websiteButton);
    click (about.userGuideButton);
    EXPECT_EQ (opener.urls, juce::StringArray (productPage));
    EXPECT_TRUE (opener.files.isEmpty());
    ASSERT_EQ (opener.held.size(), 1u);
    EXPECT_NE (box, nullptr);

    opener.held.front() (false);
    pumpMessages (20);
    ASSERT_EQ (dialogsIn (about).size(), 1u);
    delete dialogsIn (about).front();
    click (about.userGuideButton);
    EXPECT_EQ (opener.files, juce::StringArray (manual.getFile().getFullPathName()));
    ASSERT_EQ (opener.held.size(), 2u);
    opener.held.back() (true);
    EXPECT_TRUE (boxClosed());
}

// The box with the system's opener: a stand-in for the desktop's opener first on PATH that
// ends with the given status, as xdg-open does when it finds no browser (3) or the program it
// runs fails (4).
TEST_F (AboutBoxFixture, TheSystemsOpenerEndingWithAnErrorLeavesTheBoxOpenAndSaysSo)
{
    ExternalOpener::ScopedReplacement useSystem { ExternalOpener::system() };
    juce::TemporaryFile folderName;
    const auto bin = folderName.getFile().getChildFile ("bin");
    ASSERT_TRUE (bin.createDirectory());
    const auto record = folderName.getFile().getChildFile ("calls");
    struct ScopedPath
    {
        explicit ScopedPath (const juce::File& first)
        {
            const char* path = std::getenv ("PATH");
            previous = path != nullptr ? path : "";
            setenv ("PATH", (first.getFullPathName() + ":" + juce::String (previous)).toRawUTF8(), 1);
        }
        ~ScopedPath() { setenv ("PATH", previous.c_str(), 1); }
        std::string previous;
    } openerFirst (bin);
    ASSERT_TRUE (manual.getFile().replaceWithText ("%PDF-1.4"));

    struct Case
    {
        const char* what;
        int status;
        bool manualLink;
    };
    const Case cases[] = {
        { "website, no browser found", 3, false },
        { "website, opened", 0, false },
        { "manual, its program failed", 4, true },
        { "manual, opened", 0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        record.deleteFile();
        const auto opener = bin.getChildFile ("xdg-open");
        ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\necho \"$1\" >> '" + record.getFullPathName() + "'\nexit "
                                                 + juce::String (c.status) + "\n",
                                             false, false, "\n"));
        ASSERT_TRUE (opener.setExecutePermission (true));
        auto& about = showBox (info (c.manualLink ? manual.getFile().getFullPathName() : juce::String()));
        click (c.manualLink ? about.userGuideButton : about.websiteButton);
        // The file appears before the line is in it.
        const auto expected = c.manualLink ? manual.getFile().getFullPathName() : juce::String (productPage);
        EXPECT_TRUE (pumpUntil ([&] { return record.loadFileAsString() == expected + "\n"; }, 10000)) << record.loadFileAsString();

        if (c.status == 0)
        {
            EXPECT_TRUE (pumpUntil ([this] { return box == nullptr; }, 10000));
            continue;
        }

        // The box stays, with the dialog over it: for the manual, the download offered.
        ASSERT_TRUE (pumpUntil ([this] { return box == nullptr || ! dialogsIn (*box).empty(); }, 10000));
        ASSERT_NE (box, nullptr);
        const auto dialogs = dialogsIn (*box);
        ASSERT_EQ (dialogs.size(), 1u);
        EXPECT_EQ (dialogs.front()->getKind(), Dialog::error);
        if (c.manualLink)
        {
            EXPECT_EQ (dialogs.front()->getTitle().getText(), "Open user manual");
            EXPECT_EQ (dialogs.front()->getNumButtons(), 2);
        }
        else
        {
            EXPECT_EQ (dialogs.front()->getTitle().getText(), "Open website");
            EXPECT_TRUE (showsMessage (*dialogs.front(), "The web page could not be opened."));
        }
        pumpMessages (200);
        EXPECT_NE (box, nullptr);
        delete box.getComponent();
        pumpMessages();
    }
}

// The host may close the editor, and with it the box, while the user-guide dialog is up: the
// dialog's answer must then find no box and do nothing.
TEST_F (AboutBoxFixture, ManualDialogAnsweredAfterTheBoxIsGoneDoesNothing)
{
    auto& about = showBox (info ({}));
    click (about.userGuideButton);
    const auto dialogs = dialogsIn (about);
    ASSERT_EQ (dialogs.size(), 1u);
    juce::Component::SafePointer<Dialog> dialog (dialogs.front());

    delete box.getComponent();
    ASSERT_NE (dialog, nullptr);
    click (*dialog->getButton (0));

    EXPECT_TRUE (pumpUntil ([&] { return dialog == nullptr; }));
    EXPECT_TRUE (opener.urls.isEmpty());

    // Closing the window under an open dialog ends both without an answer.
    auto& again = showBox (info ({}));
    click (again.userGuideButton);
    juce::Component::SafePointer<Dialog> second (dialogsIn (again).front());
    window.reset();
    EXPECT_TRUE (pumpUntil ([&] { return second == nullptr && box == nullptr; }));
    EXPECT_TRUE (opener.urls.isEmpty());
}

TEST_F (AboutBoxFixture, DoubleClickAnywhereCloses)
{
    showBox (info ({}));
    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);

    // Two quick clicks on the box's background (below the version text, above the buttons).
    const juce::Point<float> position (50 + 150, 50 + 105);
    const auto start = juce::Time::currentTimeMillis();
    int step = 0;
    for (auto mods : { juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys(),
                       juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                start + 20 * step++);

    EXPECT_TRUE (boxClosed());
}

TEST_F (AboutBoxFixture, TitleAndCopyrightOfTheProduct)
{
    auto& about = showBox (info ({}));
    const auto& title = about.getBackground().getTitleLayout();

    // "About" in white Medium, the blank in Light, then the whole name (it starts with a
    // capital) in grey Medium.
    ASSERT_EQ (title.getNumLines(), 1);
    int nameGlyphs = 0;
    for (auto* run : title.getLine (0).runs)
    {
        if (run->colour != juce::Colour (0xff9c9c9c))
            continue;

        if (run->font.getTypefaceStyle() == "Medium")
            nameGlyphs += run->glyphs.size();
        else
            EXPECT_LE (run->glyphs.size(), 1) << run->font.getTypefaceStyle();
    }
    EXPECT_EQ (nameGlyphs, juce::String ("TessalinePitchV2").length());

    // The copyright line carries this year.
    auto& lookAndFeel = defaultLookAndFeel();
    const auto copyright = glyphsOf (about.getBackground().getCopyrightLayout());
    const auto lineOf = [&] (int year)
    {
        juce::TextLayout layout;
        layout.createLayout (UnityBackgroundComponent::createCopyrightText (year, lookAndFeel.lightFont, lookAndFeel.mediumFont),
                             about.getBackground().getCopyrightLayout().getWidth(), 10000000.0f);
        return glyphsOf (layout);
    };
    const int year = juce::Time::getCurrentTime().getYear();
    EXPECT_EQ (copyright, lineOf (year));
    EXPECT_NE (copyright, lineOf (year - 1));
}

TEST_F (AboutBoxFixture, Snapshot)
{
    auto& about = showBox (info ({}));
    const auto image = renderComponent (about);
    // The box draws its background over its whole area (the background is no child of it): the
    // background's areas are the box's.
    const auto dated = datedAreas (about.getBackground(), dynamic_cast<const vntLookAndFeel&> (about.getLookAndFeel()));
    saveSnapshot (image, "toolkit/about_box", dated);

    // The panel's grey behind the buttons' row gap, the button outlines in the toolkit's grey.
    EXPECT_TRUE (pixelNear (image, 10, 200, juce::Colour (0xff333333), 2));
    EXPECT_TRUE (pixelNear (image, 150, 110, juce::Colour (0xff666666), 12));
    // Title, version, logo and copyright put light pixels into the upper and lower bands.
    const auto light = [] (juce::Colour c) { return c.getBrightness() > 0.5f; };
    EXPECT_GT (countPixels (image, { 30, 20, 240, 25 }, light), 20);
    EXPECT_GT (countPixels (image, { 30, 240, 240, 40 }, light), 20);
}
