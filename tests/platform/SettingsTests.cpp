#include "platform/CrossProcessLock.h"
#include "platform/Log.h"
#include "platform/Settings.h"
#include "platform/SettingsFile.h"
#include "tests/platform/ScopedConfigHome.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <map>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace settings = halvik::settings;
namespace keys = halvik::settings::keys;

/** Reads the file on disk with an object of its own, as another process would. */
juce::String onDisk (const juce::String& key)
{
    juce::PropertiesFile other (settings::file(), settings::options());
    return other.getValue (key, "<absent>");
}

/** Changes the file on disk behind the shared object's back, as another process would. */
void writeBehind (const juce::String& key, const juce::String& value)
{
    juce::PropertiesFile other (settings::file(), settings::options());
    other.setValue (key, value);
}

/** The log's messages, without their time stamps. */
juce::StringArray logMessages()
{
    juce::StringArray lines;
    halvik::log::logFile().readLines (lines);
    lines.removeEmptyStrings (false);

    for (auto& line : lines)
        line = line.substring (20);

    return lines;
}

/** Waits for a file another process creates; false after a generous guard time. */
bool waitForFile (const juce::File& file)
{
    const auto giveUp = juce::Time::getMillisecondCounter() + 60000;

    while (! file.exists() && juce::Time::getMillisecondCounter() < giveUp)
        juce::Thread::sleep (5);

    return file.exists();
}

const juce::String failedSaveLine = "Settings could not be saved (";
const juce::String savedAgainLine = "Settings saved again: $XDG_CONFIG_HOME/Halvik DSP/BRIMEL/settings.xml";
const juce::String unreadableLine = "Settings could not be read: $XDG_CONFIG_HOME/Halvik DSP/BRIMEL/settings.xml";
const juce::String keptLine = "Settings file that could not be read kept as: "
                              "$XDG_CONFIG_HOME/Halvik DSP/BRIMEL/settings.damaged.xml";

/** The values as the framework's own reader reads the file. */
std::map<juce::String, juce::String> frameworkValues (const juce::File& file)
{
    juce::PropertiesFile framework (file, settings::options());
    std::map<juce::String, juce::String> values;
    for (int i = 0; i < framework.getAllProperties().size(); ++i)
        values[framework.getAllProperties().getAllKeys()[i]] = framework.getAllProperties().getAllValues()[i];
    return values;
}

/** The values the shared settings object reads from the file, by the keys the framework finds. */
std::map<juce::String, juce::String> ourValues (const std::map<juce::String, juce::String>& keysFrom)
{
    std::map<juce::String, juce::String> values;
    for (const auto& entry : keysFrom)
        values[entry.first] = settings::getText (entry.first);
    return values;
}

mode_t permissionsOf (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode & 07777 : 0;
}

/** Files the save left in a folder, beside the expected ones (a temporary file left behind). */
juce::StringArray fileNamesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                juce::File::FollowSymlinks::no))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

