// The platform's host programs, preset loads and stepping, and saving, renaming and deleting
// through the platform, over a real processor in a home of its own.
#include "platform/FactoryBank.h"
#include "platform/Log.h"
#include "platform/PresetLibrary.h"
#include "platform/PresetLists.h"
#include "platform/UserTrash.h"
#include "tests/platform/PlatformTestFixture.h"
#include "tests/platform/PresetTestHome.h"
#include "helpers/ResultAssertions.h"

namespace
{
using keldor::Platform;
using keldor::PresetBank;
namespace presets = keldor::presets;

// Adds a PresetTestHome to the platform fixture. Members are built before the constructor body
// runs, so `home` already exists when the user folder is created below.
class PlatformPresetTest : public keldor::test::PlatformTest
{
public:
    PlatformPresetTest()
    {
        // Every test here reads or writes user presets, so the folder is made up front. EXPECT
        // reports a failure without stopping the test.
        EXPECT_TRUE (brimel::test::succeeded (presets::userFolder().createDirectory())) << "the preset folder";
    }

    // Builds a record holding only a name and a "gain" value and writes it to that name's user
    // file. ASSERT inside a void helper returns only from the helper, so the caller runs on after
    // a failed write.
    static void writeUser (const juce::String& name, float gain)
    {
        presets::PresetRecord record;
        record.name = name;
        record.values.set ("gain", gain);
        ASSERT_TRUE (brimel::test::succeeded (presets::write (presets::userFile (name), record)));
    }

    Platform::Identity identity() const { return platform.currentIdentity(); }

