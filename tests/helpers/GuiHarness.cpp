#include "GuiHarness.h"

#include "kit/QueuedXEvents.h"

namespace brimel::test
{
void pumpMessages (int ms)
{
    // In short turns, each followed by the X input that a pointer query of the harness, a menu or
    // a tooltip read into Xlib's queue meanwhile: the loop below would not wake for it.
    constexpr int turnMs = 10;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, ms);
    do
    {
        const auto left = (int) (end - juce::jmin (end, juce::Time::getMillisecondCounter()));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (juce::jlimit (1, turnMs, left));
        halvik::dispatchQueuedXEvents();
    } while (juce::Time::getMillisecondCounter() < end);
}

bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (!done() && juce::Time::getMillisecondCounter() < end)
        pumpMessages (10);
    return done();
}

static void postHops (std::shared_ptr<int> hops)
{
    // Each hop holds its own counter, so a hop still queued after a timed-out wait stays safe.
    juce::MessageManager::callAsync (
        [hops]
        {
            if (++*hops < 4)
                postHops (hops);
        });
}

bool runPostedMessages (int timeoutMs)
{
    auto hops = std::make_shared<int> (0);
    postHops (hops);
    return pumpUntil ([hops] { return *hops >= 4; }, timeoutMs);
}

juce::Image snapshot (juce::Component& component, float scale)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

DesktopWindow::DesktopWindow (juce::Component& c, juce::Point<int> topLeft)
    : content (c)
{
    content.setTopLeftPosition (topLeft);
    content.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    content.setVisible (true);
    content.toFront (true);
    pumpUntil ([this] { return content.isShowing() && content.getPeer() != nullptr; });
    pumpMessages (50);
}

DesktopWindow::~DesktopWindow()
{
    content.removeFromDesktop();
    pumpMessages (10);
}

juce::ComponentPeer& DesktopWindow::peer() const
{
    return *content.getPeer();
}

void DesktopWindow::send (juce::Component& target, juce::Point<float> at, juce::ModifierKeys mods)
{
    const auto inPeer = content.getLocalPoint (&target, at);
    peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::Time::currentTimeMillis());
    pumpMessages (5);
}

void DesktopWindow::mouseMove (juce::Component& target, juce::Point<float> at)
{
    send (target, at, {});
}

void DesktopWindow::mouseDown (juce::Component& target, juce::Point<float> at, juce::ModifierKeys buttons)
{
    send (target, at, buttons.withoutMouseButtons());
    send (target, at, buttons);
}

void DesktopWindow::mouseDrag (juce::Component& target, juce::Point<float> at, juce::ModifierKeys buttons)
{
    send (target, at, buttons);
}

void DesktopWindow::mouseUp (juce::Component& target, juce::Point<float> at, juce::ModifierKeys keys)
{
    send (target, at, keys.withoutMouseButtons());
}

void DesktopWindow::click (juce::Component& target, juce::Point<float> at, juce::ModifierKeys buttons)
{
    mouseDown (target, at, buttons);
    mouseUp (target, at, buttons.withoutMouseButtons());
}

void DesktopWindow::wheel (juce::Component& target, juce::Point<float> at, float deltaY, juce::ModifierKeys keys)
{
    send (target, at, keys);
    juce::MouseWheelDetails details{0.0f, deltaY, false, false, false};
    peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, content.getLocalPoint (&target, at),
                             juce::Time::currentTimeMillis(), details);
    pumpMessages (5);
}

bool DesktopWindow::pressKey (const juce::KeyPress& key)
{
    const bool used = peer().handleKeyPress (key);
    pumpMessages (5);
    return used;
}

namespace
{
    /** Runs xdotool with `args` and, when `output` is given, returns what it printed. */
    bool runXdotool (const juce::StringArray& args, juce::String* output = nullptr)
    {
        juce::ChildProcess xdotool;
        if (!xdotool.start (args, output != nullptr ? juce::ChildProcess::wantStdOut : 0))
            return false;
        if (output != nullptr)
        {
            // A query only: nothing for JUCE to handle meanwhile.
            *output = xdotool.readAllProcessOutput();
            xdotool.waitForProcessToFinish (10000);
        }
        else
            // Keep the message loop running: the events it causes must reach JUCE meanwhile.
            pumpUntil ([&xdotool] { return !xdotool.isRunning(); }, 10000);
        return !xdotool.isRunning() && xdotool.getExitCode() == 0;
    }

