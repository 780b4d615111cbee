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

/** Puts the program in the background: `window` takes the keys, then the root has them, and the
    framework has seen both. */
void leaveTheProgram (OtherClient& other, juce::Component& window)
{
    other.focus ((unsigned long) window.getPeer()->getNativeHandle());
    ASSERT_TRUE (pumpUntil ([] { return juce::Process::isForegroundProcess(); }, 20000));
    other.focus (DefaultRootWindow (other.display));
    ASSERT_TRUE (pumpUntil ([] { return !juce::Process::isForegroundProcess(); }, 20000));
}

/** Clicks `pad` while the loop waits, then hands it the keys, as a host does for the window it
    embeds, before the loop runs again: the focus-in waits behind the click's press and release. */
void clickThenHandTheKeysTo (OtherClient& other, ClickToFocusPad& pad)
{
    const auto padWindow = (unsigned long) pad.getPeer()->getNativeHandle();
    ASSERT_TRUE (xdotoolMove (screenPositionOf (pad, {60, 50})));
    ASSERT_TRUE (waitUntilPointerIsOver (pad));
    ASSERT_TRUE (runWhileTheLoopWaits ({"xdotool", "click", "1"}));
    other.focus (padWindow);

    ASSERT_TRUE (pumpUntil ([&pad] { return pad.ups > 0; }, 20000));
    EXPECT_TRUE (pad.inForegroundAtPress);
    EXPECT_TRUE (pad.inForegroundAtRelease);
    EXPECT_EQ (other.focused(), padWindow);
}

TEST (ClickFocus, AClickWhoseKeysCameBackBeforeItIsHandledIsHandledWithTheKeysInThisProgram)
{
    if (!hasDisplay())
        GTEST_SKIP() << "no display";
    halvik::watchHandedInKeys();
    OtherClient other;
    ASSERT_NE (other.display, nullptr);

    // The keys left the window, as when a window manager gives them to the host's own window on
    // a click, and the framework has seen them go.
    {
        SCOPED_TRACE ("the keys left the window");
        ClickToFocusPad pad;
        DesktopWindow window (pad);
        leaveTheProgram (other, pad);
        clickThenHandTheKeysTo (other, pad);
    }

    // The window never had the keys: the host hands them to it for its first click.
    {
        SCOPED_TRACE ("the window never had the keys");
        ClickToFocusPad before;
        DesktopWindow beforeWindow (before, {300, 60});
        leaveTheProgram (other, before);
        ClickToFocusPad pad;
        pad.setTopLeftPosition (60, 260);
        pad.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        pad.setVisible (true);
        ASSERT_TRUE (pumpUntil ([&pad] { return pad.isShowing() && pad.getPeer() != nullptr; }));
        ASSERT_FALSE (juce::Process::isForegroundProcess()) << "showing the window took no keys";
        clickThenHandTheKeysTo (other, pad);
        pad.removeFromDesktop();
    }
}
} // namespace