TEST (Settings, LivesInTheXdgConfigFolderUnderMakerAndProduct)
{
    testing_helpers::ScopedConfigHome home;
    const auto expected = home.folder.getChildFile ("Halvik DSP/BRIMEL/settings.xml");

    EXPECT_EQ (settings::file(), expected);
    EXPECT_EQ (settings::folder(), expected.getParentDirectory());

    const auto o = settings::options();
    EXPECT_EQ (o.millisecondsBeforeSaving, 0);
    EXPECT_EQ (o.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_FALSE (o.ignoreCaseOfKeyNames);

    // The cross-process lock lies beside the file, where no other local user can create it
    // first, and it is the user's alone.
    EXPECT_EQ (o.processLock, nullptr) << "not the framework's lock in a folder all users share";
    EXPECT_EQ (settings::lockFile(), expected.getSiblingFile ("settings.lock"));

    settings::setValue (keys::tooltips, false);
    struct stat info {};
    ASSERT_EQ (::stat (settings::lockFile().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISREG (info.st_mode));
    EXPECT_EQ (info.st_mode & 077, 0u);
}

TEST (Settings, EveryKeyReadsItsDefaultWithoutAFile)
{
    testing_helpers::ScopedConfigHome home;

    EXPECT_TRUE (settings::getBool (keys::tooltips));
    EXPECT_TRUE (settings::getBool (keys::checkForUpdates));
    EXPECT_FALSE (settings::getBool (keys::showHiddenPresets));
    EXPECT_FALSE (settings::getBool (keys::presetKeepOpen));
    EXPECT_FALSE (settings::getBool (settings::criticalShownKey ("1.2.0")));
    EXPECT_EQ (settings::criticalShownKey ("1.2.0"), "criticalShown_1.2.0");
    EXPECT_EQ (settings::getText (keys::lastUpdateCheck), "0");
    EXPECT_EQ (settings::getText (keys::updateUrl), juce::String (settings::defaultUpdateUrl));
    EXPECT_TRUE (juce::String (settings::defaultUpdateUrl).startsWith ("https://"));
    EXPECT_TRUE (juce::String (settings::defaultUpdateUrl).endsWith ("/updates/brimel.json"));

    for (const auto* list : { keys::recentPresets, keys::favourites, keys::hiddenPresets })
        EXPECT_TRUE (settings::getList (list).isEmpty()) << list;

    EXPECT_FALSE (settings::file().exists()) << "reading alone writes nothing";
}

TEST (Settings, EveryChangeIsOnDiskAtOnce)
{
    testing_helpers::ScopedConfigHome home;

    settings::setValue (keys::tooltips, false);
    EXPECT_EQ (onDisk (keys::tooltips), "0");
    EXPECT_FALSE (settings::getBool (keys::tooltips));

    settings::setValue (keys::lastUpdateCheck, juce::String (1234567890123LL));
    EXPECT_EQ (onDisk (keys::lastUpdateCheck), "1234567890123");

    const auto xml = juce::parseXML (settings::file());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PROPERTIES");
    EXPECT_EQ (xml->getNumChildElements(), 2);
}

TEST (Settings, AFileOfTheFrameworksWriterReadsAlikeAndOursReadsAlikeInTheFramework)
{
    testing_helpers::ScopedConfigHome home;

    // The framework stores a value that parses as XML as an element of its own.
    const juce::StringPairArray values = []
    {
        juce::StringPairArray v;
        v.set (keys::favourites, "U:a\nF:Vocal - Smooth Lead");
        v.set (keys::tooltips, "0");
        v.set ("element", "<a b=\"1\"><c/></a>");
        v.set ("text", "1 < 2 & \"quoted\" \t\u00e9");
        return v;
    }();
    for (int i = 0; i < values.size(); ++i)
        writeBehind (values.getAllKeys()[i], values.getAllValues()[i]);
    ASSERT_TRUE (settings::file().loadFileAsString().contains ("<a b=\"1\">"));

    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ (settings::getText (values.getAllKeys()[i]), onDisk (values.getAllKeys()[i]));
    EXPECT_FALSE (settings::getBool (keys::tooltips));

    settings::setValue (keys::presetKeepOpen, true);
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ (onDisk (values.getAllKeys()[i]), settings::getText (values.getAllKeys()[i]));
    EXPECT_EQ (onDisk (keys::presetKeepOpen), "1");
    EXPECT_TRUE (logMessages().isEmpty()) << logMessages().joinIntoString ("\n");
}

TEST (Settings, AnUnreadableFileGivesTheDefaultsAndIsKeptWhenAChangeReplacesIt)
{
    // Each is a regular file that may hold the user's settings, damaged: never overwritten.
    const std::pair<const char*, juce::String> cases[] = {
        {"larger than a settings file can be",
         "<PROPERTIES><VALUE name=\"tooltips\" val=\"0\"/><VALUE name=\"x\" val=\"" +
             juce::String::repeatedString ("x", (int) halvik::settings::maxFileBytes) + "\"/></PROPERTIES>"},
        {"another document", "<PRESET tooltips=\"0\"/>"},
        {"cut off", "<PROPERTIES><VALUE name=\"tooltips\" val=\"0\"/>"},
        {"empty", ""},
    };

    for (const auto& [name, text] : cases)
    {
        SCOPED_TRACE (name);
        testing_helpers::ScopedConfigHome home;
        ASSERT_TRUE (settings::folder().createDirectory());
        ASSERT_TRUE (text.isEmpty() ? settings::file().create().wasOk() : settings::file().replaceWithText (text));

        EXPECT_TRUE (settings::getBool (keys::tooltips));
        EXPECT_EQ (logMessages(), juce::StringArray (unreadableLine));
        EXPECT_TRUE (settings::file().loadFileAsString() == text) << "reading alone writes nothing";

        settings::setList (keys::favourites, {"U:new"});
        EXPECT_TRUE (settings::damagedCopyOf (settings::file()).existsAsFile());
        EXPECT_TRUE (settings::damagedCopyOf (settings::file()).loadFileAsString() == text) << "kept whole";
        EXPECT_EQ (onDisk (keys::favourites), "U:new");
        EXPECT_EQ (onDisk (keys::tooltips), "<absent>");
        EXPECT_EQ (logMessages(), juce::StringArray (unreadableLine, keptLine));

        // Read again once written: the next change neither logs nor moves anything.
        settings::setValue (keys::tooltips, false);
        EXPECT_EQ (onDisk (keys::favourites), "U:new");
        EXPECT_EQ (logMessages().size(), 2);
    }
}

TEST (Settings, AChangeThatWouldPassTheSizeLimitStaysInMemoryAndNeverMakesTheFileUnreadable)
{
    testing_helpers::ScopedConfigHome home;
    settings::setValue (keys::tooltips, false);

    // Written as four bytes each.
    const auto big = juce::String::repeatedString (">", halvik::settings::maxValueBytes);
    settings::setValue ("big", big);
    EXPECT_TRUE (settings::getText ("big") == big);
    EXPECT_EQ (onDisk ("big"), "<absent>");
    EXPECT_EQ (onDisk (keys::tooltips), "0");

    settings::setValue ("big", "small");
    EXPECT_EQ (onDisk ("big"), "small");
    EXPECT_FALSE (settings::damagedCopyOf (settings::file()).exists());

    const auto lines = logMessages();
    ASSERT_EQ (lines.size(), 2) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines[0].startsWith (failedSaveLine + "it would be larger than a settings file can be)")) << lines[0];
    EXPECT_EQ (lines[1], savedAgainLine);
}

TEST (Settings, ListsAreJoinedByLineFeedsAndBlankEntriesAreDropped)
{
    testing_helpers::ScopedConfigHome home;

    writeBehind (keys::recentPresets, "F:Vocal - Smooth Lead\n\nU:Mine\n  \nF:Default\n");
    EXPECT_EQ (settings::getList (keys::recentPresets),
               juce::StringArray ({ "F:Vocal - Smooth Lead", "U:Mine", "F:Default" }));

    settings::setList (keys::favourites, { "U:a", "", "F:b", " " });
    EXPECT_EQ (onDisk (keys::favourites), "U:a\nF:b");

    settings::editList (keys::favourites, [] (juce::StringArray& list) { list.insert (0, "U:c"); });
    EXPECT_EQ (settings::getList (keys::favourites), juce::StringArray ({ "U:c", "U:a", "F:b" }));
}

TEST (Settings, ReleasedAtGuiShutdownAndReadAgainOnNextUse)
{
    testing_helpers::ScopedConfigHome home;

    settings::setValue (keys::presetKeepOpen, true);
    writeBehind (keys::hiddenPresets, "Bass - Upright");

    // The live object keeps what it read; it is not re-read on every call.
    EXPECT_TRUE (settings::getList (keys::hiddenPresets).isEmpty());

    // What the framework does when its GUI support shuts down with the last wrapper.
    juce::DeletedAtShutdown::deleteAll();

    EXPECT_EQ (settings::getList (keys::hiddenPresets), juce::StringArray ({ "Bass - Upright" }));
    EXPECT_TRUE (settings::getBool (keys::presetKeepOpen));

    // A second round works the same way: the new object got a releaser of its own.
    writeBehind (keys::hiddenPresets, "Keys - Organ Glue");
    juce::DeletedAtShutdown::deleteAll();
    EXPECT_EQ (settings::getList (keys::hiddenPresets), juce::StringArray ({ "Keys - Organ Glue" }));

    writeBehind (keys::tooltips, "0");
    settings::release();
    EXPECT_FALSE (settings::getBool (keys::tooltips));
}

TEST (Settings, AChangeNeverWritesBackStaleValuesOfOtherKeys)
{
    testing_helpers::ScopedConfigHome home;

    settings::setList (keys::favourites, { "U:mine" });
    writeBehind (keys::favourites, "U:mine\nF:theirs");
    writeBehind (keys::checkForUpdates, "0");

    settings::setValue (keys::tooltips, false);
    EXPECT_EQ (onDisk (keys::favourites), "U:mine\nF:theirs");
    EXPECT_EQ (onDisk (keys::checkForUpdates), "0");

    // A list edit works on the freshest list, not on the one this process read last.
    writeBehind (keys::favourites, "U:mine\nF:theirs\nF:more");
    settings::editList (keys::favourites, [] (juce::StringArray& list) { list.removeString ("U:mine"); });
    EXPECT_EQ (onDisk (keys::favourites), "F:theirs\nF:more");

    // A key another process removed stays removed.
    {
        juce::PropertiesFile other (settings::file(), settings::options());
        other.removeValue (keys::checkForUpdates);
    }
    settings::setValue (keys::presetKeepOpen, true);
    EXPECT_EQ (onDisk (keys::checkForUpdates), "<absent>");
    EXPECT_TRUE (settings::getBool (keys::checkForUpdates));
}

TEST (Settings, AFailedSaveKeepsTheChangeAndTheNextChangeWritesIt)
{
    testing_helpers::ScopedConfigHome home;

    // A folder where the file should be makes every save fail.
    ASSERT_TRUE (settings::file().createDirectory());
    settings::setValue (keys::tooltips, false);
    settings::setValue (keys::favourites, "U:kept");
    EXPECT_FALSE (settings::getBool (keys::tooltips));
    EXPECT_EQ (settings::getList (keys::favourites), juce::StringArray ({ "U:kept" }));

    // Logged once for the whole run of failures, not once per change (a folder cannot be read
    // either, and says so once).
    ASSERT_EQ (logMessages().size(), 2) << logMessages().joinIntoString ("\n");
    EXPECT_EQ (logMessages()[0], unreadableLine);
    EXPECT_TRUE (logMessages()[1].startsWith (failedSaveLine + "the temporary file could not replace it: Is a directory)"))
        << logMessages()[1];

    ASSERT_TRUE (settings::file().deleteRecursively());
    settings::setValue (keys::presetKeepOpen, true);

    EXPECT_EQ (onDisk (keys::favourites), "U:kept");
    EXPECT_EQ (onDisk (keys::presetKeepOpen), "1");
    EXPECT_EQ (onDisk (keys::tooltips), "0");
    ASSERT_EQ (logMessages().size(), 3);
    EXPECT_EQ (logMessages()[2], savedAgainLine);
}

TEST (Settings, ALockHeldByAnotherProcessFailsTheSaveVisiblyAndLosesNothing)
{
    testing_helpers::ScopedConfigHome home;
    settings::setValue (keys::tooltips, false);

    const auto ready = home.folder.getChildFile ("peer-holds-the-lock");
    const auto go = home.folder.getChildFile ("peer-may-go");
    juce::ChildProcess peer;
    ASSERT_TRUE (peer.start (juce::StringArray { BRIMEL_SETTINGS_PEER, "hold", ready.getFullPathName(),
                                                 go.getFullPathName() },
                             0));
    ASSERT_TRUE (waitForFile (ready));

    // Each change waits for the lock, gives up, and keeps its value in memory only.
    settings::setList (keys::favourites, { "U:kept" });
    settings::setValue (keys::presetKeepOpen, true);

    EXPECT_EQ (settings::getList (keys::favourites), juce::StringArray ({ "U:kept" }));
    EXPECT_TRUE (settings::getBool (keys::presetKeepOpen));
    EXPECT_EQ (onDisk (keys::favourites), "<absent>");
    EXPECT_EQ (onDisk (keys::presetKeepOpen), "<absent>");
    EXPECT_EQ (onDisk (keys::tooltips), "0");

    const auto lines = logMessages();
    ASSERT_EQ (lines.size(), 1);
    EXPECT_EQ (lines[0], failedSaveLine + "settings.lock is held by another process): "
                             "$XDG_CONFIG_HOME/Halvik DSP/BRIMEL/settings.xml; "
                             "the changes are kept and saved with the next change");

    ASSERT_TRUE (go.create());
    ASSERT_TRUE (peer.waitForProcessToFinish (60000));
    EXPECT_EQ (peer.getExitCode(), 0u);

    // The other process changed the file meanwhile; the next save keeps its change too.
    writeBehind (keys::hiddenPresets, "Bass - Upright");

    // GUI shutdown saves what is pending, re-reading first.
    juce::DeletedAtShutdown::deleteAll();

    EXPECT_EQ (onDisk (keys::favourites), "U:kept");
    EXPECT_EQ (onDisk (keys::presetKeepOpen), "1");
    EXPECT_EQ (onDisk (keys::tooltips), "0");
    EXPECT_EQ (onDisk (keys::hiddenPresets), "Bass - Upright");
    EXPECT_EQ (logMessages(), juce::StringArray (lines[0], savedAgainLine));
}

/** Another process's hold on the settings lock, taken here through a descriptor of its own. */
std::unique_ptr<halvik::CrossProcessLock> holdSettingsLock()
{
    settings::folder().createDirectory();
    return std::make_unique<halvik::CrossProcessLock> (settings::lockFile(), 0);
}

/** A host's thread never waits on another process for more than a few tens of milliseconds. The
    same work with the lock free, measured beside it in the same run, carries the machine's load:
    this much on top of it still tells the old wait of seconds apart at any load. */
constexpr double changeBoundMs = 500.0;

template <typename Work>
double millisecondsTaken (Work&& work)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    work();
    return juce::Time::getMillisecondCounterHiRes() - start;
}

