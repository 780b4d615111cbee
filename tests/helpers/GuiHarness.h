#pragma once

// Fixtures for tests that need a real window: put a component on the desktop, inject mouse and
// key events through its peer, click real popup menus with xdotool and save snapshots as PNG.

#include <juce_gui_basics/juce_gui_basics.h>
#include "ScreenGrab.h"

namespace brimel::test
{

/** Runs the message loop for `ms` milliseconds. */
void pumpMessages (int ms);

/** Runs the message loop until `done` is true or `timeoutMs` passes; returns `done()`. */
bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 2000);

/** Runs the message loop until everything already posted, and what that posts in turn a few
    times over, has been handled: a text box tells its listeners about typed text, and a chosen
    menu entry runs, a few messages later. */
bool runPostedMessages (int timeoutMs = 20000);

/** The component rendered at `scale` into an image. */
juce::Image snapshot (juce::Component& component, float scale = 1.0f);

/** A component shown in its own top-level window on the desktop for the fixture's lifetime. */
class DesktopWindow
{
public:
    DesktopWindow (juce::Component& content, juce::Point<int> topLeft = {60, 60});
    ~DesktopWindow();

    juce::ComponentPeer& peer() const;

    /** Mouse events through the peer, as the window system delivers them. `at` is relative to `target`. */
    void mouseMove (juce::Component& target, juce::Point<float> at);
    void mouseDown (juce::Component& target, juce::Point<float> at,
                    juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier);
    void mouseDrag (juce::Component& target, juce::Point<float> at,
                    juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier);
    void mouseUp (juce::Component& target, juce::Point<float> at, juce::ModifierKeys keys = {});
    void click (juce::Component& target, juce::Point<float> at,
                juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier);
    void wheel (juce::Component& target, juce::Point<float> at, float deltaY, juce::ModifierKeys keys = {});

    /** A key press through the peer, to the focused component. */
    bool pressKey (const juce::KeyPress& key);

private:
    void send (juce::Component& target, juce::Point<float> at, juce::ModifierKeys mods);

    juce::Component& content;
};

/** Runs a command (an X tool) to its end without running the message loop meanwhile: the input it
    causes waits in the framework's queue, in the order the window system made it. */
bool runWhileTheLoopWaits (const juce::StringArray& command);

/** A real X click at a screen position through xdotool (popup menus ignore injected events). */
bool xdotoolClick (juce::Point<int> screenPosition, int button = 1);

/** A real X key press and release through xdotool, to the window that has the X input focus;
    `keyName` is an X key name ("Return", "Escape", "shift+Escape"). */
bool xdotoolKey (const juce::String& keyName);

/** Types `text` as real X key strokes through xdotool, to the window that has the X input focus. */
bool xdotoolType (const juce::String& text);

/** Gives `component`'s window the X input focus and `component` the keyboard focus, so real key
    strokes reach it. Without a window manager X ignores a focus request whose time stamp is older
    than the last focus change; xdotool asks with the current time. */
bool focusForRealKeys (juce::Component& component);

/** A real X click on a point of `component` once X and JUCE both have it under the pointer. */
bool xdotoolClickOn (juce::Component& component, juce::Point<int> local, int button = 1);

/** Whether the real pointer is over `component` (or a child of it), for JUCE and for X alike:
    nothing covers it and its window is mapped. */
bool pointerIsOver (juce::Component& component);
bool waitUntilPointerIsOver (juce::Component& component, int timeoutMs = 5000);

/** Moves the real X pointer to a screen position through xdotool and waits until it is there. */
bool xdotoolMove (juce::Point<int> screenPosition);

/** The X window under the real pointer, as the X server sees it (0 when unknown). */
juce::uint64 xWindowUnderPointer();

/** A JUCE popup menu open on screen, for tests that drive it with real X input.

    JUCE ignores a mouse-up that comes less than 250 ms after a menu window was created, and a
    real click only reaches the menu once the X server has the menu's window under the pointer.
    This waits on both instead of guessing a delay: the window must have been seen for well
    over the guard, and every click first moves the pointer and waits until X reports the
    menu's window under it. Works for desktop menus and for menus parented to a component. */
class RealPopupMenu
{
public:
    /** Waits for the menu window at nesting `level` (0 = the menu, 1 = its open sub-menu...).
        Check isOpen() before using it. */
    explicit RealPopupMenu (int level = 0, int timeoutMs = 5000);

    bool isOpen() const { return window != nullptr; }
    juce::Component& component() const { return *window; }

    /** The menu's row components in item order (separators included; rows of a parent menu
        only, not of its sub-menus). */
    juce::Array<juce::Component*> rows() const;

    /** The screen position of the centre of row `index`. */
    juce::Point<int> screenCentreOf (int index) const;

    /** Moves the real pointer over row `index` (opens its sub-menu, shows its tooltip). */
    bool hover (int index);

    /** Clicks row `index` for real once the menu accepts clicks: an enabled row is first
        highlighted under the pointer, as a user would see it. */
    bool click (int index, bool enabledRow = true);

    /** Whether row `index` is the menu's highlighted row. */
    bool isHighlighted (int index) const;

    /** All popup-menu windows showing now, outermost first. */
    static juce::Array<juce::Component*> showingMenuWindows();

    /** Whether no popup menu is showing any more. */
    static bool allClosed() { return showingMenuWindows().isEmpty(); }

private:
    bool pointerOverMenuAt (juce::Point<int> screenPosition);
    void waitPastClickGuard();

    juce::Component::SafePointer<juce::Component> window;
    juce::uint32 seenAtMs = 0;
};

/** The screen position of a point inside a component. */
juce::Point<int> screenPositionOf (juce::Component& component, juce::Point<int> local);
} // namespace brimel::test

namespace brimel::test
{
/** Types `text` as X key events sent straight to `component`'s window (xdotool --window), to
    whichever component of that window has the keyboard focus. The X input focus is left alone,
    so a window that does not have it yet, or is just taking it, still gets every key. */
bool xdotoolTypeInto (juce::Component& component, const juce::String& text);

/** A key (an X key name) sent the same way to `component`'s window. */
bool xdotoolKeyInto (juce::Component& component, const juce::String& keyName);
} // namespace brimel::test
