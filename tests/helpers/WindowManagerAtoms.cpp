/*
 * Loads libX11 at run time, opens its own X connection and interns a fixed list of window-manager
 * atoms so they exist on the server before JUCE looks them up. Each missing piece (no DISPLAY,
 * library, symbol or connection) ends the call quietly, with nothing interned.
 */
#include "WindowManagerAtoms.h"

#include <cstdlib>
#include <dlfcn.h>
#include <initializer_list>

namespace brimel::test
{
void internWindowManagerAtoms()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return;

    // libX11 is opened at run time, as JUCE itself does, so tests need no X link flags.
    auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    if (x11 == nullptr)
        return;

    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    using Flush = int (*) (void*);
    const auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    const auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
    const auto flush = reinterpret_cast<Flush> (dlsym (x11, "XFlush"));
    if (openDisplay == nullptr || internAtom == nullptr || flush == nullptr)
        return;

    // Static, so the connection is opened once per process; later calls reuse it and intern the
    // atoms again.
    static void* display = openDisplay (nullptr); // deliberately never closed
    if (display == nullptr)
        return;

    // The last argument, 0, lets the server create each atom that does not exist yet.
    for (const char* name :
         {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_PING",
          "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_WINDOW_TYPE",
          "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_ALLOWED_ACTIONS", "_MOTIF_WM_HINTS",
          "_NET_FRAME_EXTENTS", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "KWM_WIN_DECORATION", "_WIN_HINTS"})
        internAtom (display, name, 0);
    flush (display);
}
} // namespace brimel::test
