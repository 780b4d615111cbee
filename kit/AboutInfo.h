#pragma once

// Everything the about card shows and every action it offers, in one record that the platform
// glue fills; the card itself knows nothing of the product.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace halvik
{
/** The update checker's state as the about card shows it. */
struct AboutUpdate
{
    int status = 0;      // 0 no check yet, 1 up to date, 2 update available, 3 failed
    juce::String latest; // the offered version while status is 2
};

/** The about card's data and actions. */
struct AboutInfo
{
    juce::String name;
    juce::String subtitle;
    std::shared_ptr<juce::Drawable> monogram;
    std::shared_ptr<juce::Drawable> logo;
    juce::String version;
    int build = 0;
    juce::String trademark;
    juce::String credits; // may be empty
    juce::String manualUrl;
    juce::String siteUrl;
    juce::Colour accent;
    std::function<AboutUpdate()> updateState;
    std::function<void()> openManual;
    std::function<void (std::function<void (const juce::String&)>)> checkForUpdates;
};

/** The maker's web site. */
inline constexpr const char* makerSiteUrl = "https://www.halvikdsp.com";

/** The user manual's page on the maker's web site. */
juce::String userManualUrl();

/** The places the local manual may be installed, in the order they are tried. */
juce::Array<juce::File> userManualCandidates();

/** Opens the first candidate that is a file and opens; when none does, the page `fallbackUrl`. */
void openUserManualFrom (const juce::Array<juce::File>& candidates, const juce::String& fallbackUrl);

/** Opens the local user manual, or its page on the maker's web site when there is none. */
void openUserManual();
} // namespace halvik

namespace keldor::ui
{
/** The about card's record for this product, over the process-wide update checker; the editor
    adds the check-for-updates action. */
halvik::AboutInfo aboutInfo();
} // namespace keldor::ui
