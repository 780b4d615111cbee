#pragma once

// A host's own window, for tests that embed a plug-in's editor the way a CLAP host does.

#include "ListenerThread.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace brimel::test
{
/** Hears the key presses that reach an X window, beside whichever program owns it: a host's
    window, as the host's own shortcuts would see them. */
class WindowKeyEar
{
public:
    explicit WindowKeyEar (unsigned long window);
    ~WindowKeyEar();

    /** The X key names of the key presses that reached the window so far ("space", "z"...), each
        with "ctrl+" or "shift+" before it while those were held. */
    juce::StringArray keysReceived();

private:
    void* display = nullptr;
    unsigned long window = 0;
    juce::StringArray keys;
};

/** The window inside `window` (its child, grandchild...) that holds the X keyboard focus: the
    plug-in's own window once it has the keys; 0 when the focus is on `window` itself or outside it. */
unsigned long xFocusInside (unsigned long window);

/** A host that, like some DAWs, hands every key that reaches its window back into the plug-in's
    window (the window inside it that holds the keys), as a program can: by sending it there. It
    runs on a thread and a connection of its own, as a host's loop runs beside the plug-in's, and
    counts the key presses that reached its window. */
class HandBackHost
{
public:
    explicit HandBackHost (unsigned long hostWindow);
    ~HandBackHost();

    /** Key presses of this X key name ("1", "BackSpace", "space") that reached the host's window. */
    int presses (const juce::String& keyName);

private:
    void run();

    void* display = nullptr;
    unsigned long window = 0;
    std::mutex lock;
    std::map<juce::String, int> counts;
    ListenerThread listener;
};

/** Counts the key presses of one key that the X server itself made (typed or repeated, not sent
    by a program) and delivered to a window: what the plug-in's window got from the keyboard. */
class TypedKeyEar
{
public:
    TypedKeyEar (unsigned long window, const juce::String& keyName);
    ~TypedKeyEar();

    int presses();

private:
    void* display = nullptr;
    unsigned long window = 0;
    juce::String name;
    int count = 0;
};

/** A plain top-level X window, as a host makes one to embed a plug-in's editor in. It asks to be
    placed where it is told, also under a window manager, and it listens for keys, as a host's
    window does for its own shortcuts. */
class NativeHostWindow
{
public:
    /** Titled "CLAP host": a window manager frames it with a title bar, as it does a host's window. */
    explicit NativeHostWindow (juce::Rectangle<int> area);
    ~NativeHostWindow();

    /** The X window id, 0 without a display. */
    unsigned long id() const { return window; }

    /** Gives the window a new size, as a host does to follow its plug-in's request. */
    void setSize (int width, int height);

    /** Where the window's inside is on the screen (a window manager may frame and move it). */
    juce::Point<int> screenPosition() const;

    /** The key presses that reached this window so far, as WindowKeyEar names them. */
    juce::StringArray keysReceived() { return ear != nullptr ? ear->keysReceived() : juce::StringArray(); }

private:
    void* display = nullptr;
    unsigned long window = 0;
    std::unique_ptr<WindowKeyEar> ear;
};
} // namespace brimel::test
