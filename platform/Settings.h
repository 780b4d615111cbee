#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace halvik::settings
{

/** The one per-user settings file that every instance, editor and background job of the
    product shares, within this process and across processes (hosts that sandbox plug-ins).

    Read through the getters below (or properties()->get...). Change values only through
    change(), setValue(), setList() and editList(): they re-read the file under the
    cross-process lock first, so a process never writes back another process's stale values. */

namespace keys
{
    inline constexpr const char* recentPresets = "recentPresets";
    inline constexpr const char* favourites = "favourites";
    inline constexpr const char* hiddenPresets = "hiddenPresets";
    inline constexpr const char* showHiddenPresets = "showHiddenPresets";
    inline constexpr const char* presetKeepOpen = "presetKeepOpen";
    inline constexpr const char* tooltips = "tooltips";
    inline constexpr const char* checkForUpdates = "checkForUpdates";
    inline constexpr const char* lastUpdateCheck = "lastUpdateCheck";
    inline constexpr const char* updateUrl = "updateUrl";
    inline constexpr const char* criticalShownPrefix = "criticalShown_";
} // namespace keys

/** Where the update notice lives unless the user's settings file names another address. */
inline constexpr const char* defaultUpdateUrl = "https://www.halvikdsp.com/updates/brimel.json";

/** "criticalShown_" followed by the version. */
juce::String criticalShownKey (const juce::String& version);

/** The value a key reads as while the file does not hold it (void for unknown keys). */
juce::var defaultValue (const juce::String& key);

//==============================================================================
/** The file's options: XML, saved on every change, guarded by a cross-process lock. */
juce::PropertiesFile::Options options();

/** The user's application-data folder: $XDG_CONFIG_HOME when it is an absolute path, else ~/.config. */
juce::File applicationDataFolder();

/** "Halvik DSP"/"BRIMEL" in the application-data folder; the logs folder lies inside it. */
juce::File folder();

/** "settings.xml" in folder(). */
juce::File file();

/** The shared file object, created (and read from disk) on first use; never null. Do not keep
    the pointer: it is deleted at GUI shutdown and a later call builds a new one. */
juce::PropertiesFile* properties();

/** Saves and deletes the shared file object; the next use reads the file again. Runs by itself
    when the framework's GUI support shuts down with the last plug-in wrapper. */
void release();

//==============================================================================
bool getBool (const juce::String& key);
juce::String getText (const juce::String& key);

/** A list stored as entries joined by "\n"; blank entries are dropped. */
juce::StringArray getList (const juce::String& key);

/** Re-reads the file under the cross-process lock, lets edit change the values, and saves.
    A failed save keeps the change in memory and retries it with the next change. */
void change (const std::function<void (juce::PropertiesFile&)>& edit);

void setValue (const juce::String& key, const juce::var& value);
void setList (const juce::String& key, const juce::StringArray& entries);

/** Read-modify-write of one list on the freshest values on disk. */
void editList (const juce::String& key, const std::function<void (juce::StringArray&)>& edit);

/** The list rules: "\n"-joined text with blank entries dropped. */
juce::StringArray splitList (const juce::String& text);
juce::String joinList (const juce::StringArray& entries);

} // namespace halvik::settings
