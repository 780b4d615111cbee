#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

namespace halvik::settings
{

/** The one per-user settings file that every instance, editor and background job of the
    product shares, within this process and across processes (hosts that sandbox plug-ins).

    Read through the getters below (or properties()->get...). Change values only through
    change(), setValue(), setList() and editList(): they re-read the file under the
    cross-process lock first, so a process never writes back another process's stale values.
    Nothing else ever writes the file, not even the object's destruction at GUI shutdown or
    module unload. */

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
/** The file's options: XML, per user, saved on every change. The cross-process lock is not the
    framework's (that one lies in a folder every local user shares): see lockFile(). */
juce::PropertiesFile::Options options();

/** The user's application-data folder: $XDG_CONFIG_HOME when it is an absolute path, else ~/.config. */
juce::File applicationDataFolder();

/** "Halvik DSP"/"BRIMEL" in the application-data folder; the logs folder lies inside it. */
juce::File folder();

/** "settings.xml" in folder(). */
juce::File file();

/** "settings.lock" beside the settings file: every change holds an exclusive lock on it across
    processes while it re-reads and saves. Only this user can create it. */
juce::File lockFile();

/** How long a change, and a log line, waits for another process to leave its lock: short enough
    that no thread of the host is held up noticeably by a process that keeps the lock. A change
    that cannot wait for it is kept (see change()); a log line is appended without it. */
inline constexpr int lockTimeoutMs = 25;

/** The shared file object, created (and read from disk) on first use; never null. The reference
    keeps the object alive for as long as it is held, also across GUI shutdown (which hands later
    callers a new object read from disk), so a background job can never see it freed. Read-only:
    change values with change() and the setters below. */
std::shared_ptr<const juce::PropertiesFile> properties();

/** Saves what a failed save left in memory (re-reading the file first) and lets go of the shared
    file object; the next use reads the file again. Changes that still cannot be saved are handed
    over in a file beside the settings file ("settings.pending-*.xml"), which the next save under
    the lock, in this process or another, applies. Runs by itself when the framework's GUI support
    shuts down with the last plug-in wrapper, and at module unload. */
void release();

//==============================================================================
bool getBool (const juce::String& key);
juce::String getText (const juce::String& key);

/** A list stored as entries joined by "\n"; blank entries are dropped. */
juce::StringArray getList (const juce::String& key);

/** Re-reads the file under the cross-process lock, lets edit change the values, and saves.
    A failed save (the lock cannot be taken within lockTimeoutMs, or the file cannot be written)
    keeps the change in memory, is written to the log once, and is tried again over the freshest
    file with the next change, by the message thread as soon as the lock is free, and at release.
    edit is kept and run again for those tries, so it must hold copies, not references. */
void change (std::function<void (juce::PropertiesFile&)> edit);

void setValue (const juce::String& key, const juce::var& value);
void setList (const juce::String& key, const juce::StringArray& entries);

/** Read-modify-write of one list on the freshest values on disk; edit is kept like change()'s. */
void editList (const juce::String& key, std::function<void (juce::StringArray&)> edit);

/** The list rules: "\n"-joined text with blank entries dropped. */
juce::StringArray splitList (const juce::String& text);
juce::String joinList (const juce::StringArray& entries);

} // namespace halvik::settings
