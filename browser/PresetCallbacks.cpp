/*
 * Builds the preset browser's callback record for one processor, wiring each browser action to the
 * platform, the preset library and the preset lists. Favourites go through one shared merge
 * object, so a later store is diffed against the list the browser last read. Every lambda that
 * captures `processor` keeps only a reference to it.
 */
#include "browser/PresetCallbacks.h"

#include "browser/BrowserItems.h"
#include "engine/BrimelProcessor.h"
#include "kit/Launcher.h"
#include "kit/Palette.h"
#include "platform/FactoryBank.h"
#include "platform/PresetLibrary.h"
#include "platform/PresetLists.h"
#include "platform/Settings.h"

#include <memory>

namespace keldor::ui
{
namespace
{
    using Item = halvik::PresetBrowserModel::Item;

    /** The browser hands back its whole favourite list, built on the copy it read earlier. Storing
        that list as it is would undo what another instance or process changed meanwhile, so only
        the browser's own changes since the list it last read or stored are applied, to the
        freshest list on disk, under the settings file's lock. */
    class FavouriteMerge
    {
    public:
        // Remembers what it hands out, so that `store` can tell which keys the browser itself
        // added or dropped.
        juce::StringArray read()
        {
            lastRead = presets::favourites();
            return lastRead;
        }

        void store (const juce::StringArray& wanted)
        {
            // The lambda takes copies, so the edit works on this call's snapshot of `lastRead` and
            // `wanted`.
            halvik::settings::editList (presets::listKeys::favourites,
                                        [lastRead = lastRead, wanted] (juce::StringArray& stored)
                                        {
                                            // Keys the browser had and no longer wants are dropped
                                            // from the stored list, even if another writer also
                                            // holds them.
                                            for (const auto& key : lastRead)
                                                if (!wanted.contains (key))
                                                    stored.removeString (key);

                                            // For example, lastRead {a,b}, wanted {b,c} and stored
                                            // {a,b,d} give {b,d,c}: `a` is removed, `c` is
                                            // appended and `d` from elsewhere survives. Keys that
                                            // are empty or contain line breaks are never added.
                                            for (const auto& key : wanted)
                                                if (!lastRead.contains (key) && !stored.contains (key) &&
                                                    key.isNotEmpty() && !key.containsAnyOf ("\r\n"))
                                                    stored.add (key);
                                        });
            // This becomes `wanted`, not the merged result, so keys added elsewhere (like `d`) are
            // not in `lastRead` and a later store cannot remove them.
            lastRead = wanted;
        }

    private:
        juce::StringArray lastRead;
    };

} // namespace

halvik::PresetBrowserModel::ChipLook chipLookFor (const Item& item)
{
    namespace palette = halvik::palette;

    // The comparison is exact and case-sensitive, so "aged" falls through to the classic colours.
    if (item.chipText == "AGED")
        return {palette::chipAgedFill, palette::chipAgedText};
    if (item.chipText == "SWIFT")
        return {palette::chipSwiftFill, palette::chipSwiftText};
    return {palette::chipClassicFill, palette::chipClassicText};
}

juce::String currentPresetKey (BrimelProcessor& processor)
{
    const auto id = processor.platform.currentIdentity();

    // A preset loaded from a file outside the banks gets an empty key, which no browser row's key
    // is expected to match.
    if (id.bank == PresetBank::file)
        return {};

    return presets::presetKey (id.bank == PresetBank::user, id.name);
}

halvik::PresetBrowserModel::Callbacks presetCallbacks (BrimelProcessor& processor)
{
    halvik::PresetBrowserModel::Callbacks c;
    // Shared by the `favourites` and `setFavourites` lambdas, so both work on the same `lastRead`.
    auto favouriteMerge = std::make_shared<FavouriteMerge>();

    c.items = [&processor] { return toBrowserItems (gatherPresets (processor.parameters)); };
    c.categoryOrder = presets::factoryCategories();
    c.hasQuickStart = !starterPresets().empty();
    c.chipTitle = "CELL";
    c.chipLook = chipLookFor;
    c.favourites = [favouriteMerge] { return favouriteMerge->read(); };
    c.setFavourites = [favouriteMerge] (const juce::StringArray& keys) { favouriteMerge->store (keys); };

    c.renameItem = [&processor] (const Item& item, const juce::String& newName)
    {
        // On a failed rename the browser gets an empty string. On success it gets the new name as
        // `legalName` turns it.
        if (!processor.platform.renameUserPreset (item.name, newName))
            return juce::String();

        return presets::legalName (newName);
    };

    c.removeItem = [&processor] (const Item& item) { return processor.platform.deleteUserPreset (item.name); };
    c.revealItem = [] (const Item& item) { halvik::Launcher::showInFolder (presets::userFile (item.name)); };
    c.currentKey = [&processor] { return currentPresetKey (processor); };
    c.setItemHidden = [] (const Item& item, bool hide) { presets::setHidden (item.name, hide); };
    c.recent = [] { return presets::recent(); };
    return c;
}
} // namespace keldor::ui
