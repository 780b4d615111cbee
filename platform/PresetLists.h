#pragma once

#include <juce_core/juce_core.h>

namespace keldor::presets
{

/** The per-user preset lists kept in the shared settings file: favourites, the ten most recent
    presets, the hidden factory presets and whether hidden ones are shown anyway. Every change
    re-reads the file first, so instances and processes never undo each other's changes. */

namespace listKeys
{
    inline constexpr const char* favourites = "favourites";
    inline constexpr const char* recentPresets = "recentPresets";
    inline constexpr const char* hiddenPresets = "hiddenPresets";
    inline constexpr const char* showHiddenPresets = "showHiddenPresets";
} // namespace listKeys

/** How many presets the recent list remembers. */
inline constexpr int maxRecentPresets = 10;

/** "U:" + name for a user preset, "F:" + name for a factory preset. */
juce::String presetKey (bool isUser, const juce::String& name);

/** The non-blank lines of a list value; a missing key gives an empty list. */
juce::StringArray readList (const juce::String& key);

/** Stores the entries joined with "\n" and saves the settings file at once. */
void writeList (const juce::String& key, const juce::StringArray& list);

juce::StringArray favourites();

/** Stores the keys in order, leaving out empty keys, repeats and keys that hold a line break. */
void setFavourites (const juce::StringArray& keys);

juce::StringArray recent();

/** Puts the preset's key at the front of the recent list, which keeps the ten newest. */
void addRecent (bool isUser, const juce::String& name);

juce::StringArray hidden();

/** Hides or shows a factory preset; "Default" and names outside the factory bank are never hidden. */
void setHidden (const juce::String& name, bool hide);

bool showHidden();
void setShowHidden (bool show);

/** Replaces the first entry equal to oldEntry by newEntry, or removes it when newEntry is empty
    or already listed; writes nothing when oldEntry is not listed. */
void replaceInList (const juce::String& key, const juce::String& oldEntry, const juce::String& newEntry);

} // namespace keldor::presets
