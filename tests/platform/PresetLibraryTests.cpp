/*
 * Tests the user preset library: where its folder lives, how raw names become legal file stems,
 * and how saving, listing, renaming, deleting to the Trash and metadata updates behave, including
 * on hostile, duplicate or broken input. Each test gets its own PresetTestHome, and the library
 * paths are expected to lie under its home() folder. The fixture helpers wrap saveUser, read and
 * listUserFiles so that tests can compare plain names and gain values. The gain stored in each
 * record is the marker that tells which save a file holds.
 */
#include "platform/PresetLibrary.h"
#include "platform/PresetLists.h"

#include "PresetTestHome.h"
#include "helpers/ResultAssertions.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace keldor::presets;

namespace
{
struct PresetLibraryTest : ::testing::Test
{
    // Built anew for each test by gtest. Tests read home(), root and outside() from it and set
    // environment variables through it.
    testing_helpers::PresetTestHome testHome;

    // Every record carries a gain value so that later checks can tell which save a file holds. The
    // default of 40 is for tests that do not care.
    static PresetRecord recordNamed (const juce::String& name, double gain = 40.0)
    {
        PresetRecord record;
        record.name = name;
        record.values.set ("gain", gain);
        return record;
    }

    // Expects the result saved, tagging any failure with the name. Returns the stem that saveUser
    // reported, which can differ from name after legalName trimming; for example, " Bass. " gives
    // "Bass".
    static juce::String save (const juce::String& name, double gain = 40.0, bool overwrite = false)
    {
        juce::String savedName;
        const auto result = saveUser (recordNamed (name, gain), overwrite, savedName);
        EXPECT_EQ (result, saved) << name;
        return savedName;
    }

    // -1 stands for a missing or unreadable file, so a comparison with a real gain fails instead
    // of dereferencing an empty optional.
    static double gainOf (const juce::File& file)
    {
        const auto record = read (file);
        return record.has_value() ? (double) record->values["gain"] : -1.0;
    }

    // Keeps the stems in the order listUserFiles returns them, which the listing test expects to
    // be natural order.
    static juce::StringArray listedNames()
    {
        juce::StringArray names;

        for (const auto& file : listUserFiles())
            names.add (file.getFileNameWithoutExtension());

        return names;
    }

    // Every file and folder below root, as paths relative to it.
    static juce::StringArray everythingBelow (const juce::File& root)
    {
        juce::StringArray paths;

        // The iteration is recursive, so a file nested in a subfolder is counted as well as the
        // subfolder itself.
        for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
            paths.add (entry.getFile().getRelativePathFrom (root));

        // Sorts case-sensitively so that comparisons with expected arrays do not depend on
        // directory iteration order.
        paths.sort (false);
        return paths;
    }
};
} // namespace

TEST_F (PresetLibraryTest, LivesUnderTheDocumentsFolder)
{
    EXPECT_EQ (userFolder().getFullPathName(),
               testHome.home().getChildFile ("Documents/Halvik DSP/BRIMEL/Presets").getFullPathName());
    EXPECT_FALSE (userFolder().exists());
    EXPECT_EQ (userFile ("Bass"), userFolder().getChildFile ("Bass.brimel"));
    // A leading tilde stays a literal character of the file name; the expected file is a plain
    // concatenation onto the folder's full path.
    EXPECT_EQ (userFile ("~Bass"), juce::File (userFolder().getFullPathName() + "/~Bass.brimel"));
}

// Each row pairs a raw name with the stem legalName should give. Leading and trailing spaces and
// dots are trimmed, and slashes and control characters are dropped. Device names such as con and
// lpt3 become empty, while longer words that merely start with one (CONSOLE, COM10, Con Brio)
// survive. Inner dots stay, so "../Up" becomes "..Up".
TEST (PresetLegalName, MakesLegalStems)
{
    const std::pair<juce::String, const char*> table[] = {
        {"  Lead Vox.  ", "Lead Vox"},
        {"...", ""},
        {"lpt3", ""},
        {"con", ""},
        {"Lead/Vox", "LeadVox"},
        {"COM10", "COM10"},
        {"CONSOLE", "CONSOLE"},
        {"Con Brio", "Con Brio"},
        {"Bass 2. . ", "Bass 2"},
        {"a\tb\nc\rd\x7f"
         "e",
         "abcde"},
        {"../Up", "..Up"},
        {"/etc/passwd", "etcpasswd"},
        {"~/Home", "~Home"},
        {"\n\t", ""},
        {"..", ""},
    };

    for (const auto& [name, expected] : table)
        EXPECT_EQ (legalName (name), juce::String (expected)) << name;
}

