// X input stranded in Xlib's queue by a pointer query reaches the component: at once through
// dispatchQueuedXEvents(), and through the pump while nothing but the framework's own loop runs.

#include "helpers/GuiHarness.h"
#include "kit/QueuedXEvents.h"

#include <gtest/gtest.h>

namespace
{
using namespace brimel::test;

struct ClickPad : juce::Component
{
    int downs = 0, ups = 0;

    ClickPad() { setSize (200, 120); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkslategrey); }
    void mouseDown (const juce::MouseEvent&) override { ++downs; }
    void mouseUp (const juce::MouseEvent&) override { ++ups; }
};

class QueuedXEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "no display";
        window = std::make_unique<DesktopWindow> (pad);
        ASSERT_TRUE (xdotoolMove (screenPositionOf (pad, {60, 50})));
        ASSERT_TRUE (waitUntilPointerIsOver (pad));
        pumpMessages (50);
    }

    void TearDown() override { window.reset(); }

    /** A real click that the X server has queued on the framework's connection and that Xlib has
        then read into its own queue, the way a tooltip's pointer query does between two turns of
        the loop. The loop does not run meanwhile. */
    void strandAClick()
    {
        // xdotool closes its connection with a sync: once it has exited, the server has sent the
        // press and the release to the framework's connection.
        juce::ChildProcess xdotool;
        ASSERT_TRUE (xdotool.start (juce::StringArray{"xdotool", "click", "1"}, 0));
        ASSERT_TRUE (xdotool.waitForProcessToFinish (10000));
        ASSERT_EQ (xdotool.getExitCode(), 0u);

        juce::Desktop::getMousePosition(); // a round trip: the events before its reply are read
        ASSERT_EQ (pad.downs, 0);
    }

    ClickPad pad;
    std::unique_ptr<DesktopWindow> window;
};

TEST_F (QueuedXEvents, AStrandedClickIsHandedOverAtOnce)
{
    strandAClick();
    EXPECT_TRUE (halvik::dispatchQueuedXEvents());
    EXPECT_EQ (pad.downs, 1);
    EXPECT_EQ (pad.ups, 1);
}

TEST_F (QueuedXEvents, ThePumpHandsAStrandedClickToTheFrameworksOwnLoop)
{
    halvik::QueuedXEventsPump pump (pad);
    strandAClick();

    // The framework's loop alone, not the harness's, which hands stranded input over by itself.
    const auto end = juce::Time::getMillisecondCounter() + 20000;
    while (pad.ups == 0 && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (pad.downs, 1);
    EXPECT_EQ (pad.ups, 1);
}
} // namespace
