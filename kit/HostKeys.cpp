#if defined(__linux__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
// Before any framework header: the framework's X window system and its X symbols.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "kit/HostKeys.h"
#include "kit/XErrorTrap.h"

#include <cstring>
#include <utility>

namespace halvik
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
    // Xlib's KeyPress event type, whose name the framework's own KeyPress class takes.
    constexpr int keyPressEvent = 2;

    /** The X key symbol of a key as the framework reports it on X: special keys carry the low byte
        of their symbol (with the framework's extended flag, the bit the cursor keys share, for the
        cursor block and the function keys), text keys their character. */
    KeySym keySymbolOf (const juce::KeyPress& key)
    {
        const int code = key.getKeyCode();
        const int extended = juce::KeyPress::leftKey & ~0xff;
        if ((code & extended) == extended)
            return (KeySym) (0xff00 | (code & 0xff));
        switch (code)
        {
            case 0x08: // BackSpace
            case 0x09: // Tab
            case 0x0d: // Return
            case 0x1b: // Escape
                return (KeySym) (0xff00 | code);
            default: break;
        }
        if (code < 0x20)
            return NoSymbol;
        return code < 0x100 ? (KeySym) code : (KeySym) (0x01000000 | code);
    }

    unsigned int keyStateOf (juce::ModifierKeys mods)
    {
        unsigned int state = 0;
        if (mods.isShiftDown())
            state |= ShiftMask;
        if (mods.isCtrlDown())
            state |= ControlMask;
        if (mods.isAltDown())
            state |= Mod1Mask;
        return state;
    }

    ::Window parentOf (::Display* display, ::Window window, ::Window& root)
    {
        ::Window parent = 0, *children = nullptr;
        unsigned int count = 0;
        auto* x = juce::X11Symbols::getInstance();
        if (x->xQueryTree (display, window, &root, &parent, &children, &count) == 0)
            return 0;
        if (children != nullptr)
            x->xFree (children);
        return parent;
    }

    /** The framework's X display and `component`'s window; no display while it is on no window. */
    ::Display* displayAndWindowOf (juce::Component& component, ::Window& window)
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
        auto* peer = component.getPeer();
        if (display == nullptr || peer == nullptr)
            return nullptr;
        window = (::Window) peer->getNativeHandle();
        return display;
    }

    /** The window manager's check window, which it focuses when it gives the keys to no client. */
    ::Window windowManagerCheckWindow (::Display* display, ::Window root)
    {
        const auto atom = juce::XWindowSystemUtilities::Atoms::getIfExists (display, "_NET_SUPPORTING_WM_CHECK");
        if (atom == None)
            return 0;
        const juce::XWindowSystemUtilities::GetXProperty property (display, root, atom, 0, 1, false, XA_WINDOW);
        if (!property.success || property.actualFormat != 32 || property.numItems != 1 || property.data == nullptr)
            return 0;
        unsigned long window = 0;
        std::memcpy (&window, property.data, sizeof (window));
        return (::Window) window;
    }

    // The framework's own reader of X events and its test for waiting ones, whether the key event
    // it read last was sent by a program, and whether a focus-in was read and is being handled. All
    // are touched only on the message thread, where the framework reads its events and then handles
    // each at once, so the flag describes the key being handled; and it asks whether more events
    // wait, or reads the next, only once the one read before is handled.
    decltype (juce::X11Symbols::xNextEvent) frameworkNextEvent = nullptr;
    decltype (juce::X11Symbols::xPending) frameworkPending = nullptr;
    bool lastKeyHandedIn = false;
    bool focusInBeingHandled = false;
    void (*keysCameBack)() = nullptr;
    // A window of this module that a focus-out was read for, with no focus-in read since.
    ::Window keysLeftWindow = 0;
    // An event taken out of Xlib's order, to be handed to the framework next, and the connection it
    // came on (none while no event waits).
    XEvent heldEvent{};
    ::Display* heldEventDisplay = nullptr;

    /** The focus-in read last has been handled, the framework's hand-back of the keys included. */
    void focusInHandled()
    {
        if (std::exchange (focusInBeingHandled, false) && keysCameBack != nullptr)
            keysCameBack();
    }

    /** Takes the focus-in for `window` that the server has sent by now, if any, out of Xlib's queue. */
    bool takeWaitingFocusIn (::Display* display, ::Window window, XEvent& focusIn)
    {
        auto* x = juce::X11Symbols::getInstance();
        x->xSync (display, False);
        return x->xCheckTypedWindowEvent (display, window, FocusIn, &focusIn) != False;
    }

    // The framework counts this module as in the background from a focus-out it has handled until
    // it handles the focus-in that follows, and it handles X events in the order they came. Under a
    // window manager a click first takes the keys to the host's window, and the host hands them on
    // to the plug-in's window: the click's press and release come ahead of that focus-in, and the
    // framework, which finds the keys already back when it asks the server at the press, does not
    // count them as its own until it reaches it. A popup menu that the press or the release opens
    // meanwhile closes again at once. So a focus-in that waits behind a click goes first.
    int nextEventNotingHandedInKeys (::Display* display, XEvent* event)
    {
        focusInHandled();
        int result = 0;
        if (heldEventDisplay == display)
        {
            *event = heldEvent;
            heldEventDisplay = nullptr;
        }
        else
        {
            result = frameworkNextEvent (display, event);
            XEvent focusIn;
            if (event->type == ButtonPress && keysLeftWindow != 0 && event->xbutton.window == keysLeftWindow &&
                takeWaitingFocusIn (display, keysLeftWindow, focusIn))
            {
                heldEvent = *event;
                heldEventDisplay = display;
                *event = focusIn;
            }
        }
        if (event->type == keyPressEvent || event->type == KeyRelease)
            lastKeyHandedIn = event->xany.send_event != False;
        if (event->type == FocusOut)
            keysLeftWindow = event->xfocus.window;
        else if (event->type == FocusIn && event->xfocus.window == keysLeftWindow)
            keysLeftWindow = 0;
        focusInBeingHandled = event->type == FocusIn;
        return result;
    }

    int pendingAfterHandledFocusIn (::Display* display)
    {
        focusInHandled();
        return frameworkPending (display) + (heldEventDisplay == display ? 1 : 0);
    }

    /** The nearest window above `window` that some client listens to keys on. */
    ::Window keyListenerAbove (::Display* display, ::Window window, ::Window& root)
    {
        auto* x = juce::X11Symbols::getInstance();
        for (auto w = parentOf (display, window, root); w != 0 && w != root; w = parentOf (display, w, root))
        {
            XWindowAttributes attributes{};
            if (x->xGetWindowAttributes (display, w, &attributes) != 0 &&
                (attributes.all_event_masks & KeyPressMask) != 0)
                return w;
        }
        return 0;
    }
} // namespace

