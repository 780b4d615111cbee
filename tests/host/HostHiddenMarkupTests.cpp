// Markup hidden inside a closing tag, where a reader that ends the tag at its first '>' and one that
// reads on disagree about what follows, given to the built modules through every carrier of XML
// from outside: the settings file and a handed-over settings file (read when the VST3 editor opens
// and saves), a host state (through the VST3 and the CLAP module) and a user preset file (read when
// the browser opens). Each row runs a probe host of its own, so a row that hangs or crashes the
// module fails alone: the call returns, the text is refused (a damaged settings file is kept aside
// byte for byte) and the host ends normally.
#include "helpers/SanitizerReports.h"
#include "helpers/UniqueTempFolder.h"
#include "helpers/WorstCaseXml.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>

namespace
{
/** The inputs: what follows the hidden markup. `element` opens and closes one child of the root. */
struct HiddenMarkup
{
    const char* what;
    std::function<juce::String (const juce::String& root, const juce::String& child)> text;
};

juce::String openedChild (const juce::String& child, int n)
{
    return "<" + child.replace ("#", juce::String (n)) + ">";
}

juce::String closingTag (const juce::String& child)
{
    return "</" + child.upToFirstOccurrenceOf (" ", false, false);
}

std::vector<HiddenMarkup> inputs()
{
    const auto hidden = [] (const char* opening, const char* rest)
    {
        return [opening, rest] (const juce::String& root, const juce::String& child)
        {
            return "<" + root + ">" + openedChild (child, 1) + closingTag (child) + " " + opening + " >" +
                   openedChild (child, 2) + rest + closingTag (child) + ">" + closingTag (root) + ">";
        };
    };
    const auto deep = [] (const juce::String& root, const juce::String& child)
    {
        return "<" + root + ">" + openedChild (child, 1) + closingTag (child) + " <!-- >" +
               juce::String::repeatedString ("<b>", 300000);
    };
    const auto cutReference = [] (const juce::String& root, const juce::String& child)
    { return "<" + root + ">" + openedChild (child, 1) + closingTag (child) + " <!-- > &#x"; };

    return {
        {"a comment in a closing tag, then an instruction and text", hidden ("<!--", "<?x?>t")},
        {"a CDATA opening in a closing tag, then an instruction and text", hidden ("<![CDATA[", "<?x?>t")},
        {"a comment in a closing tag, then 300,000 open elements", deep},
        {"a comment in a closing tag, then a reference cut off by the end", cutReference},
    };
}

const juce::String closedPortSettings =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"updateUrl\" "
    "val=\"http://127.0.0.1:9/updates/brimel.json\"/>\n</PROPERTIES>\n";

/** A home of its own for one run of a probe host. */
struct ProbeHome
{
    ProbeHome()
    {
        settingsFolder().createDirectory();
        settingsFile().replaceWithText (closedPortSettings);
    }
    ~ProbeHome() { folder.deleteRecursively(); }

    juce::File configFolder() const { return folder.getChildFile (".config"); }
    juce::File settingsFolder() const { return configFolder().getChildFile ("Halvik DSP/BRIMEL"); }
    juce::File settingsFile() const { return settingsFolder().getChildFile ("settings.xml"); }
    juce::File presetsFolder() const { return folder.getChildFile ("Documents/Halvik DSP/BRIMEL/Presets"); }

    juce::String savedSettings() const { return settingsFile().loadFileAsString(); }

    /** Runs a probe host in this home: what it printed when it ended normally within a generous
        time, else what went wrong. */
    juce::String runProbe (const juce::StringArray& command) const
    {
        const auto previous = environment();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", configFolder().getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_DATA_HOME", folder.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
        juce::ChildProcess probe;
        const testing_helpers::SanitizerReports reports;
        const auto started = reports.start (probe, command, juce::ChildProcess::wantStdOut);
        restore (previous);

        if (!started)
            return "the probe did not start";

        if (!probe.waitForProcessToFinish (180000))
        {
            probe.kill();
            return "the host hung" + reports.text();
        }

        const auto output = probe.readAllProcessOutput();
        const auto code = probe.getExitCode();

        // A process killed by a signal reads as exit code 0 here; only the printed line proves
        // that the probe got to its end.
        if (code != 0 || output.trim().isEmpty() || reports.text().isNotEmpty())
            return "the host ended abnormally (exit code " + juce::String (code) + "): " + output + reports.text();

        return output.trim();
    }

    using Environment = std::array<std::pair<const char*, juce::String>, 3>;

    static Environment environment()
    {
        Environment values{{{"HOME", {}}, {"XDG_CONFIG_HOME", {}}, {"XDG_DATA_HOME", {}}}};
        for (auto& [name, value] : values)
            value = std::getenv (name) != nullptr ? std::getenv (name) : "";
        return values;
    }

    static void restore (const Environment& values)
    {
        for (const auto& [name, value] : values)
            if (value.isEmpty())
                unsetenv (name);
            else
                setenv (name, value.toRawUTF8(), 1);
    }

