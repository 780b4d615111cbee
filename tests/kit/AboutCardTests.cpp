/*
 * Tests the about card and its helpers: the product's about record, the card's rows and worked
 * layout, its three keys and what they open, the user-manual lookup and the launcher's filter on
 * addresses and files. CardDriver builds the record each card is given. It stands in for the
 * update state and keeps the check's completion, so a test decides when a check finishes. Every
 * launched target is caught by the launcher's scoped override, so nothing reaches a browser or the
 * desktop. The test that clicks with real input skips when no display is present. The picture test
 * saves snapshots of the card inside a glass overlay over the panel background.
 */
#include "helpers/GuiHarness.h"
#include "helpers/UniqueTempFolder.h"
#include "kit/AboutCard.h"
#include "kit/EmbeddedResources.h"
#include "kit/Fonts.h"
#include "kit/GlassOverlay.h"
#include "kit/Launcher.h"
#include "kit/Palette.h"
#include "online/UpdateChecker.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace brimel::test;

/** A record like the product's, with a settable update state and a check that waits for the test. */
struct CardDriver
{
    // Returned by the record's updateState on every call, so a test changes what the card shows by
    // assigning this and then refreshing the card.
    halvik::AboutUpdate state;
    // Counts calls of checkForUpdates. pendingDone keeps the completion of the latest call, and
    // calling it delivers that check's report to the card.
    int checks = 0;
    std::function<void (const juce::String&)> pendingDone;

    // Starts from the product record and replaces credits, updateState and checkForUpdates. The
    // lambdas capture this, so the driver must outlive every card built from its record.
    halvik::AboutInfo info (bool withCredits)
    {
        auto info = keldor::ui::aboutInfo();
        info.credits = withCredits ? "Calibration data: a test credit line." : "";
        info.updateState = [this] { return state; };
        // The check never finishes by itself: it stores done and returns, so the card stays busy
        // until the test calls pendingDone.
        info.checkForUpdates = [this] (std::function<void (const juce::String&)> done)
        {
            ++checks;
            pendingDone = std::move (done);
        };
        return info;
    }
};

// Runs action while the launcher is overridden, recording each target it is asked to open and
// reporting it as opened. The override ends when recorder leaves scope at the return.
juce::StringArray launchedBy (const std::function<void()>& action)
{
    juce::StringArray launched;
    halvik::Launcher::ScopedOverride recorder (
        [&launched] (const juce::String& target)
        {
            launched.add (target);
            return true;
        });
    action();
    return launched;
}

/** The host of the about overlay: the product's panel background at design size. */
struct PanelHost : juce::Component
{
    // If the embedded background is missing, background stays invalid and paint shows only the
    // flat fill.
    PanelHost()
    {
        int size = 0;
        if (const auto* data = halvik::findBinaryResource ("bg_1x.jpg", size))
            background = juce::ImageCache::getFromMemory (data, size);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff1b1c1f));
        if (background.isValid())
            g.drawImage (background, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    }

    juce::Image background;
};
} // namespace

TEST (AboutInfo, ProductRecord)
{
    const auto info = keldor::ui::aboutInfo();
    EXPECT_EQ (info.name, "BRIMEL");
    EXPECT_EQ (info.subtitle, "OPTICAL LEVELING AMPLIFIER");
    EXPECT_EQ (info.version, "1.0.2");
    EXPECT_EQ (info.build, 29);
    EXPECT_NE (info.monogram, nullptr);
    EXPECT_NE (info.logo, nullptr);
    EXPECT_TRUE (info.trademark.contains ("BRIMEL"));
    EXPECT_EQ (info.siteUrl, "https://www.halvikdsp.com");
    EXPECT_EQ (info.manualUrl, "https://www.halvikdsp.com/brimel/manual");
    EXPECT_EQ (info.accent, halvik::palette::accent.colour());
    EXPECT_TRUE (info.openManual != nullptr);
    EXPECT_TRUE (info.checkForUpdates == nullptr) << "the editor adds the check";

    // The update state follows the process-wide checker.
    auto& checker = halvik::online::UpdateChecker::instance();
    // Saves the process-wide checker's status so each case can set its own, then restores it after
    // the loop for later tests.
    const int saved = checker.status.load();
    namespace status = halvik::online::UpdateStatus;
    // Pairs of checker status and the status the record reports. The checker's available status
    // maps to 1, the same as up to date.
    const std::pair<int, int> cases[] = {
        {status::notChecked, 0}, {status::upToDate, 1}, {status::failed, 3}, {status::available, 1}};
    for (const auto& [checkerStatus, shown] : cases)
    {
        checker.status = checkerStatus;
        EXPECT_EQ (info.updateState().status, shown) << checkerStatus;
    }
    checker.status = saved;
}