    /** JUCE's popup-menu windows are components named "menu" that stay always on top. */
    bool isMenuWindow (const juce::Component& c)
    {
        return c.getName() == "menu" && c.isAlwaysOnTop() && c.isShowing() &&
               dynamic_cast<const juce::Button*> (&c) == nullptr;
    }

    void collectMenuWindows (juce::Component& c, juce::Array<juce::Component*>& found)
    {
        if (isMenuWindow (c))
            found.add (&c);
        for (auto* child : c.getChildren())
            collectMenuWindows (*child, found);
    }

    /** Guard of JUCE's popup menu against a mouse-up right after it opened, with a margin. */
    constexpr juce::uint32 menuClickGuardMs = 250 + 150;
} // namespace

bool runWhileTheLoopWaits (const juce::StringArray& command)
{
    juce::ChildProcess tool;
    return tool.start (command, 0) && tool.waitForProcessToFinish (10000) && tool.getExitCode() == 0;
}

bool xdotoolClick (juce::Point<int> screenPosition, int button)
{
    const juce::String b (button);
    if (!xdotoolMove (screenPosition) || !runXdotool ({"xdotool", "mousedown", b}))
        return false;
    // Release only once JUCE has handled the press, as after a human click: a press and a
    // release handled in one go on a busy machine can slip past a popup menu.
    pumpUntil ([] { return juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown(); }, 5000);
    return runXdotool ({"xdotool", "mouseup", b});
}

bool pointerIsOver (juce::Component& component)
{
    auto* peer = component.getPeer();
    if (peer == nullptr || !component.isShowing())
        return false;
    const auto pointer = juce::Desktop::getMousePosition();
    auto& top = peer->getComponent();
    auto* hit = top.getComponentAt (top.getLocalPoint (nullptr, pointer));
    const bool juceAgrees = hit == &component || component.isParentOf (hit);
    // The X server maps a window a little after JUCE shows it; until then a click lands on
    // whatever lies beneath.
    return juceAgrees && xWindowUnderPointer() == (juce::uint64) (juce::pointer_sized_uint) peer->getNativeHandle();
}

bool waitUntilPointerIsOver (juce::Component& component, int timeoutMs)
{
    return pumpUntil ([&component] { return pointerIsOver (component); }, timeoutMs);
}

bool xdotoolClickOn (juce::Component& component, juce::Point<int> local, int button)
{
    return xdotoolMove (screenPositionOf (component, local)) && waitUntilPointerIsOver (component) &&
           xdotoolClick (screenPositionOf (component, local), button);
}

bool xdotoolKey (const juce::String& keyName)
{
    return runXdotool ({"xdotool", "key", keyName});
}

bool xdotoolType (const juce::String& text)
{
    return runXdotool ({"xdotool", "type", "--delay", "20", text});
}

bool focusForRealKeys (juce::Component& component)
{
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return false;

    const auto windowId = juce::String ((juce::int64) (juce::pointer_sized_uint) peer->getNativeHandle());
    return pumpUntil (
        [&]
        {
            if (!peer->isFocused())
                runXdotool ({"xdotool", "windowfocus", "--sync", windowId});
            if (!component.hasKeyboardFocus (true))
                component.grabKeyboardFocus();
            return peer->isFocused() && component.hasKeyboardFocus (true) && juce::Process::isForegroundProcess();
        },
        5000);
}

bool xdotoolMove (juce::Point<int> screenPosition)
{
    const auto isThere = [screenPosition] { return juce::Desktop::getInstance().getMousePosition() == screenPosition; };
    // "mousemove --sync" waits for the pointer to move, so it would wait for ever when the
    // pointer is already there.
    if (isThere())
        return true;
    return runXdotool (
               {"xdotool", "mousemove", "--sync", juce::String (screenPosition.x), juce::String (screenPosition.y)}) &&
           pumpUntil (isThere);
}

juce::uint64 xWindowUnderPointer()
{
    juce::String output;
    if (!runXdotool ({"xdotool", "getmouselocation", "--shell"}, &output))
        return 0;
    for (auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith ("WINDOW="))
            return (juce::uint64) line.fromFirstOccurrenceOf ("=", false, false).getLargeIntValue();
    return 0;
}

RealPopupMenu::RealPopupMenu (int level, int timeoutMs)
{
    pumpUntil (
        [this, level]
        {
            const auto windows = showingMenuWindows();
            if (level < windows.size())
                window = windows[level];
            return window != nullptr;
        },
        timeoutMs);
    // The window may have been created a moment before it was seen, never after.
    seenAtMs = juce::Time::getMillisecondCounter();
}

