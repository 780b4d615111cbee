// What an open editor costs its host: the host process's CPU time over a fixed wall time with the
// editor open, once at rest (no audio, nothing moves) and once with the needle moving (a host audio
// thread feeds a swelling tone in real time; its own CPU time is left out, so the figure is the
// editor's and not the compressor's). BRIMEL.vst3 is measured beside a plug-in whose editor is the
// framework's plain editor and, when installed, beside ZamCompX2.vst3. Each figure comes from a
// process of its own, so that no module loaded before skews the next.
//
// Usage: brimel_editor_bench [seconds per case, 10] [rounds, 3]. On a shared machine the CPU
// figures rise with the load; the wake-ups, and the figures beside the plain editor's, hold better.

#include "helpers/WindowManagerAtoms.h"
#include "host/HostedEditor.h"
#include "wrappers/clap/SystemQueue.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <sys/resource.h>
#include <vector>

namespace
{
/** The times this process's threads have gone to sleep so far: each is a wake-up to come. */
long processSleeps()
{
    rusage usage{};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

double cpuSeconds (clockid_t clock)
{
    timespec t{};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

/** Runs the message loop for `milliseconds` as a host's loop runs: asleep until something is due. */
void runAsAHost (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    bool due = false;
    juce::Timer::callAfterDelay (milliseconds, [&due] { due = true; });
    while (!due && juce::Time::getMillisecondCounterHiRes() < end + 1000.0)
        // The framework's own wait for the next event; its public loop with a time limit polls
        // every millisecond instead, which no host does and which would drown the figures.
        brimel::systemQueue::dispatchNextMessageOnSystemQueue (false);
}

struct Module
{
    const char* label;
    const char* path;
    bool drawerOpen;
};

const Module modules[] = {
    {"empty JUCE editor", EMPTY_EDITOR_VST3_PATH, false},
    {"ZamCompX2", ZAM_VST3_PATH, false},
    {"BRIMEL", BRIMEL_VST3_PATH, false},
    {"BRIMEL, drawer open", BRIMEL_VST3_PATH, true},
};

/** One figure, in this process: the module's editor open for `seconds`, in percent of one core. */
int measureOne (const juce::String& path, bool moving, bool drawerOpen, double seconds)
{
    auto plugin = brimel::test::loadVst3 (path);
    if (plugin == nullptr)
    {
        std::cerr << path << " did not load\n";
        return 1;
    }
    if (auto* peak = brimel::test::findParameter (*plugin, brimel::test::vst3IdFor ("peakReduction")))
        brimel::test::automate (*peak, 0.7f);

    std::unique_ptr<brimel::test::RealtimeAudio> audio;
    if (moving)
        audio = std::make_unique<brimel::test::RealtimeAudio> (*plugin);

    double percent = 0.0, wakeUps = 0.0;
    {
        brimel::test::HostWindow window (*plugin);
        if (!window.waitForSize (window.editor().getWidth(), window.editor().getHeight()))
        {
            std::cerr << "the editor did not open\n";
            return 1;
        }
        if (drawerOpen && !(window.click ({922.0f, 331.0f}) && window.waitForSize (1000, 496)))
        {
            std::cerr << "the drawer did not open\n";
            return 1;
        }
        // The pointer away from the editor, so that no tooltip is waiting to show.
        brimel::test::runXdotool ({"mousemove", "0", "0"});
        runAsAHost (1000);

        const auto wall0 = juce::Time::getMillisecondCounterHiRes();
        const auto process0 = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
        const auto audio0 = audio != nullptr ? audio->cpuSeconds() : 0.0;
        const auto sleeps0 = processSleeps() - (audio != nullptr ? audio->sleeps() : 0);

        runAsAHost (juce::roundToInt (seconds * 1000.0));

        const auto wall = (juce::Time::getMillisecondCounterHiRes() - wall0) / 1000.0;
        const auto audioCpu = audio != nullptr ? audio->cpuSeconds() - audio0 : 0.0;
        percent = 100.0 * (cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - process0 - audioCpu) / wall;
        wakeUps = (double) (processSleeps() - (audio != nullptr ? audio->sleeps() : 0) - sleeps0) / wall;
    }
    audio.reset();
    std::cout << "cpu " << percent << " wakeups " << wakeUps << "\n";
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        std::cout << "frames " << display->verticalFrequencyHz.value_or (0.0) << "\n";
    return 0;
}

struct Figure
{
    double percent = -1.0, wakeUps = 0.0;
    double framesHz = 0.0; // the display's refresh rate, at which the framework ticks every window
};

/** The figures of one case from a process of its own (a negative percentage when it failed). */
Figure measureInChild (const Module& module, bool moving, double seconds)
{
    juce::ChildProcess child;
    const juce::StringArray args{juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                 "--case",
                                 module.path,
                                 moving ? "moving" : "rest",
                                 juce::String (seconds),
                                 module.drawerOpen ? "drawer" : "closed"};
    if (!child.start (args, juce::ChildProcess::wantStdOut))
        return {};
    const auto output = child.readAllProcessOutput();
    if (child.getExitCode() != 0 || !output.contains ("cpu "))
        return {};
    return {output.fromLastOccurrenceOf ("cpu ", false, false).getDoubleValue(),
            output.fromLastOccurrenceOf ("wakeups ", false, false).getDoubleValue(),
            output.fromLastOccurrenceOf ("frames ", false, false).getDoubleValue()};
}

/** The median of each figure over the rounds that did not fail (a negative percentage when all did). */
Figure median (std::vector<Figure> figures)
{
    figures.erase (std::remove_if (figures.begin(), figures.end(), [] (const Figure& f) { return f.percent < 0.0; }),
                   figures.end());
    if (figures.empty())
        return {};
    const auto middle = [] (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        const auto n = values.size();
        return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
    };
    std::vector<double> percents, wakeUps;
    for (const auto& f : figures)
    {
        percents.push_back (f.percent);
        wakeUps.push_back (f.wakeUps);
    }
    return {middle (percents), middle (wakeUps), figures.front().framesHz};
}

juce::String shown (const Figure& figure)
{
    if (figure.percent < 0.0)
        return "failed";
    return juce::String (figure.percent, 1) + " % (" + juce::String (juce::roundToInt (figure.wakeUps)) + "/s)";
}

/** The machine's load average over the last minute: CPU figures taken on a busy machine run high. */
juce::String loadAverage()
{
    return juce::File ("/proc/loadavg").loadFileAsString().upToFirstOccurrenceOf (" ", false, false);
}

int runAll (double seconds, int rounds)
{
    std::cout << "Host process CPU with the editor open, " << seconds
              << " s each, in percent of one core, and the process's wake-ups per second\n"
              << "(the host's audio thread left out of both); the median of " << rounds
              << " rounds, each round measuring every case once so that a change of load falls on all alike\n"
              << "load average at the start: " << loadAverage() << "\n";

    // [module][moving]
    std::vector<std::array<std::vector<Figure>, 2>> figures (std::size (modules));
    for (int round = 0; round < rounds; ++round)
        for (size_t m = 0; m < std::size (modules); ++m)
            if (juce::File (modules[m].path).exists())
                for (const bool moving : {false, true})
                    figures[m][moving ? 1 : 0].push_back (measureInChild (modules[m], moving, seconds));

    std::cout << "load average at the end:   " << loadAverage() << "\n"
              << juce::String ("").paddedRight (' ', 24) << juce::String ("at rest").paddedLeft (' ', 18)
              << juce::String ("needle moving").paddedLeft (' ', 20) << "\n";
    double framesHz = 0.0;
    for (size_t m = 0; m < std::size (modules); ++m)
        if (!figures[m][0].empty())
        {
            const auto rest = median (figures[m][0]);
            std::cout << juce::String (modules[m].label).paddedRight (' ', 24) << shown (rest).paddedLeft (' ', 18)
                      << shown (median (figures[m][1])).paddedLeft (' ', 20) << std::endl;
            framesHz = std::max (framesHz, rest.framesHz);
        }
    // The framework ticks a window at 100 Hz when the display names no rate (as under Xvfb).
    std::cout << "the framework ticks every window at " << juce::String (framesHz > 0.0 ? framesHz : 100.0, 1) << " Hz"
              << (framesHz > 0.0 ? ", the display's rate\n" : ", as the display names no rate\n");
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc >= 6 && juce::String (argv[1]) == "--case")
    {
        brimel::test::internWindowManagerAtoms();
        const juce::ScopedJuceInitialiser_GUI gui;
        return measureOne (argv[2], juce::String (argv[3]) == "moving", juce::String (argv[5]) == "drawer",
                           juce::jlimit (0.5, 60.0, std::atof (argv[4])));
    }

    const double seconds = argc > 1 ? juce::jlimit (0.5, 60.0, std::atof (argv[1])) : 10.0;
    const int rounds = argc > 2 ? juce::jlimit (1, 20, std::atoi (argv[2])) : 3;
    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::cout << "no display: the editor's cost is not measured\n";
        return 0;
    }
    return runAll (seconds, rounds);
}