TEST (AboutCard, RowsFollowTheUpdateState)
{
    CardDriver driver;
    halvik::AboutCard card (driver.info (false));
    card.setSize (960, 420);

    // Joins version, build and bitness with a separator character. With build 0, as below, the
    // build part is left out.
    const juce::String version = juce::String (juce::CharPointer_UTF8 ("1.0.2 (build 29) \xc2\xb7 64-bit"));
    struct Case
    {
        halvik::AboutUpdate state;
        const char* shown;
        bool highlight;
    };
    // Each state is a status and a latest version. Only status 2 highlights the row and puts the
    // version into its text.
    const Case cases[] = {{{0, {}}, "Not checked", false},
                          {{1, {}}, "Up to date", false},
                          {{2, "1.1.0"}, "Version 1.1.0 available", true},
                          {{3, {}}, "Could not check", false}};
    for (const auto& c : cases)
    {
        driver.state = c.state;
        card.refresh();
        ASSERT_EQ (card.getRows().size(), 2u);
        EXPECT_EQ (card.getRows()[0].label, "Version");
        EXPECT_EQ (card.getRows()[0].value, version);
        EXPECT_FALSE (card.getRows()[0].highlight);
        EXPECT_EQ (card.getRows()[1].label, "Updates");
        EXPECT_EQ (card.getRows()[1].value, c.shown);
        EXPECT_EQ (card.getRows()[1].highlight, c.highlight);
    }

    // Build 0 drops the build from the version row. With no updateState, the updates row falls
    // back to "Not checked".
    auto withoutBuild = driver.info (false);
    withoutBuild.build = 0;
    withoutBuild.updateState = nullptr;
    halvik::AboutCard plain (std::move (withoutBuild));
    EXPECT_EQ (plain.getRows()[0].value, juce::String (juce::CharPointer_UTF8 ("1.0.2 \xc2\xb7 64-bit")));
    EXPECT_EQ (plain.getRows()[1].value, "Not checked");
}

TEST (AboutCard, WorkedLayoutNumbers)
{
    struct Case
    {
        bool credits;
        int height;
        int rowsTop, keysY, footerTop;
    };
    // Heights 438 with credits and 420 without give the same positions. At 300 everything moves
    // up: rows from 117 to 52, keys from 217 to 152, footer from 336 to 198. In all three cases
    // the keys sit 100 below the rows.
    const Case cases[] = {{true, 438, 117, 217, 336}, {false, 420, 117, 217, 336}, {true, 300, 52, 152, 198}};

    for (const auto& c : cases)
    {
        CardDriver driver;
        halvik::AboutCard card (driver.info (c.credits));
        card.setSize (960, c.height);
        EXPECT_EQ (card.getRowsTop(), c.rowsTop) << c.height;
        EXPECT_EQ (card.getFooterTop(), c.footerTop) << c.height;

        // Three keys left to right from x = 380, 36 high, 10 apart, each its text's width plus 40.
        int x = 380;
        // The predicted key width is the text's width in this font, rounded up, plus 40.
        const auto keyFont = halvik::font (halvik::condensedBold, 14.0f, 0.08f);
        for (auto* key : {&card.getCheckKey(), &card.getManualKey(), &card.getSiteKey()})
        {
            const auto bounds = key->getBounds();
            EXPECT_EQ (bounds.getX(), x) << key->getButtonText();
            EXPECT_EQ (bounds.getY(), c.keysY) << key->getButtonText();
            EXPECT_EQ (bounds.getHeight(), 36);
            EXPECT_EQ (bounds.getWidth(), (int) std::ceil (keyFont.getStringWidthFloat (key->getButtonText())) + 40);
            // Each key starts 10 right of the previous key's right edge, so x runs 380, then 380 +
            // w1 + 10, and so on.
            x = bounds.getRight() + 10;
        }

        // The footer divider is drawn 12 pixels above the footer: a dark line on a white page.
        juce::Image page (juce::Image::RGB, 960, c.height, false, juce::SoftwareImageType());
        {
            juce::Graphics g (page);
            g.fillAll (juce::Colours::white);
            card.paintEntireComponent (g, false);
        }
        // At column 700, the divider row must be darker than the rows both 2 above and 2 below it.
        const int divider = c.footerTop - 12;
        EXPECT_LT (page.getPixelAt (700, divider).getBrightness(), page.getPixelAt (700, divider - 2).getBrightness());
        EXPECT_LT (page.getPixelAt (700, divider).getBrightness(), page.getPixelAt (700, divider + 2).getBrightness());
    }
}

