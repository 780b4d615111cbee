/*
 * Keeps the per-user preset lists in the shared settings, each as one newline-joined text value:
 * favourites replaced whole, recent presets as presetKey values, hidden factory presets as bare
 * names, plus the show-hidden flag. Changes that depend on the current list go through editList,
 * whose edit runs over values reloaded from disk and can be replayed on a later save attempt, so
 * every edit here gives the same list when run twice.
 */
#include "platform/PresetLists.h"

#include "platform/FactoryBank.h"
#include "platform/Settings.h"

namespace keldor::presets
{

namespace
{
    // A line break inside an entry would turn one entry into two in the "\n"-joined list.
    bool isStorableEntry (const juce::String& entry)
    {
        return entry.isNotEmpty() && !entry.containsAnyOf ("\r\n");
    }
} // namespace

juce::String presetKey (bool isUser, const juce::String& name)
{
    // A user and a factory preset of the same name get different keys, such as "U:Warm" and
    // "F:Warm".
    return (isUser ? "U:" : "F:") + name;
}

juce::StringArray readList (const juce::String& key)
{
    return halvik::settings::getList (key);
}

void writeList (const juce::String& key, const juce::StringArray& list)
{
    halvik::settings::setList (key, list);
}

juce::StringArray favourites()
{
    return readList (listKeys::favourites);
}

void setFavourites (const juce::StringArray& keys)
{
    juce::StringArray taken;

    // Keeps the first of repeated keys in their given order, so ["a", "", "a", "b"] stores ["a",
    // "b"].
    for (const auto& key : keys)
        if (isStorableEntry (key) && !taken.contains (key))
            taken.add (key);

    writeList (listKeys::favourites, taken);
}

juce::StringArray recent()
{
    return readList (listKeys::recentPresets);
}

void addRecent (bool isUser, const juce::String& name)
{
    const auto key = presetKey (isUser, name);

    // The name is checked rather than the key, because the prefix alone would make an empty name
    // look storable.
    if (!isStorableEntry (name))
        return;

    halvik::settings::editList (listKeys::recentPresets,
                                [key] (juce::StringArray& list)
                                {
                                    // Removing before inserting moves an existing entry to the
                                    // front instead of duplicating it, and keeps a replayed edit
                                    // harmless.
                                    list.removeString (key);
                                    list.insert (0, key);

                                    // With ten entries, adding a new key makes eleven, and the
                                    // oldest one at the end is dropped.
                                    while (list.size() > maxRecentPresets)
                                        list.remove (list.size() - 1);
                                });
}

juce::StringArray hidden()
{
    return readList (listKeys::hiddenPresets);
}

void setHidden (const juce::String& name, bool hide)
{
    if (name == "Default" || factoryIndexOf (name) < 0)
        return;

    halvik::settings::editList (listKeys::hiddenPresets,
                                [name, hide] (juce::StringArray& list)
                                {
                                    if (hide)
                                        list.addIfNotAlreadyThere (name);
                                    else
                                        list.removeString (name);
                                });
}

bool showHidden()
{
    return halvik::settings::getBool (listKeys::showHiddenPresets);
}

void setShowHidden (bool show)
{
    halvik::settings::setValue (listKeys::showHiddenPresets, show);
}

void replaceInList (const juce::String& key, const juce::String& oldEntry, const juce::String& newEntry)
{
    // Renaming a preset to its own name must not drop it from the list.
    if (oldEntry == newEntry)
        return;

    // Checked first so that nothing is written when the entry is absent; the edit checks again
    // because it runs over the list as reloaded under the lock.
    if (!readList (key).contains (oldEntry))
        return;

    halvik::settings::editList (key,
                                [oldEntry, newEntry] (juce::StringArray& list)
                                {
                                    const auto index = list.indexOf (oldEntry);

                                    if (index < 0)
                                        return;

                                    // Dropping rather than duplicating means that replacing "A" by
                                    // "B" in ["A", "B"] leaves ["B"].
                                    if (isStorableEntry (newEntry) && !list.contains (newEntry))
                                        list.set (index, newEntry);
                                    else
                                        list.remove (index);
                                });
}

} // namespace keldor::presets