juce::Array<juce::Component*> RealPopupMenu::showingMenuWindows()
{
    juce::Array<juce::Component*> found;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        collectMenuWindows (*desktop.getComponent (i), found);
    return found;
}

juce::Array<juce::Component*> RealPopupMenu::rows() const
{
    juce::Array<juce::Component*> result;
    if (window != nullptr)
        for (auto* child : window->getChildren())
            if (!isMenuWindow (*child)) // a sub-menu of a parented menu is a sibling, but be safe
                result.add (child);
    return result;
}

juce::Point<int> RealPopupMenu::screenCentreOf (int index) const
{
    auto* row = rows()[index];
    jassert (row != nullptr);
    return row->localPointToGlobal (row->getLocalBounds().getCentre());
}

bool RealPopupMenu::pointerOverMenuAt (juce::Point<int> screenPosition)
{
    if (window == nullptr || !xdotoolMove (screenPosition) || !waitUntilPointerIsOver (*window))
        return false;

    // The menu follows the live pointer, but tooltips follow the pointer's events. On a loaded
    // machine a single motion event can go unseen, as a hand never holds a mouse that still:
    // nudge it by a pixel until JUCE's own mouse source has the menu under it.
    const auto sourceIsOverMenu = [this]
    {
        auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
        return window != nullptr && (under == window.getComponent() || window->isParentOf (under));
    };
    for (int nudge = 0; nudge < 10; ++nudge)
    {
        if (pumpUntil (sourceIsOverMenu, 1000))
            return true;
        xdotoolMove (screenPosition + juce::Point<int> (nudge % 2 == 0 ? 1 : 0, 0));
        xdotoolMove (screenPosition);
    }
    return sourceIsOverMenu();
}

void RealPopupMenu::waitPastClickGuard()
{
    const auto readyAt = seenAtMs + menuClickGuardMs;
    pumpUntil ([readyAt] { return juce::Time::getMillisecondCounter() >= readyAt; }, (int) menuClickGuardMs + 100);
}

bool RealPopupMenu::hover (int index)
{
    return window != nullptr && rows()[index] != nullptr && pointerOverMenuAt (screenCentreOf (index));
}

bool RealPopupMenu::isHighlighted (int index) const
{
    // A menu row takes the accessibility focus while it is highlighted.
    auto* row = rows()[index];
    auto* handler = row != nullptr ? row->getAccessibilityHandler() : nullptr;
    return handler != nullptr && handler->hasFocus (false);
}

bool RealPopupMenu::click (int index, bool enabledRow)
{
    if (!hover (index))
        return false;
    // The menu follows the pointer on its own timer: press only once the row under the pointer
    // is the menu's current row, or the press may reach it before the move does.
    if (enabledRow && !pumpUntil ([this, index] { return isHighlighted (index); }, 5000))
        return false;
    // A menu drops a release it sees while no JUCE window has the keyboard focus, and without
    // a window manager nothing hands the focus back: keep it on the menu's window.
    if (auto* peer = window != nullptr ? window->getPeer() : nullptr; peer != nullptr && !peer->isFocused())
    {
        peer->grabFocus();
        pumpUntil ([this] { return window == nullptr || window->getPeer()->isFocused(); }, 5000);
    }
    waitPastClickGuard();
    return window != nullptr && xdotoolClick (screenCentreOf (index));
}

juce::Point<int> screenPositionOf (juce::Component& component, juce::Point<int> local)
{
    return component.localPointToGlobal (local);
}
} // namespace brimel::test

namespace brimel::test
{
namespace
{
    juce::String windowIdOf (juce::Component& component)
    {
        auto* peer = component.getPeer();
        return peer != nullptr ? juce::String ((juce::int64) (juce::pointer_sized_uint) peer->getNativeHandle())
                               : juce::String();
    }
} // namespace

bool xdotoolTypeInto (juce::Component& component, const juce::String& text)
{
    const auto id = windowIdOf (component);
    return id.isNotEmpty() && runXdotool ({"xdotool", "type", "--window", id, "--delay", "20", text});
}

bool xdotoolKeyInto (juce::Component& component, const juce::String& keyName)
{
    const auto id = windowIdOf (component);
    if (id.isEmpty())
        return false;

    const bool sent = runXdotool ({"xdotool", "key", "--window", id, keyName});
    // xdotool presses the key of a focused window through the X server and releases it by an event
    // sent to the window. When the press closes that window (Return in a dialog), the release fails
    // and the server keeps the key held for every later test on this display. A release through the
    // server frees it; for a key that is not held the server ignores it.
    runXdotool ({"xdotool", "keyup", keyName});
    return sent;
}
} // namespace brimel::test