TEST (AboutCard, KeysNamesAndTooltips)
{
    CardDriver driver;
    halvik::AboutCard card (driver.info (false));
    EXPECT_EQ (card.getCheckKey().getButtonText(), "CHECK FOR UPDATES");
    EXPECT_EQ (card.getCheckKey().getTooltip(), "Look for a newer version now");
    EXPECT_EQ (card.getManualKey().getButtonText(), "MANUAL");
    EXPECT_EQ (card.getManualKey().getTooltip(), "Open the user manual");
    EXPECT_EQ (card.getSiteKey().getButtonText(), "HALVIKDSP.COM");
    EXPECT_EQ (card.getSiteKey().getTooltip(), "Open halvikdsp.com in your browser");
}

TEST (AboutCard, ACheckRunsOnceAtATimeAndReportsIntoTheUpdatesRow)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs a display";

    CardDriver driver;
    halvik::AboutCard card (driver.info (false));
    card.setSize (960, 420);
    DesktopWindow window (card);
    auto& key = card.getCheckKey();

    // The first click starts the check. The count becomes 1, the card turns busy, the row reads
    // "Checking..." and the key is disabled, so the second click is not counted.
    window.click (key, key.getLocalBounds().getCentre().toFloat());
    EXPECT_EQ (driver.checks, 1);
    EXPECT_TRUE (card.isBusy());
    EXPECT_EQ (card.getRows()[1].value, "Checking...");
    EXPECT_FALSE (key.isEnabled());

    window.click (key, key.getLocalBounds().getCentre().toFloat());
    EXPECT_EQ (driver.checks, 1) << "a second click while checking does nothing";

    // The driver's state is still 0, so the row shows the reported message as given. The refresh
    // after setting state 1 replaces it with that state's text.
    driver.pendingDone ("You're up to date: BRIMEL 1.0.2 is the latest version.");
    EXPECT_FALSE (card.isBusy());
    EXPECT_TRUE (key.isEnabled());
    EXPECT_EQ (card.getRows()[1].value, "You're up to date: BRIMEL 1.0.2 is the latest version.")
        << "with no state known yet, the row shows what the check reported";

    driver.state = {1, {}};
    card.refresh();
    EXPECT_EQ (card.getRows()[1].value, "Up to date");
}

TEST (AboutCard, AResultAfterTheCardClosedDoesNothing)
{
    CardDriver driver;
    auto card = std::make_unique<halvik::AboutCard> (driver.info (false));
    // Starts a check through onClick without a window. The card is then destroyed while the check
    // is pending, and the late completion must not touch it.
    card->getCheckKey().onClick();
    ASSERT_TRUE (driver.pendingDone != nullptr);
    card.reset();
    driver.pendingDone ("Could not check for updates. Check the connection and try again later.");
    SUCCEED() << "nothing was touched (the sanitizer build checks this)";
}

TEST (AboutCard, WithoutACheckActionTheKeyDoesNothing)
{
    CardDriver driver;
    auto info = driver.info (false);
    // With no check action, a click leaves the card idle and the updates row unchanged.
    info.checkForUpdates = nullptr;
    halvik::AboutCard card (std::move (info));
    card.getCheckKey().onClick();
    EXPECT_FALSE (card.isBusy());
    EXPECT_EQ (card.getRows()[1].value, "Not checked");
}

