// A save on a disk that takes only part of the file, in a second process that saves as the user
// does: the save fails, the log says why, the preset file keeps its old content whole, and no
// temporary file stays behind.
#include "helpers/ResultAssertions.h"
#include "platform/Log.h"
#include "platform/PresetLibrary.h"
#include "tests/platform/PresetTestHome.h"

#include <gtest/gtest.h>

namespace
{
namespace presets = keldor::presets;

TEST (PresetSaveOnAFullDisk, FailsWithTheReasonAndKeepsTheOldFileWhole)
{
    testing_helpers::PresetTestHome home;
    const auto folder = presets::userFolder();
    ASSERT_TRUE (brimel::test::succeeded (folder.createDirectory()));

    // Long notes make the file far larger than the log, whose lines the limit must let through.
    presets::PresetRecord record;
    record.name = "Song";
    record.meta.description = juce::String::repeatedString ("Notes on the mix. ", 2500);
    record.values.set ("gain", 3.0);
    const auto file = presets::userFile ("Song");
    ASSERT_TRUE (brimel::test::succeeded (presets::write (file, record)));
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));
    const auto size = (juce::int64) before.getSize();
    ASSERT_GT (size, 40000);

    const std::pair<const char*, juce::int64> limits[] = {{"half the file fits", size / 2},
                                                          {"all but the last byte fits", size - 1}};

    for (const auto& [what, limit] : limits)
    {
        SCOPED_TRACE (what);
        const auto logBefore = halvik::log::logFile().loadFileAsString();

        juce::ChildProcess peer;
        ASSERT_TRUE (peer.start (juce::StringArray{BRIMEL_SAVE_PEER, "Song", juce::String (limit)}, 0));
        ASSERT_TRUE (peer.waitForProcessToFinish (120000));
        EXPECT_EQ (peer.getExitCode(), (juce::uint32) presets::cannotWrite);

        juce::MemoryBlock after;
        ASSERT_TRUE (file.loadFileAsData (after));
        EXPECT_TRUE (after == before) << "the file now has " << after.getSize() << " of its " << size << " bytes";
        EXPECT_EQ (
            folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no),
            juce::Array<juce::File> ({file}));

        const auto added = halvik::log::logFile().loadFileAsString().substring (logBefore.length());
        EXPECT_TRUE (added.contains (
            "Preset file could not be written: " + halvik::log::abbreviatePath (file.getFullPathName()) +
            " (the temporary file could not be written: File too large)\n"))
            << added;
    }
}
} // namespace
