// The browser's callbacks over a real instance: keys of the current preset, rename, delete to the
// Trash, show in folder, hiding, and favourites that never undo another writer's changes.

#include "BrowserFixture.h"

#include "helpers/GuiHarness.h"
#include "kit/Launcher.h"
#include "kit/Palette.h"
#include "platform/Settings.h"
#include "platform/UserTrash.h"

namespace
{
using brimel::test::BrowserFixture;
using Item = halvik::PresetBrowserModel::Item;

// Builds a library item marked as a user preset with only its name set, which is all that rename,
// remove and reveal need to find the preset's file.
Item userItem (const juce::String& name)
{
    Item item;
    item.isUser = true;
    item.name = name;
    return item;
}

/** Counts the platform's change messages. */
struct ChangeCounter : juce::ChangeListener
{
    // Registers with the broadcaster on construction and unregisters in the destructor, so a
    // counter must never outlive the broadcaster it holds by reference.
    explicit ChangeCounter (juce::ChangeBroadcaster& b)
        : broadcaster (b)
    {
        broadcaster.addChangeListener (this);
    }
    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }
    // Counts every delivery; change messages arrive through the message loop, so the tests pump
    // messages before reading the count.
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

TEST (PresetCallbacks, ChipColoursFollowTheExactChipText)
{
    namespace palette = halvik::palette;
    // Each case pairs a chip text with the colours it must get: only the exact upper-case words
    // choose a look, and the empty text and "aged" in lower case both fall back to the classic
    // fill and text.
    const struct
    {
        const char* chip;
        juce::uint32 fill, text;
    } cases[] = {
        {"AGED", palette::chipAgedFill.argb, palette::chipAgedText.argb},
        {"SWIFT", palette::chipSwiftFill.argb, palette::chipSwiftText.argb},
        {"CLASSIC", palette::chipClassicFill.argb, palette::chipClassicText.argb},
        {"", palette::chipClassicFill.argb, palette::chipClassicText.argb},
        {"aged", palette::chipClassicFill.argb, palette::chipClassicText.argb},
    };

    // A default item with only its chip text set is enough for chipLookFor, and streaming the chip
    // text labels a failure with the case that broke.
    for (const auto& c : cases)
    {
        Item item;
        item.chipText = c.chip;
        const auto look = keldor::ui::chipLookFor (item);
        EXPECT_EQ (look.fill.getARGB(), c.fill) << c.chip;
        EXPECT_EQ (look.text.getARGB(), c.text) << c.chip;
    }
}

TEST_F (BrowserFixture, FillsThePlatformMembersAndLeavesTheEditorsEmpty)
{
    // Built straight from the processor, before any preset is loaded or written.
    const auto c = keldor::ui::presetCallbacks (processor);
    EXPECT_EQ (c.categoryOrder, keldor::presets::factoryCategories());
    EXPECT_TRUE (c.hasQuickStart);
    EXPECT_EQ (c.chipTitle, "CELL");
    // Every member backed by the platform must be set, or the browser would have nothing to list,
    // mark or change.
    for (bool filled :
         {(bool) c.items, (bool) c.chipLook, (bool) c.favourites, (bool) c.setFavourites, (bool) c.renameItem,
          (bool) c.removeItem, (bool) c.revealItem, (bool) c.currentKey, (bool) c.setItemHidden, (bool) c.recent})
        EXPECT_TRUE (filled);
    // Loading, metadata editing, saving, closing and the keep-open setting stay empty here for the
    // editor to supply.
    for (bool filled : {(bool) c.loadItem, (bool) c.editItemMeta, (bool) c.saveAs, (bool) c.close, (bool) c.getKeepOpen,
                        (bool) c.setKeepOpen})
        EXPECT_FALSE (filled);
}

TEST_F (BrowserFixture, CurrentKeyNamesTheLoadedPresetOrNothingForOutsideFiles)
{
    const auto c = keldor::ui::presetCallbacks (processor);
    auto& platform = processor.platform;

    // A factory preset's key is "F:" followed by its name, and the init preset reports the factory
    // key "F:Default".
    ASSERT_TRUE (platform.loadFactoryByName ("Bass - DI Level"));
    EXPECT_EQ (c.currentKey(), "F:Bass - DI Level");
    ASSERT_TRUE (platform.loadInit());
    EXPECT_EQ (c.currentKey(), "F:Default");

    // A user preset's key is "U:" followed by its name.
    writeUserPreset ("Mine");
    ASSERT_TRUE (platform.loadUserPreset ("Mine"));
    EXPECT_EQ (c.currentKey(), "U:Mine");

    // A preset loaded from a file outside the user library has no key, so currentKey returns the
    // empty string.
    const auto outside = testHome.outside().getChildFile ("Elsewhere.brimel");
    outside.getParentDirectory().createDirectory();
    ASSERT_TRUE (keldor::presets::userFile ("Mine").copyFileTo (outside));
    ASSERT_TRUE (platform.loadFile (outside));
    EXPECT_EQ (c.currentKey(), "");
}

TEST_F (BrowserFixture, RenameReturnsTheLegalNameTheFileNowHas)
{
    const auto c = keldor::ui::presetCallbacks (processor);
    writeUserPreset ("Old");
    ASSERT_TRUE (processor.platform.loadUserPreset ("Old"));

    // A name that trims to nothing is refused: the result is empty and the old file stays where it
    // was.
    EXPECT_EQ (c.renameItem (userItem ("Old"), "   "), "");
    EXPECT_TRUE (keldor::presets::userFile ("Old").existsAsFile());

    // Example: "  New: one?  " is trimmed and loses ':' and '?', giving "New one"; the old file is
    // gone, and the loaded preset's key follows the new name.
    EXPECT_EQ (c.renameItem (userItem ("Old"), "  New: one?  "), "New one");
    EXPECT_FALSE (keldor::presets::userFile ("Old").existsAsFile());
    EXPECT_TRUE (keldor::presets::userFile ("New one").existsAsFile());
    EXPECT_EQ (c.currentKey(), "U:New one");

    // Renaming a preset that has no file fails with an empty result.
    EXPECT_EQ (c.renameItem (userItem ("Missing"), "Other"), "");
}

TEST_F (BrowserFixture, RemoveMovesTheFileToTheTrashAndReleasesTheCurrentPreset)
{
    const auto c = keldor::ui::presetCallbacks (processor);
    writeUserPreset ("Keep");
    writeUserPreset ("Doomed", {{"peakReduction", 12.0}});
    ASSERT_TRUE (processor.platform.loadUserPreset ("Doomed"));
    // Recorded so the test can show that removing the loaded preset neither reloads nor resets its
    // parameters.
    const auto peak = processor.parameters.getParameter ("peakReduction")->getValue();

    // Listens before the removal so that no change message is missed.
    ChangeCounter changes (processor.platform.changes);
    // Removing the loaded preset clears its key, while its shown name and parameter values stay as
    // they were.
    ASSERT_TRUE (c.removeItem (userItem ("Doomed")));
    EXPECT_FALSE (keldor::presets::userFile ("Doomed").exists());
    EXPECT_EQ (c.currentKey(), "");
    EXPECT_EQ (processor.platform.currentPresetName(), "Doomed");
    EXPECT_EQ (processor.parameters.getParameter ("peakReduction")->getValue(), peak);

    // The trash follows the freedesktop layout: the file goes under files/, and a .trashinfo
    // record under info/ holds the "[Trash Info]" header and the Path= line of the original
    // location.
    const auto trash = keldor::userTrashFolder();
    EXPECT_TRUE (trash.getChildFile ("files/Doomed.brimel").existsAsFile());
    const auto info = trash.getChildFile ("info/Doomed.brimel.trashinfo").loadFileAsString();
    EXPECT_TRUE (info.startsWith ("[Trash Info]"));
    EXPECT_TRUE (info.contains ("Path=" + keldor::trashInfoPath (keldor::presets::userFile ("Doomed"))));

    // Another preset: the identity stays, the change message still goes out.
    ASSERT_TRUE (processor.platform.loadFactoryByName ("Mix - Opto Glue"));
    // Drains the change message from this load so that before counts only what the next removal
    // sends.
    ASSERT_TRUE (brimel::test::pumpUntil ([&] { return changes.count > 0; }));
    const auto before = changes.count;
    // Removing a preset that is not loaded leaves the current key alone but still broadcasts a
    // change.
    ASSERT_TRUE (c.removeItem (userItem ("Keep")));
    EXPECT_EQ (c.currentKey(), "F:Mix - Opto Glue");
    EXPECT_TRUE (brimel::test::pumpUntil ([&] { return changes.count > before; }));

    // A second removal fails because the file is already in the trash.
    EXPECT_FALSE (c.removeItem (userItem ("Keep")));
}

TEST_F (BrowserFixture, ShowInFolderOpensThePresetsFolderThroughTheLauncher)
{
    // Records each target the launcher is asked to open instead of opening it, for as long as the
    // override is in scope.
    juce::StringArray opened;
    const halvik::Launcher::ScopedOverride recorder (
        [&opened] (const juce::String& target)
        {
            opened.add (target);
            return true;
        });

    const auto c = keldor::ui::presetCallbacks (processor);
    writeUserPreset ("Shown");
    // Of the three calls, only the existing preset inside the library opens anything: the path
    // that climbs out and the missing file open nothing, so exactly one entry is expected, the
    // user folder rather than the file.
    c.revealItem (userItem ("Shown"));
    c.revealItem (userItem ("../Shown")); // never outside the library
    c.revealItem (userItem ("Absent"));

    EXPECT_EQ (opened, juce::StringArray (keldor::presets::userFolder().getFullPathName()));
}

TEST_F (BrowserFixture, HideAndRecentGoThroughThePresetLists)
{
    const auto c = keldor::ui::presetCallbacks (processor);
    Item item;
    item.name = "Vocal - Warm Tube";
    // Hiding goes by the item's name alone, and showing it again leaves the hidden list empty.
    c.setItemHidden (item, true);
    EXPECT_EQ (keldor::presets::hidden(), juce::StringArray ("Vocal - Warm Tube"));
    c.setItemHidden (item, false);
    EXPECT_TRUE (keldor::presets::hidden().isEmpty());

    // Recent keys list the newest load first, each with its "F:" prefix.
    processor.platform.loadFactoryByName ("Bass - DI Level");
    processor.platform.loadFactoryByName ("Vocal - Warm Tube");
    EXPECT_EQ (c.recent(), juce::StringArray ({"F:Vocal - Warm Tube", "F:Bass - DI Level"}));
}

TEST_F (BrowserFixture, FavouritesKeepWhatOthersChangedSinceTheBrowserReadThem)
{
    const auto c = keldor::ui::presetCallbacks (processor);
    // Seeds the stored list, and the browser takes its own copy of it.
    keldor::presets::setFavourites ({"F:A", "F:B"});
    auto seen = c.favourites();

    // Another instance or process changes the list behind the browser's back.
    halvik::settings::editList (keldor::presets::listKeys::favourites,
                                [] (juce::StringArray& list)
                                {
                                    // The other writer removes "F:A" and adds "F:Other".
                                    list.removeString ("F:A");
                                    list.add ("F:Other");
                                });

    // The browser adds one and removes one on its stale copy.
    seen.removeString ("F:B");
    seen.add ("U:Mine");
    // Only the difference from the browser's copy is applied, "F:B" removed and "U:Mine" added, so
    // the other writer's removal of "F:A" and its "F:Other" both survive.
    c.setFavourites (seen);
    EXPECT_EQ (keldor::presets::favourites(), juce::StringArray ({"F:Other", "U:Mine"}));

    // Its next whole list builds on what it stored: removing "U:Mine" keeps the rest.
    c.setFavourites ({"F:A"});
    // The difference is taken against the list the browser last passed, {"F:A", "U:Mine"}: only
    // "U:Mine" goes, and "F:A" is not written back, which leaves "F:Other".
    EXPECT_EQ (keldor::presets::favourites(), juce::StringArray ("F:Other"));
}
} // namespace
