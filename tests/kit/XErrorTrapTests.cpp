// X requests under the kit's error trap: an error of theirs never reaches the host's own handler,
// which in a GTK host ends the host, while the host's handler still gets every error that is not
// theirs and is back in place when the trap ends.

// The test framework before Xlib, whose macros would take its names.
#include <gtest/gtest.h>

// Before any framework header: the framework's X window system and its X symbols.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "helpers/GuiHarness.h"
#include "kit/XErrorTrap.h"

#include <functional>

namespace
{
using namespace brimel::test;

/** The host's handler, as a GTK host installs it: here it counts what it would end the host for. */
int hostErrors = 0;
int hostHandler (::Display*, XErrorEvent*)
{
    ++hostErrors;
    return 0;
}

struct XErrorTrapTest : ::testing::Test
{
    ::Display* display = nullptr;
    juce::X11Symbols* x = nullptr;
    XErrorHandler before = nullptr;
    ::Window gone = 0;

    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "no display";
        display = juce::XWindowSystem::getInstance()->getDisplay();
        x = juce::X11Symbols::getInstance();
        ASSERT_NE (display, nullptr);

        // A window of another program, gone by the time the requests name it.
        auto* other = XOpenDisplay (nullptr);
        ASSERT_NE (other, nullptr);
        gone = XCreateSimpleWindow (other, DefaultRootWindow (other), 0, 0, 10, 10, 0, 0, 0);
        XSync (other, False);
        XDestroyWindow (other, gone);
        XCloseDisplay (other);

        x->xSync (display, False);
        hostErrors = 0;
        before = XSetErrorHandler (hostHandler);
    }

    void TearDown() override
    {
        if (display != nullptr)
            XSetErrorHandler (before);
    }

    bool hostHandlerInPlace() const
    {
        const auto current = XSetErrorHandler (hostHandler);
        return current == hostHandler;
    }
};

TEST_F (XErrorTrapTest, TheFrameworksRequestsAboutAGoneWindowNeverReachTheHostsHandler)
{
    halvik::trapFrameworkXErrors();
    halvik::trapFrameworkXErrors(); // once per table

    const auto root = DefaultRootWindow (display);
    const struct
    {
        const char* what;
        std::function<void()> request;
    } requests[] = {
        {"the walk up the window tree",
         [&]
         {
             ::Window r = 0, parent = 0, *children = nullptr;
             unsigned int count = 0;
             EXPECT_EQ (x->xQueryTree (display, gone, &r, &parent, &children, &count), 0);
         }},
        {"a window's attributes",
         [&]
         {
             XWindowAttributes attributes{};
             EXPECT_EQ (x->xGetWindowAttributes (display, gone, &attributes), 0);
         }},
        {"a window's geometry",
         [&]
         {
             ::Window r = 0;
             int wx = 0, wy = 0;
             unsigned int w = 0, h = 0, border = 0, depth = 0;
             EXPECT_EQ (x->xGetGeometry (display, gone, &r, &wx, &wy, &w, &h, &border, &depth), 0);
         }},
        {"a position on a window",
         [&]
         {
             int rx = 0, ry = 0;
             ::Window child = 0;
             EXPECT_EQ (x->xTranslateCoordinates (display, gone, root, 0, 0, &rx, &ry, &child), False);
         }},
        {"a window's property",
         [&]
         {
             const juce::XWindowSystemUtilities::GetXProperty property (display, gone, XA_WM_NAME, 0, 64, false,
                                                                        AnyPropertyType);
             EXPECT_FALSE (property.success);
         }},
        {"the keys for a window", [&] { x->xSetInputFocus (display, gone, RevertToParent, CurrentTime); }},
        {"an event sent to a window",
         [&]
         {
             XEvent event{};
             event.xclient.type = ClientMessage;
             event.xclient.window = gone;
             event.xclient.format = 32;
             x->xSendEvent (display, gone, False, NoEventMask, &event);
         }},
    };
    for (const auto& r : requests)
    {
        SCOPED_TRACE (r.what);
        r.request();
        x->xSync (display, False);
        EXPECT_EQ (hostErrors, 0);
        EXPECT_TRUE (hostHandlerInPlace());
    }
}

TEST_F (XErrorTrapTest, ATrapTellsItsRequestsFailedAndNests)
{
    {
        halvik::XErrorTrap outer (display);
        EXPECT_FALSE (outer.failed());
        {
            halvik::XErrorTrap inner (display);
            XSetInputFocus (display, gone, RevertToParent, CurrentTime);
            EXPECT_TRUE (inner.failed());
        }
        EXPECT_TRUE (outer.failed());
    }
    EXPECT_EQ (hostErrors, 0);
    EXPECT_TRUE (hostHandlerInPlace());
}

TEST_F (XErrorTrapTest, ErrorsThatAreNotTheTrapsReachTheHostsHandler)
{
    // A request made before the trap began, whose error comes while it is on.
    XSetInputFocus (display, gone, RevertToParent, CurrentTime);
    {
        halvik::XErrorTrap trap (display);
        ::Window focus = 0;
        int revertTo = 0;
        XGetInputFocus (display, &focus, &revertTo);
        EXPECT_FALSE (trap.failed());
    }
    EXPECT_EQ (hostErrors, 1);

    // A request on another connection of the host's while a trap is on.
    auto* hosts = XOpenDisplay (nullptr);
    ASSERT_NE (hosts, nullptr);
    {
        halvik::XErrorTrap trap (display);
        XSetInputFocus (hosts, gone, RevertToParent, CurrentTime);
        XSync (hosts, False);
        EXPECT_FALSE (trap.failed());
    }
    XCloseDisplay (hosts);
    EXPECT_EQ (hostErrors, 2);
    EXPECT_TRUE (hostHandlerInPlace());
}
} // namespace
