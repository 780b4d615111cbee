#include "online/UpdateSettings.h"

#include <mutex>

namespace halvik::online
{
namespace
{
    /** Stand-in until the shared settings file is connected here: values live for the process. */
    class ProcessUpdateSettings final : public UpdateSettings
    {
    public:
        bool getBool (const juce::String& key, bool fallback) override
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return values.getWithDefault (key, fallback);
        }

        juce::String getText (const juce::String& key, const juce::String& fallback) override
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return values.getWithDefault (key, fallback).toString();
        }

        void setValue (const juce::String& key, const juce::var& value) override
        {
            const std::lock_guard<std::mutex> lock (mutex);
            values.set (key, value);
        }

    private:
        std::mutex mutex;
        juce::NamedValueSet values;
    };
} // namespace

UpdateSettings& sharedUpdateSettings()
{
    static ProcessUpdateSettings settings;
    return settings;
}

bool getCheckForUpdates()
{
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
    return juce::URL (settings.getText (updateKeys::updateUrl, defaultUpdateUrl));
}

} // namespace halvik::online
