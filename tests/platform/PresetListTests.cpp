/*
 * Tests the preset list functions (favourites, recent presets, hidden factory presets and the
 * show-hidden flag) against a settings file that each test gets new through PresetTestHome. Two
 * static helpers reach the file outside the shared settings object: one parses it as XML to see
 * what was really saved, and the other writes it through a second PropertiesFile, as another
 * process would. Keys carry a bank prefix from presetKey. Most tests check both the list read back
 * and the text stored on disk.
 */
#include "platform/PresetLists.h"
#include "platform/Settings.h"

#include "PresetTestHome.h"

#include <gtest/gtest.h>

using namespace keldor::presets;

namespace
{
struct PresetListTest : ::testing::Test
{
    // Constructed before each test, it points HOME and the XDG folders at a fresh folder and
    // releases the shared settings, so every list starts empty.
    testing_helpers::PresetTestHome testHome;

    // What another process would find in the settings file on disk.
    static juce::String storedOnDisk (const juce::String& key)
    {
        const auto xml = juce::parseXML (halvik::settings::file());

        // "<no file>" and "<absent>" let a test tell a file that was never written from a file
        // that lacks just this key.
        if (xml == nullptr)
            return "<no file>";

        // A PropertiesFile keeps each entry as a VALUE element whose name and val attributes hold
        // the key and its text.
        for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == key)
                return value->getStringAttribute ("val");

        return "<absent>";
    }

    // Changes the file behind the shared object's back, as another process sharing it would.
    static void storeFromAnotherProcess (const juce::String& key, const juce::String& value)
    {
        juce::PropertiesFile other (halvik::settings::file(), halvik::settings::options());
        other.setValue (key, value);
        // saveIfNeeded writes at once, so the file on disk has changed before the test's next
        // call.
        ASSERT_TRUE (other.saveIfNeeded());
    }
};
} // namespace

TEST (PresetKeys, PrefixTheBank)
{
    // true selects the user bank and gives "U:"; false gives the factory prefix "F:".
    EXPECT_EQ (presetKey (true, "Bass"), "U:Bass");
    EXPECT_EQ (presetKey (false, "Vocal - Smooth Lead"), "F:Vocal - Smooth Lead");
}

TEST_F (PresetListTest, StartEmpty)
{
    EXPECT_TRUE (favourites().isEmpty());
    EXPECT_TRUE (recent().isEmpty());
    EXPECT_TRUE (hidden().isEmpty());
    EXPECT_FALSE (showHidden());
}

TEST_F (PresetListTest, FavouritesDropEmptyKeysAndRepeats)
{
    // The empty key, the repeat of "U:Bass" and the key holding a newline are dropped, since lists
    // are stored one key per line; "U:bass" stays because keys compare case-sensitively.
    setFavourites ({ "U:Bass", "", "U:Bass", "F:Vocal - Smooth Lead", "U:Two\nLines", "U:bass" });
    EXPECT_EQ (favourites(), juce::StringArray ({ "U:Bass", "F:Vocal - Smooth Lead", "U:bass" }));
    EXPECT_EQ (storedOnDisk ("favourites"), "U:Bass\nF:Vocal - Smooth Lead\nU:bass");
}

TEST_F (PresetListTest, RecentKeepsTheTenNewest)
{
    // Even numbers go to the user bank, so P11 is "F:P11" and P10 is "U:P10"; the eleventh add
    // pushes P1 out.
    for (int i = 1; i <= 11; ++i)
        addRecent (i % 2 == 0, "P" + juce::String (i));

    auto list = recent();
    ASSERT_EQ (list.size(), maxRecentPresets);
    EXPECT_EQ (list[0], "F:P11");
    EXPECT_EQ (list[1], "U:P10");
    EXPECT_EQ (list[9], "U:P2");

    // P5 is already in the list as "F:P5": adding it again moves it to the front, leaves no second
    // copy and keeps the size at ten.
    addRecent (false, "P5");
    list = recent();
    EXPECT_EQ (list.size(), maxRecentPresets);
    EXPECT_EQ (list[0], "F:P5");
    EXPECT_EQ (list.indexOf ("F:P5", false, 1), -1);
    EXPECT_EQ (list[1], "F:P11");

    // The same name in the other bank is a different key, so "U:P5" goes in front and "F:P5"
    // stays.
    addRecent (true, "P5");
    EXPECT_EQ (recent()[0], "U:P5");
    EXPECT_EQ (recent()[1], "F:P5");
}