TEST (Settings, AChangeWaitingForTheLockReturnsAtOnceAndIsSavedWhenTheLockIsFree)
{
    testing_helpers::ScopedConfigHome home;
    settings::setValue (keys::tooltips, false); // the message thread's object, with its retries

    const auto withTheLockFree = millisecondsTaken (
        []
        {
            settings::setList (keys::recentPresets, { "U:recent" });
            settings::editList (keys::recentPresets, [] (juce::StringArray& list) { list.add ("U:other"); });
        });

    auto other = holdSettingsLock();
    ASSERT_TRUE (other->isHeld());

    const auto withTheLockHeld = millisecondsTaken (
        []
        {
            settings::setList (keys::favourites, { "U:kept" });
            settings::editList (keys::favourites, [] (juce::StringArray& list) { list.add ("U:second"); });
        });
    EXPECT_LT (withTheLockHeld, withTheLockFree + 2 * changeBoundMs);

    EXPECT_EQ (settings::getList (keys::favourites), juce::StringArray ({ "U:kept", "U:second" }));
    EXPECT_EQ (onDisk (keys::favourites), "<absent>");

    // Meanwhile the other process changes the file; the retry keeps its change and adds ours.
    writeBehind (keys::hiddenPresets, "Bass - Upright");
    other.reset();

    // No further change is needed: the message thread tries again once the lock is free.
    const auto giveUp = juce::Time::getMillisecondCounter() + 60000;
    while (onDisk (keys::favourites) == "<absent>" && juce::Time::getMillisecondCounter() < giveUp)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    EXPECT_EQ (onDisk (keys::favourites), "U:kept\nU:second");
    EXPECT_EQ (onDisk (keys::hiddenPresets), "Bass - Upright");
    EXPECT_EQ (onDisk (keys::tooltips), "0");
}

