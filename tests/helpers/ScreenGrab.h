#pragma once

// What the X server really shows, for windows a component snapshot cannot see: an editor that a
// plug-in module draws into its own window inside the host's.

#include <juce_graphics/juce_graphics.h>

namespace brimel::test
{
/** The screen's pixels in `area` (screen coordinates), or a null image without a display. */
juce::Image grabScreen (juce::Rectangle<int> area);

/** A plain top-level X window, as a host makes one to embed a plug-in's editor in. */
class NativeHostWindow
{
public:
    explicit NativeHostWindow (juce::Rectangle<int> area);
    ~NativeHostWindow();

    /** The X window id, 0 without a display. */
    unsigned long id() const { return window; }

private:
    void* display = nullptr;
    unsigned long window = 0;
};
} // namespace brimel::test