bool passKeyToHost (juce::Component& editor, const juce::KeyPress& key)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    auto* peer = editor.getPeer();
    const auto symbol = keySymbolOf (key);
    if (display == nullptr || peer == nullptr || symbol == NoSymbol || lastKeyWasHandedIn())
        return false;

    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    // The host's window and those above it are another program's, and may go at any moment.
    XErrorTrap trap (display);
    const auto keycode = x->xKeysymToKeycode (display, symbol);
    ::Window root = 0;
    const auto host = keyListenerAbove (display, (::Window) peer->getNativeHandle(), root);
    if (keycode == 0 || host == 0)
        return false;

    XEvent event{};
    event.xkey.display = display;
    event.xkey.window = host;
    event.xkey.root = root;
    event.xkey.subwindow = None;
    event.xkey.time = CurrentTime;
    event.xkey.x = event.xkey.y = event.xkey.x_root = event.xkey.y_root = 1;
    event.xkey.state = keyStateOf (key.getModifiers());
    event.xkey.keycode = keycode;
    event.xkey.same_screen = True;

    event.xkey.type = keyPressEvent;
    bool sent = x->xSendEvent (display, host, False, KeyPressMask, &event) != 0;
    event.xkey.type = KeyRelease;
    sent = x->xSendEvent (display, host, False, KeyReleaseMask, &event) != 0 && sent;
    return sent && !trap.failed();
}

void watchHandedInKeys()
{
    // Each module carries its own framework, with its own table of X functions: the wrapper goes
    // into this one's, once per table (the framework makes a new one if it ever starts X again).
    auto* x = juce::X11Symbols::getInstance();
    if (x->xNextEvent == &nextEventNotingHandedInKeys)
        return;
    heldEventDisplay = nullptr;
    keysLeftWindow = 0;
    frameworkNextEvent = x->xNextEvent;
    x->xNextEvent = &nextEventNotingHandedInKeys;
    frameworkPending = x->xPending;
    x->xPending = &pendingAfterHandledFocusIn;
}

void afterKeysCameBackToWindow (void (*handler)())
{
    keysCameBack = handler;
}

bool lastKeyWasHandedIn()
{
    return lastKeyHandedIn && juce::X11Symbols::getInstance()->xNextEvent == &nextEventNotingHandedInKeys;
}

bool takeWindowFocusForClick (juce::Component& component)
{
    ::Window window = 0;
    auto* display = displayAndWindowOf (component, window);
    if (display == nullptr)
        return false;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const XErrorTrap trap (display); // the window goes with the host's when it closes
    juce::X11Symbols::getInstance()->xSetInputFocus (display, window, RevertToParent, CurrentTime);
    return true;
}

bool takeBackKeysLeftNowhere (juce::Component& component)
{
    ::Window window = 0;
    auto* display = displayAndWindowOf (component, window);
    if (display == nullptr)
        return false;

    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const XErrorTrap trap (display);
    ::Window focus = None;
    int revertTo = 0;
    x->xGetInputFocus (display, &focus, &revertTo);
    const auto root = x->xDefaultRootWindow (display);
    if (focus != None && focus != PointerRoot && focus != root && focus != windowManagerCheckWindow (display, root))
        return false;

    x->xSetInputFocus (display, window, RevertToParent, CurrentTime);
    return true;
}
#else
bool passKeyToHost (juce::Component&, const juce::KeyPress&)
{
    return false;
}

void watchHandedInKeys() {}

void afterKeysCameBackToWindow (void (*)()) {}

bool lastKeyWasHandedIn()
{
    return false;
}

bool takeWindowFocusForClick (juce::Component&)
{
    return false;
}

bool takeBackKeysLeftNowhere (juce::Component&)
{
    return false;
}
#endif
} // namespace halvik