TEST (Settings, ChangesThatCannotBeSavedWhenTheObjectGoesAreSavedByTheNextUse)
{
    testing_helpers::ScopedConfigHome home;
    settings::setValue (keys::showHiddenPresets, true);
    settings::editList (keys::recentPresets, [] (juce::StringArray& list) { list.add ("U:recent"); });
    const auto withTheLockFree = millisecondsTaken ([] { settings::release(); });

    auto other = holdSettingsLock();
    ASSERT_TRUE (other->isHeld());

    settings::setValue (keys::presetKeepOpen, true);
    settings::editList (keys::favourites, [] (juce::StringArray& list) { list.add ("U:ours"); });
    // As at GUI shutdown or module unload.
    EXPECT_LT (millisecondsTaken ([] { settings::release(); }), withTheLockFree + changeBoundMs);

    const auto handedOver = settings::folder().findChildFiles (juce::File::findFiles, false, "settings.pending-*.xml");
    ASSERT_EQ (handedOver.size(), 1);
    EXPECT_EQ (onDisk (keys::presetKeepOpen), "<absent>");
    EXPECT_TRUE (logMessages().contains ("Settings changes left for the next save: $XDG_CONFIG_HOME/Halvik DSP/BRIMEL/"
                                         + handedOver[0].getFileName()))
        << logMessages().joinIntoString ("\n");

    // Meanwhile the other process changes the file, the same list included.
    writeBehind (keys::tooltips, "0");
    writeBehind (keys::favourites, "U:theirs");
    other.reset();

    // The next use (in this process or the next one) saves what was handed over, over theirs.
    EXPECT_TRUE (settings::getBool (keys::presetKeepOpen));
    EXPECT_EQ (onDisk (keys::presetKeepOpen), "1");
    EXPECT_EQ (onDisk (keys::tooltips), "0");
    EXPECT_EQ (onDisk (keys::favourites), "U:theirs\nU:ours");
    EXPECT_FALSE (handedOver[0].exists());
}

