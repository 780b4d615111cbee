#include "HostedEditor.h"

#include "helpers/ScreenGrab.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace brimel::test
{
bool runXdotool (const juce::StringArray& arguments, juce::String* output)
{
    juce::ChildProcess xdotool;
    auto args = arguments;
    args.insert (0, "xdotool");
    if (!xdotool.start (args, output != nullptr ? juce::ChildProcess::wantStdOut : 0))
        return false;
    pumpUntil ([&xdotool] { return !xdotool.isRunning(); }, 30000);
    if (xdotool.isRunning())
        return false;
    if (output != nullptr)
        *output = xdotool.readAllProcessOutput();
    return xdotool.getExitCode() == 0;
}

bool movePointerTo (juce::Point<int> p)
{
    // "mousemove --sync" waits for the pointer to move, so it would wait for ever when the
    // pointer is already there.
    if (juce::Desktop::getInstance().getMousePosition() == p)
        return true;
    return runXdotool ({"mousemove", "--sync", juce::String (p.x), juce::String (p.y)});
}

bool xWindowShows (const juce::String& title)
{
    juce::String ids;
    return runXdotool ({"search", "--onlyvisible", "--name", "^" + title + "$"}, &ids) && ids.trim().isNotEmpty();
}

namespace
{
    std::optional<long> cardinalOnRoot (Display* display, Atom property)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        std::optional<long> value;
        if (XGetWindowProperty (display, DefaultRootWindow (display), property, 0, 1, False, AnyPropertyType, &type,
                                &format, &count, &left, &data) == Success &&
            data != nullptr && format == 32 && count == 1)
            value = *reinterpret_cast<long*> (data);
        if (data != nullptr)
            XFree (data);
        return value;
    }

    /** Asks the window manager for this many desktops and waits until it has set them. */
    bool askForDesktops (Display* display, Atom desktops, long count, int timeoutMs)
    {
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = DefaultRootWindow (display);
        request.xclient.message_type = desktops;
        request.xclient.format = 32;
        request.xclient.data.l[0] = count;
        XSendEvent (display, DefaultRootWindow (display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                    &request);
        XFlush (display);
        return pumpUntil ([&] { return cardinalOnRoot (display, desktops) == count; }, timeoutMs);
    }
} // namespace

bool waitForWindowManager (int timeoutMs)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    // The window manager handles its events in order: once it has answered a request made now,
    // whatever it was sent before has been handled too. A change it answers whatever the windows:
    // one desktop more, then as many as before.
    bool answered = true;
    const auto desktops = XInternAtom (display, "_NET_NUMBER_OF_DESKTOPS", False);
    const auto check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", False);
    if (cardinalOnRoot (display, check).has_value())
        if (const auto before = cardinalOnRoot (display, desktops))
            answered = askForDesktops (display, desktops, *before + 1, timeoutMs) &&
                       askForDesktops (display, desktops, *before, timeoutMs);

    XCloseDisplay (display);
    return answered;
}

/** Where the X server has the top-left corner of `window`. */
static juce::Point<int> xScreenPositionOf (unsigned long window)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};
    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates (display, (Window) window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
    XCloseDisplay (display);
    return {x, y};
}

bool xFocusIsOn (const juce::String& title)
{
    juce::String name;
    return runXdotool ({"getwindowfocus", "getwindowname"}, &name) && name.trim() == title;
}

std::optional<juce::Rectangle<int>> waitForXWindow (const juce::String& title, int timeoutMs)
{
    std::optional<juce::Rectangle<int>> area;
    pumpUntil (
        [&]
        {
            juce::String ids, geometry;
            if (!runXdotool ({"search", "--onlyvisible", "--name", "^" + title + "$"}, &ids) || ids.trim().isEmpty())
                return false;
            const auto id = juce::StringArray::fromLines (ids.trim())[0];
            if (!runXdotool ({"getwindowgeometry", "--shell", id}, &geometry))
                return false;
            juce::StringPairArray shell;
            for (const auto& line : juce::StringArray::fromLines (geometry))
                shell.set (line.upToFirstOccurrenceOf ("=", false, false),
                           line.fromFirstOccurrenceOf ("=", false, false));
            area = juce::Rectangle<int> (shell["X"].getIntValue(), shell["Y"].getIntValue(),
                                         shell["WIDTH"].getIntValue(), shell["HEIGHT"].getIntValue());
            return !area->isEmpty();
        },
        timeoutMs);
    return area;
}

