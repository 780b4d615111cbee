#include "NativeHostWindow.h"

#include <X11/Xlib.h>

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
    XMapWindow (x, window);
    XSync (x, False);
}

NativeHostWindow::~NativeHostWindow()
{
    if (auto* x = static_cast<Display*> (display))
    {
        XDestroyWindow (x, window);
        XCloseDisplay (x);
    }
}
} // namespace brimel::test