    testing_helpers::PresetTestHome home;
};

// Returns a reference into the bank that presets::factoryBank() yields. Tests use it to compare
// against entry names without spelling them out.
const juce::String& factoryName (int index)
{
    return presets::factoryBank()[(size_t) index].name;
}

//==============================================================================
TEST_F (PlatformPresetTest, TheFactoryBankIsTheHostsProgramList)
{
    // The platform and the JUCE processor report the same program count. Index 67, checked below,
    // is the bank's last entry.
    EXPECT_EQ (platform.numPrograms(), 68);
    EXPECT_EQ (processor.getNumPrograms(), 68);

    // Program 0 is plain "Default". Other entries read "category - name", so entry 1 gives "Vocals
    // - Vocal - Smooth Lead".
    EXPECT_EQ (platform.programName (0), "Default");
    EXPECT_EQ (platform.programName (1), "Vocals - Vocal - Smooth Lead");
    const auto& last = presets::factoryBank().back();
    EXPECT_EQ (platform.programName (67), last.category + " - " + last.name);
    // Indices past either end, 68 and -1, give an empty name rather than failing.
    EXPECT_EQ (platform.programName (68), "");
    EXPECT_EQ (platform.programName (-1), "");
    EXPECT_EQ (processor.getProgramName (1), "Vocals - Vocal - Smooth Lead");
}

TEST_F (PlatformPresetTest, ProgramChangesOnTheMessageThreadLoadAtOnceAndOnlyWhenTheProgramDiffers)
{
    // No audio block has run yet, so the program loads at once and the identity names factory
    // entry 5.
    processor.setCurrentProgram (5);
    EXPECT_EQ (identity(), (Platform::Identity{factoryName (5), PresetBank::factory, 0}));
    EXPECT_EQ (processor.getCurrentProgram(), 5);

    // The history is cleared first, so canUndo afterwards shows whether any of the next three
    // calls loaded something. 5 is already current, and 68 and -1 are out of range.
    processor.undoManager.clearUndoHistory();
    processor.setCurrentProgram (5);
    processor.setCurrentProgram (68);
    processor.setCurrentProgram (-1);
    EXPECT_FALSE (processor.undoManager.canUndo()) << "same or out-of-range programs load nothing";

    // A user preset counts as program 0, so choosing program 0 leaves it in place.
    writeUser ("Mine", 20.0f);
    ASSERT_TRUE (platform.loadUserPreset ("Mine"));
    processor.setCurrentProgram (0);
    EXPECT_EQ (identity().name, "Mine");
    EXPECT_EQ (value ("gain"), 20.0f);
}

// A host (on the plug-in's message thread, as JUCE 8's VST3 wrapper or an open editor makes it)
// selects a program while audio runs and at once goes back: the first load still waits behind its
// fade, and the way back must not be taken for "already there".
TEST_F (PlatformPresetTest, AProgramChangeBackWhileTheFirstWaitsForItsFadeLandsOnTheLastProgram)
{
    // One audio block marks audio as running, so the next load waits for a fade. Default's peak
    // reduction is kept to prove that program 9's values never land.
    audioBlock();
    const auto defaultPeakReduction = value ("peakReduction");
    processor.setCurrentProgram (9);
    ASSERT_EQ (identity().name, "Default") << "waiting for the fade";
    // The identity still reads Default while program 9 waits. The change back to 0 must still be
    // queued rather than dropped as a no-op, and the processor reports 0 at once.
    processor.setCurrentProgram (0);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // A second block lets the audio thread acknowledge the fade and the tick drains the queue. The
    // end state is Default, not program 9.
    audioBlock();
    probe.tick();
    EXPECT_FALSE (probe.fadePending());
    EXPECT_EQ (identity(), (Platform::Identity{"Default", PresetBank::factory, 0}));
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (value ("peakReduction"), defaultPeakReduction);
}

TEST_F (PlatformPresetTest, LoadEntryPointsNameTheirPresetsAndKeepTheRecentList)
{
    // The failing entry points are an index past the bank, an unknown factory name, an empty user
    // name and a user name with no file. Each returns false.
    EXPECT_FALSE (platform.loadFactory (68, true));
    EXPECT_FALSE (platform.loadFactoryByName ("No such preset"));
    EXPECT_FALSE (platform.loadUserPreset (""));
    EXPECT_FALSE (platform.loadUserPreset ("Missing"));

    ASSERT_TRUE (platform.loadFactoryByName (factoryName (2)));
    EXPECT_EQ (identity(), (Platform::Identity{factoryName (2), PresetBank::factory, 0}));

    writeUser ("Mine", 20.0f);
    ASSERT_TRUE (platform.loadUserPreset ("Mine"));
    EXPECT_EQ (identity(), (Platform::Identity{"Mine", PresetBank::user, 0}));
    EXPECT_EQ (value ("gain"), 20.0f);

    // A file from elsewhere with no stored name takes its file name and stays out of the recents.
    home.outside().createDirectory();
    // The record is written without a name, so loading takes "Borrowed" from the file name and
    // puts it in the file bank.
    const auto elsewhere = home.outside().getChildFile ("Borrowed.brimel");
    presets::PresetRecord record;
    record.values.set ("gain", 30.0f);
    ASSERT_TRUE (brimel::test::succeeded (presets::write (elsewhere, record)));
    ASSERT_TRUE (platform.loadFile (elsewhere));
    EXPECT_EQ (identity(), (Platform::Identity{"Borrowed", PresetBank::file, 0}));
    EXPECT_EQ (value ("gain"), 30.0f);

    // Default and the outside file are loaded but are absent from the recents. The list is
    // "U:Mine" first, then "F:" plus entry 2, most recent first.
    ASSERT_TRUE (platform.loadFactory (0, true));
    ASSERT_TRUE (platform.loadInit());
    EXPECT_EQ (identity().name, "Default");
    EXPECT_EQ (presets::recent(), juce::StringArray ("U:Mine", "F:" + factoryName (2)));
}

TEST_F (PlatformPresetTest, SteppingSkipsHiddenPresetsAndUnreadableFilesAndWraps)
{
    // A and C are real user presets and B is text that is not a preset. Hiding factory entry 1
    // makes the step list run Default, entry 2 and onward, then A and C.
    writeUser ("A", 10.0f);
    presets::userFile ("B").replaceWithText ("not a preset");
    writeUser ("C", 30.0f);
    presets::setHidden (factoryName (1), true);

    // Stepping forward from Default passes hidden entry 1 and lands on entry 2.
    platform.step (1);
    EXPECT_EQ (identity().name, factoryName (2)) << "the hidden entry is skipped";
    platform.step (-1);
    EXPECT_EQ (identity().name, "Default");
    // Stepping back from Default wraps to the end of the list, the last user file, C.
    platform.step (-1);
    EXPECT_EQ (identity(), (Platform::Identity{"C", PresetBank::user, 0})) << "wraps to the last user file";
    // B cannot be read, so stepping back from C passes over it to A.
    platform.step (-1);
    EXPECT_EQ (identity().name, "A") << "the unreadable file is passed over";
    EXPECT_EQ (value ("gain"), 10.0f);
    platform.step (1);
    EXPECT_EQ (identity().name, "C");
    // Stepping forward from C, the last user file, wraps to Default at the start.
    platform.step (1);
    EXPECT_EQ (identity(), (Platform::Identity{"Default", PresetBank::factory, 0}));

    // Once hidden presets are shown, entry 1 is reachable again from Default.
    presets::setShowHidden (true);
    platform.step (1);
    EXPECT_EQ (identity().name, factoryName (1));

    // The loads ran entry 2, Default, C, A, C, Default, entry 1. Default stays out and a repeated
    // entry moves to the front, so the list is entry 1, C, A, entry 2.
    EXPECT_EQ (presets::recent(), juce::StringArray ("F:" + factoryName (1), "U:C", "U:A", "F:" + factoryName (2)));
}

TEST_F (PlatformPresetTest, SteppingFromAPresetOutsideTheListStartsAtEitherEnd)
{
    writeUser ("Last", 10.0f);
    // The identity names a file-bank preset that is not in the step list. A forward step then
    // starts at the first entry, Default, and a backward step at the last, user file "Last".
    platform.setIdentity ({"Somewhere", PresetBank::file, 0}, false);
    platform.step (1);
    EXPECT_EQ (identity().name, "Default");

    platform.setIdentity ({"Somewhere", PresetBank::file, 0}, false);
    platform.step (-1);
    EXPECT_EQ (identity(), (Platform::Identity{"Last", PresetBank::user, 0}));
}

TEST_F (PlatformPresetTest, StepsQueuedBehindAFadeMoveOnFromWhereTheLastOneLanded)
{
    audioBlock();
    // With audio running, the first step waits for its fade and the second queues behind it. The
    // second must move on from entry 1, where the first lands, so the end is entry 2 rather than
    // entry 1.
    platform.step (1);
    platform.step (1);
    EXPECT_EQ (identity().name, "Default") << "waiting for the fade";

    audioBlock();
    probe.tick();
    EXPECT_EQ (identity().name, factoryName (2));
}

//==============================================================================
TEST_F (PlatformPresetTest, PresetForSaveSuggestsANameAndCarriesTheFactoryMeta)
{
    // With Default current, the suggested record is named "My preset" with category "User". Its
    // values include gain but not bypass.
    auto record = platform.presetForSave();
    EXPECT_EQ (record.name, "My preset");
    EXPECT_EQ (record.meta.category, "User");
    EXPECT_TRUE (record.values.contains ("gain"));
    EXPECT_FALSE (record.values.contains ("bypass"));

    // After factory entry 3 loads, the record takes that entry's name, category, tags and
    // description.
    ASSERT_TRUE (platform.loadFactory (3, false));
    record = platform.presetForSave();
    const auto& entry = presets::factoryBank()[3];
    EXPECT_EQ (record.name, entry.name);
    EXPECT_EQ (record.meta.category, entry.category);
    EXPECT_EQ (record.meta.tags, entry.tags);
    EXPECT_EQ (record.meta.description, entry.description);
}

TEST_F (PlatformPresetTest, SavingWhileAChangeIsDeferredSavesThePostChangeValues)
{
    audioBlock();
    // Audio is running, so the gain of 60 waits behind the fade and the default of 40 still shows.
    probe.load (target ("Pending", {{"gain", 60.0}}));
    ASSERT_EQ (value ("gain"), 40.0f) << "the change waits for the fade";

    presets::PresetMeta meta;
    meta.category = "Mix";
    // Saving during the wait stores the post-change gain of 60 and releases the fade. The saved
    // preset becomes the current user identity.
    EXPECT_EQ (platform.saveUserPreset ("Mine", meta, false), presets::saved);

    const auto stored = presets::read (presets::userFile ("Mine"));
    ASSERT_TRUE (stored.has_value());
    EXPECT_FLOAT_EQ ((float) stored->values["gain"], 60.0f);
    EXPECT_EQ (identity(), (Platform::Identity{"Mine", PresetBank::user, 0}));
    EXPECT_FALSE (probe.fadePending()) << "the fade was released";

    // With the last argument false, saving over an existing name returns alreadyExists.
    EXPECT_EQ (platform.saveUserPreset ("Mine", meta, false), presets::alreadyExists);
    setValue ("gain", 55.0f);
    // Saving over rewrites the current user preset's file with gain 55 and keeps the category
    // "Mix" stored there before.
    EXPECT_EQ (platform.saveOverUserPreset(), presets::saved);
    const auto resaved = presets::read (presets::userFile ("Mine"));
    ASSERT_TRUE (resaved.has_value());
    EXPECT_FLOAT_EQ ((float) resaved->values["gain"], 55.0f);
    EXPECT_EQ (resaved->meta.category, "Mix") << "the stored meta is kept";

    // Saving over is refused with illegalName unless the identity is in the user bank, even when a
    // user file "Mine" exists.
    platform.setIdentity ({factoryName (2), PresetBank::factory, 0}, false);
    EXPECT_EQ (platform.saveOverUserPreset(), presets::illegalName);
    platform.setIdentity ({"Mine", PresetBank::file, 0}, false);
    EXPECT_EQ (platform.saveOverUserPreset(), presets::illegalName);
}

TEST_F (PlatformPresetTest, ExportsNameTheFileAndOnlyTheUserFolderChangesTheIdentity)
{
    home.outside().createDirectory();
    // Exporting to "Export.txt" writes "Export.brimel" under the name "Export". An export outside
    // the user folder leaves the identity at Default.
    ASSERT_TRUE (platform.writePresetFile (home.outside().getChildFile ("Export.txt")));
    const auto exported = presets::read (home.outside().getChildFile ("Export.brimel"));
    ASSERT_TRUE (exported.has_value());
    EXPECT_EQ (exported->name, "Export");
    EXPECT_EQ (identity().name, "Default");

    // A file written into the user folder becomes the current user preset, named after the file.
    ASSERT_TRUE (platform.writePresetFile (presets::userFolder().getChildFile ("Kept.brimel")));
    EXPECT_EQ (identity(), (Platform::Identity{"Kept", PresetBank::user, 0}));
}

TEST_F (PlatformPresetTest, RenamingAndDeletingTheCurrentPresetFixTheIdentity)
{
    writeUser ("Old", 20.0f);
    writeUser ("Other", 30.0f);
    ASSERT_TRUE (platform.loadUserPreset ("Old"));

    // Renaming a preset with no file fails. Renaming the current preset carries the identity to
    // the new name.
    EXPECT_FALSE (platform.renameUserPreset ("Missing", "Whatever"));
    ASSERT_TRUE (platform.renameUserPreset ("Old", "New"));
    EXPECT_EQ (identity(), (Platform::Identity{"New", PresetBank::user, 0}));

    ASSERT_TRUE (platform.renameUserPreset ("Other", "Else"));
    EXPECT_EQ (identity().name, "New") << "renaming another preset leaves the identity";

    // Deleting another preset leaves the identity alone. Deleting the current one keeps its name
    // but moves it to the file bank, and a second delete of the same name fails.
    ASSERT_TRUE (platform.deleteUserPreset ("Else"));
    EXPECT_EQ (identity(), (Platform::Identity{"New", PresetBank::user, 0}));

    ASSERT_TRUE (platform.deleteUserPreset ("New"));
    EXPECT_EQ (identity(), (Platform::Identity{"New", PresetBank::file, 0})) << "the name stays on screen";
    EXPECT_FALSE (platform.deleteUserPreset ("New"));
}

TEST_F (PlatformPresetTest, RenamingTheCurrentPresetRenamesTheSlotsCapturedUnderIt)
{
    writeUser ("Old", 20.0f);
    ASSERT_TRUE (platform.loadUserPreset ("Old"));
    platform.selectSlot (1); // both slots now hold "Old"

    // Both slots captured "Old". The rename must update the identity held in each slot, not just
    // the one shown.
    ASSERT_TRUE (platform.renameUserPreset ("Old", "New"));
    for (int slot : { 0, 1 })
    {
        platform.selectSlot (slot);
        EXPECT_EQ (identity().name, "New") << "slot " << slot << " followed the rename";
        EXPECT_EQ (identity().bank, PresetBank::user) << "slot " << slot;
    }
}

TEST_F (PlatformPresetTest, MetaUpdatesKeepValuesAndIdentityAndAlwaysBroadcast)
{
    // Counts broadcasts from platform.changes to show that a meta update notifies listeners.
    struct Counter : juce::ChangeListener
    {
        int count = 0;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    } editor;
    platform.changes.addChangeListener (&editor);

    writeUser ("Mine", 20.0f);
    presets::PresetMeta meta;
    // The tags "#Warm", "warm" and " Bus " are stored as "warm" and "bus": lowercased, trimmed,
    // with the '#' dropped and the duplicate merged.
    meta.tags = {"#Warm", "warm", " Bus "};
    EXPECT_TRUE (platform.updateUserPresetMeta ("Mine", meta));
    EXPECT_FALSE (platform.updateUserPresetMeta ("Missing", meta));

    // The broadcast arrives asynchronously, so messages are run until the listener has counted at
    // least one.
    keldor::test::runMessagesUntil ([&] { return editor.count >= 1; });
    EXPECT_GE (editor.count, 1);
    platform.changes.removeChangeListener (&editor);

    const auto stored = presets::read (presets::userFile ("Mine"));
    ASSERT_TRUE (stored.has_value());
    EXPECT_EQ (stored->meta.tags, juce::StringArray ("warm", "bus"));
    EXPECT_FLOAT_EQ ((float) stored->values["gain"], 20.0f);
    // Updating meta leaves gain at 20 in the file and does not load the preset, so the identity
    // stays Default.
    EXPECT_EQ (identity().name, "Default");
}

} // namespace

