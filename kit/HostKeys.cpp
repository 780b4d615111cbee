#if defined(__linux__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
// Before any framework header: the framework's X window system and its X symbols.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "kit/HostKeys.h"
#include "kit/XErrorTrap.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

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
    // meanwhile closes again at once. So a focus-in that waits behind a click goes first. The same
    // holds for a window that never had the keys before the host handed them to it for its first
    // click: no focus-out was read for it, and the framework still counts the module as in the
    // background.
    bool mayHaveFocusInWaiting (::Window clicked)
    {
        return clicked == keysLeftWindow || !juce::Process::isForegroundProcess();
    }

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
            if (event->type == ButtonPress && mayHaveFocusInWaiting (event->xbutton.window) &&
                takeWaitingFocusIn (display, event->xbutton.window, focusIn))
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

    // This module's own top-level windows: the editor they belong to, the framework's own calls
    // that map, hide and destroy windows, and the windows declared as belonging to the editor's
    // host window, followed until they are destroyed. Message thread only, like the framework's
    // windows themselves.
    juce::Component::SafePointer<juce::Component> windowsOwner;
    decltype (juce::X11Symbols::xMapWindow) frameworkMapWindow = nullptr;
    decltype (juce::X11Symbols::xUnmapWindow) frameworkUnmapWindow = nullptr;
    decltype (juce::X11Symbols::xDestroyWindow) frameworkDestroyWindow = nullptr;
    decltype (juce::X11Symbols::xSetInputFocus) frameworkSetInputFocus = nullptr;
    std::vector<::Window> ownWindows;

    /** Whether `window` is one of this module's windows that catch no keys: a popup menu, whose
        keys come to it through the editor's window that keeps them while it is open. */
    bool catchesNoKeys (::Window window)
    {
        for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
            if (auto* peer = juce::ComponentPeer::getPeer (i); peer != nullptr && (::Window) peer->getNativeHandle() == window)
                return (peer->getStyleFlags() & juce::ComponentPeer::windowIgnoresKeyPresses) != 0;
        return false;
    }

    // The framework gives the keyboard focus to any window of its own that is clicked, a popup menu
    // included: a menu item picked with the mouse took the keys from the editor's window, where a
    // pick with the keys left them, and they went to the root or to the window manager's choice
    // when the menu closed. A window that catches no keys never takes them.
    void setInputFocusUnlessCatchingNoKeys (::Display* display, ::Window window, int revertTo, ::Time time)
    {
        if (!catchesNoKeys (window))
            frameworkSetInputFocus (display, window, revertTo, time);
    }

    /** The window of the editor that this module's windows belong to, while it shows; else 0. */
    ::Window ownerEditorWindow()
    {
        auto* editor = windowsOwner.getComponent();
        auto* peer = editor != nullptr && editor->isShowing() ? editor->getPeer() : nullptr;
        return peer != nullptr ? (::Window) peer->getNativeHandle() : 0;
    }

    bool managedByWindowManager (::Display* display, ::Window window)
    {
        const auto atom = juce::XWindowSystemUtilities::Atoms::getIfExists (display, "WM_STATE");
        if (atom == None)
            return false;
        const juce::XWindowSystemUtilities::GetXProperty property (display, window, atom, 0, 1, false, AnyPropertyType);
        return property.success && property.actualType != None && property.numItems > 0;
    }

    /** The host's top-level window that holds `window`: the first one up that a window manager
        manages, or the child of the root where none does. */
    ::Window hostTopLevelOf (::Display* display, ::Window window)
    {
        ::Window root = 0;
        for (auto w = window;;)
        {
            if (managedByWindowManager (display, w))
                return w;
            const auto parent = parentOf (display, w, root);
            if (parent == 0 || parent == root)
                return parent == 0 ? 0 : w;
            w = parent;
        }
    }

    /** A top-level window of this module about to be mapped (a menu, a dialog, a question, a tip)
        is declared as belonging to the host's window that holds the editor, before the window
        manager first looks at it. */
    void declareOwner (::Display* display, ::Window window)
    {
        // The walk up reads the host's windows, which may go at any moment.
        const XErrorTrap trap (display);
        const auto editor = ownerEditorWindow();
        ::Window root = 0;
        const auto parent = editor != 0 && window != editor ? parentOf (display, window, root) : 0;
        if (parent == 0 || parent != root)
            return; // the editor's own window, or a window inside one
        const auto host = hostTopLevelOf (display, editor);
        if (host == 0)
            return;
        const unsigned long owner = host;
        juce::X11Symbols::getInstance()->xChangeProperty (display, window, XA_WM_TRANSIENT_FOR, XA_WINDOW, 32,
                                                          PropModeReplace, (const unsigned char*) &owner, 1);
        if (std::find (ownWindows.begin(), ownWindows.end(), window) == ownWindows.end())
            ownWindows.push_back (window);
    }

    /** One of this module's windows goes: when it or the editor's window holds the keys, they go
        to the editor's window first, so that neither X (which reverts them to the root) nor a
        window manager (which hands them to whichever window it picks) decides where they land.
        Called under an error trap: the editor's window goes when the host unmaps it. */
    void handKeysBackFrom (::Display* display, ::Window window)
    {
        if (std::find (ownWindows.begin(), ownWindows.end(), window) == ownWindows.end())
            return;
        const auto editor = ownerEditorWindow();
        if (editor == 0)
            return;
        auto* x = juce::X11Symbols::getInstance();
        ::Window focus = None;
        int revertTo = 0;
        x->xGetInputFocus (display, &focus, &revertTo);
        // Asked for again when the editor's window has them already (the framework gives them
        // back to it as a dialog ends): a window manager's late request for the closing window
        // could otherwise come between this question and the window going. The framework's own
        // call, not the table's entry, which waits for the server's answer: the request goes out
        // together with the window's unmapping.
        if (focus == window || focus == editor)
            frameworkSetInputFocus (display, editor, RevertToParent, CurrentTime);
    }

    void mapDeclaringOwner (::Display* display, ::Window window)
    {
        declareOwner (display, window);
        frameworkMapWindow (display, window);
    }

    // The keys handed back and the window going reach the server together, with no wait between:
    // a window manager carries out a click's request to activate the window whenever it gets to
    // it, and one that came in between would take the keys back to the window just before it goes,
    // and leave them with whichever window the manager picks then.
    void unmapHandingKeysBack (::Display* display, ::Window window)
    {
        const XErrorTrap trap (display);
        handKeysBackFrom (display, window);
        frameworkUnmapWindow (display, window);
    }

    void destroyHandingKeysBack (::Display* display, ::Window window)
    {
        const XErrorTrap trap (display);
        handKeysBackFrom (display, window);
        ownWindows.erase (std::remove (ownWindows.begin(), ownWindows.end(), window), ownWindows.end());
        frameworkDestroyWindow (display, window);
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
    ownWindows.clear();
    frameworkMapWindow = x->xMapWindow;
    x->xMapWindow = &mapDeclaringOwner;
    frameworkUnmapWindow = x->xUnmapWindow;
    x->xUnmapWindow = &unmapHandingKeysBack;
    frameworkDestroyWindow = x->xDestroyWindow;
    x->xDestroyWindow = &destroyHandingKeysBack;
    frameworkSetInputFocus = x->xSetInputFocus;
    x->xSetInputFocus = &setInputFocusUnlessCatchingNoKeys;
}

void ownWindowsBelongTo (juce::Component& editor)
{
    windowsOwner = &editor;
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

void ownWindowsBelongTo (juce::Component&) {}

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
