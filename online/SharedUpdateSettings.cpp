/*
 * Gives the update checker its settings through the UpdateSettings interface, backed by the
 * settings file that every instance shares. It also wraps the check-for-updates flag and the
 * update address. Reads go to the shared properties object, and writes go through
 * halvik::settings::setValue.
 */
#include "online/UpdateSettings.h"

namespace halvik::online
{
namespace
{
    /** The checker's keys in the one settings file every instance shares; each write re-reads
        the file under its cross-process lock and saves at once. */
    class SharedFileSettings final : public UpdateSettings
    {
    public:
        bool getBool (const juce::String& key, bool fallback) override
        {
            return halvik::settings::properties()->getBoolValue (key, fallback);
        }

        juce::String getText (const juce::String& key, const juce::String& fallback) override
        {
            return halvik::settings::properties()->getValue (key, fallback);
        }

        void setValue (const juce::String& key, const juce::var& value) override
        {
            halvik::settings::setValue (key, value);
        }
    };
} // namespace

UpdateSettings& sharedUpdateSettings()
{
    // One function-local object serves the whole process, built on the first call.
    static SharedFileSettings settings;
    return settings;
}

bool getCheckForUpdates()
{
    // With no stored value, checking is on.
    return sharedUpdateSettings().getBool (updateKeys::checkForUpdates, true);
}

void setCheckForUpdates (bool shouldCheck)
{
    sharedUpdateSettings().setValue (updateKeys::checkForUpdates, shouldCheck);
}

juce::URL updateUrl()
{
    return updateUrlFrom (sharedUpdateSettings());
}

juce::URL updateUrlFrom (UpdateSettings& settings)
{
    return juce::URL (updateAddressFrom (settings));
}

juce::String updateAddressFrom (UpdateSettings& settings)
{
    // With no stored address, the built-in default is used.
    return settings.getText (updateKeys::updateUrl, defaultUpdateUrl);
}

} // namespace halvik::online
