#pragma once

// A host's own window, for tests that embed a plug-in's editor the way a CLAP host does.

#include <juce_graphics/juce_graphics.h>

namespace brimel::test
{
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
