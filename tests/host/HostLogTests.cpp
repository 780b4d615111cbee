// What the plug-in writes to its log while a host uses it: a line when an instance starts (with
// the format and the host), when it is prepared for another rate or block size, and when the
// plug-in refuses something; nothing for what simply works.
#include "ClapHost.h"
#include "helpers/HostedPlugin.h"
#include "helpers/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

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
} // namespace