// legalName must cut the 255-byte input to a prefix that leaves at least 20 bytes spare yet keeps
// more than 200 bytes. The shortened name is then taken through save, rename and delete.
TEST_F (PresetLibraryTest, LongUtf8NamesFitTheFileSystem)
{
    // 255 bytes of two-byte characters (and one more byte): legal names stay short enough for
    // the file, its temporary sibling and its Trash entry.
    const auto longName = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 127) + "x";
    ASSERT_EQ (longName.getNumBytesAsUTF8(), 255u);

    const auto name = legalName (longName);
    EXPECT_GT (name.getNumBytesAsUTF8(), 200u);
    EXPECT_LE (name.getNumBytesAsUTF8() + 20, 255u);
    EXPECT_TRUE (longName.startsWith (name));

    EXPECT_EQ (save (longName), name);
    EXPECT_EQ (listedNames(), juce::StringArray (name));
    // Replacing only the last character keeps the byte length from growing, so the rename target
    // needs no further cutting.
    const auto other = name.dropLastCharacters (1) + "z";
    EXPECT_EQ (renameUser (name, other), other);
    EXPECT_EQ (listedNames(), juce::StringArray (other));
    EXPECT_TRUE (deleteUser (other));

    const auto trash = testHome.home().getChildFile (".local/share/Trash");
    // The Trash entry's stem may be shortened again, so the check only requires it to be a prefix
    // of the preset name.
    const auto trashed = trash.getChildFile ("files").findChildFiles (juce::File::findFiles, false);
    ASSERT_EQ (trashed.size(), 1);
    EXPECT_TRUE (other.startsWith (trashed[0].getFileNameWithoutExtension()));
    EXPECT_TRUE (trash.getChildFile ("info/" + trashed[0].getFileName() + ".trashinfo").existsAsFile());
    EXPECT_TRUE (listUserFiles().isEmpty());
}

// An illegal name leaves the out-parameter unchanged, which the sentinel value shows.
TEST_F (PresetLibraryTest, SavesWithResultCodes)
{
    juce::String savedName = "untouched";
    EXPECT_EQ (saveUser (recordNamed ("..."), false, savedName), illegalName);
    EXPECT_EQ (savedName, "untouched");

    EXPECT_EQ (save (" Bass. ", 10.0), "Bass");
    const auto file = userFile ("Bass");
    EXPECT_EQ (read (file)->name, "Bass");

    // Without overwrite, the existing file keeps its gain of 10. With overwrite the gain becomes
    // 20, and still only one file is listed.
    EXPECT_EQ (saveUser (recordNamed ("Bass", 20.0), false, savedName), alreadyExists);
    EXPECT_EQ (gainOf (file), 10.0);

    EXPECT_EQ (saveUser (recordNamed ("Bass", 20.0), true, savedName), saved);
    EXPECT_EQ (gainOf (file), 20.0);
    EXPECT_EQ (listedNames(), juce::StringArray ("Bass"));
}

// A plain file sitting where the first folder below Documents belongs stops the preset folder from
// being created. saveUser reports this as cannotWrite with an empty saved name.
TEST_F (PresetLibraryTest, SaveReportsAnUnwritableFolder)
{
    const auto documents = testHome.home().getChildFile ("Documents");
    ASSERT_TRUE (documents.createDirectory());
    ASSERT_TRUE (documents.getChildFile ("Halvik DSP").replaceWithText ("in the way"));

    juce::String savedName;
    EXPECT_EQ (saveUser (recordNamed ("Bass"), false, savedName), cannotWrite);
    EXPECT_EQ (savedName, "");
}