TEST (AboutCard, ManualAndSiteKeysOpenTheirAddresses)
{
    CardDriver driver;
    int manualOpened = 0;
    auto info = driver.info (false);
    info.openManual = [&manualOpened] { ++manualOpened; };
    halvik::AboutCard card (std::move (info));

    // With openManual set, the manual key calls it and launches nothing. The site key launches the
    // site address.
    EXPECT_TRUE (launchedBy ([&card] { card.getManualKey().onClick(); }).isEmpty());
    EXPECT_EQ (manualOpened, 1);
    EXPECT_EQ (launchedBy ([&card] { card.getSiteKey().onClick(); }), juce::StringArray ("https://www.halvikdsp.com"));

    // Without openManual, the manual key launches the manual page address itself.
    auto noManualAction = driver.info (false);
    noManualAction.openManual = nullptr;
    halvik::AboutCard fallback (std::move (noManualAction));
    EXPECT_EQ (launchedBy ([&fallback] { fallback.getManualKey().onClick(); }),
               juce::StringArray ("https://www.halvikdsp.com/brimel/manual"));
}

TEST (UserManual, TheFirstCandidateThatOpensWinsAndThePageIsTheLastResort)
{
    const auto folder = testing_helpers::uniqueTempFolder ("brimel-manual-");
    const auto first = folder.getChildFile ("a/BRIMEL-User-Manual.pdf");
    const auto second = folder.getChildFile ("b/BRIMEL-User-Manual.pdf");
    const juce::String page = "https://www.halvikdsp.com/brimel/manual";

    struct Case
    {
        const char* name;
        bool firstIsFile, firstIsFolder, secondIsFile, firstRefuses;
        juce::StringArray expected;
    };
    // Each case sets which candidates exist, and expected lists, in order, every target the
    // launcher was asked for. A folder is passed over, a refusal moves on to the next candidate,
    // and the page is tried in the one case where no file exists.
    const Case cases[] = {
        {"both exist", true, false, true, false, {first.getFullPathName()}},
        {"only the second", false, false, true, false, {second.getFullPathName()}},
        {"first is a folder", false, true, true, false, {second.getFullPathName()}},
        {"first fails to open", true, false, true, true, {first.getFullPathName(), second.getFullPathName()}},
        {"none", false, false, false, false, {page}},
    };

    for (const auto& c : cases)
    {
        // Clears the folder each round so files from the previous case don't carry over.
        folder.deleteRecursively();
        if (c.firstIsFile)
            first.create();
        if (c.firstIsFolder)
            first.createDirectory();
        if (c.secondIsFile)
            second.create();

        juce::StringArray tried;
        halvik::Launcher::ScopedOverride recorder (
            [&] (const juce::String& target)
            {
                tried.add (target);
                // Reports failure only for the first file, and only in the refusing case, so the
                // opener has to go on to the second.
                return !(c.firstRefuses && target == first.getFullPathName());
            });
        halvik::openUserManualFrom ({first, second}, page);
        EXPECT_EQ (tried, c.expected) << c.name;
    }
    folder.deleteRecursively();
}

TEST (UserManual, LooksInTheDocumentsFolderFirst)
{
    // Two candidates: the user's documents folder first, then the global applications folder.
    const auto candidates = halvik::userManualCandidates();
    ASSERT_EQ (candidates.size(), 2);
    EXPECT_EQ (candidates[0], juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                                  .getChildFile ("Halvik DSP/BRIMEL/BRIMEL-User-Manual.pdf"));
    EXPECT_EQ (candidates[1], juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory)
                                  .getChildFile ("Halvik DSP/BRIMEL/BRIMEL-User-Manual.pdf"));

    const auto local = candidates[0];
    // The documents copy then wins. The later page expectation holds only while no manual exists
    // in the applications folder either.
    ASSERT_TRUE (local.create());
    EXPECT_EQ (launchedBy (halvik::openUserManual), juce::StringArray (local.getFullPathName()));
    local.deleteFile();
    EXPECT_EQ (launchedBy (halvik::openUserManual), juce::StringArray ("https://www.halvikdsp.com/brimel/manual"));
}