TEST (Settings, AtModuleUnloadAFailedSaveIsWrittenOnlyOverTheFreshestFile)
{
    testing_helpers::ScopedConfigHome home;
    ASSERT_TRUE (settings::lockFile().createDirectory()); // no process can take the lock now

    const auto ready = home.folder.getChildFile ("peer-has-set-its-value");
    const auto go = home.folder.getChildFile ("peer-may-unload");
    juce::ChildProcess peer;
    ASSERT_TRUE (peer.start (juce::StringArray { BRIMEL_SETTINGS_PEER, "unload", "peerKey", "from the peer",
                                                 ready.getFullPathName(), go.getFullPathName() },
                             0));
    ASSERT_TRUE (waitForFile (ready));
    EXPECT_EQ (onDisk ("peerKey"), "<absent>");

    // Newer values from this process, saved while the peer still holds its unsaved change.
    ASSERT_TRUE (settings::lockFile().deleteRecursively());
    settings::setValue (keys::tooltips, false);
    settings::setList (keys::favourites, { "U:newer" });

    ASSERT_TRUE (go.create());
    ASSERT_TRUE (peer.waitForProcessToFinish (60000));
    EXPECT_EQ (peer.getExitCode(), 0u);

    EXPECT_EQ (onDisk ("peerKey"), "from the peer");
    EXPECT_EQ (onDisk (keys::tooltips), "0");
    EXPECT_EQ (onDisk (keys::favourites), "U:newer");

    const auto lines = logMessages();
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (lines[0].startsWith (failedSaveLine + "cannot open settings.lock (")) << lines[0];
    EXPECT_EQ (lines[1], savedAgainLine);
}

TEST (Settings, AReferenceKeepsTheObjectAliveAcrossGuiShutdown)
{
    testing_helpers::ScopedConfigHome home;
    settings::setValue (keys::tooltips, false);

    {
        const auto held = settings::properties();
        juce::DeletedAtShutdown::deleteAll();

        // The holder still reads the object it was given; later callers get a new one from disk.
        EXPECT_FALSE (held->getBoolValue (keys::tooltips, true));
        const auto fresh = settings::properties();
        EXPECT_NE (fresh, held);
        EXPECT_FALSE (fresh->getBoolValue (keys::tooltips, true));

        writeBehind (keys::tooltips, "1");
        settings::release();
    }

    // A released object never writes again, also when its last holder lets go of it.
    EXPECT_EQ (onDisk (keys::tooltips), "1");
}

TEST (Settings, TwoProcessesChangingTheFileAtOnceLoseNothing)
{
    testing_helpers::ScopedConfigHome home;
    constexpr int peerCount = 60;

    juce::ChildProcess peer;
    ASSERT_TRUE (peer.start (juce::StringArray { BRIMEL_SETTINGS_PEER, "C", juce::String (peerCount) }, 0));

    // Keep changing until the peer is done, so the two processes' changes interleave.
    int ours = 0;
    while (peer.isRunning() || ours < peerCount)
    {
        ++ours;
        settings::editList (keys::favourites, [ours] (juce::StringArray& list) { list.add ("P" + juce::String (ours)); });
        settings::setValue ("Pcount", ours);
    }
    EXPECT_EQ (peer.getExitCode(), 0u);

    settings::release();
    const auto favourites = settings::getList (keys::favourites);
    EXPECT_EQ (favourites.size(), peerCount + ours);

    for (int i = 1; i <= peerCount; ++i)
        EXPECT_TRUE (favourites.contains ("C" + juce::String (i))) << i;
    for (int i = 1; i <= ours; ++i)
        EXPECT_TRUE (favourites.contains ("P" + juce::String (i))) << i;

    EXPECT_EQ (settings::getText ("Ccount"), juce::String (peerCount));
    EXPECT_EQ (settings::getText ("Pcount"), juce::String (ours));
}

TEST (Settings, EveryDamagedFileIsKeptAndTheLogSaysWhereButNeverOverAnotherFile)
{
    testing_helpers::ScopedConfigHome home;
    ASSERT_TRUE (settings::folder().createDirectory());
    const auto kept = [] (int n) { return settings::damagedCopyOf (settings::file(), n); };
    const auto damaged = [] (int round) { return "<PROPERTIES><VALUE name=\"round\" val=\"" + juce::String (round) + "\"/>"; };

    // Damaged again and again, each found by a change of a setting, until every name is taken.
    juce::StringArray expectedLines;
    for (int round = 1; round <= settings::maxDamagedCopies; ++round)
    {
        SCOPED_TRACE (round);
        ASSERT_TRUE (settings::file().replaceWithText (damaged (round)));
        settings::release();

        settings::setValue (keys::tooltips, false);
        EXPECT_EQ (kept (round).loadFileAsString(), damaged (round));
        expectedLines.add ("Settings file that could not be read kept as: "
                           + halvik::log::abbreviatePath (kept (round).getFullPathName()));

        juce::StringArray keptLines;
        for (const auto& line : logMessages())
            if (line.startsWith ("Settings file that could not be read kept as: "))
                keptLines.add (line);
        EXPECT_EQ (keptLines, expectedLines);
    }
    EXPECT_EQ (kept (1).getFileName(), "settings.damaged.xml");
    EXPECT_EQ (kept (2).getFileName(), "settings.damaged.2.xml");
    EXPECT_EQ (onDisk (keys::tooltips), "0");

    // One more: it stays where it is, every kept file stays as it was, and the change waits.
    const auto last = damaged (settings::maxDamagedCopies + 1);
    ASSERT_TRUE (settings::file().replaceWithText (last));
    settings::release();
    settings::setValue (keys::presetKeepOpen, true);

    EXPECT_TRUE (settings::getBool (keys::presetKeepOpen));
    EXPECT_EQ (settings::file().loadFileAsString(), last);
    for (int n = 1; n <= settings::maxDamagedCopies; ++n)
        EXPECT_EQ (kept (n).loadFileAsString(), damaged (n)) << n;
    EXPECT_TRUE (logMessages().contains (failedSaveLine + "the unreadable file cannot be kept under a free name): "
                                         "$XDG_CONFIG_HOME/Halvik DSP/BRIMEL/settings.xml; "
                                         "the changes are kept and saved with the next change"))
        << logMessages().joinIntoString ("\n");

    // Once the user has made room, the next change keeps it and saves.
    ASSERT_TRUE (kept (settings::maxDamagedCopies).deleteFile());
    settings::setValue (keys::tooltips, true);
    EXPECT_EQ (kept (settings::maxDamagedCopies).loadFileAsString(), last);
    EXPECT_EQ (onDisk (keys::presetKeepOpen), "1");
    EXPECT_EQ (logMessages()[logMessages().size() - 1], savedAgainLine);
}

