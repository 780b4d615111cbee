#pragma once

// A host's own window, for tests that embed a plug-in's editor the way a CLAP host does.

#include <juce_graphics/juce_graphics.h>

#include <memory>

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

    /** The key presses that reached this window so far, as WindowKeyEar names them. */
    juce::StringArray keysReceived() { return ear != nullptr ? ear->keysReceived() : juce::StringArray(); }

private:
    void* display = nullptr;
    unsigned long window = 0;
    std::unique_ptr<WindowKeyEar> ear;
};
} // namespace brimel::test