// Plants a real file outside the preset folder and a favourite for Keep. Any name that escaped the
// folder would then find something to read, rename, delete or rewrite.
TEST_F (PresetLibraryTest, HostileNamesStayInsideTheFolder)
{
    ASSERT_TRUE (testHome.outside().createDirectory());
    const auto bait = testHome.outside().getChildFile ("Bait.brimel");
    ASSERT_TRUE (brimel::test::succeeded (write (bait, recordNamed ("Bait", 1.0))));
    save ("Keep", 2.0);
    setFavourites ({"U:Keep"});

    // From the preset folder, five levels up is the test's root, beside "outside".
    const juce::String relative ("../../../../../outside/Bait");
    // Dropping the seven characters of ".brimel" from the bait's full path points straight at the
    // bait.
    const juce::String hostile[] = {relative, bait.getFullPathName().dropLastCharacters (7),
                                    "~/Bait", "Keep\n",
                                    "",       "../Keep",
                                    "Keep/",  "/Keep",
                                    "Keep\t", "Ke\x7f" "ep"};

    for (const auto& name : hostile)
    {
        // userFile gives an empty File for every one of these names, and rename, delete and
        // updateMeta each refuse them too.
        EXPECT_EQ (userFile (name), juce::File()) << name;
        EXPECT_EQ (renameUser (name, "Stolen"), "") << name;
        EXPECT_FALSE (deleteUser (name)) << name;
        EXPECT_FALSE (updateMeta (name, PresetMeta())) << name;
    }

    // Dots alone name files inside the folder ("..brimel"), never the folder or its parent.
    for (const auto* name : {".", "..", "~"})
        EXPECT_EQ (userFile (name).getParentDirectory(), userFolder()) << name;

    // Saving and renaming to hostile names make legal names inside the folder.
    for (const auto& name : {relative, juce::String ("/tmp/Escape"), juce::String ("~/Escape"), juce::String ("~root")})
    {
        // Goes through the fixture's save, so a refusal already fails the test there.
        const auto savedName = save (name);
        EXPECT_FALSE (savedName.containsChar ('/'));
        EXPECT_TRUE (userFile (savedName).existsAsFile()) << name;
        EXPECT_EQ (userFile (savedName).getParentDirectory(), userFolder());
    }

    // The rename target passes through legalName: slashes are dropped and the dots kept, and the
    // favourite key follows the new name.
    const auto renamed = renameUser ("Keep", "../../../../../outside/Keep");
    EXPECT_EQ (renamed, "..........outsideKeep");
    EXPECT_TRUE (userFile (renamed).existsAsFile());
    EXPECT_EQ (favourites(), juce::StringArray ("U:" + renamed));

    // The bait keeps its gain of 1, nothing new appears beside it, and nothing appears in /tmp.
    EXPECT_EQ (gainOf (bait), 1.0);
    EXPECT_EQ (everythingBelow (testHome.outside()), juce::StringArray ("Bait.brimel"));
    EXPECT_FALSE (juce::File ("/tmp/Escape.brimel").exists());

    // Everything the tests created lies under home/Documents, home/.config or outside; the bare
    // "home" entry is that folder itself.
    for (const auto& path : everythingBelow (testHome.root))
        EXPECT_TRUE (path == "home" || path.startsWith ("home/Documents") || path.startsWith ("home/.config") ||
                     path.startsWith ("outside"))
            << path;

    // The folder holds nothing beyond the listed files. The five are the renamed Keep plus the
    // four hostile saves, each given a distinct legal stem.
    EXPECT_EQ (everythingBelow (userFolder()).size(), listUserFiles().size());
    EXPECT_EQ (listUserFiles().size(), 5);
}

