/*
 * Finds and opens the user manual and fills the about card's record for this product. Local copies
 * are tried first, in a fixed order, with the manual's web page as the fallback, and the record's
 * update state is read from the process-wide update checker each time the card refreshes.
 */
#include "kit/AboutInfo.h"

#include "kit/EmbeddedSvg.h"
#include "kit/Launcher.h"
#include "kit/Palette.h"
#include "online/ProductInfo.h"
#include "online/UpdateChecker.h"

namespace halvik
{
namespace
{
    juce::String productName()
    {
        return online::productName;
    }

    juce::File productFolderIn (const juce::File& base)
    {
        // Both search locations share the same layout: a maker folder, then a folder named after
        // the product.
        return base.getChildFile ("Halvik DSP").getChildFile (productName());
    }
} // namespace

juce::String userManualUrl()
{
    // The product name is lowercased in the path, so the page lives under the site root, then the
    // name, then /manual.
    return juce::String (makerSiteUrl) + "/" + productName().toLowerCase() + "/manual";
}

juce::Array<juce::File> userManualCandidates()
{
    const auto fileName = productName() + "-User-Manual.pdf";
    // The documents folder comes first, so a copy there wins over one in the applications folder.
    return {
        productFolderIn (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)).getChildFile (fileName),
        productFolderIn (juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory))
            .getChildFile (fileName)};
}

void openUserManualFrom (const juce::Array<juce::File>& candidates, const juce::String& fallbackUrl)
{
    // A file that exists but fails to open does not stop the search; the next candidate is tried,
    // then the web page.
    for (const auto& candidate : candidates)
        if (candidate.existsAsFile() && Launcher::openDocument (candidate))
            return;

    Launcher::openInBrowser (fallbackUrl);
}

void openUserManual()
{
    openUserManualFrom (userManualCandidates(), userManualUrl());
}
} // namespace halvik

namespace keldor::ui
{
halvik::AboutInfo aboutInfo()
{
    namespace online = halvik::online;

    halvik::AboutInfo info;
    info.name = online::productName;
    info.subtitle = "OPTICAL LEVELING AMPLIFIER";
    info.monogram = halvik::loadEmbeddedSvg ("monogram-wedge.svg");
    info.logo = halvik::loadEmbeddedSvg ("halvik-horizontal.svg");
    info.version = online::productVersion;
    info.build = 29;
    info.trademark = juce::String (online::productName) + " and Halvik DSP are trademarks of Halvik DSP.";
    // The model's calibration uses no third-party data set, so there is nobody to credit here.
    info.credits = {};
    info.manualUrl = halvik::userManualUrl();
    info.siteUrl = halvik::makerSiteUrl;
    info.accent = halvik::palette::accent;
    // The checker's availability is asked first and returns the offered version with status 2;
    // only without it does the stored status choose 1, 3 or, for any other value, 0.
    info.updateState = []
    {
        auto& checker = online::UpdateChecker::instance();
        if (checker.isAvailable())
            return halvik::AboutUpdate{2, checker.getInfo().latest};

        switch (checker.status.load())
        {
            case online::UpdateStatus::upToDate:
            case online::UpdateStatus::available:
                return halvik::AboutUpdate{1, {}};
            case online::UpdateStatus::failed:
                return halvik::AboutUpdate{3, {}};
            default:
                return halvik::AboutUpdate{0, {}};
        }
    };
    info.openManual = halvik::openUserManual;
    return info;
}
} // namespace keldor::ui