bool runXdotoolFor (clap::HostedClap& hosted, const juce::StringArray& arguments)
{
    juce::ChildProcess xdotool;
    auto args = arguments;
    args.insert (0, "xdotool");
    if (!xdotool.start (args))
        return false;
    const auto end = juce::Time::getMillisecondCounter() + 30000u;
    while (xdotool.isRunning() && juce::Time::getMillisecondCounter() < end)
        hosted.pumpMainThread (10);
    return !xdotool.isRunning() && xdotool.getExitCode() == 0;
}

namespace
{
    /** The mapped X windows that contain a screen point, top-level first, and the screen bounds of
        the innermost, as the X server has them now: what a click there would land on. Asked on a
        connection of its own, so that the framework's connection reads nothing ahead. */
    struct WindowsAt
    {
        std::vector<Window> chain;
        juce::Rectangle<int> innermost;
    };

    WindowsAt windowsAt (juce::Point<int> screen)
    {
        WindowsAt found;
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return found;

        // A window can go while the tree is walked (an editor closing), and asking about a window that
        // has gone is an X error, which with Xlib's own handler ends the process. Holding the server
        // for the few requests below keeps every window found there until the answer is in.
        XGrabServer (display);
        const auto root = DefaultRootWindow (display);
        Window parent = root, child = 0;
        int x = 0, y = 0;
        while (XTranslateCoordinates (display, root, parent, screen.x, screen.y, &x, &y, &child) && child != 0)
        {
            found.chain.push_back (child);
            parent = child;
        }

        XWindowAttributes attributes;
        if (!found.chain.empty() && XGetWindowAttributes (display, found.chain.back(), &attributes) != 0 &&
            XTranslateCoordinates (display, found.chain.back(), root, 0, 0, &x, &y, &child))
            found.innermost = {x, y, attributes.width, attributes.height};

        XUngrabServer (display);
        XCloseDisplay (display);
        return found;
    }
} // namespace

std::unique_ptr<juce::XmlElement> ourState (juce::AudioPluginInstance& plugin)
{
    const auto bytes = savedState (plugin);
    return juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
}

