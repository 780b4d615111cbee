// A click on a window whose keys another window took for that click, and which has them back by
// the time the click is handled, is handled as input to the program with the keys: a popup menu
// opened on its press or its release stays open.

#include "helpers/GuiHarness.h"
#include "kit/HostKeys.h"

#include <gtest/gtest.h>

// After the test framework, whose names Xlib's macros would take.
#include <X11/Xlib.h>

namespace
{
using namespace brimel::test;

/** Takes the window's focus on each press as the editor does, and notes on each press and release
    whether the framework counts its process as the one with the keys, which a popup menu asks
    before it stays open. */
struct ClickToFocusPad : juce::Component
{
    int ups = 0;
    bool inForegroundAtPress = false, inForegroundAtRelease = false;

    ClickToFocusPad()
    {
        setSize (200, 120);
        // The press asks the framework for no keyboard focus: the keys this window gets are the
        // window system's doing alone.
        setMouseClickGrabsKeyboardFocus (false);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkslategrey); }
    void mouseDown (const juce::MouseEvent&) override
    {
        inForegroundAtPress = juce::Process::isForegroundProcess();
        halvik::takeWindowFocusForClick (*this);
    }
    void mouseUp (const juce::MouseEvent&) override
    {
        ++ups;
        inForegroundAtRelease = juce::Process::isForegroundProcess();
    }
};

/** Another program's X connection, which moves the keyboard focus as a window manager or another
    application would. */
struct OtherClient
{
    Display* display = XOpenDisplay (nullptr);

    ~OtherClient()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    void focus (unsigned long window)
    {
        XSetInputFocus (display, (Window) window, RevertToPointerRoot, CurrentTime);
        XSync (display, False);
    }

    unsigned long focused() const
    {
        Window window = None;
        int revertTo = 0;
        XGetInputFocus (display, &window, &revertTo);
        return window;
    }
};

TEST (ClickFocus, AClickWhoseKeysCameBackBeforeItIsHandledIsHandledWithTheKeysInThisProgram)
{
    if (!hasDisplay())
        GTEST_SKIP() << "no display";
    halvik::watchHandedInKeys();
    ClickToFocusPad pad;
    DesktopWindow window (pad);
    OtherClient other;
    ASSERT_NE (other.display, nullptr);
    const auto padWindow = (unsigned long) pad.getPeer()->getNativeHandle();

    other.focus (padWindow);
    ASSERT_TRUE (pumpUntil ([] { return juce::Process::isForegroundProcess(); }, 20000));

    // A click on the window while another window has the keys, as when a window manager gives
    // them to the host's own window on that click, and the framework has seen them go.
    other.focus (DefaultRootWindow (other.display));
    ASSERT_TRUE (pumpUntil ([] { return !juce::Process::isForegroundProcess(); }, 20000));
    ASSERT_TRUE (xdotoolMove (screenPositionOf (pad, {60, 50})));
    ASSERT_TRUE (runWhileTheLoopWaits ({"xdotool", "click", "1"}));
    // The host hands the keys on to the window it embeds before the loop runs again: its focus-in
    // waits behind the click's press and release.
    other.focus (padWindow);

    ASSERT_TRUE (pumpUntil ([&pad] { return pad.ups > 0; }, 20000));
    EXPECT_TRUE (pad.inForegroundAtPress);
    EXPECT_TRUE (pad.inForegroundAtRelease);
    EXPECT_EQ (other.focused(), padWindow);
}
} // namespace
