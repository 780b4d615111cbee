#pragma once

#include "platform/Settings.h"

#include <juce_core/juce_core.h>

namespace halvik::online
{

/** The update checker's keys in the shared settings file, behind a small interface so the
    checker can be driven over an in-memory store while the product uses the real file. */
class UpdateSettings
{
public:
    virtual ~UpdateSettings() = default;

    virtual bool getBool (const juce::String& key, bool fallback) = 0;
    virtual juce::String getText (const juce::String& key, const juce::String& fallback) = 0;

    /** Stores the value and saves the file at once. */
    virtual void setValue (const juce::String& key, const juce::var& value) = 0;
};

namespace updateKeys
{
    inline constexpr const char* checkForUpdates = halvik::settings::keys::checkForUpdates;
    inline constexpr const char* lastUpdateCheck = halvik::settings::keys::lastUpdateCheck;
    inline constexpr const char* updateUrl = halvik::settings::keys::updateUrl;
    inline constexpr const char* criticalShownPrefix = halvik::settings::keys::criticalShownPrefix;
} // namespace updateKeys

/** The maker's update notice, used while the settings name no other address. */
inline constexpr const char* defaultUpdateUrl = halvik::settings::defaultUpdateUrl;

/** The shared settings file (halvik::settings) seen through UpdateSettings. */
UpdateSettings& sharedUpdateSettings();

/** "checkForUpdates" of the shared settings, default true; the setter saves at once. */
bool getCheckForUpdates();
void setCheckForUpdates (bool shouldCheck);

/** The notice address from "updateUrl", or the built-in default when the key is absent. */
juce::URL updateUrl();
juce::URL updateUrlFrom (UpdateSettings& settings);

/** The text of "updateUrl" as the settings hold it, or the built-in default. */
juce::String updateAddressFrom (UpdateSettings& settings);

} // namespace halvik::online
