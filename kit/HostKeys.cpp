#if defined(__linux__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
// Before any framework header: the framework's X window system and its X symbols.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "kit/HostKeys.h"

#include "kit/QueuedXEvents.h"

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
    // A focus-in taken out of Xlib's queue to be handed to the framework before the events queued
    // ahead of it, and the connection it came on (none while no such event waits).
    XEvent focusInFirst{};
    ::Display* focusInFirstDisplay = nullptr;

    /** The focus-in read last has been handled, the framework's hand-back of the keys included. */
    void focusInHandled()
    {
        if (std::exchange (focusInBeingHandled, false) && keysCameBack != nullptr)
            keysCameBack();
    }

    int nextEventNotingHandedInKeys (::Display* display, XEvent* event)
    {
        focusInHandled();
        int result = 0;
        if (focusInFirstDisplay == display)
        {
            *event = focusInFirst;
            focusInFirstDisplay = nullptr;
        }
        else
        {
            result = frameworkNextEvent (display, event);
        }
        if (event->type == keyPressEvent || event->type == KeyRelease)
            lastKeyHandedIn = event->xany.send_event != False;
        focusInBeingHandled = event->type == FocusIn;
        return result;
    }

    int pendingAfterHandledFocusIn (::Display* display)
    {
        focusInHandled();
        return frameworkPending (display) + (focusInFirstDisplay == display ? 1 : 0);
    }

    /** The framework counts this module as in the background from a focus-out it has handled until
        it handles the focus-in that follows, and it handles X events in the order they came. Input
        queued before that focus-in, such as the release of the very click that took the keys back,
        is handled as if another program had the keys: a popup menu that it opens closes at once.
        Once the server has answered the request for the keys, the focus-in waiting for `window`
        is handed over next. */
    void handleFocusInBeforeQueuedInput (::Display* display, ::Window window)
    {
        auto* x = juce::X11Symbols::getInstance();
        if (x->xNextEvent != &nextEventNotingHandedInKeys || focusInFirstDisplay != nullptr)
            return;
        x->xSync (display, False);
        if (x->xCheckTypedWindowEvent (display, window, FocusIn, &focusInFirst) == False)
            return;
        focusInFirstDisplay = display;
        // Handed over with the events after the one being handled; when the request did not come
        // from handling an X event, nothing else would wake the framework's handler for it.
        juce::MessageManager::callAsync (
            []
            {
                if (focusInFirstDisplay != nullptr)
                    runFrameworksXEventHandler();
            });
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
    x->xFlush (display);
    return sent;
}

void watchHandedInKeys()
{
    // Each module carries its own framework, with its own table of X functions: the wrapper goes
    // into this one's, once per table (the framework makes a new one if it ever starts X again).
    auto* x = juce::X11Symbols::getInstance();
    if (x->xNextEvent == &nextEventNotingHandedInKeys)
        return;
    focusInFirstDisplay = nullptr;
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
    juce::X11Symbols::getInstance()->xSetInputFocus (display, window, RevertToParent, CurrentTime);
    handleFocusInBeforeQueuedInput (display, window);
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
