// No X error raised on the plug-in's behalf reaches a host whose X error handler ends it, as a GTK
// host's does: the framework inside each module asks about windows of other programs, which can
// go at any moment. One probe host per module, so that a host ended by the error fails its case.

#include "helpers/ScreenGrab.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
TEST (HostXErrors, AWindowOfAnotherProgramGoneBeforeThePlugInAsksAboutItLeavesTheHostRunning)
{
    if (!brimel::test::hasDisplay())
        GTEST_SKIP() << "no display";

    for (const char* format : {"vst3", "clap"})
    {
        SCOPED_TRACE (format);
        juce::ChildProcess probe;
        ASSERT_TRUE (probe.start (juce::StringArray{BRIMEL_X_ERROR_PROBE, format},
                                  juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        const auto output = probe.readAllProcessOutput();
        // A guard against a hang only.
        if (!probe.waitForProcessToFinish (120000))
            probe.kill();
        EXPECT_EQ (probe.getExitCode(), 0u) << output;
        EXPECT_TRUE (output.contains ("drawer opened")) << output;
    }
}
} // namespace
