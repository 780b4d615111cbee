#pragma once

// The X keyboard focus between a plug-in's editor and the host's window it is embedded in: a click
// takes it to the editor's window, and keys the editor has no use for are passed on to the host.

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvik
{
/** Hands `key` to the host: as an X key press and release sent to the nearest window above the
    editor's own window that listens for keys (the host's window, which the editor is embedded in).
    The editor holds the X keyboard focus after any click on it, so that its own shortcuts work;
    without this a key it does not use, Space for the host's transport say, would be lost to the
    host. True when the key was sent; false off Linux, without an X display, for a key the keyboard
    cannot type, or when no window above the editor's listens for keys. */
bool passKeyToHost (juce::Component& editor, const juce::KeyPress& key);

/** Gives the X keyboard focus to `component`'s window at once, for a click the user just made in
    it. A window manager focuses the host's window on that same click, and the framework's own
    request, which carries an older time, then loses to it: the keys would reach the window only
    while the pointer stays over it, and the component the user clicked would never have them.
    False off Linux or without an X display. */
bool takeWindowFocusForClick (juce::Component& component);

/** Takes the X keyboard focus back to `component`'s window when it rests on no window that reads
    keys: none, the root, or the window manager's own check window. A window manager falls back to
    such a place when a popup menu that held the focus closes, and its request can come a moment
    after the editor's own for the field the menu opened; the framework, which reads the focus when
    the editor's focus event arrives, then never learns that the field has lost it, and everything
    typed is lost. True when the focus was taken back; false off Linux or without an X display. */
bool takeBackKeysLeftNowhere (juce::Component& component);
} // namespace halvik