// Four presets are saved normally. The rest are files and folders that the listing must skip or
// include by the rules of isUserFile.
TEST_F (PresetLibraryTest, ListsExactlyThePresetFilesInNaturalOrder)
{
    for (const auto* name : {"Vox 10", "vox 3", "Vox 2", "Bass"})
        save (name);

    const auto folder = userFolder();
    ASSERT_TRUE (folder.getChildFile ("Shout.BRIMEL").replaceWithText ("<BRIMELPRESET/>"));
    ASSERT_TRUE (folder.getChildFile ("notes.txt").replaceWithText ("x"));
    ASSERT_TRUE (folder.getChildFile ("Nested").createDirectory());
    ASSERT_TRUE (brimel::test::succeeded (write (folder.getChildFile ("Nested/Inner.brimel"), recordNamed ("Inner"))));
    ASSERT_TRUE (folder.getChildFile ("Folder.brimel").createDirectory());
    ASSERT_TRUE (folder.getChildFile (" Spaced.brimel").replaceWithText ("<BRIMELPRESET/>"));
    ASSERT_TRUE (folder.getChildFile ("Vox #2.brimel").replaceWithText ("<BRIMELPRESET/>"));
    ASSERT_TRUE (folder.getChildFile ("Line\nFeed.brimel").replaceWithText ("<BRIMELPRESET/>"));
    // A named pipe with the preset extension must not be listed.
    ASSERT_EQ (::mkfifo (folder.getChildFile ("Pipe.brimel").getFullPathName().toRawUTF8(), 0600), 0);
    // A file with unparseable content is still listed, so validity of the content does not decide
    // listing.
    ASSERT_TRUE (folder.getChildFile ("Garbage.brimel").replaceWithText ("not a preset"));

    // Natural order skips leading white space; a name with a line feed would break the lists.
    EXPECT_EQ (listedNames(),
               juce::StringArray ({"Bass", "Garbage", " Spaced", "Vox #2", "Vox 2", "vox 3", "Vox 10"}));

    for (const auto& file : listUserFiles())
        EXPECT_TRUE (isUserFile (file));

    // These are rejected: a wrong extension case, a wrong extension, a nested file, a directory, a
    // line feed in the stem and a FIFO.
    for (const auto* name :
         {"Shout.BRIMEL", "notes.txt", "Nested/Inner.brimel", "Folder.brimel", "Line\nFeed.brimel", "Pipe.brimel"})
        EXPECT_FALSE (isUserFile (folder.getChildFile (name))) << name;

    EXPECT_FALSE (isUserFile (testHome.outside().getChildFile ("Bass.brimel")));
}

// A file named only ".brimel" has no stem; taking its whole name for one made a row whose every
// operation acted on ".brimel.brimel".
TEST_F (PresetLibraryTest, AFileNamedOnlyTheExtensionIsNoPreset)
{
    // The folder is made by hand, since no save runs first.
    const auto folder = userFolder();
    ASSERT_TRUE (folder.createDirectory());
    const auto bare = folder.getChildFile (".brimel");
    ASSERT_TRUE (bare.replaceWithText ("<BRIMELPRESET gain=\"1\"/>"));

    EXPECT_TRUE (listUserFiles().isEmpty());
    EXPECT_FALSE (isUserFile (bare));

    // A record named ".brimel" is written to ".brimel.brimel", which lists under the stem
    // ".brimel".
    ASSERT_TRUE (write (userFile (".brimel"), recordNamed (".brimel", 2.0)));
    EXPECT_EQ (listedNames(), juce::StringArray (".brimel")) << "one row, for .brimel.brimel";
    EXPECT_EQ (gainOf (listUserFiles().getFirst()), 2.0);

    // Deleting by that stem removes only the file that has a stem.
    EXPECT_TRUE (deleteUser (".brimel"));
    EXPECT_TRUE (listUserFiles().isEmpty());
    EXPECT_EQ (bare.loadFileAsString(), "<BRIMELPRESET gain=\"1\"/>") << "the file without a stem is left alone";
}

// An absent folder lists as empty.
TEST_F (PresetLibraryTest, ListsNothingWithoutTheFolder)
{
    EXPECT_TRUE (listUserFiles().isEmpty());
}

