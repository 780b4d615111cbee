#pragma once

// A host's own window, for tests that embed a plug-in's editor the way a CLAP host does.

#include <juce_graphics/juce_graphics.h>

namespace brimel::test
{
/** A plain top-level X window, as a host makes one to embed a plug-in's editor in. It asks to be
    placed where it is told, also under a window manager, and it listens for keys, as a host's
    window does for its own shortcuts. */
class NativeHostWindow
{
public:
    explicit NativeHostWindow (juce::Rectangle<int> area);
    ~NativeHostWindow();

    /** The X window id, 0 without a display. */
    unsigned long id() const { return window; }

    /** Where the window's inside is on the screen (a window manager may frame and move it). */
    juce::Point<int> screenPosition() const;

    /** The X key names of the key presses that reached this window so far ("space", "z"...), each
        with "ctrl+" or "shift+" before it while those were held. */
    juce::StringArray keysReceived();

private:
    void* display = nullptr;
    unsigned long window = 0;
    juce::StringArray keys;
};
} // namespace brimel::test
