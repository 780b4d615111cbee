#include "NativeHostWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>


namespace brimel::test
{
namespace
{
    /** A connection of its own that hears the key presses reaching `window`, or null without a
        display. Key presses are the one kind of event that any number of programs may listen to on
        a window. */
    Display* openKeyListener (unsigned long window)
    {
        auto* x = XOpenDisplay (nullptr);
        if (x == nullptr)
            return nullptr;
        // XSync makes the selection take effect before this returns, so no later press is missed.
        XSelectInput (x, window, KeyPressMask);
        XSync (x, False);
        return x;
    }

    void closeKeyListener (void* display)
    {
        if (auto* x = static_cast<Display*> (display))
            XCloseDisplay (x);
    }
} // namespace

NativeHostWindow::NativeHostWindow (juce::Rectangle<int> area)
{
    auto* x = XOpenDisplay (nullptr);
    display = x;
    if (x == nullptr)
        return;
    window = XCreateSimpleWindow (x, DefaultRootWindow (x), area.getX(), area.getY(), (unsigned) area.getWidth(),
                                  (unsigned) area.getHeight(), 0, 0, 0);
    XSizeHints hints{};
    // USPosition and USSize mark place and size as the user's own, which window managers honour
    // instead of placing the window themselves.
    hints.flags = USPosition | USSize;
    hints.x = area.getX();
    hints.y = area.getY();
    hints.width = area.getWidth();
    hints.height = area.getHeight();
    XSetWMNormalHints (x, window, &hints);
    XStoreName (x, window, "CLAP host");
    XMapWindow (x, window);
    // The window must exist on the server before the ear's separate connection selects input on
    // it.
    XSync (x, False);
    ear = std::make_unique<WindowKeyEar> (window);
}

NativeHostWindow::~NativeHostWindow()
{
    if (auto* x = static_cast<Display*> (display))
    {
        XDestroyWindow (x, window);
        XCloseDisplay (x);
    }
}

void NativeHostWindow::setSize (int width, int height)
{
    if (auto* x = static_cast<Display*> (display))
    {
        XResizeWindow (x, window, (unsigned) width, (unsigned) height);
        XSync (x, False);
    }
}

juce::Point<int> NativeHostWindow::screenPosition() const
{
    auto* x = static_cast<Display*> (display);
    if (x == nullptr)
        return {};
    int sx = 0, sy = 0;
    Window child = 0;
    // Maps the window's origin into root coordinates, so a frame added by the window manager shows
    // as an offset.
    XTranslateCoordinates (x, window, DefaultRootWindow (x), 0, 0, &sx, &sy, &child);
    return {sx, sy};
}

WindowKeyEar::WindowKeyEar (unsigned long w)
    : display (openKeyListener (w))
    , window (w)
{
}

WindowKeyEar::~WindowKeyEar()
{
    closeKeyListener (display);
}

juce::StringArray WindowKeyEar::keysReceived()
{
    if (auto* x = static_cast<Display*> (display))
    {
        // XSync waits for the server, so presses delivered so far are queued; `keys` keeps earlier
        // calls' presses, so the list only grows.
        XSync (x, False);
        XEvent event;
        while (XCheckWindowEvent (x, window, KeyPressMask, &event))
        {
            juce::String name;
            if ((event.xkey.state & ControlMask) != 0)
                name << "ctrl+";
            if ((event.xkey.state & ShiftMask) != 0)
                name << "shift+";
            // Index 0 is the first symbol of the key, whatever modifier is held: shift with z
            // gives "shift+z".
            const auto symbol = XLookupKeysym (&event.xkey, 0);
            const char* symbolName = XKeysymToString (symbol);
            keys.add (name + (symbolName != nullptr ? symbolName : "?"));
        }
    }
    return keys;
}
} // namespace brimel::test