void restoreOurState (juce::AudioPluginInstance& plugin, const juce::XmlElement& ours)
{
    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary (ours, bytes);
    const auto hostState = asHostedState (bytes);
    plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

//==============================================================================
RealtimeAudio::RealtimeAudio (juce::AudioPluginInstance& p)
    : plugin (p)
{
    plugin.prepareToPlay (48000.0, 512);
    thread = std::thread ([this] { run(); });
    hasCpuClock = pthread_getcpuclockid (thread.native_handle(), &cpuClock) == 0;
}

RealtimeAudio::~RealtimeAudio()
{
    stop = true;
    thread.join();
}

double RealtimeAudio::cpuSeconds() const
{
    timespec t{};
    if (!hasCpuClock || clock_gettime (cpuClock, &t) != 0)
        return 0.0;
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

long RealtimeAudio::sleeps() const
{
    const auto status = juce::File ("/proc/self/task/" + juce::String (threadId.load()) + "/status").loadFileAsString();
    return status.fromFirstOccurrenceOf ("\nvoluntary_ctxt_switches:", false, false).trim().getLargeIntValue();
}

void RealtimeAudio::run()
{
    threadId = (long) syscall (SYS_gettid);
    constexpr int blockSize = 512;
    const auto blockTime = std::chrono::microseconds (blockSize * 1000000 / 48000);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (5);
    double phase = 0.0;
    auto due = std::chrono::steady_clock::now();

    while (!stop.load())
    {
        // A 220 Hz tone with a slow swell, so the needle moves.
        for (int i = 0; i < blockSize; ++i)
        {
            const auto swell = 0.35 + 0.3 * std::sin (phase * 0.0005);
            const auto s = (float) (swell * std::sin (phase * 2.0 * juce::MathConstants<double>::pi * 220.0 / 48000.0));
            phase += 1.0;
            block.setSample (0, i, s);
            block.setSample (1, i, s + 0.01f * (random.nextFloat() - 0.5f));
        }
        plugin.processBlock (block, midi);
        midi.clear();
        ++blockCount;

        due += blockTime;
        std::this_thread::sleep_until (due);
    }
}

//==============================================================================
HostWindow::HostWindow (juce::AudioPluginInstance& plugin, juce::Point<int> topLeft)
    : queuedXEvents (*this)
{
    pluginEditor.reset (plugin.createEditorIfNeeded());
    jassert (pluginEditor != nullptr);
    addAndMakeVisible (*pluginEditor);
    pluginEditor->addComponentListener (this);
    setSize (pluginEditor->getWidth(), pluginEditor->getHeight());

    setOpaque (true);
    setTopLeftPosition (topLeft);
    // An ordinary top-level window with a title bar, as every host gives a plug-in's editor: the
    // window manager, when one runs, manages, frames and focuses it on each click.
    setName (hostWindowTitle);
    addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowAppearsOnTaskbar);
    setVisible (true);
    toFront (true);
    pumpUntil ([this] { return isShowing() && getPeer() != nullptr; });

    // A window manager frames and places the window once it has handled its mapping, which a busy
    // machine puts off past the first paint: a click aimed at the editor before that lands where
    // the window no longer is. Clicks are aimed from where the framework has the window.
    waitForWindowManager();
    pumpUntil ([this] { return getScreenPosition() == xScreenPositionOf ((unsigned long) getPeer()->getNativeHandle()); });
}

HostWindow::~HostWindow()
{
    // JUCE 7.0.5's X11 embedding answers the plug-in window's resize with a posted call that
    // holds a plain pointer to itself: let those run before the embedding goes. The queue runs in
    // order, so once a call posted after them has run, they have run too.
    pumpMessages (300);
    auto drained = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([drained] { drained->store (true); });
    pumpUntil ([drained] { return drained->load(); });
    pluginEditor->removeComponentListener (this);
    pluginEditor.reset();
    removeFromDesktop();
    pumpMessages (10);
}

void HostWindow::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized)
        setSize (pluginEditor->getWidth(), pluginEditor->getHeight());
}

bool HostWindow::waitForSize (int width, int height, int timeoutMs, int widthSlack)
{
    // The plug-in's window reaches the screen a few turns of the loop after its size is known: wait
    // until X shows it, embedded, over the whole of the editor's area.
    const auto done = [&]
    {
        return std::abs (pluginEditor->getWidth() - width) <= widthSlack && pluginEditor->getHeight() == height &&
               pluginEditor->isShowing() && pluginWindowCovers (pluginEditor->getScreenBounds());
    };
    return pumpUntil (done, timeoutMs);
}

bool HostWindow::pluginWindowCovers (juce::Rectangle<int> screenArea) const
{
    // This window (inside a window manager's frame, when one runs), the embedding's window inside
    // it, then the plug-in's own.
    const auto at = windowsAt (screenArea.getCentre());
    auto* peer = getPeer();
    if (peer == nullptr)
        return false;
    const auto own = std::find (at.chain.begin(), at.chain.end(), (Window) (juce::pointer_sized_uint) peer->getNativeHandle());
    return own != at.chain.end() && std::distance (own, at.chain.end()) >= 3 && at.innermost.contains (screenArea);
}

float HostWindow::scale() const
{
    return (float) pluginEditor->getWidth() / 1000.0f;
}