TEST (Launcher, OnlyWebAddressesAndExistingFilesGetThrough)
{
    const auto file = juce::File::createTempFile (".pdf");
    file.create();
    const auto launched = launchedBy (
        [&file]
        {
            // Of these addresses only two get through, one lower-case https and one upper-case
            // HTTP, each with a host. The empty string, the bare scheme, the file and javascript
            // addresses, the one with a space and the one with a leading dash are all dropped.
            for (auto address : {"", "https://", "http://", "file:///etc/passwd", "javascript:alert(1)", "https://a b",
                                 "-https://x", "https://www.halvikdsp.com", "HTTP://X"})
                halvik::Launcher::openInBrowser (address);
            // Of the documents, only the existing file gets through. The empty File, the missing
            // file and the folder are dropped.
            halvik::Launcher::openDocument (juce::File());
            halvik::Launcher::openDocument (file.getSiblingFile ("missing.pdf"));
            halvik::Launcher::openDocument (file.getParentDirectory());
            halvik::Launcher::openDocument (file);
        });
    juce::StringArray expected;
    expected.add ("https://www.halvikdsp.com");
    expected.add ("HTTP://X");
    expected.add (file.getFullPathName());
    EXPECT_EQ (launched, expected);
    file.deleteFile();

    // The desktop launcher itself never takes something that would read as an option.
    EXPECT_FALSE (halvik::Launcher::launchWithDesktop ("--help"));
    EXPECT_FALSE (halvik::Launcher::launchWithDesktop (""));
}

TEST (AboutCard, PicturesOverA1000By346Host)
{
    struct State
    {
        const char* name;
        halvik::AboutUpdate update;
        bool busy;
    };
    // Pictures two states: busy after a click with nothing known yet, and an update available with
    // the highlighted row.
    const State states[] = {{"about-card-busy", {0, {}}, true}, {"about-card-update-available", {2, "1.1.0"}, false}};

    for (const auto& s : states)
    {
        PanelHost host;
        host.setSize (1000, 346);

        CardDriver driver;
        driver.state = s.update;
        auto card = std::make_unique<halvik::AboutCard> (driver.info (false));
        auto* cardPtr = card.get();
        halvik::GlassOverlay overlay (host, std::move (card), {960, 420}, [] {});

        // As the editor places it: scaled to fit the design area, at most 6/7.
        const float f = juce::jmin (976.0f / 960.0f, (346.0f - 12.0f) / 420.0f, 6.0f / 7.0f);
        host.addAndMakeVisible (overlay);
        // The overlay's bounds are the host size divided by f, which is 1257 by 435, so scaling by
        // f makes it cover the 1000 by 346 host.
        overlay.setBounds (0, 0, juce::roundToInt (1000.0f / f), juce::roundToInt (346.0f / f));
        overlay.setTransform (juce::AffineTransform::scale (f));
        EXPECT_NEAR (f, 0.7952f, 1e-4f);

        if (s.busy)
            cardPtr->getCheckKey().onClick();
        EXPECT_EQ (cardPtr->isBusy(), s.busy);

        // Saves each state at 1x and 2x, named after the state and the scale.
        for (float scale : {1.0f, 2.0f})
        {
            const auto file =
                savePng (snapshot (host, scale), juce::String (s.name) + "@" + juce::String ((int) scale) + "x");
            EXPECT_TRUE (file.existsAsFile());
        }

        // The card lies wholly inside the host, and the keys wholly inside the card.
        const auto cardInHost = host.getLocalArea (cardPtr, cardPtr->getLocalBounds());
        EXPECT_TRUE (host.getLocalBounds().contains (cardInHost)) << cardInHost.toString();
        for (auto* key : {&cardPtr->getCheckKey(), &cardPtr->getManualKey(), &cardPtr->getSiteKey()})
            EXPECT_TRUE (cardPtr->getLocalBounds().contains (key->getBounds())) << key->getButtonText();
    }
}
