// What the plug-in writes to its log while a host uses it: a line when an instance starts (with
// the format and the host), when it is prepared for another rate or block size, and when the
// plug-in refuses something; nothing for what simply works.
#include "ClapHost.h"
#include "helpers/HostedPlugin.h"
#include "helpers/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace clap = brimel::test::clap;

/** Gives this test a settings folder (and so a log) of its own; the modules find it through
    $XDG_CONFIG_HOME at every write. */
struct OwnConfigFolder
{
    OwnConfigFolder() { setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1); }
    ~OwnConfigFolder()
    {
        unsetenv ("XDG_CONFIG_HOME");
        folder.deleteRecursively();
    }

    juce::File logFile() const { return folder.getChildFile ("Halvik DSP/BRIMEL/logs/brimel.log"); }

    /** The log's messages, each checked for its time stamp and then without it. */
    juce::StringArray messages() const
    {
        static const std::regex stamp ("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} ");
        juce::StringArray lines;
        logFile().readLines (lines);
        lines.removeEmptyStrings (false);

        for (auto& line : lines)
        {
            EXPECT_TRUE (std::regex_search (line.toStdString(), stamp)) << line;
            line = line.substring (20);
        }

        return lines;
    }

    juce::File folder = testing_helpers::uniqueTempFolder ("brimel-log-");
};

bool isStartLine (const juce::String& line, const std::string& format)
{
    const std::regex start ("^Start: BRIMEL 1\\.0\\.2 \\(build 29, " + format
                            + ", 64-bit, built [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4}\\); Host: .+$");
    return std::regex_match (line.toStdString(), start);
}

/** Another plug-in's bytes wrapped as a hosted VST3 component state, as a damaged session holds them. */
juce::MemoryBlock foreignHostedState (int numBytes)
{
    juce::MemoryBlock foreign ((size_t) numBytes);
    foreign.fillWith ('x');

    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (foreign.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}

TEST (HostLog, ASessionOfLoadsAPrepareAndARefusedStateLeavesExactlyThoseLines)
{
    OwnConfigFolder config;

    // A host scans the module first; whatever the scan wrote can only be starts.
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, BRIMEL_VST3_PATH);
    ASSERT_FALSE (found.isEmpty());

    const auto scanLines = config.messages();
    for (const auto& line : scanLines)
        EXPECT_TRUE (isStartLine (line, "VST3")) << line;

    juce::String error;
    auto first = format.createInstanceFromDescription (*found.getFirst(), 48000.0, 512, error);
    auto second = format.createInstanceFromDescription (*found.getFirst(), 48000.0, 512, error);
    ASSERT_NE (first, nullptr) << error;
    ASSERT_NE (second, nullptr) << error;

    // Prepared twice alike (as hosts do at every start of playback): one line.
    first->prepareToPlay (44100.0, 256);
    first->releaseResources();
    first->prepareToPlay (44100.0, 256);

    // A state that works says nothing; one from another plug-in is refused and says so.
    juce::MemoryBlock good;
    first->getStateInformation (good);
    second->setStateInformation (good.getData(), (int) good.getSize());
    const auto foreign = foreignHostedState (100);
    first->setStateInformation (foreign.getData(), (int) foreign.getSize());
    brimel::test::pumpMessages (50);

    // The same processor in the CLAP module names its own format.
    clap::ClapModule module (BRIMEL_CLAP_PATH);
    ASSERT_TRUE (module.isLoaded()) << module.error();
    {
        clap::HostedClap hosted (module, clap::brimelPluginId);
        ASSERT_TRUE (hosted.init());
    }

    auto lines = config.messages();
    ASSERT_GE (lines.size(), scanLines.size());
    lines.removeRange (0, scanLines.size());

    ASSERT_EQ (lines.size(), 5) << lines.joinIntoString ("\n");
    EXPECT_TRUE (isStartLine (lines[0], "VST3")) << lines[0];
    EXPECT_TRUE (isStartLine (lines[1], "VST3")) << lines[1];
    EXPECT_EQ (lines[2], "Prepare: 44100 Hz, block 256");
    EXPECT_EQ (lines[3], "Host state refused: 100 bytes that hold no BRIMEL state");
    EXPECT_TRUE (isStartLine (lines[4], "CLAP")) << lines[4];
}

/** An instance of each module, whose processors write their start lines. */
void startBothModules()
{
    ASSERT_NE (brimel::test::loadBrimel(), nullptr);
    clap::ClapModule module (BRIMEL_CLAP_PATH);
    ASSERT_TRUE (module.isLoaded()) << module.error();
    clap::HostedClap hosted (module, clap::brimelPluginId);
    ASSERT_TRUE (hosted.init());
}