// Sets up a user favourite, a factory favourite and a recent entry, to check that renames rewrite
// only the matching user keys. presetKey gives "U:" for true and "F:" for false.
TEST_F (PresetLibraryTest, RenamesWithoutReplacingOtherPresets)
{
    save ("Bass", 1.0);
    save ("Vocal", 2.0);
    setFavourites ({presetKey (true, "Bass"), presetKey (false, "Vocal - Smooth Lead")});
    addRecent (true, "Bass");

    // A rename onto an existing preset gives an empty result and leaves both files and the stored
    // name unchanged.
    EXPECT_EQ (renameUser ("Bass", "Vocal"), "");
    EXPECT_EQ (gainOf (userFile ("Bass")), 1.0);
    EXPECT_EQ (gainOf (userFile ("Vocal")), 2.0);
    EXPECT_EQ (read (userFile ("Bass"))->name, "Bass");

    // A case-only rename is allowed when no other file has that spelling. The record's stored
    // name, the favourites and the recent list all follow it.
    EXPECT_EQ (renameUser ("Bass", "bass"), "bass");
    EXPECT_EQ (listedNames(), juce::StringArray ({"bass", "Vocal"}));
    EXPECT_EQ (read (userFile ("bass"))->name, "bass");
    EXPECT_EQ (gainOf (userFile ("bass")), 1.0);
    EXPECT_EQ (favourites(), juce::StringArray ({"U:bass", "F:Vocal - Smooth Lead"}));
    EXPECT_EQ (recent(), juce::StringArray ("U:bass"));

    EXPECT_EQ (renameUser ("bass", " Low End. "), "Low End");
    EXPECT_EQ (listedNames(), juce::StringArray ({"Low End", "Vocal"}));
    EXPECT_EQ (favourites()[0], "U:Low End");

    // A rename to the very same name keeps the file and its list entries.
    EXPECT_EQ (renameUser ("Low End", "Low End "), "Low End");
    EXPECT_EQ (favourites()[0], "U:Low End");
    EXPECT_EQ (recent(), juce::StringArray ("U:Low End"));

    // A missing source and an illegal target both give an empty result and leave the listing as it
    // was.
    EXPECT_EQ (renameUser ("Missing", "Other"), "");
    EXPECT_EQ (renameUser ("Vocal", "..."), "");
    EXPECT_EQ (listedNames(), juce::StringArray ({"Low End", "Vocal"}));
}

// When two files differ only by case, the case-only rename is refused and neither file is
// overwritten.
TEST_F (PresetLibraryTest, CaseOnlyRenameNeverOverwritesAnotherFile)
{
    save ("Bass", 1.0);
    save ("bass", 2.0);

    EXPECT_EQ (renameUser ("Bass", "bass"), "");
    EXPECT_EQ (gainOf (userFile ("Bass")), 1.0);
    EXPECT_EQ (gainOf (userFile ("bass")), 2.0);
    EXPECT_EQ (read (userFile ("Bass"))->name, "Bass");
}

// A file whose content does not parse cannot be renamed; it stays in place and no target is
// created.
TEST_F (PresetLibraryTest, RenameRefusesAnUnreadableFile)
{
    save ("Bass");
    ASSERT_TRUE (userFile ("Broken").replaceWithText ("not xml"));
    EXPECT_EQ (renameUser ("Broken", "Fixed"), "");
    EXPECT_TRUE (userFile ("Broken").existsAsFile());
    EXPECT_FALSE (userFile ("Fixed").exists());
}