juce::String valueElement (const juce::String& key, const juce::String& escapedValue, char quote = '"')
{
    return "<VALUE name=\"" + key + "\" val=" + juce::String::charToString (quote) + escapedValue
           + juce::String::charToString (quote) + "/>";
}

/** A settings file of the framework's format holding "tooltips", then what is given. */
juce::String propertiesText (const juce::String& inside)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>" + valueElement (keys::tooltips, "1") + inside
           + "</PROPERTIES>";
}

juce::String keysFile (int count)
{
    juce::MemoryOutputStream text;
    for (int i = 1; i < count; ++i)
        text << valueElement ("key" + juce::String (i), "v");
    return propertiesText (text.toString());
}

juce::String listFile (int entries)
{
    juce::StringArray list;
    for (int i = 0; i < entries; ++i)
        list.add ("U:" + juce::String (i));
    return propertiesText (valueElement (keys::favourites, list.joinIntoString ("&#10;")));
}

juce::String elementsFile (int names)
{
    // The root, one value of three names, and empty elements for the rest.
    return propertiesText (juce::String::repeatedString ("<i/>", names - 4));
}

juce::String nestedFile (int depth)
{
    return propertiesText (juce::String::repeatedString ("<a>", depth - 1) + juce::String::repeatedString ("</a>", depth - 1));
}