TEST (HostLog, TheProcessorNeverWritesThroughALinkInTheLogsPlace)
{
    const struct
    {
        const char* what;
        bool targetExists;
    } cases[] = {
        { "a link to another file", true },
        { "a link to no file", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OwnConfigFolder config;
        ASSERT_TRUE (config.logFile().getParentDirectory().createDirectory());
        const auto elsewhere = config.folder.getChildFile ("elsewhere.txt");
        if (c.targetExists)
        {
            ASSERT_TRUE (elsewhere.replaceWithText ("another program's file\n", false, false, "\n"));
        }
        ASSERT_TRUE (elsewhere.createSymbolicLink (config.logFile(), false));

        startBothModules();

        EXPECT_TRUE (config.logFile().isSymbolicLink()) << "left as it is";
        if (c.targetExists)
        {
            EXPECT_EQ (elsewhere.loadFileAsString(), "another program's file\n");
        }
        else
        {
            EXPECT_FALSE (elsewhere.exists());
        }
    }
}

TEST (HostLog, ALogNoProcessCanRotateStopsAtTwiceItsLimit)
{
    constexpr juce::int64 limit = 1024 * 1024;
    OwnConfigFolder config;

    // No process can ever take the rotation lock: a folder has its name.
    ASSERT_TRUE (config.logFile().getSiblingFile ("brimel.log.lock").createDirectory());
    const auto line = juce::String ("2026-12-14 10:00:00 ") + juce::String::repeatedString ("x", 43) + "\n";
    const auto lines = (int) ((2 * limit - 40) / line.length());
    ASSERT_TRUE (config.logFile().replaceWithText (juce::String::repeatedString (line, lines), false, false, "\n"));
    ASSERT_GT (config.logFile().getSize() + 100, 2 * limit);

    startBothModules();
    startBothModules();

    EXPECT_LE (config.logFile().getSize(), 2 * limit);
    EXPECT_TRUE (config.logFile().loadFileAsString().endsWith ("\n"));
}
/** A hand-over log as the plug-in's writer names it; a larger age is a later one. */
juce::File handOverLog (const OwnConfigFolder& config, int age)
{
    return config.logFile().getSiblingFile ("brimel.pending-" +
                                            juce::String (1765000000000 + age).paddedLeft ('0', 15) + "-4242-" +
                                            juce::String (age) + ".log");
}

int numberOfLinks (const juce::File& file)
{
    struct stat info
    {
    };
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) info.st_nlink : 0;
}

TEST (HostLog, AHandOverLogLinkedToAFileOfTheUsersIsNeitherReadNorRemoved)
{
    const juce::String marker = "MARKER-5e1f the user's own line";

    for (const bool symbolic : {true, false})
    {
        SCOPED_TRACE (symbolic ? "a symbolic link" : "a hard link");
        OwnConfigFolder config;
        ASSERT_TRUE (config.logFile().getParentDirectory().createDirectory());
        const auto usersFile = config.folder.getChildFile ("notes.txt");
        ASSERT_TRUE (usersFile.replaceWithText (marker + "\n", false, false, "\n"));
        const auto link = handOverLog (config, 0);
        if (symbolic)
        {
            ASSERT_TRUE (usersFile.createSymbolicLink (link, false));
        }
        else
        {
            ASSERT_EQ (::link (usersFile.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
        }

        startBothModules();

        const auto lines = config.messages();
        ASSERT_FALSE (lines.isEmpty());
        for (const auto& line : lines)
            EXPECT_TRUE (isStartLine (line, "VST3") || isStartLine (line, "CLAP")) << line;
        EXPECT_FALSE (config.logFile().loadFileAsString().contains ("MARKER")) << "read";

        EXPECT_EQ (usersFile.loadFileAsString(), marker + "\n");
        EXPECT_EQ (link.isSymbolicLink(), symbolic) << "removed";
        EXPECT_EQ (numberOfLinks (usersFile), symbolic ? 1 : 2) << "removed";
    }
}

TEST (HostLog, PlantedHandOverLogsAreTakenInNoFasterThanWritersLeaveThemAndTheHistoryStays)
{
    // As many as the writers ever leave: the most one write takes in.
    constexpr int takenPerWrite = 8;

    for (const int planted : {40, 200})
    {
        SCOPED_TRACE (juce::String (planted) + " planted");
        OwnConfigFolder config;
        const auto folder = config.logFile().getParentDirectory();
        ASSERT_TRUE (folder.createDirectory());

        // A history in all three logs, and logs of filler at 512 KiB each, past what a writer leaves.
        const auto history = [] (const juce::String& name)
        { return "2026-12-14 10:00:00 history of " + name + "\n2026-12-14 10:00:01 more of " + name + "\n"; };
        for (const auto* name : {"brimel.log", "brimel.1.log", "brimel.2.log"})
            ASSERT_TRUE (folder.getChildFile (name).replaceWithText (history (name), false, false, "\n"));

        const auto fillerLine =
            juce::String ("2026-12-14 10:00:00 filler ") + juce::String::repeatedString ("f", 36) + "\n";
        const auto filler = juce::String::repeatedString (fillerLine, 512 * 1024 / fillerLine.length());
        ASSERT_EQ (filler.length(), 512 * 1024);
        for (int age = 0; age < planted; ++age)
            ASSERT_TRUE (handOverLog (config, age).replaceWithText (filler, false, false, "\n"));

        startBothModules();

        EXPECT_EQ (folder.getChildFile ("brimel.2.log").loadFileAsString(), history ("brimel.2.log"));
        EXPECT_EQ (folder.getChildFile ("brimel.1.log").loadFileAsString(), history ("brimel.1.log"));

        auto lines = config.messages();
        ASSERT_GE (lines.size(), 3);
        EXPECT_EQ (lines[0], "history of brimel.log");
        EXPECT_EQ (lines[1], "more of brimel.log");
        lines.removeRange (0, 2);
        for (const auto& line : lines)
            EXPECT_TRUE (isStartLine (line, "VST3") || isStartLine (line, "CLAP")) << line;

        // None was taken in; each write set aside no more than it may take in, oldest first.
        const auto pending = folder.findChildFiles (juce::File::findFiles, false, "brimel.pending-*.log");
        const auto aside = folder.findChildFiles (juce::File::findFiles, false, "brimel.damaged-*.log");
        EXPECT_EQ (pending.size() + aside.size(), planted);
        EXPECT_GE (aside.size(), takenPerWrite);
        EXPECT_LE (aside.size(), takenPerWrite * lines.size());
        EXPECT_FALSE (handOverLog (config, 0).exists());
        EXPECT_TRUE (handOverLog (config, planted - 1).exists());
        for (const auto& file : aside)
            EXPECT_EQ (file.getSize(), 512 * 1024) << file.getFileName();
    }
}
} // namespace