TEST_F (PresetListTest, HidesFactoryPresetsOnly)
{
    // Names the call does not accept leave the list empty, and the next call shows that the name
    // match is case-sensitive.
    setHidden ("Default", true);
    setHidden ("My Own Preset", true);
    EXPECT_TRUE (hidden().isEmpty());

    setHidden ("vocal - smooth lead", true);
    EXPECT_TRUE (hidden().isEmpty());

    setHidden ("Vocal - Smooth Lead", true);
    setHidden ("Drums - Bus Smooth", true);
    // Hiding a name twice keeps one entry, in the order it was first hidden.
    setHidden ("Vocal - Smooth Lead", true);
    EXPECT_EQ (hidden(), juce::StringArray ({ "Vocal - Smooth Lead", "Drums - Bus Smooth" }));
    EXPECT_EQ (storedOnDisk ("hiddenPresets"), "Vocal - Smooth Lead\nDrums - Bus Smooth");

    setHidden ("Vocal - Smooth Lead", false);
    EXPECT_EQ (hidden(), juce::StringArray ("Drums - Bus Smooth"));
}

TEST_F (PresetListTest, ReplaceInListRenamesOrRemoves)
{
    writeList ("favourites", { "U:A", "U:B", "U:C" });

    replaceInList ("favourites", "U:B", "U:D");
    EXPECT_EQ (favourites(), juce::StringArray ({ "U:A", "U:D", "U:C" }));

    // Renaming to a key that is already in the list removes the old entry instead of making a
    // duplicate.
    replaceInList ("favourites", "U:A", "U:C");
    EXPECT_EQ (favourites(), juce::StringArray ({ "U:D", "U:C" }));

    replaceInList ("favourites", "U:D", "");
    EXPECT_EQ (favourites(), juce::StringArray ("U:C"));

    replaceInList ("favourites", "U:C", "U:C");
    EXPECT_EQ (favourites(), juce::StringArray ("U:C"));
}

TEST_F (PresetListTest, ReplaceInListWritesNothingWhenTheEntryIsMissing)
{
    replaceInList ("recentPresets", "U:Nowhere", "U:Else");
    // Nothing is written, so the key is absent from an existing file, or there is still no file at
    // all.
    EXPECT_EQ (storedOnDisk ("recentPresets"), halvik::settings::file().exists() ? "<absent>" : "<no file>");
}

TEST_F (PresetListTest, ReadsHandWrittenLists)
{
    // CRLF, a lone CR and LF all split lines, and empty or blank lines are skipped.
    storeFromAnotherProcess ("recentPresets", "U:A\r\n\r\n   \r\nF:B\rU:C\n\n");
    // Releasing the shared object makes the next read load the file that the other process wrote.
    halvik::settings::release();
    EXPECT_EQ (recent(), juce::StringArray ({ "U:A", "F:B", "U:C" }));
}

TEST_F (PresetListTest, ChangesStartFromTheFileOnDisk)
{
    addRecent (true, "Mine");
    storeFromAnotherProcess ("recentPresets", "U:Theirs\nU:Mine");
    storeFromAnotherProcess ("favourites", "U:Theirs");

    // The change starts from the list on disk, so the new key goes in front of the other process's
    // list, not in front of this process's own list.
    addRecent (false, "Vocal - Smooth Lead");
    EXPECT_EQ (recent(), juce::StringArray ({ "F:Vocal - Smooth Lead", "U:Theirs", "U:Mine" }));

    // Saving the flag must not write this process's stale favourites over the ones the other
    // process stored.
    setShowHidden (true);
    EXPECT_EQ (favourites(), juce::StringArray ("U:Theirs"));
    EXPECT_EQ (storedOnDisk ("favourites"), "U:Theirs");
}

TEST_F (PresetListTest, ShowHiddenIsSavedAtOnce)
{
    // Each change is saved at once and stored as "1" or "0".
    setShowHidden (true);
    EXPECT_TRUE (showHidden());
    EXPECT_EQ (storedOnDisk ("showHiddenPresets"), "1");
    setShowHidden (false);
    EXPECT_FALSE (showHidden());
    EXPECT_EQ (storedOnDisk ("showHiddenPresets"), "0");
}
