#pragma once

// Fixtures for tests that need a real window: put a component on the desktop, inject mouse and
// key events through its peer, click real popup menus with xdotool and save snapshots as PNG.

#include <juce_gui_basics/juce_gui_basics.h>

namespace brimel::test
{
/** Whether an X display is available (tests that need a window skip without one). */
bool hasDisplay();

/** Runs the message loop for `ms` milliseconds. */
void pumpMessages (int ms);

/** Runs the message loop until `done` is true or `timeoutMs` passes; returns `done()`. */
bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 2000);

/** The folder under the build tree where tests leave PNGs for CI to keep. */
juce::File artefactFolder();

/** The component rendered at `scale` into an image. */
juce::Image snapshot (juce::Component& component, float scale = 1.0f);

/** Writes `image` as artefactFolder()/name.png and returns the file. */
juce::File savePng (const juce::Image& image, const juce::String& name);

/** A component shown in its own top-level window on the desktop for the fixture's lifetime. */
class DesktopWindow
{
public:
    DesktopWindow (juce::Component& content, juce::Point<int> topLeft = {60, 60});
    ~DesktopWindow();

    juce::ComponentPeer& peer() const;

    /** Mouse events through the peer, as the window system delivers them. `at` is relative to `target`. */
    void mouseMove (juce::Component& target, juce::Point<float> at);
    void mouseDown (juce::Component& target, juce::Point<float> at,
                    juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier);
    void mouseDrag (juce::Component& target, juce::Point<float> at,
                    juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier);
    void mouseUp (juce::Component& target, juce::Point<float> at, juce::ModifierKeys keys = {});
    void click (juce::Component& target, juce::Point<float> at,
                juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier);
    void wheel (juce::Component& target, juce::Point<float> at, float deltaY, juce::ModifierKeys keys = {});

    /** A key press through the peer, to the focused component. */
    bool pressKey (const juce::KeyPress& key);

private:
    void send (juce::Component& target, juce::Point<float> at, juce::ModifierKeys mods);

    juce::Component& content;
};

/** A real X click at a screen position through xdotool (popup menus ignore injected events). */
bool xdotoolClick (juce::Point<int> screenPosition, int button = 1);

/** The screen position of a point inside a component. */
juce::Point<int> screenPositionOf (juce::Component& component, juce::Point<int> local);
} // namespace brimel::test