// Deletion moves the file into the Trash under the test home and drops its user keys from
// favourites and recent, keeping the others.
TEST_F (PresetLibraryTest, DeleteMovesThePresetToTheTrash)
{
    save ("Bass", 3.0);
    save ("Keep");
    setFavourites ({"U:Bass", "U:Keep"});
    addRecent (true, "Keep");
    addRecent (true, "Bass");

    const auto path = userFile ("Bass").getFullPathName();
    // Two-second margins on each side absorb the whole-second precision of DeletionDate.
    const auto before = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (2);
    ASSERT_TRUE (deleteUser ("Bass"));
    const auto after = juce::Time::getCurrentTime() + juce::RelativeTime::seconds (2);

    EXPECT_FALSE (juce::File (path).exists());
    EXPECT_EQ (listedNames(), juce::StringArray ("Keep"));
    EXPECT_EQ (favourites(), juce::StringArray ("U:Keep"));
    EXPECT_EQ (recent(), juce::StringArray ("U:Keep"));

    const auto trash = testHome.home().getChildFile (".local/share/Trash");
    EXPECT_EQ (gainOf (trash.getChildFile ("files/Bass.brimel")), 3.0);

    juce::StringArray lines;
    trash.getChildFile ("info/Bass.brimel.trashinfo").readLines (lines);
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 3);
    EXPECT_EQ (lines[0], "[Trash Info]");
    // The Path line holds the original full path, with spaces written as %20.
    EXPECT_EQ (lines[1], "Path=" + path.replace (" ", "%20"));
    ASSERT_TRUE (lines[2].startsWith ("DeletionDate="));

    const auto date = lines[2].fromFirstOccurrenceOf ("=", false, false);
    // DeletionDate is expected as 19 characters of YYYY-MM-DDThh:mm:ss, read at fixed offsets into
    // local time. juce::Time counts months from 0, hence the minus one.
    ASSERT_EQ (date.length(), 19);
    const auto when = juce::Time (date.substring (0, 4).getIntValue(), date.substring (5, 7).getIntValue() - 1,
                                  date.substring (8, 10).getIntValue(), date.substring (11, 13).getIntValue(),
                                  date.substring (14, 16).getIntValue(), date.substring (17, 19).getIntValue());
    EXPECT_TRUE (when >= before && when <= after) << date;

    // A second preset of the same name gets its own Trash entry.
    save ("Bass", 4.0);
    // The first Trash entry is kept. The second preset of the same name goes to Bass.2.brimel,
    // with its own info file.
    ASSERT_TRUE (deleteUser ("Bass"));
    EXPECT_EQ (gainOf (trash.getChildFile ("files/Bass.brimel")), 3.0);
    EXPECT_EQ (gainOf (trash.getChildFile ("files/Bass.2.brimel")), 4.0);
    EXPECT_TRUE (trash.getChildFile ("info/Bass.2.brimel.trashinfo").existsAsFile());
}

// Failed deletes leave favourites untouched, stale U:Ghost entry included.
TEST_F (PresetLibraryTest, DeleteOfAMissingPresetChangesNothing)
{
    setFavourites ({"U:Ghost"});
    EXPECT_FALSE (deleteUser ("Ghost"));
    EXPECT_FALSE (deleteUser (""));
    EXPECT_EQ (favourites(), juce::StringArray ("U:Ghost"));

    // A directory carrying the preset extension is not a preset, so delete refuses it and leaves
    // it in place.
    ASSERT_TRUE (userFolder().getChildFile ("Folder.brimel").createDirectory());
    EXPECT_FALSE (deleteUser ("Folder"));
    EXPECT_TRUE (userFolder().getChildFile ("Folder.brimel").isDirectory());
}

// With XDG_DATA_HOME set, the Trash is expected directly under it instead of under
// home/.local/share.
TEST_F (PresetLibraryTest, DeleteHonoursXdgDataHome)
{
    const auto dataHome = testHome.root.getChildFile ("data");
    testHome.setVariable ("XDG_DATA_HOME", dataHome);
    save ("Bass");
    ASSERT_TRUE (deleteUser ("Bass"));
    EXPECT_TRUE (dataHome.getChildFile ("Trash/files/Bass.brimel").existsAsFile());
    EXPECT_TRUE (dataHome.getChildFile ("Trash/info/Bass.brimel.trashinfo").existsAsFile());
}

// Saves a record with two values, then replaces only its metadata.
TEST_F (PresetLibraryTest, UpdatesMetaKeepingNameAndValues)
{
    PresetRecord record = recordNamed ("Bass", 12.0);
    record.values.set ("tolerance", 1.0);
    juce::String savedName;
    ASSERT_EQ (saveUser (record, false, savedName), saved);

    PresetMeta meta;
    meta.category = " Drums ";
    meta.tags = {"#Kick", "kick;Punch"};
    meta.description = " Tight. ";
    // The update normalises metadata: category and description are trimmed, and tags lose a
    // leading hash, split at semicolons, turn lower case and merge duplicates.
    ASSERT_TRUE (updateMeta ("Bass", meta));

    const auto back = read (userFile ("Bass"));
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (back->name, "Bass");
    EXPECT_EQ (back->meta.category, "Drums");
    EXPECT_EQ (back->meta.tags, juce::StringArray ({"kick", "punch"}));
    EXPECT_EQ (back->meta.description, "Tight.");
    EXPECT_EQ ((double) back->values["gain"], 12.0);

    // An update for a missing preset is refused.
    EXPECT_FALSE (updateMeta ("Missing", meta));
}