namespace brimel::test
{
namespace
{
    bool isInside (Display* x, Window w, Window outer)
    {
        for (auto at = w; at != None && at != PointerRoot;)
        {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            // A failed query, as for a window that has gone, counts as outside.
            if (XQueryTree (x, at, &root, &parent, &children, &count) == 0)
                return false;
            if (children != nullptr)
                XFree (children);
            // Only parents are compared, so `w` equal to `outer` is not inside; reaching the root
            // first means outside.
            if (parent == outer)
                return true;
            if (parent == root)
                return false;
            at = parent;
        }
        return false;
    }

    /** The focus window, when it lies inside `outer`; 0 otherwise. */
    Window focusInside (Display* x, Window outer)
    {
        // Held, so that no window found goes before it is asked about.
        XGrabServer (x);
        Window focus = None;
        int revertTo = 0;
        XGetInputFocus (x, &focus, &revertTo);
        const auto inside = focus != None && focus != PointerRoot && isInside (x, focus, outer) ? focus : None;
        XUngrabServer (x);
        return inside;
    }

    juce::String keyNameOf (XKeyEvent& key)
    {
        const char* name = XKeysymToString (XLookupKeysym (&key, 0));
        return name != nullptr ? name : "?";
    }
} // namespace

unsigned long xFocusInside (unsigned long window)
{
    auto* x = XOpenDisplay (nullptr);
    if (x == nullptr)
        return 0;
    const auto inside = focusInside (x, window);
    XCloseDisplay (x);
    return inside;
}

HandBackHost::HandBackHost (unsigned long hostWindow)
    : window (hostWindow)
{
    auto* x = XOpenDisplay (nullptr);
    display = x;
    if (x == nullptr)
        return;
    XSelectInput (x, window, KeyPressMask | KeyReleaseMask);
    XSync (x, False);
    listener.start ([this] { run(); });
}

HandBackHost::~HandBackHost()
{
    listener.stop();
    if (auto* x = static_cast<Display*> (display))
        XCloseDisplay (x);
}

int HandBackHost::presses (const juce::String& keyName)
{
    const std::lock_guard<std::mutex> held (lock);
    const auto found = counts.find (keyName);
    return found != counts.end() ? found->second : 0;
}

void HandBackHost::run()
{
    auto* x = static_cast<Display*> (display);
    for (;;)
    {
        // Drains Xlib's whole queue before waiting, since events already read into it leave the
        // descriptor with nothing to report.
        while (XPending (x) > 0)
        {
            XEvent event;
            XNextEvent (x, &event);
            if (event.type != KeyPress && event.type != KeyRelease)
                continue;
            if (event.type == KeyPress)
            {
                const std::lock_guard<std::mutex> held (lock);
                // Only presses are counted; releases are still sent on below.
                ++counts[keyNameOf (event.xkey)];
            }
            // The host has no use for it: back into the plug-in's window, which has the keys.
            const auto plugin = focusInside (x, window);
            if (plugin == None)
                continue;
            event.xkey.window = plugin;
            event.xkey.subwindow = None;
            // XSendEvent marks the copy as sent, which is how TypedKeyEar tells it from a typed
            // key.
            XSendEvent (x, plugin, False, event.type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
            XFlush (x);
        }
        // False once stop() is asked for, which ends the thread before the destructor closes the
        // display.
        if (!listener.waitForInput (ConnectionNumber (x)))
            return;
    }
}

TypedKeyEar::TypedKeyEar (unsigned long w, const juce::String& keyName)
    : display (openKeyListener (w))
    , window (w)
    , name (keyName)
{
}

TypedKeyEar::~TypedKeyEar()
{
    closeKeyListener (display);
}

int TypedKeyEar::presses()
{
    if (auto* x = static_cast<Display*> (display))
    {
        XSync (x, False);
        XEvent event;
        // Only presses the server made (send_event False) with this key name add to `count`, which
        // keeps earlier calls' totals.
        while (XCheckWindowEvent (x, window, KeyPressMask, &event))
            if (event.xany.send_event == False && keyNameOf (event.xkey) == name)
                ++count;
    }
    return count;
}
} // namespace brimel::test
