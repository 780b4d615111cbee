// What an open editor costs its host: the host process's CPU time over a fixed wall time with the
// editor open, once at rest (no audio, nothing moves) and once with the needle moving (a host audio
// thread feeds a swelling tone in real time; its own CPU time is left out, so the figure is the
// editor's and not the compressor's). BRIMEL.vst3 is measured beside a plug-in whose editor is the
// framework's plain editor and, when installed, beside ZamCompX2.vst3. Each figure comes from a
// process of its own, so that no module loaded before skews the next.

#include "helpers/WindowManagerAtoms.h"
#include "host/HostedEditor.h"

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <sys/resource.h>

namespace juce
{
// The framework's own wait for the next event; its public loop with a time limit polls every
// millisecond instead, which no host does and which would drown the figures.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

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
        juce::dispatchNextMessageOnSystemQueue (false);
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
    return 0;
}

struct Figure
{
    double percent = -1.0, wakeUps = 0.0;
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
            output.fromLastOccurrenceOf ("wakeups ", false, false).getDoubleValue()};
}

juce::String shown (const Figure& figure)
{
    if (figure.percent < 0.0)
        return "failed";
    return juce::String (figure.percent, 1) + " % (" + juce::String (juce::roundToInt (figure.wakeUps)) + "/s)";
}

int runAll (double seconds)
{
    std::cout << "Host process CPU with the editor open, " << seconds
              << " s each, in percent of one core, and the process's wake-ups per second\n"
              << "(the host's audio thread left out of both)\n"
              << juce::String ("").paddedRight (' ', 24) << juce::String ("at rest").paddedLeft (' ', 18)
              << juce::String ("needle moving").paddedLeft (' ', 20) << "\n";
    for (const auto& module : modules)
    {
        if (!juce::File (module.path).exists())
            continue;
        const auto rest = measureInChild (module, false, seconds);
        const auto moving = measureInChild (module, true, seconds);
        std::cout << juce::String (module.label).paddedRight (' ', 24) << shown (rest).paddedLeft (' ', 18)
                  << shown (moving).paddedLeft (' ', 20) << std::endl;
    }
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
    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::cout << "no display: the editor's cost is not measured\n";
        return 0;
    }
    return runAll (seconds);
}
