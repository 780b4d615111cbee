#include "NativeHostWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace brimel::test
{
NativeHostWindow::NativeHostWindow (juce::Rectangle<int> area)
{
    auto* x = XOpenDisplay (nullptr);
    display = x;
    if (x == nullptr)
        return;
    window = XCreateSimpleWindow (x, DefaultRootWindow (x), area.getX(), area.getY(), (unsigned) area.getWidth(),
                                  (unsigned) area.getHeight(), 0, 0, 0);
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = area.getX();
    hints.y = area.getY();
    hints.width = area.getWidth();
    hints.height = area.getHeight();
    XSetWMNormalHints (x, window, &hints);
    XMapWindow (x, window);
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

juce::Point<int> NativeHostWindow::screenPosition() const
{
    auto* x = static_cast<Display*> (display);
    if (x == nullptr)
        return {};
    int sx = 0, sy = 0;
    Window child = 0;
    XTranslateCoordinates (x, window, DefaultRootWindow (x), 0, 0, &sx, &sy, &child);
    return {sx, sy};
}

WindowKeyEar::WindowKeyEar (unsigned long w)
    : window (w)
{
    auto* x = XOpenDisplay (nullptr);
    display = x;
    if (x == nullptr)
        return;
    // Key presses are the one kind of event that any number of programs may listen to on a window.
    XSelectInput (x, window, KeyPressMask);
    XSync (x, False);
}

WindowKeyEar::~WindowKeyEar()
{
    if (auto* x = static_cast<Display*> (display))
        XCloseDisplay (x);
}

juce::StringArray WindowKeyEar::keysReceived()
{
    if (auto* x = static_cast<Display*> (display))
    {
        XSync (x, False);
        XEvent event;
        while (XCheckWindowEvent (x, window, KeyPressMask, &event))
        {
            juce::String name;
            if ((event.xkey.state & ControlMask) != 0)
                name << "ctrl+";
            if ((event.xkey.state & ShiftMask) != 0)
                name << "shift+";
            const auto symbol = XLookupKeysym (&event.xkey, 0);
            const char* symbolName = XKeysymToString (symbol);
            keys.add (name + (symbolName != nullptr ? symbolName : "?"));
        }
    }
    return keys;
}
} // namespace brimel::test