    juce::File folder = testing_helpers::uniqueTempFolder ("brimel-markup-");
};

bool needsDisplay()
{
    return std::getenv ("DISPLAY") == nullptr;
}

TEST (HostHiddenMarkup, ASettingsFileIsKeptAsideAndTheEditorOpens)
{
    if (needsDisplay())
        GTEST_SKIP() << "no display";

    for (const auto& input : inputs())
    {
        SCOPED_TRACE (input.what);
        ProbeHome home;
        const auto text = input.text ("PROPERTIES", "VALUE name=\"key#\" val=\"#\"");
        ASSERT_TRUE (home.settingsFile().replaceWithText (text, false, false, "\n"));

        EXPECT_EQ (home.runProbe ({BRIMEL_EDITOR_PROBE}), "editor opened");
        EXPECT_TRUE (home.settingsFolder().getChildFile ("settings.damaged.xml").loadFileAsString() == text)
            << "the file is kept aside byte for byte";
        EXPECT_TRUE (home.savedSettings().contains ("lastUpdateCheck"));
        EXPECT_FALSE (home.savedSettings().contains ("key1"));
    }
}

TEST (HostHiddenMarkup, AHandedOverSettingsFileIsRefusedAndTheEditorOpens)
{
    if (needsDisplay())
        GTEST_SKIP() << "no display";

    // A sound handed-over file is applied by the same run, so the rows below do reach the reader.
    {
        ProbeHome home;
        ASSERT_TRUE (home.settingsFolder()
                         .getChildFile ("settings.pending-000000000000001.xml")
                         .replaceWithText ("<PROPERTIES><VALUE name=\"key1\" val=\"1\"/></PROPERTIES>"));
        EXPECT_EQ (home.runProbe ({BRIMEL_EDITOR_PROBE}), "editor opened");
        EXPECT_TRUE (home.savedSettings().contains ("key1"));
    }

    for (const auto& input : inputs())
    {
        SCOPED_TRACE (input.what);
        ProbeHome home;
        const auto handedOver = home.settingsFolder().getChildFile ("settings.pending-000000000000001.xml");
        ASSERT_TRUE (handedOver.replaceWithText (input.text ("PROPERTIES", "VALUE name=\"key#\" val=\"#\""), false,
                                                 false, "\n"));

        // The settings file itself is sound: it is saved with none of the handed-over values, and
        // the handed-over file goes with the save, as every applied one does.
        EXPECT_EQ (home.runProbe ({BRIMEL_EDITOR_PROBE}), "editor opened");
        EXPECT_TRUE (home.savedSettings().contains ("lastUpdateCheck"));
        EXPECT_FALSE (home.savedSettings().contains ("key1"));
        EXPECT_TRUE (home.savedSettings().contains ("updateUrl"));
        EXPECT_FALSE (handedOver.exists());
        EXPECT_FALSE (home.settingsFolder().getChildFile ("settings.damaged.xml").exists());
    }
}

TEST (HostHiddenMarkup, AHostStateIsRefusedByBothModules)
{
    for (const auto* module : {"state-vst3", "state-clap"})
    {
        // A sound state is read by the same run, so the rows below do reach the reader.
        {
            ProbeHome home;
            const auto state = home.folder.getChildFile ("state.bin");
            const auto envelope = testing_helpers::stateEnvelope ("<BRIMEL><PARAM id=\"gain\" value=\"10\"/></BRIMEL>");
            ASSERT_TRUE (state.replaceWithData (envelope.getData(), envelope.getSize()));
            EXPECT_EQ (home.runProbe ({BRIMEL_MARKUP_PROBE, module, state.getFullPathName()}), "state read") << module;
        }

        for (const auto& input : inputs())
        {
            SCOPED_TRACE (juce::String (module) + ": " + input.what);
            ProbeHome home;
            const auto state = home.folder.getChildFile ("state.bin");
            const auto text = input.text ("BRIMEL", "PARAM id=\"gain\" value=\"#0\"");
            ASSERT_TRUE (state.replaceWithData (testing_helpers::stateEnvelope (text).getData(),
                                                testing_helpers::stateEnvelope (text).getSize()));

            EXPECT_EQ (home.runProbe ({BRIMEL_MARKUP_PROBE, module, state.getFullPathName()}), "state refused");
        }
    }
}

TEST (HostHiddenMarkup, AUserPresetFileIsLeftOutAndTheBrowserOpens)
{
    if (needsDisplay())
        GTEST_SKIP() << "no display";

    for (const auto& input : inputs())
    {
        SCOPED_TRACE (input.what);
        ProbeHome home;
        const auto preset = home.presetsFolder().getChildFile ("Hidden.brimel");
        const auto text = input.text ("BRIMELPRESET gain=\"1\"", "a n=\"#\"");
        ASSERT_TRUE (preset.getParentDirectory().createDirectory());
        ASSERT_TRUE (preset.replaceWithText (text, false, false, "\n"));

        EXPECT_EQ (home.runProbe ({BRIMEL_MARKUP_PROBE, "browser"}), "browser opened");
        EXPECT_TRUE (preset.loadFileAsString() == text) << "a preset file is never changed by a read";
    }
}
} // namespace