// Names a user may give a preset file by hand: not their own legal form, yet harmless.
TEST_F (PlatformPresetTest, PresetFilesWithUncommonNamesAreFullMembersOfTheLibrary)
{
    // Each name is written as a file under exactly that name, not a legal form of it. Every step
    // below must then work on that same file.
    const juce::String names[] = { "Vox #2", "Drums, room", "Lead@home", "Pad; wide", " Lead" };
    const auto folder = presets::userFolder();
    // The trash is looked for under the test home, in a "files" folder for content and an "info"
    // folder for a .trashinfo entry with a Path= line.
    const auto trash = home.home().getChildFile (".local/share/Trash");

    for (const auto& name : names)
    {
        SCOPED_TRACE (("\"" + name + "\"").toStdString());
        const auto file = folder.getChildFile (name + ".brimel");
        writeUser (name, 12.0f);
        ASSERT_TRUE (file.existsAsFile()) << "written under its own name";

        // Listed and loaded, under the name of its file.
        juce::StringArray listed;
        for (const auto& f : presets::listUserFiles())
            listed.add (f.getFileNameWithoutExtension());
        EXPECT_TRUE (listed.contains (name));
        EXPECT_TRUE (presets::isUserFile (file));

        ASSERT_TRUE (platform.loadUserPreset (name));
        EXPECT_EQ (identity(), (Platform::Identity { name, PresetBank::user, 0 }));
        EXPECT_EQ (value ("gain"), 12.0f);
        // Loading puts the preset first in the recents, as "U:" plus its file name.
        EXPECT_EQ (presets::recent()[0], "U:" + name);

        // Saved over in its own file, never in a second one.
        setValue ("gain", 15.0f);
        ASSERT_EQ (platform.saveOverUserPreset(), presets::saved);
        EXPECT_NEAR ((double) presets::read (file)->values["gain"], 15.0, 1.0e-4);
        // A single user file after saving over shows the save reused the uncommon file name rather
        // than writing a legal-form copy.
        EXPECT_EQ (presets::listUserFiles().size(), 1);
        EXPECT_EQ (identity().name, name);

        // Deleted to the Trash, where desktop tools can put it back.
        presets::setFavourites ({ "U:" + name });
        // The full path is taken before the delete, because the trash info's Path= line must match
        // where the file was.
        const auto path = file.getFullPathName();
        ASSERT_TRUE (platform.deleteUserPreset (name));
        EXPECT_FALSE (file.exists());
        EXPECT_EQ (identity(), (Platform::Identity { name, PresetBank::file, 0 }));
        // Deleting drops the preset's favourite, and the file's content arrives in the trash with
        // its last gain of 15.
        EXPECT_TRUE (presets::favourites().isEmpty());
        EXPECT_NEAR ((double) presets::read (trash.getChildFile ("files/" + name + ".brimel"))->values["gain"], 15.0, 1.0e-4);
        const auto info = trash.getChildFile ("info/" + name + ".brimel.trashinfo").loadFileAsString();
        EXPECT_TRUE (info.contains ("\nPath=" + keldor::trashInfoPath (juce::File (path)) + "\n")) << info;

        // Exported into the folder under that name it is the current preset again; renamed to
        // a name the user types, it takes that name's legal form, with its favourite.
        ASSERT_TRUE (platform.writePresetFile (file));
        // Writing back into the user folder under the old file name makes it the current user
        // preset again.
        EXPECT_EQ (identity(), (Platform::Identity { name, PresetBank::user, 0 }));
        presets::setFavourites ({ "U:" + name });

        // Renaming to the same name keeps the file where it is, rather than moving it to a legal
        // form.
        ASSERT_TRUE (platform.renameUserPreset (name, name)) << "confirming the old name keeps it";
        EXPECT_TRUE (file.existsAsFile());

        // A new typed name takes its legal form for the file, the identity and the favourite entry
        // alike.
        ASSERT_TRUE (platform.renameUserPreset (name, name + " #B"));
        const auto renamed = presets::legalName (name + " #B");
        EXPECT_FALSE (file.exists());
        EXPECT_NEAR ((double) presets::read (presets::userFile (renamed))->values["gain"], 15.0, 1.0e-4);
        EXPECT_EQ (identity(), (Platform::Identity { renamed, PresetBank::user, 0 }));
        EXPECT_EQ (presets::favourites(), juce::StringArray ("U:" + renamed));

        // Deleting the renamed preset empties the folder, so the next name's single-file check
        // starts clean.
        ASSERT_TRUE (platform.deleteUserPreset (renamed));
        EXPECT_TRUE (presets::listUserFiles().isEmpty());
    }
}

