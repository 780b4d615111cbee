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
    cannot type, when no window above the editor's listens for keys, or when the key being handled
    was handed in by a program rather than typed (see watchHandedInKeys).

    A key is passed on only when the X server itself made it (a key typed, a key repeat), never one
    that a program sent, which the server marks for good: a host that hands the keys it does not
    use back into the plug-in's window (and one can only do that by sending them) gets each typed
    key once and never again, so no key can go round between the two. */
bool passKeyToHost (juce::Component& editor, const juce::KeyPress& key);

/** Starts noting, for every key event the framework reads from X in this module, whether a program
    sent it rather than the X server making it (passKeyToHost asks about the key being handled),
    and every focus-in (see afterKeysCameBackToWindow); and starts following this module's own
    top-level windows as they are mapped and as they go (see ownWindowsBelongTo). A focus-in that
    has come for a window of this module while a click on it still waits is handed to the
    framework before the click, so that the click is handled with the keys in this module. Call it
    on the message thread before the editor shows; calling it again does nothing. */
void watchHandedInKeys();

/** Makes `editor` the one this module's own windows belong to: its menus, dialogs and questions.
    Each of those is declared to the window system, as it is mapped, as transient for the host's
    window that holds the editor (WM_TRANSIENT_FOR on the window the window manager manages, or
    the host's top-level window without one), the protocol by which a window manager places a
    dialog over its owner and hands the keys back there when it closes. And when one of them
    closes (hidden or destroyed, whichever way: Return, Escape, Cancel, a click) while it or the
    editor's window holds the X keyboard focus, the focus goes to the editor's own window in the
    same breath as the window goes: without this X or the window manager would drop it on the root
    or on a window of the manager's choice as the window goes, after the editor could ask for it,
    and a window manager's late answer to a click in the window would take it back there just
    before. A window that no longer holds the focus when it closes (the user clicked another
    window meanwhile) leaves it where it is. A window of this module that
    catches no keys (a popup menu, whose keys reach it through the editor's window) never takes the
    focus, also not for a click in it: an item picked with the mouse leaves the keys where a pick
    with the keys does. The
    editor calls this as it opens and on every click in it, so that the last editor used owns what
    opens next. Nothing off Linux, without an X display, or before watchHandedInKeys. */
void ownWindowsBelongTo (juce::Component& editor);

/** Calls `handler` each time the window system has given the keys to a window of this module (a
    focus-in) and the framework has handled that: it hands them to whatever had them when they
    left, which after a click on another field is not what the user chose. The call comes at once,
    before the framework handles any later event, so before any key typed after it; the framework's
    own notice of the change comes a turn of the loop later, after keys already waiting. Nothing
    off Linux, without an X display, or before watchHandedInKeys. One handler for the module: a
    later call replaces it. */
void afterKeysCameBackToWindow (void (*handler)());

/** Whether the key event the framework read last was sent by a program (a host handing a key in)
    rather than typed. False off Linux, without an X display, and before watchHandedInKeys. */
bool lastKeyWasHandedIn();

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
