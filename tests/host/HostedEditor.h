#pragma once

// A host's window around the BRIMEL.vst3 editor, with real X input (xdotool) and screen grabs,
// and a host audio thread that feeds the instance in real time.

#include "ClapHost.h"
#include "helpers/HostedPlugin.h"
#include "helpers/ScreenGrab.h"
#include "kit/QueuedXEvents.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <ctime>
#include <optional>
#include <thread>

namespace brimel::test
{
/** Whether `picture` of an editor drawn at `scale`, its drawer closed, shows all of it: the light
    panel at both ends, above the dark strip along the whole bottom. */
bool showsTheWholeEditor (const juce::Image& picture, float scale);

/** Our processor's own state (binary XML) inside the hosted instance's state, as XML. */
std::unique_ptr<juce::XmlElement> ourState (juce::AudioPluginInstance& plugin);

/** Restores our processor's own state through the host. */
void restoreOurState (juce::AudioPluginInstance& plugin, const juce::XmlElement& state);

/** Runs xdotool with these arguments while the message loop keeps running, so the X events it
    causes reach the plug-in meanwhile; true when it succeeded. `output` receives what it printed. */
bool runXdotool (const juce::StringArray& arguments, juce::String* output = nullptr);

/** Moves the real pointer to a screen position and returns once X has it there. */
bool movePointerTo (juce::Point<int> screenPosition);

/** Whether X shows a mapped window with exactly this title: a plug-in's popup menu is titled "menu". */
bool xWindowShows (const juce::String& title);

/** Returns once the window manager, when one runs, has handled every event the X server sent it
    before this call (say, the focus falling back after a menu closed), by waiting for its answer to
    a request made now; false when it did not answer within timeoutMs. */
bool waitForWindowManager (int timeoutMs = 20000);

/** Whether the X keyboard focus is on the window of this title. */
bool xFocusIsOn (const juce::String& title);

/** The screen area of a visible top-level X window with this exact title, once one shows. */
std::optional<juce::Rectangle<int>> waitForXWindow (const juce::String& title, int timeoutMs = 20000);

/** The same while the CLAP host's main thread keeps running, for an editor of the CLAP module. */
bool runXdotoolFor (clap::HostedClap& hosted, const juce::StringArray& arguments);

/** Counts the change gestures the host sees on one parameter. */
struct GestureEar : juce::AudioProcessorListener
{
    int index;
    int begins = 0, ends = 0;

    explicit GestureEar (int parameterIndex)
        : index (parameterIndex)
    {
    }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { begins += i == index; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { ends += i == index; }
};

/** A host's audio thread: stereo blocks of 512 at 48 kHz, paced at real time, of a signal loud
    enough for the cell to work. */
class RealtimeAudio
{
public:
    explicit RealtimeAudio (juce::AudioPluginInstance& plugin);
    ~RealtimeAudio();

    int blocks() const { return blockCount.load(); }

    /** CPU time the audio thread has used so far, in seconds. */
    double cpuSeconds() const;

    /** The times the audio thread has gone to sleep so far (its voluntary context switches). */
    long sleeps() const;

private:
    void run();

    juce::AudioPluginInstance& plugin;
    std::atomic<bool> stop{false};
    std::atomic<int> blockCount{0};
    std::thread thread;
    clockid_t cpuClock{};
    bool hasCpuClock = false;
    std::atomic<long> threadId{0};
};

/** The title of the host's window. */
inline constexpr const char* hostWindowTitle = "Test host";

/** Where the first row of a menu that a click opened lies from the click, in design pixels: the
    menu opens with the top of its title row at the pointer, and the row after the title below. */
const juce::Point<float> firstMenuRowFromClick{60.0f, 42.0f};

/** A strip across the middle of the menu row at `row` on the screen: it changes as the menu
    lights the row. */
juce::Rectangle<int> acrossMenuRow (juce::Point<int> row);

/** The host's window: the plug-in's editor embedded in a top-level component that follows its size. */
class HostWindow : public juce::Component, private juce::ComponentListener
{
public:
    explicit HostWindow (juce::AudioPluginInstance& plugin, juce::Point<int> topLeft = {40, 40});
    ~HostWindow() override;

    juce::AudioProcessorEditor& editor() const { return *pluginEditor; }

    /** Waits until the editor shows at this size (the width within `widthSlack` pixels). */
    bool waitForSize (int width, int height, int timeoutMs = 20000, int widthSlack = 0);

    /** The editor's scale: its width over the 1000-pixel design width. */
    float scale() const;

    /** Screen position of a point in the editor's design pixels. */
    juce::Point<int> screenPoint (juce::Point<float> design) const;

    /** Real X input at design positions. */
    bool click (juce::Point<float> design, int repeat = 1, int button = 1);
    bool drag (juce::Point<float> design, int upPixels);
    /** A drag in steps, for a test that acts between them: the left button pressed at a design
        position, the pointer moved while it is held, the button released. */
    bool press (juce::Point<float> design);
    bool moveHeld (juce::Point<float> design);
    bool release();
    bool key (const juce::String& keys);
    bool type (const juce::String& text);

    /** Points at the first row of a menu that a click at `clickedAt` opened under the pointer, and
        waits until the menu lights it, so that keys pressed next move on from that row. A menu
        watches the pointer on a timer of its own, and its first look takes a pointer resting on its
        edge since the click for a fresh move onto it: it drops the row that keys pressed before
        that look chose, which a busy machine makes likely. A lit row shows that it has looked. */
    bool pointAtFirstMenuRow (juce::Point<float> clickedAt);

    /** What the screen shows of the editor. */
    juce::Image screenshot() const;

    /** Black: whatever part of the window the editor leaves unpainted shows as black. */
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    /** Whether X shows the plug-in's own window, embedded in this one, over all of `screenArea`. */
    bool pluginWindowCovers (juce::Rectangle<int> screenArea) const;

    /** Whether the X keyboard focus is in this window: on it or on a window inside it, the
        plug-in's own. */
    bool holdsKeys() const;

private:
    bool pointAt (juce::Point<int> screenPosition);
    void componentMovedOrResized (juce::Component&, bool, bool) override;

    // The host's own connection strands X events the same way as the plug-in's (the embedding
    // and this window ask X for geometry and the pointer): a host mends its loop as the editor does.
    halvik::QueuedXEventsPump queuedXEvents;
    std::unique_ptr<juce::AudioProcessorEditor> pluginEditor;
};
} // namespace brimel::test