// Saving under a typed name that is exactly a preset already in the folder is a save over it
// (with the replace question first); any other typed name takes its legal form.
TEST_F (PlatformPresetTest, SavingUnderTheExactNameOfAnUncommonFileSavesOverIt)
{
    // "Vox #2" exists as a file under exactly that name, and gain then moves to 20 so the save can
    // be seen.
    writeUser ("Vox #2", 12.0f);
    setValue ("gain", 20.0f);

    // An exact match to an existing file counts as saving over it. Without permission to replace
    // it the save returns alreadyExists, and with permission it writes gain 20 into that same
    // file.
    EXPECT_EQ (platform.saveUserPreset ("Vox #2", {}, false), presets::alreadyExists);
    EXPECT_EQ (platform.saveUserPreset ("Vox #2", {}, true), presets::saved);
    EXPECT_EQ (identity(), (Platform::Identity { "Vox #2", PresetBank::user, 0 }));
    EXPECT_NEAR ((double) presets::read (presets::userFile ("Vox #2"))->values["gain"], 20.0, 1.0e-4);

    // "Vox #3" matches no file, so it takes the legal form "Vox 3" and a second file appears.
    EXPECT_EQ (platform.saveUserPreset ("Vox #3", {}, false), presets::saved);
    EXPECT_EQ (identity(), (Platform::Identity { "Vox 3", PresetBank::user, 0 }));
    EXPECT_EQ (presets::listUserFiles().size(), 2);
}

