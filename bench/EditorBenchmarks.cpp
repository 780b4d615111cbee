// What an open editor costs while nothing but the music moves: the panel repaints at 60 Hz for
// its needle, the drawer at 15 Hz. BRIMEL.vst3 is loaded and fed in real time by a host audio
// thread; the CPU time of the process and of the host's message thread is measured over the same
// span with the editor closed and open, and the difference printed in percent of one core.

#include "helpers/WindowManagerAtoms.h"
#include "host/HostedEditor.h"

#include <ctime>
#include <iostream>

namespace
{
double cpuSeconds (clockid_t clock)
{
    timespec t{};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

struct Usage
{
    double process = 0.0, messageThread = 0.0; // percent of one core
};

/** CPU use while the message loop runs for `seconds`. */
Usage measure (double seconds)
{
    const auto wall0 = juce::Time::getMillisecondCounterHiRes();
    const auto process0 = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
    const auto thread0 = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);

    brimel::test::pumpMessages (juce::roundToInt (seconds * 1000.0));

    const auto wall = (juce::Time::getMillisecondCounterHiRes() - wall0) / 1000.0;
    return {100.0 * (cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - process0) / wall,
            100.0 * (cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - thread0) / wall};
}

int run (double seconds)
{
    auto plugin = brimel::test::loadBrimel();
    if (plugin == nullptr)
    {
        std::cerr << "BRIMEL.vst3 did not load\n";
        return 1;
    }
    brimel::test::automate (brimel::test::hostedParameter (*plugin, "peakReduction"), 0.7f);

    brimel::test::RealtimeAudio audio (*plugin);
    brimel::test::pumpMessages (500);
    const auto closed = measure (seconds);

    Usage open, drawer;
    {
        brimel::test::HostWindow window (*plugin);
        if (!window.waitForSize (1000, 346))
        {
            std::cerr << "the editor did not open\n";
            return 1;
        }
        brimel::test::pumpMessages (500);
        open = measure (seconds);

        window.editor().setSize (1500, 519);
        window.waitForSize (1500, 519);
        brimel::test::pumpMessages (500);
        drawer = measure (seconds);
    }

    std::cout.setf (std::ios::fixed);
    std::cout.precision (1);
    std::cout << "Editor idle cost with audio running (48 kHz, blocks of 512, " << seconds << " s each)\n"
              << "  editor closed:     process " << closed.process << " %, message thread " << closed.messageThread
              << " %\n"
              << "  editor open, 1x:   process " << open.process << " %, message thread " << open.messageThread
              << " %\n"
              << "  editor open, 1.5x: process " << drawer.process << " %, message thread " << drawer.messageThread
              << " %\n"
              << "  idle cost of the editor at 1x:   " << open.process - closed.process << " % of one core\n"
              << "  idle cost of the editor at 1.5x: " << drawer.process - closed.process << " % of one core\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? juce::jlimit (0.5, 60.0, std::atof (argv[1])) : 5.0;
    brimel::test::internWindowManagerAtoms();
    const juce::ScopedJuceInitialiser_GUI gui;
    if (!brimel::test::hasDisplay())
    {
        std::cout << "no display: the editor's cost is not measured\n";
        return 0;
    }
    return run (seconds);
}
