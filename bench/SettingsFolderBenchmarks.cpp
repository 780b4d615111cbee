// Opening and closing BRIMEL.vst3's editor with hostile files in the settings and logs folders,
// each beside a small file of the same kind. Every row runs a host of its own (the editor probe of
// the host tests: it loads the module, opens the editor, waits for the settings to be saved, and
// closes) in a fresh home, and prints the seconds that took.
//
//   brimel_settings_folder_bench [runs]   (the fastest of runs per row; 1 when not given)
#include "bench/FreshFolder.h"
#include "helpers/WorstCaseXml.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace
{
const juce::String updateUrl = "http://127.0.0.1:9/updates/brimel.json";

juce::String settingsText (const juce::String& values)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  " + values + "\n</PROPERTIES>\n";
}

juce::String value (const juce::String& key, const juce::String& escaped)
{
    return "<VALUE name=\"" + key + "\" val=\"" + escaped + "\"/>";
}

struct Home
{
    juce::File folder = bench::freshFolder ("brimel-settings-bench-");

    juce::File settingsFolder() const { return folder.getChildFile ("Halvik DSP/BRIMEL"); }
    juce::File settingsFile() const { return settingsFolder().getChildFile ("settings.xml"); }
    juce::File logsFolder() const { return settingsFolder().getChildFile ("logs"); }

    juce::File handOver (int n) const
    {
        return settingsFolder().getChildFile ("settings.pending-" + juce::String (n).paddedLeft ('0', 15) + "-bench.xml");
    }

    void write (const juce::File& file, const juce::String& text) const
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text, false, false, "\n");
    }
};

using Setup = std::function<void (const Home&)>;

/** A plain settings file naming an address on this machine that answers nothing. */
void smallSettings (const Home& home)
{
    home.write (home.settingsFile(), settingsText (value ("updateUrl", updateUrl) + value ("favourites", "U:a&#10;U:b")));
}

Setup withUpdateUserPart (int length)
{
    return [length] (const Home& home)
    {
        home.write (home.settingsFile(),
                    settingsText (value ("updateUrl", "http://" + juce::String::repeatedString ("a", length) + "@127.0.0.1:9/u")));
    };
}

Setup withHandedOverLogs (int count, int bytes)
{
    return [count, bytes] (const Home& home)
    {
        smallSettings (home);
        const auto line = juce::String ("2026-01-01 00:00:00 filler line of a log that was handed over\n");
        const auto text = juce::String::repeatedString (line, juce::jmax (1, bytes / line.length()));
        for (int i = 0; i < count; ++i)
            home.write (home.logsFolder().getChildFile ("brimel.pending-" + juce::String (i + 1).paddedLeft ('0', 15)
                                                        + "-1-" + juce::String (i) + ".log"),
                        text);
    };
}

void withManyNamesAsSettings (const Home& home)
{
    home.write (home.settingsFile(), settingsText (value ("updateUrl", updateUrl) + testing_helpers::manyElementNames (172000)));
}

void withSmallHandOver (const Home& home)
{
    smallSettings (home);
    home.write (home.handOver (1), settingsText (value ("tooltips", "0") + value ("absent tooltips", "1")));
}

void withManyNamesHandedOver (const Home& home)
{
    smallSettings (home);
    home.write (home.handOver (1), settingsText (value ("tooltips", "0") + testing_helpers::manyElementNames (172000)));
}

void withManyKeysHandedOver (const Home& home)
{
    smallSettings (home);
    home.write (home.handOver (1), testing_helpers::settingsFileOfKeys (31000));
}

/** Favourites of 45,000 entries, and a change of them handed over from a different base list of
    45,000, which is merged into the file's list. */
void withListMergeHandedOver (const Home& home)
{
    home.write (home.settingsFile(), settingsText (value ("updateUrl", updateUrl)
                                                   + value ("favourites", testing_helpers::escapedListOf (45000, "t"))));
    home.write (home.handOver (1), settingsText (value ("favourites", "U:ours")
                                                 + value ("base favourites", testing_helpers::escapedListOf (45000, "b"))));
}

/** Seconds for one host to open and close the editor in a fresh home, or a negative number when
    it did not end as it should. */
double openAndClose (const Setup& setup)
{
    Home home;
    setup (home);

    const auto previous = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    setenv ("XDG_CONFIG_HOME", home.folder.getFullPathName().toRawUTF8(), 1);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    juce::ChildProcess probe;
    const auto started = probe.start (juce::StringArray (BRIMEL_EDITOR_PROBE), juce::ChildProcess::wantStdOut);
    setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1);

    const auto output = started ? probe.readAllProcessOutput() : juce::String();
    const auto finished = started && probe.waitForProcessToFinish (600000);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    const auto ok = finished && probe.getExitCode() == 0 && output.contains ("editor opened");

    home.folder.deleteRecursively();
    return ok ? seconds : -seconds;
}

double fastestOf (int runs, const Setup& setup)
{
    double best = 0.0;
    for (int i = 0; i < runs; ++i)
    {
        const auto seconds = openAndClose (setup);
        if (seconds < 0.0)
            return seconds;
        best = i == 0 ? seconds : juce::jmin (best, seconds);
    }
    return best;
}

struct Row
{
    const char* what;
    Setup setup;
    const char* baselineName;
    Setup baseline;
};
} // namespace

int main (int argc, char** argv)
{
    const int runs = argc > 1 ? juce::jmax (1, std::atoi (argv[1])) : 1;

    const Setup smallLogs = withHandedOverLogs (1, 512);
    const std::vector<Row> rows{
        { "update address with a user part of 100,000 characters", withUpdateUserPart (100000), "small settings", smallSettings },
        { "update address with a user part of 300,000 characters", withUpdateUserPart (300000), "small settings", smallSettings },
        { "40 handed-over logs of 512 KiB", withHandedOverLogs (40, 512 * 1024), "one small handed-over log", smallLogs },
        { "200 handed-over logs of 512 KiB", withHandedOverLogs (200, 512 * 1024), "one small handed-over log", smallLogs },
        { "172,000 names as the settings file", withManyNamesAsSettings, "small settings", smallSettings },
        { "172,000 names handed over", withManyNamesHandedOver, "small hand-over", withSmallHandOver },
        { "31,000 keys handed over", withManyKeysHandedOver, "small hand-over", withSmallHandOver },
        { "favourites of 45,000 entries merged over another list", withListMergeHandedOver, "small hand-over",
          withSmallHandOver },
    };

    std::printf ("Opening and closing the editor, seconds (fastest of %d; negative: the host failed)\n", runs);
    std::printf ("%-58s %10s %10s %10s\n", "row", "seconds", "baseline", "over it");
    for (const auto& row : rows)
    {
        const auto baseline = fastestOf (runs, row.baseline);
        const auto seconds = fastestOf (runs, row.setup);
        std::printf ("%-58s %10.2f %10.2f %10.2f   (baseline: %s)\n", row.what, seconds, baseline, seconds - baseline,
                     row.baselineName);
        std::fflush (stdout);
    }
    return 0;
}
