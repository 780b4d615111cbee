// A change of a setting on a disk with room for only part of the settings file, as the preset
// save on a full disk is tested: a second process changes the setting as the browser does. The disk
// is a real one of a few pages (a size-limited tmpfs), filled up to several amounts of free space.
// After each save the file is the old one or the new one, whole, and a failed save says why.
#include "helpers/SmallDisk.h"
#include "helpers/UniqueTempFolder.h"
#include "platform/Log.h"
#include "platform/Settings.h"
#include "platform/SettingsFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace
{
namespace settings = halvik::settings;

/** Points $XDG_CONFIG_HOME at a folder for the test and its second process. */
struct ConfigFolder
{
    explicit ConfigFolder (const juce::File& folder)
    {
        if (const char* old = std::getenv ("XDG_CONFIG_HOME"))
            previous = old;
        settings::release();
        setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ConfigFolder()
    {
        settings::release();
        if (previous.has_value())
            setenv ("XDG_CONFIG_HOME", previous->toRawUTF8(), 1);
        else
            unsetenv ("XDG_CONFIG_HOME");
    }

    std::optional<juce::String> previous;
};

juce::StringArray manyFavourites()
{
    juce::StringArray list;
    for (int i = 1; i <= 300; ++i)
        list.add ("U:Favourite preset number " + juce::String (i).paddedLeft ('0', 4));
    return list;
}

TEST (SettingsOnASmallDisk, EverySaveLeavesTheOldFileOrTheNewOneWholeAndAFailureSaysWhy)
{
    const auto root = testing_helpers::uniqueTempFolder ("brimel-small-disk-");
    const auto disk = root.getChildFile ("disk");
    ASSERT_TRUE (disk.createDirectory());
    std::optional<testing_helpers::SmallDisk> small (std::in_place, disk, 64 * 1024);

    if (!small->isMounted())
    {
        root.deleteRecursively();
        GTEST_SKIP() << "No small disk to fill: " << small->whyNot();
    }

    // The settings folder lies on the small disk, its log on another (through a linked folder), so
    // the log has room for the reason.
    const ConfigFolder config (disk.getChildFile ("config"));
    ASSERT_TRUE (settings::folder().createDirectory());
    const auto logs = root.getChildFile ("logs");
    ASSERT_TRUE (logs.createDirectory());
    ASSERT_TRUE (logs.createSymbolicLink (halvik::log::logsFolder(), true));

    juce::StringPairArray good;
    good.set (settings::keys::favourites, settings::joinList (manyFavourites()));
    good.set (settings::keys::tooltips, "0");
    auto added = manyFavourites();
    added.add ("Added1");

    const struct
    {
        const char* what;
        juce::int64 freeBytes;
        bool saved;
    } rows[] = {
        { "no room at all", 0, false },
        { "room for 4 KB", 4096, false },
        { "room for 8 KB", 8192, false },
        { "room for 16 KB", 16384, true },
        { "room for 40 KB", 40960, true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        small->removeFiller();
        ASSERT_TRUE (settings::writeStoredValues (settings::file(), good).wasOk());
        const auto before = settings::file().loadFileAsString();
        ASSERT_GT (before.getNumBytesAsUTF8(), 8192u);
        ASSERT_LT (before.getNumBytesAsUTF8(), 12288u);
        ASSERT_TRUE (small->leaveFree (row.freeBytes)) << small->freeBytes() << " bytes free";
        const auto logBefore = halvik::log::logFile().loadFileAsString();

        // Adds "Added1" to the favourites, as the browser's star does.
        juce::ChildProcess peer;
        ASSERT_TRUE (peer.start (juce::StringArray { BRIMEL_SETTINGS_PEER, "Added", "1" }, 0));
        ASSERT_TRUE (peer.waitForProcessToFinish (120000));
        EXPECT_EQ (peer.getExitCode(), 0u);

        const auto stored = settings::readStoredValues (settings::file());
        ASSERT_EQ (stored.found, settings::StoredValues::Found::values) << "a damaged file replaced a whole one";
        EXPECT_EQ (settings::splitList (stored.values.at (settings::keys::favourites)),
                   row.saved ? added : manyFavourites());
        EXPECT_EQ (stored.values.at (settings::keys::tooltips), "0");
        EXPECT_EQ (settings::folder().findChildFiles (juce::File::findFiles, false, "*",
                                                      juce::File::FollowSymlinks::no).size(),
                   2)
            << "the file and its lock, and no temporary file";

        const auto addedLines = halvik::log::logFile().loadFileAsString().substring (logBefore.length());
        EXPECT_EQ (addedLines.contains ("Settings could not be saved (the temporary file could not be written: "
                                        "No space left on device): $XDG_CONFIG_HOME/Halvik DSP/BRIMEL/settings.xml; "
                                        "the changes are kept and saved with the next change\n"),
                   !row.saved)
            << addedLines;
    }

    small.reset();
    root.deleteRecursively();
}
} // namespace