// Every preset operation that fails on the disk leaves one line in the log saying what and where.
TEST_F (PlatformPresetTest, FailedPresetOperationsAreLogged)
{
    const auto folder = presets::userFolder();
    // Broken.brimel is plain text. Blocked.brimel is a directory with a file inside, so nothing
    // can replace it with a preset file.
    const auto broken = folder.getChildFile ("Broken.brimel");
    ASSERT_TRUE (broken.replaceWithText ("not a preset"));
    ASSERT_TRUE (folder.getChildFile ("Blocked.brimel").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("Blocked.brimel/inside").replaceWithText ("a folder in the way"));
    // Paths are put in the shortened form the log writes, so the expected lines can be compared
    // exactly.
    const auto where = [] (const juce::File& f) { return halvik::log::abbreviatePath (f.getFullPathName()); };

    struct Case
    {
        const char* what;
        std::function<bool()> fails;
        juce::String line;
    };

    // Each case's lambda returns true when its operation failed and pairs with the one log line
    // expected from it. The step case fails when stepping back does not end on Broken.
    const Case cases[] = {
        { "load", [&] { return !platform.loadUserPreset ("Broken"); }, "Preset file refused: " + where (broken) },
        { "step", [&] { platform.step (-1); return identity().name != "Broken"; }, "Preset file refused: " + where (broken) },
        { "rename", [&] { return !platform.renameUserPreset ("Broken", "Fixed"); },
          "Preset could not be renamed, its file is refused: " + where (broken) },
        { "details", [&] { return !platform.updateUserPresetMeta ("Broken", {}); },
          "Preset details could not be changed, its file is refused: " + where (broken) },
        { "save over", [&] { return platform.saveUserPreset ("Blocked", {}, true) == presets::cannotWrite; },
          "Preset file could not be written: " + where (folder.getChildFile ("Blocked.brimel"))
              + " (the temporary file could not replace it: Is a directory)" },
        { "export", [&] { return !platform.writePresetFile (home.outside().getChildFile ("Missing/Export.brimel")); },
          "Preset file could not be written: " + where (home.outside().getChildFile ("Missing/Export.brimel"))
              + " (its folder is missing)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The log is read before and after the operation, and the added text is compared after
        // skipping its first 20 characters, with one trailing newline. One added line is therefore
        // required.
        const auto before = halvik::log::logFile().loadFileAsString();
        ASSERT_TRUE (c.fails());
        const auto added = halvik::log::logFile().loadFileAsString().substring (before.length());
        EXPECT_EQ (added.substring (20), c.line + "\n");
    }

    // The whole folder blocked by a file: a save cannot even create it.
    ASSERT_TRUE (folder.deleteRecursively());
    // The user folder is replaced by a plain file, so a save cannot create the folder and logs
    // that instead.
    ASSERT_TRUE (folder.replaceWithText ("in the way"));
    const auto before = halvik::log::logFile().loadFileAsString();
    EXPECT_EQ (platform.saveUserPreset ("New", {}, false), presets::cannotWrite);
    EXPECT_EQ (halvik::log::logFile().loadFileAsString().substring (before.length()).substring (20),
               "Preset folder could not be created: " + where (folder) + "\n");
}

// A session holding a user preset whose file name is uncommon but harmless: what the host saves
// from one instance and restores into another names the same user preset, and quick save in the
// new instance writes over that file.
TEST_F (PlatformPresetTest, ASessionRestoresAUserPresetWithAnUncommonNameAsThatUserPreset)
{
    // A home folder's mark in a path; no legal form of a typed name; quoted in the session's XML;
    // odd, yet one file-name component all the same.
    juce::StringArray names{"~Lead", "~", "~~Pad", "Lead~"};
    // The names cover a '~' in various positions, leading or blank spaces, punctuation, characters
    // XML must quote, dot names and a backslash.
    names.addArray ({" Lead", "  ", "#1 Bus", ",Room", "@home", ";wide"});
    names.addArray ({"Vox #2", ":*^|?", "Say \"hi\" <R&B>"});
    names.addArray ({".", "..", ".Hidden", "Lead.", "a\\b"});

    for (const auto& name : names)
    {
        SCOPED_TRACE (("\"" + name + "\"").toStdString());
        writeUser (name, 12.0f);
        ASSERT_TRUE (platform.loadUserPreset (name));
        ASSERT_EQ (identity(), (Platform::Identity{name, PresetBank::user, 0}));

        juce::MemoryBlock session;
        // The session saved by this processor is restored into a fresh BrimelProcessor. The name
        // and the user bank must survive the trip.
        processor.getStateInformation (session);

        BrimelProcessor reopened;
        reopened.setStateInformation (session.getData(), (int) session.getSize());
        EXPECT_EQ (reopened.platform.currentPresetName(), name);
        EXPECT_EQ (reopened.platform.currentBank(), PresetBank::user);

        juce::MemoryBlock again;
        reopened.getStateInformation (again);
        // The reopened instance must save the session back byte for byte.
        EXPECT_EQ (again, session) << "the session is saved back as it came";

        auto* gain = reopened.parameters.getParameter ("gain");
        // The gain is set through the host's normalised value, so saving over writes 15 into the
        // file with the uncommon name.
        gain->setValueNotifyingHost (gain->convertTo0to1 (15.0f));
        EXPECT_EQ (reopened.platform.saveOverUserPreset(), presets::saved);
        EXPECT_NEAR ((double) presets::read (presets::userFile (name))->values["gain"], 15.0, 1.0e-4);
        EXPECT_EQ (presets::listUserFiles().size(), 1) << "saved over its own file, never a second one";

        // The file is removed so that the next name's one-file check starts from an empty folder.
        ASSERT_TRUE (presets::userFile (name).deleteFile());
    }
}