TEST (Settings, AFileWithinEveryLimitReadsAndSavesAgainAndOnePastOneIsKeptAside)
{
    struct Case
    {
        const char* what;
        juce::String atTheLimit, overIt;
    };
    const auto quotes = [] (int n) { return juce::String::repeatedString ("\"", n); };
    const Case cases[] = {
        { "keys", keysFile (settings::maxKeys), keysFile (settings::maxKeys + 1) },
        { "entries of a list", listFile (settings::maxListEntries), listFile (settings::maxListEntries + 1) },
        { "bytes of a value", propertiesText (valueElement ("v", juce::String::repeatedString ("x", settings::maxValueBytes))),
          propertiesText (valueElement ("v", juce::String::repeatedString ("x", settings::maxValueBytes + 1))) },
        { "names", elementsFile (settings::xmlLimits.maxNames), elementsFile (settings::xmlLimits.maxNames + 1) },
        { "nesting", nestedFile (settings::xmlLimits.maxDepth), nestedFile (settings::xmlLimits.maxDepth + 1) },
        // Each '>' is written back as four bytes, each '"' as six: the file must fit once written.
        { "size once written", propertiesText (valueElement ("updateUrl", juce::String::repeatedString (">", 300000))),
          propertiesText (valueElement ("updateUrl", quotes ((int) settings::maxFileBytes / 6 + 1), '\'')) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        {
            testing_helpers::ScopedConfigHome home;
            ASSERT_TRUE (settings::folder().createDirectory());
            ASSERT_TRUE (settings::file().replaceWithText (c.atTheLimit));
            const auto read = settings::readStoredValues (settings::file());
            ASSERT_EQ (read.found, settings::StoredValues::Found::values);

            // Saved with a change, and read again with the same values.
            settings::setValue (keys::tooltips, false);
            auto again = settings::readStoredValues (settings::file());
            ASSERT_EQ (again.found, settings::StoredValues::Found::values);
            EXPECT_EQ (again.values[keys::tooltips], "0");
            again.values[keys::tooltips] = "1";
            EXPECT_TRUE (again.values == read.values);
            EXPECT_FALSE (settings::damagedCopyOf (settings::file()).exists());
            EXPECT_TRUE (logMessages().isEmpty()) << logMessages().joinIntoString ("\n");
        }
        {
            testing_helpers::ScopedConfigHome home;
            ASSERT_TRUE (settings::folder().createDirectory());
            ASSERT_TRUE (settings::file().replaceWithText (c.overIt));
            const auto original = settings::file().loadFileAsString();

            EXPECT_EQ (settings::readStoredValues (settings::file()).found, settings::StoredValues::Found::unreadable);
            EXPECT_TRUE (settings::getBool (keys::tooltips));
            settings::setValue (keys::presetKeepOpen, true);
            EXPECT_TRUE (settings::damagedCopyOf (settings::file()).loadFileAsString() == original);
            EXPECT_EQ (onDisk (keys::presetKeepOpen), "1");
            EXPECT_EQ (logMessages(), juce::StringArray (unreadableLine, keptLine));
        }
    }
}

/** Writes a file as a session whose save failed hands its changes over: each value, and a mark
    that the settings file did not hold the key. */
void handOverInto (const juce::File& file, const std::map<juce::String, juce::String>& values)
{
    juce::StringPairArray pairs;
    for (const auto& [key, value] : values)
    {
        pairs.set (key, value);
        pairs.set ("absent " + key, "1");
    }
    ASSERT_TRUE (settings::writeStoredValues (file, pairs).wasOk());
}

juce::StringArray handOverFileNames()
{
    juce::StringArray names;
    for (const auto& f : settings::folder().findChildFiles (juce::File::findFiles, false, "*settings.pending*"))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

TEST (Settings, AHandOverIsRemovedOnlyOnceItsValuesAreSaved)
{
    testing_helpers::ScopedConfigHome home;
    ASSERT_TRUE (settings::folder().createDirectory());
    ASSERT_TRUE (settings::file().replaceWithText (propertiesText (valueElement (keys::favourites, "U:a"))));
    const auto handOver = settings::folder().getChildFile ("settings.pending-000000000000001-aaaa.xml");
    handOverInto (handOver, { { keys::tooltips, "0" } });

    // The save of what was handed over fails: the file stays under its own name, whole.
    ASSERT_EQ (::chmod (settings::file().getFullPathName().toRawUTF8(), 0444), 0);
    const auto original = handOver.loadFileAsString();
    EXPECT_FALSE (settings::getBool (keys::tooltips));
    EXPECT_EQ (handOverFileNames(), juce::StringArray (handOver.getFileName()));
    EXPECT_EQ (handOver.loadFileAsString(), original);

    // A process that ended while it held a handed-over file left it under a hidden name: it goes
    // back, and both are saved with the next change.
    const auto leftTaken = settings::folder().getChildFile (".settings.pending-000000000000002-bbbb~taken-7-0.tmp");
    handOverInto (leftTaken, { { keys::hiddenPresets, "Vocal - Smooth Lead" } });
    ASSERT_EQ (::chmod (settings::file().getFullPathName().toRawUTF8(), 0644), 0);
    settings::setValue (keys::presetKeepOpen, true);

    EXPECT_EQ (onDisk (keys::tooltips), "0");
    EXPECT_EQ (onDisk (keys::hiddenPresets), "Vocal - Smooth Lead");
    EXPECT_EQ (onDisk (keys::favourites), "U:a");
    EXPECT_EQ (onDisk (keys::presetKeepOpen), "1");
    EXPECT_TRUE (handOverFileNames().isEmpty()) << handOverFileNames().joinIntoString (", ");
}

TEST (Settings, AListChangeHandedOverMergesWithAListChangedSince)
{
    testing_helpers::ScopedConfigHome home;
    ASSERT_TRUE (settings::folder().createDirectory());
    ASSERT_TRUE (settings::file().replaceWithText (
        propertiesText (valueElement (keys::favourites, "U:theirs&#10;U:kept&#10;U:dropped")
                        + valueElement (keys::recentPresets, "F:c&#10;F:a"))));

    // Handed over when the lists were otherwise: ours dropped one, added one and moved recents.
    juce::StringPairArray handed;
    handed.set (keys::favourites, "U:kept\nU:ours");
    handed.set ("base favourites", "U:kept\nU:dropped");
    handed.set (keys::recentPresets, "F:new\nF:b\nF:a");
    handed.set ("base recentPresets", "F:b\nF:a");
    ASSERT_TRUE (settings::writeStoredValues (settings::folder().getChildFile ("settings.pending-000000000000001-aaaa.xml"), handed)
                     .wasOk());

    EXPECT_EQ (settings::getList (keys::favourites), juce::StringArray ({ "U:theirs", "U:kept", "U:ours" }));
    EXPECT_EQ (settings::getList (keys::recentPresets), juce::StringArray ({ "F:new", "F:c", "F:a" }));
}

TEST (Settings, AWellFormedFileReadsWithEveryValueAndAHostileOneStaysRefused)
{
    const auto values = "<VALUE name=\"favourites\" val=\"U:a&#10;F:Vocal - Smooth Lead\"/>"
                        "<VALUE name=\"tooltips\" val=\"0\"/><VALUE name=\"text\" val=\"R&amp;D &lt;1&gt; &#233;\"/>"
                        "<VALUE name=\"element\"><a b=\"1\"/></VALUE>";
    const auto properties = [&] (const juce::String& inside) { return "<PROPERTIES>" + inside + values + "</PROPERTIES>"; };
    const auto declaration = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");

    const std::pair<const char*, juce::String> wellFormed[] = {
        { "a comment holding an ampersand", declaration + "<!-- R&D settings -->\n" + properties ("<!-- & -->") },
        { "CDATA holding an ampersand", declaration + properties ("<![CDATA[ R&D <notes> & more ]]>") },
        { "a blank line before the declaration", "\n" + declaration + properties ({}) },
        { "spaces before the declaration", "   " + declaration + properties ({}) },
        { "a style sheet instruction",
          declaration + "<?xml-stylesheet type=\"text/xsl\" href=\"s.xsl?a=1&b=2\"?>\n" + properties ({}) },
        { "an instruction between elements", declaration + properties ("<?note keep?>\n  ") },
        { "a code point in eight hex digits", declaration + properties ("<VALUE name=\"x\" val=\"&#x0001F600;\"/>") },
    };

    for (const auto& [what, text] : wellFormed)
    {
        SCOPED_TRACE (what);
        testing_helpers::ScopedConfigHome home;
        ASSERT_TRUE (settings::folder().createDirectory());
        ASSERT_TRUE (settings::file().replaceWithText (text));

        const auto framework = frameworkValues (settings::file());
        ASSERT_GE (framework.size(), 4u);
        EXPECT_EQ (ourValues (framework), framework);

        // A change keeps the file's values, and nothing is taken for damage.
        settings::setValue (keys::presetKeepOpen, true);
        auto saved = frameworkValues (settings::file());
        EXPECT_EQ (saved.erase (keys::presetKeepOpen), 1u);
        EXPECT_EQ (saved, framework);
        EXPECT_FALSE (settings::damagedCopyOf (settings::file()).exists());
        EXPECT_TRUE (logMessages().isEmpty()) << logMessages().joinIntoString ("\n");
    }

    // What the parser would hang on, crash on or misread stays refused.
    const std::pair<const char*, juce::String> hostile[] = {
        { "an instruction inside an element that text follows", "<PROPERTIES><?x?>b</PROPERTIES>" },
        { "an instruction that text follows after a comment", "<PROPERTIES><VALUE name=\"a\" val=\"1\"><?x?><!--c--> b</VALUE></PROPERTIES>" },
        { "a document type", "<!DOCTYPE PROPERTIES [<!ENTITY z \"0\">]><PROPERTIES><VALUE name=\"a\" val=\"&z;\"/></PROPERTIES>" },
        { "an entity nobody declared", "<PROPERTIES><VALUE name=\"tooltips\" val=\"&z;\"/></PROPERTIES>" },
        { "a reference cut off by the end", "<PROPERTIES><VALUE name=\"tooltips\" val=\"&#x" },
        { "a reference of nine hex digits", "<PROPERTIES><VALUE name=\"tooltips\" val=\"&#x000000030;\"/></PROPERTIES>" },
        { "a reference to no character", "<PROPERTIES><VALUE name=\"tooltips\" val=\"&#xD800;\"/></PROPERTIES>" },
        { "an ampersand in text", "<PROPERTIES>R&D<VALUE name=\"tooltips\" val=\"0\"/></PROPERTIES>" },
        { "an attribute without quotes", "<PROPERTIES><VALUE name=tooltips val=\"0\"/></PROPERTIES>" },
        { "30,000 nested elements after closing tags in a comment opened as \"<!-->\"",
          "<PROPERTIES><!-->" + juce::String::repeatedString ("</a>", 30000) + "-->"
              + juce::String::repeatedString ("<a>", 30000) + "</PROPERTIES>" },
    };

    for (const auto& [what, text] : hostile)
    {
        SCOPED_TRACE (what);
        testing_helpers::ScopedConfigHome home;
        ASSERT_TRUE (settings::folder().createDirectory());
        ASSERT_TRUE (settings::file().replaceWithText (text));

        EXPECT_TRUE (settings::getBool (keys::tooltips));
        EXPECT_EQ (logMessages(), juce::StringArray (unreadableLine));

        // Kept whole once a change replaces it, and read again after that.
        settings::setValue (keys::tooltips, false);
        settings::setValue (keys::presetKeepOpen, true);
        EXPECT_EQ (settings::damagedCopyOf (settings::file()).loadFileAsString(), text);
        EXPECT_EQ (logMessages(), juce::StringArray (unreadableLine, keptLine));
    }
}

TEST (Settings, ALinkedFileIsWrittenWhereItLeadsItsModeIsKeptAndAReadOnlyOneIsLeftAlone)
{
    const juce::String original = "<PROPERTIES><VALUE name=\"favourites\" val=\"U:mine\"/></PROPERTIES>";

    struct Case
    {
        const char* what;
        bool linked;
        mode_t mode;
    };
    const Case cases[] = {
        { "a link to the user's own file", true, 0644 },
        { "a file only its owner may read", false, 0600 },
        { "a linked file only its owner may read", true, 0600 },
        { "a read-only file", false, 0444 },
        { "a link to a read-only file", true, 0444 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        testing_helpers::ScopedConfigHome home;
        ASSERT_TRUE (settings::folder().createDirectory());
        const auto dotfiles = home.folder.getChildFile ("dotfiles");
        ASSERT_TRUE (dotfiles.createDirectory());
        const auto target = c.linked ? dotfiles.getChildFile ("brimel-settings.xml") : settings::file();
        ASSERT_TRUE (target.replaceWithText (original));
        ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), c.mode), 0);
        if (c.linked)
        {
            ASSERT_EQ (::symlink ("../../dotfiles/brimel-settings.xml", settings::file().getFullPathName().toRawUTF8()), 0);
        }

        settings::editList (keys::favourites, [] (juce::StringArray& list) { list.add ("U:new"); });
        EXPECT_EQ (settings::getList (keys::favourites), juce::StringArray ({ "U:mine", "U:new" }));

        EXPECT_EQ (settings::file().isSymbolicLink(), c.linked);
        EXPECT_EQ (permissionsOf (target), c.mode);
        EXPECT_EQ (fileNamesIn (dotfiles), c.linked ? juce::StringArray ("brimel-settings.xml") : juce::StringArray());

        if ((c.mode & 0200) != 0)
        {
            EXPECT_EQ (onDisk (keys::favourites), "U:mine\nU:new");
            EXPECT_TRUE (logMessages().isEmpty()) << logMessages().joinIntoString ("\n");
            continue;
        }

        // Left as it was; the change lives on in memory, said once however often it is tried.
        settings::setValue (keys::tooltips, false);
        EXPECT_FALSE (settings::getBool (keys::tooltips));
        EXPECT_EQ (target.loadFileAsString(), original);
        EXPECT_EQ (logMessages(),
                   juce::StringArray (failedSaveLine + "the file is read-only): "
                                      "$XDG_CONFIG_HOME/Halvik DSP/BRIMEL/settings.xml; "
                                      "the changes are kept and saved with the next change"));
        ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0644), 0);
    }
}

// A list entry may be a preset's file name, which can hold characters no XML text can carry, not
// even as a reference: the file leaves them out rather than becoming unreadable.
TEST (Settings, AValueWithControlCharactersIsSavedAsAFileThatReadsBack)
{
    testing_helpers::ScopedConfigHome home;

    settings::setList (keys::recentPresets, { juce::String::fromUTF8 ("U:Lead\x01 Vox\x1b"), "F:Mix - Opto Glue" });

    const auto stored = settings::readStoredValues (settings::file());
    ASSERT_EQ (stored.found, settings::StoredValues::Found::values);
    EXPECT_EQ (stored.values.at (keys::recentPresets), "U:Lead Vox\nF:Mix - Opto Glue");
    EXPECT_FALSE (settings::damagedCopyOf (settings::file()).exists());
}
} // namespace
