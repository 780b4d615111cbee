#include "WindowManagerAtoms.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include <execinfo.h>
#include <unistd.h>

namespace
{
/** ctest hands every test a temporary HOME; the XDG folders follow it, so nothing a test
    writes can reach the real configuration, documents or trash. */
void keepXdgFoldersInsideHome()
{
    const char* home = std::getenv ("HOME");
    if (home == nullptr)
        return;

    const std::string base (home);
    setenv ("XDG_CONFIG_HOME", (base + "/.config").c_str(), 1);
    setenv ("XDG_DATA_HOME", (base + "/.local/share").c_str(), 1);
}

/** A test program that crashes prints where, so a rare crash in a CI log can be traced. Under
    the sanitizers their own reports do this, and this handler stays out of their way. */
void printStackOnCrash (int signalNumber)
{
    void* frames[64];
    const auto depth = backtrace (frames, 64);
    static constexpr char heading[] = "\n*** crashed; the stack (addr2line -Cfe <program> <address>):\n";
    [[maybe_unused]] const auto written = write (STDERR_FILENO, heading, sizeof (heading) - 1);
    backtrace_symbols_fd (frames, depth, STDERR_FILENO);
    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
}

void installCrashReport()
{
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The first call loads the unwinder, which allocates: done here, not inside a crash.
    void* frame[1];
    backtrace (frame, 1);
    for (const auto signalNumber : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        std::signal (signalNumber, printStackOnCrash);
#endif
}
} // namespace

int main (int argc, char** argv)
{
    keepXdgFoldersInsideHome();
    installCrashReport();
    ::testing::InitGoogleTest (&argc, argv);
    brimel::test::internWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