bool HostWindow::holdsKeys() const
{
    auto* peer = getPeer();
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    // Held, as in windowsAt, so that no window found goes before it is asked about.
    XGrabServer (display);
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus (display, &focus, &revertTo);
    const auto root = DefaultRootWindow (display);
    const auto own = peer != nullptr ? (Window) peer->getNativeHandle() : None;
    bool inside = false;
    for (auto w = focus; own != None && w != None && w != PointerRoot && w != root && !inside;)
    {
        inside = w == own;
        Window treeRoot = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, w, &treeRoot, &parent, &children, &count) == 0)
            break;
        if (children != nullptr)
            XFree (children);
        w = parent;
    }
    XUngrabServer (display);
    XCloseDisplay (display);
    return inside;
}

juce::Point<int> HostWindow::screenPoint (juce::Point<float> design) const
{
    return pluginEditor->getScreenPosition() + (design * scale()).roundToInt();
}

bool HostWindow::pointAt (juce::Point<int> screenPosition)
{
    // A click lands on whatever X has under the pointer: the plug-in's window must be there, mapped,
    // embedded and at its size, and not only known to the host.
    return movePointerTo (screenPosition) &&
           pumpUntil (
               [&] { return pluginWindowCovers (juce::Rectangle<int> (screenPosition, screenPosition).expanded (1)); },
               20000);
}

bool HostWindow::click (juce::Point<float> design, int repeat, int button)
{
    return pointAt (screenPoint (design)) &&
           runXdotool ({"click", "--repeat", juce::String (repeat), "--delay", "60", juce::String (button)});
}

juce::Rectangle<int> acrossMenuRow (juce::Point<int> row)
{
    return {row.x - 20, row.y - 3, 40, 6};
}

bool HostWindow::pointAtFirstMenuRow (juce::Point<float> clickedAt)
{
    const auto row = screenPoint (clickedAt + firstMenuRowFromClick);
    const auto unlit = grabScreen (acrossMenuRow (row));
    return movePointerTo (row) &&
           pumpUntil ([&] { return !samePixels (grabScreen (acrossMenuRow (row)), unlit); }, 20000);
}

bool HostWindow::drag (juce::Point<float> design, int upPixels)
{
    const auto p = screenPoint (design);
    if (!pointAt (p))
        return false;

    juce::StringArray args{"mousedown", "1"};
    // In several moves, as a hand drags ("--sync" waits for a move, so never to where it is).
    auto last = p;
    for (int step = 1; step <= 4; ++step)
    {
        const juce::Point<int> next (p.x, p.y - upPixels * step / 4);
        if (next != last)
            args.addArray ({"mousemove", "--sync", juce::String (next.x), juce::String (next.y)});
        last = next;
    }
    args.addArray ({"mouseup", "1"});
    return runXdotool (args);
}

bool HostWindow::press (juce::Point<float> design)
{
    return pointAt (screenPoint (design)) && runXdotool ({"mousedown", "1"});
}

bool HostWindow::moveHeld (juce::Point<float> design)
{
    return movePointerTo (screenPoint (design));
}

bool HostWindow::release()
{
    return runXdotool ({"mouseup", "1"});
}

bool HostWindow::key (const juce::String& keys)
{
    return runXdotool ({"key", keys});
}

bool HostWindow::type (const juce::String& text)
{
    // "--": text that starts with a minus is text, not an option.
    return runXdotool ({"type", "--delay", "40", "--", text});
}

juce::Image HostWindow::screenshot() const
{
    return grabScreen (pluginEditor->getScreenBounds());
}
bool showsTheWholeEditor (const juce::Image& picture, float scale)
{
    const auto at = [&] (float x, float y)
    { return picture.getPixelAt (juce::roundToInt (x * scale), juce::roundToInt (y * scale)).getBrightness(); };
    // The strip is dark but never black, as the window is where nothing is drawn.
    const auto strip = [&] (float x) { return juce::isPositiveAndBelow (at (x, 343.0f) - 0.05f, 0.2f); };
    return at (150.0f, 80.0f) > 0.4f && at (940.0f, 60.0f) > 0.4f && strip (8.0f) && strip (500.0f) && strip (930.0f);
}

} // namespace brimel::test
