// The hosted editor's keyboard with real X input: a box the user opens takes what they type, also
// after a menu; keys the editor has no use for reach the host's window whatever was clicked before,
// in both modules, while its own shortcuts and what the user opened keep theirs; and a knob drag
// is one undo step whatever the host hands back to the processor after it.

#include "ClapInstance.h"
#include "HostedEditorTest.h"
#include "helpers/NativeHostWindow.h"

#include <gtest/gtest.h>

namespace
{
using namespace brimel::test;

// Design positions in the editor: the gain knob on the panel, the strip's ADVANCED pill and the
// drawer's MIX knob.
const juce::Point<float> gainKnob{318.0f, 192.0f};
const juce::Point<float> advancedPill{922.0f, 331.0f};
const juce::Point<float> mixKnob{790.0f, 346.0f + 72.0f};
// The top bar's preset name, which opens the browser, and its menu key.
const juce::Point<float> nameBox{280.0f, 19.0f};
const juce::Point<float> menuKey{973.7f, 19.5f};

// A blank part of the panel, away from every control.
const juce::Point<float> blankPanel{500.0f, 300.0f};

/** The value box's well: the kit's widget colour, which no knob, panel or drawer part shows. */
const juce::Colour boxWell (0xff222d48);

bool sameColour (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2 &&
           std::abs (a.getBlue() - b.getBlue()) <= 2;
}

using Xdotool = std::function<bool (const juce::StringArray&)>;
using WaitFor = std::function<bool (const std::function<bool()>&, int)>;

/** Keys the editor has no use for, typed after a click on the panel of an editor in `hostWindow`,
    with a host there that hands every key back into the plug-in's window: each press, and each
    repeat of a held key, reaches the host's window exactly once, and none after the release. The
    host's window is watched for a while after each key: a key that went round between the two
    would reach it again and again. */
void expectEachTypedKeyReachesAHandBackHostOnce (unsigned long hostWindow, const Xdotool& xdotool, const WaitFor& waitFor)
{
    constexpr int watchMs = 2000;
    const auto watch = [&] { waitFor ([] { return false; }, watchMs); };
    HandBackHost host (hostWindow);

    for (const char* key : {"1", "BackSpace", "space", "Right", "Delete", "Left", "Home", "End"})
    {
        SCOPED_TRACE (key);
        const auto before = host.presses (key);
        ASSERT_TRUE (xdotool ({"key", key}));
        EXPECT_TRUE (waitFor ([&] { return host.presses (key) > before; }, 20000)) << "the key never reached the host";
        watch();
        EXPECT_EQ (host.presses (key) - before, 1) << "presses of " << key << " at the host's window";
    }

    // A held key: the keyboard repeats it until it is released.
    const auto plugin = xFocusInside (hostWindow);
    ASSERT_NE (plugin, 0u) << "the plug-in's window has the keys";
    TypedKeyEar typed (plugin, "1");
    const auto before = host.presses ("1");
    ASSERT_TRUE (xdotool ({"keydown", "1"}));
    const bool repeated = waitFor ([&] { return typed.presses() >= 4; }, 20000);
    ASSERT_TRUE (xdotool ({"keyup", "1"}));
    ASSERT_TRUE (repeated) << "the held key repeats: " << typed.presses();
    EXPECT_TRUE (waitFor ([&] { return host.presses ("1") - before >= typed.presses(); }, 20000))
        << host.presses ("1") - before << " of " << typed.presses() << " presses reached the host";
    const auto typedAtRelease = typed.presses();
    watch();
    EXPECT_EQ (typed.presses(), typedAtRelease) << "the key stops repeating when released";
    EXPECT_EQ (host.presses ("1") - before, typed.presses()) << "each repeat reaches the host once";
}

class HostEditorKeys : public HostedEditorTest
{
protected:
    /** A right click on a knob, once its menu shows. */
    static bool openMenu (HostWindow& window, juce::Point<float> knob)
    {
        return window.click (knob, 1, 3) && pumpUntil ([] { return xWindowShows ("menu"); }, deadlineMs);
    }

    /** Whether the value box shows over a knob: its well left of the centred value. The box keeps its
        size at every scale, so the place is in screen pixels. */
    static bool boxShows (HostWindow& window, juce::Point<float> knob)
    {
        const auto at = window.screenPoint (knob) - window.editor().getScreenPosition() + juce::Point<int> (-38, 0);
        return sameColour (window.screenshot().getPixelAt (at.x, at.y), boxWell);
    }

    static bool waitForBox (HostWindow& window, juce::Point<float> knob, bool shown)
    {
        return pumpUntil ([&] { return boxShows (window, knob) == shown; }, deadlineMs);
    }

    /** Waits until the plug-in's window has the keys: typing before would go to another window. */
    static bool keysInPlugin (HostWindow& window)
    {
        return pumpUntil ([&] { return window.holdsKeys() && window.getPeer() != nullptr &&
                                       xFocusInside ((unsigned long) window.getPeer()->getNativeHandle()) != 0; },
                          deadlineMs);
    }

    static bool ctrlClick (HostWindow& window, juce::Point<float> design)
    {
        const bool down = runXdotool ({"keydown", "ctrl"});
        const bool clicked = down && window.click (design);
        // Released through the X server whatever happened, so no later test finds Ctrl held.
        runXdotool ({"keyup", "ctrl"});
        return clicked;
    }
};

TEST_F (HostEditorKeys, TypeAValueFromAControlMenuSetsAPanelAndADrawerKnobInOneGesture)
{
    const struct
    {
        const char* id;
        juce::Point<float> knob;
        bool inDrawer;
    } knobs[] = {{"gain", gainKnob, false}, {"mix", mixKnob, true}};

    for (const auto& k : knobs)
    {
        SCOPED_TRACE (k.id);
        HostWindow window (*plugin);
        ASSERT_TRUE (window.waitForSize (1000, 346));
        const int height = k.inDrawer ? 496 : 346;
        if (k.inDrawer)
        {
            ASSERT_TRUE (window.click (advancedPill));
            ASSERT_TRUE (window.waitForSize (1000, height));
        }

        ASSERT_TRUE (openMenu (window, k.knob)) << "the control menu opens";
        // From "Default (...)" under its title to "Type a value...".
        ASSERT_TRUE (window.pointAtFirstMenuRow (k.knob)) << "the menu lights its first row under the pointer";
        ASSERT_TRUE (window.key ("Down"));
        ASSERT_TRUE (window.key ("Return"));
        ASSERT_TRUE (waitForBox (window, k.knob, true)) << "the value box opens over the knob";
        // The window manager moves the keys when the menu closes, and may do so after the box took
        // them: what it did is over before the user types.
        ASSERT_TRUE (waitForWindowManager());
        ASSERT_TRUE (pumpUntil ([&] { return window.holdsKeys(); }, deadlineMs)) << "the editor's window has the keys";
        savePng (window.screenshot(), juce::String ("editor-hosted-value-box-") + k.id);

        GestureEar ear (parameter (k.id).getParameterIndex());
        plugin->addListener (&ear);
        ASSERT_TRUE (window.type ("55"));
        ASSERT_TRUE (window.key ("Return"));
        EXPECT_TRUE (waitForValue (k.id, parameter (k.id).getValueForText ("55")))
            << parameter (k.id).getCurrentValueAsText();
        EXPECT_TRUE (waitForBox (window, k.knob, false)) << "the box goes after Return";
        plugin->removeListener (&ear);
        EXPECT_EQ (ear.begins, 1);
        EXPECT_EQ (ear.ends, 1);
        EXPECT_EQ (window.editor().getHeight(), height) << "Return in the box leaves the drawer alone";
    }
}

TEST_F (HostEditorKeys, ACtrlClickBoxAfterAMenuClosedTakesWhatIsTyped)
{
    HostWindow window (*plugin);
    ASSERT_TRUE (window.waitForSize (1000, 346));

    ASSERT_TRUE (openMenu (window, gainKnob));
    ASSERT_TRUE (window.key ("Escape"));
    ASSERT_TRUE (pumpUntil ([] { return !xWindowShows ("menu"); }, deadlineMs)) << "Escape closes the menu";

    ASSERT_TRUE (ctrlClick (window, gainKnob));
    ASSERT_TRUE (waitForBox (window, gainKnob, true)) << "Ctrl-click opens the value box";
    ASSERT_TRUE (keysInPlugin (window));
    ASSERT_TRUE (window.type ("6"));
    ASSERT_TRUE (window.key ("Return"));
    EXPECT_TRUE (waitForValue ("gain", parameter ("gain").getValueForText ("6")))
        << parameter ("gain").getCurrentValueAsText();
}

TEST_F (HostEditorKeys, ReturnEscapeAndSpaceAfterAPillClickAreLeftAlone)
{
    automate (parameter ("gain"), 0.3f);
    HostWindow window (*plugin);
    ASSERT_TRUE (window.waitForSize (1000, 346));

    // An undo step to take back at the end: Ctrl+Z landing shows that every key before it has been seen.
    ASSERT_TRUE (window.drag (gainKnob, 60));
    ASSERT_TRUE (pumpUntil ([&] { return parameter ("gain").getValue() > 0.35f; }, deadlineMs));

    ASSERT_TRUE (window.click (advancedPill));
    ASSERT_TRUE (window.waitForSize (1000, 496));
    ASSERT_TRUE (keysInPlugin (window));
    for (const auto* key : {"Return", "Escape", "space"})
        ASSERT_TRUE (window.key (key)) << key;
    ASSERT_TRUE (window.key ("ctrl+z"));
    ASSERT_TRUE (waitForValue ("gain", 0.3f)) << "Ctrl+Z still reaches the editor";
    EXPECT_EQ (window.editor().getHeight(), 496) << "no key pressed the ADVANCED pill";
}

TEST_F (HostEditorKeys, AGainDragIsOneUndoStepWhenTheHostHandsAnOlderValueBackAcrossItsEnd)
{
    // The host hands the values a gesture sent back to the processor with its next block. Held here
    // in the order a loaded machine gives: a block that carries an older value of the drag lands
    // just before the gesture ends, the one with the last value just after.
    automate (parameter ("gain"), 0.3f);
    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    const auto processBlock = [&]
    {
        block.clear();
        plugin->processBlock (block, midi);
    };

    HostWindow window (*plugin);
    ASSERT_TRUE (window.waitForSize (1000, 346));
    auto& gain = parameter ("gain");
    GestureEar ear (gain.getParameterIndex());
    plugin->addListener (&ear);

    // Each step of the drag waits until the host has the knob's new value.
    const auto dragTo = [&] (float up)
    {
        const auto before = gain.getValue();
        return window.moveHeld (gainKnob.translated (0.0f, -up)) &&
               pumpUntil ([&] { return gain.getValue() > before + 0.05f; }, deadlineMs);
    };
    ASSERT_TRUE (window.press (gainKnob));
    ASSERT_TRUE (pumpUntil ([&] { return ear.begins == 1; }, deadlineMs));
    ASSERT_TRUE (dragTo (40.0f)) << gain.getValue();
    const auto older = gain.getValue();
    ASSERT_TRUE (dragTo (80.0f)) << gain.getValue();
    const auto last = gain.getValue();

    gain.setValueNotifyingHost (older); // the block in flight carries the older value
    processBlock();
    ASSERT_TRUE (window.release());
    ASSERT_TRUE (pumpUntil ([&] { return ear.ends == 1; }, deadlineMs));
    plugin->removeListener (&ear);
    gain.setValueNotifyingHost (last); // and the next block the last one
    processBlock();
    ASSERT_TRUE (keysInPlugin (window));

    ASSERT_TRUE (window.key ("ctrl+z"));
    EXPECT_TRUE (waitForValue ("gain", 0.3f)) << "one undo takes the whole drag back: " << gain.getValue()
                                              << ", dragged from 0.3 over " << older << " to " << last;
    plugin->releaseResources();
}
TEST_F (HostEditorKeys, KeysTheEditorDoesNotUseReachTheHostsWindowAndItsOwnStayInThePlugIn)
{
    automate (parameter ("gain"), 0.3f);
    HostWindow window (*plugin);
    ASSERT_TRUE (window.waitForSize (1000, 346));
    // The host's own X window: the framework's host gives no key to its window's components while
    // the plug-in's view is in it, so the keys are heard on the window itself.
    ASSERT_NE (window.getPeer(), nullptr);
    WindowKeyEar ear ((unsigned long) window.getPeer()->getNativeHandle());
    const auto hostGot = [&ear] (const char* k) { return ear.keysReceived().contains (k); };
    const auto hostKeys = [&ear] { return ear.keysReceived().joinIntoString (", "); };

    // A click on a knob, as a change to take back.
    ASSERT_TRUE (window.drag (gainKnob, 60));
    ASSERT_TRUE (pumpUntil ([&] { return parameter ("gain").getValue() > 0.35f; }, deadlineMs));
    ASSERT_TRUE (keysInPlugin (window));
    ASSERT_TRUE (window.key ("space"));
    EXPECT_TRUE (pumpUntil ([&] { return hostGot ("space"); }, deadlineMs))
        << "Space reaches the host's window; it got: " << hostKeys();
    ASSERT_TRUE (window.key ("ctrl+z"));
    EXPECT_TRUE (waitForValue ("gain", 0.3f)) << "Ctrl+Z undoes the knob's change in the plug-in";
    EXPECT_FALSE (hostGot ("ctrl+z")) << hostKeys();
    savePng (window.screenshot(), "editor-hosted-keys-to-host");

    // What the user opens keeps what they type: the value box, then the browser.
    const auto seen = ear.keysReceived().size();
    ASSERT_TRUE (ctrlClick (window, gainKnob));
    ASSERT_TRUE (waitForBox (window, gainKnob, true)) << "Ctrl-click opens the value box";
    ASSERT_TRUE (keysInPlugin (window));
    ASSERT_TRUE (window.type ("7"));
    ASSERT_TRUE (window.key ("Return"));
    EXPECT_TRUE (waitForValue ("gain", parameter ("gain").getValueForText ("7")))
        << parameter ("gain").getCurrentValueAsText();
    ASSERT_TRUE (waitForBox (window, gainKnob, false));

    ASSERT_TRUE (window.click (nameBox));
    // The browser's wide card covers the top bar beside the name.
    ASSERT_TRUE (pumpUntil ([&] { return window.screenshot().getPixelAt (100, 20).getBrightness() > 0.6f; }, deadlineMs))
        << "the browser opens";
    ASSERT_TRUE (keysInPlugin (window));
    ASSERT_TRUE (window.type ("q "));
    savePng (window.screenshot(), "editor-hosted-keys-browser-typed");
    ASSERT_TRUE (window.key ("Escape"));
    EXPECT_TRUE (pumpUntil ([&] { return window.screenshot().getPixelAt (100, 20).getBrightness() < 0.6f; }, deadlineMs))
        << "Escape closes the browser";
    EXPECT_EQ (ear.keysReceived().size(), seen) << "keys the plug-in used went to the host too: " << hostKeys();

    // Once nothing is open, Space goes to the host again.
    ASSERT_TRUE (window.key ("space"));
    EXPECT_TRUE (pumpUntil ([&] { return ear.keysReceived().size() > seen; }, deadlineMs)) << hostKeys();
}

TEST_F (HostEditorKeys, AfterAValueBoxOrTheFileDialogClosesTheEditorsShortcutsAndTheHostsKeysWorkAtOnce)
{
    HostWindow window (*plugin);
    ASSERT_TRUE (window.waitForSize (1000, 346));
    ASSERT_NE (window.getPeer(), nullptr);
    const auto hostWindow = (unsigned long) window.getPeer()->getNativeHandle();
    WindowKeyEar ear (hostWindow);
    auto& gain = parameter ("gain");
    automate (gain, 0.3f);

    // The value the box opened over: X input is handled in order, so once the box shows the drag
    // before it has been seen whole.
    float underBox = -1.0f;
    const auto valueBox = [&] (const char* closingKey)
    {
        // Not so soon after the drag that the two presses on the knob make a double-click, which
        // resets it.
        const auto due = juce::Time::getMillisecondCounter() + (juce::uint32) juce::MouseEvent::getDoubleClickTimeout() + 50u;
        pumpUntil ([due] { return juce::Time::getMillisecondCounter() >= due; }, deadlineMs);
        if (!ctrlClick (window, gainKnob) || !waitForBox (window, gainKnob, true))
            return false;
        underBox = gain.getValue();
        return pumpUntil ([&] { return xFocusInside (hostWindow) != 0; }, deadlineMs) && window.type ("55") &&
               window.key (closingKey) && waitForBox (window, gainKnob, false);
    };
    juce::String failedStep;
    const auto saveFileDialog = [&]
    {
        // The main menu's rows: Init preset, Copy, a separator, Load preset file, Save preset file.
        failedStep = "the main menu opens";
        if (!window.click (menuKey))
            return false;
        const auto menu = waitForXWindow ("menu");
        if (!menu)
            return false;
        failedStep = "the file dialog opens and takes the keys, then Escape closes it";
        const auto shown = juce::Time::getMillisecondCounter();
        const juce::Point<int> row (menu->getCentreX(), menu->getY() + juce::roundToInt ((10.0f + 3.0f * 21.0f + 9.0f + 10.5f) * window.scale()));
        // A menu takes no click that ends within 250 ms of its opening.
        pumpUntil ([shown] { return juce::Time::getMillisecondCounter() > shown + 400; }, deadlineMs);
        return runXdotool ({"mousemove", "--sync", juce::String (row.x), juce::String (row.y), "click", "1"}) &&
               pumpUntil ([] { return xFocusIsOn ("Save preset file"); }, deadlineMs) && window.key ("Escape") &&
               pumpUntil ([] { return !xWindowShows ("Save preset file"); }, deadlineMs);
    };

    const struct
    {
        const char* name;
        std::function<bool()> openAndClose;
        bool committed;
    } closings[] = {{"value box, Return", [&] { return valueBox ("Return"); }, true},
                    {"value box, Escape", [&] { return valueBox ("Escape"); }, false},
                    {"Save preset file, Escape", saveFileDialog, false}};

    for (const auto& closing : closings)
    {
        SCOPED_TRACE (closing.name);
        const auto beforeDrag = gain.getValue();
        ASSERT_TRUE (window.drag (gainKnob, 40));
        ASSERT_TRUE (pumpUntil ([&] { return gain.getValue() > beforeDrag + 0.05f; }, deadlineMs));

        ASSERT_TRUE (closing.openAndClose()) << failedStep;
        const auto closed = gain.getValue();
        // The user clicks nowhere: the editor's window has the keys again at once.
        ASSERT_TRUE (pumpUntil ([&] { return xFocusInside (hostWindow) != 0; }, deadlineMs))
            << "the plug-in's window has the keys after the close";
        ASSERT_TRUE (window.key ("ctrl+z"));
        EXPECT_TRUE (waitForValue ("gain", closing.committed ? underBox : beforeDrag))
            << "Ctrl+Z undoes " << (closing.committed ? "the typed value" : "the drag") << ": " << gain.getValue()
            << " after " << closed << ", the box opened over " << underBox;
        const auto spaces = ear.keysReceived().size();
        ASSERT_TRUE (window.key ("space"));
        EXPECT_TRUE (pumpUntil ([&] { return ear.keysReceived().size() > spaces; }, deadlineMs))
            << "Space reaches the host; it got " << ear.keysReceived().joinIntoString (", ");
        const auto shotName = juce::String (closing.name).toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz ");
        savePng (window.screenshot(), "editor-hosted-keys-after-" + shotName.replaceCharacter (' ', '-'));
    }
}

TEST_F (HostEditorKeys, EachKeyTheEditorDoesNotUseReachesAHostThatHandsKeysBackOnce)
{
    HostWindow window (*plugin);
    ASSERT_TRUE (window.waitForSize (1000, 346));
    ASSERT_NE (window.getPeer(), nullptr);
    const auto hostWindow = (unsigned long) window.getPeer()->getNativeHandle();

    ASSERT_TRUE (window.click (blankPanel));
    ASSERT_TRUE (pumpUntil ([&] { return xFocusInside (hostWindow) != 0; }, deadlineMs))
        << "the plug-in's window takes the keys on a click";
    expectEachTypedKeyReachesAHandBackHostOnce (
        hostWindow, [] (const juce::StringArray& args) { return runXdotool (args); },
        [] (const std::function<bool()>& done, int ms) { return pumpUntil (done, ms); });
    // With the window manager's title bar above the editor, when one runs.
    savePng (grabScreen (window.editor().getScreenBounds().expanded (0, 40)),
             "editor-hosted-keys-handed-back" + juce::SystemStats::getEnvironmentVariable ("BRIMEL_SHOT_SUFFIX", {}));
}

TEST (HostEditorKeysClap, KeysTheEditorDoesNotUseReachTheHostsOwnWindowInTheClapModule)
{
    if (!hasDisplay())
        GTEST_SKIP() << "no display";
    brimel::test::ClapInstance instance;
    ASSERT_NE (instance.hosted, nullptr) << instance.module.error();
    auto& hosted = *instance.hosted;
    ASSERT_NE (hosted.gui, nullptr);
    const auto gain = parameterNumberFor ("gain");
    instance.set ("gain", 0.3);

    NativeHostWindow parent ({30, 30, 1000, 346});
    ASSERT_NE (parent.id(), 0u);
    ASSERT_TRUE (showEmbedded (hosted, parent));

    const auto waitFor = [&hosted] (const std::function<bool()>& done)
    {
        const auto end = juce::Time::getMillisecondCounter() + 20000u;
        while (!done() && juce::Time::getMillisecondCounter() < end)
            hosted.pumpMainThread (20);
        return done();
    };
    const auto xdotool = [&hosted] (const juce::StringArray& args) { return runXdotoolFor (hosted, args); };
    const auto area = [&parent] { return juce::Rectangle<int> (parent.screenPosition().x, parent.screenPosition().y, 1000, 346); };
    ASSERT_TRUE (waitFor ([&] { return grabScreen (area()).getPixelAt (500, 300).getBrightness() > 0.3f; }))
        << "the editor is painted";

    // A drag on the gain knob, as a change to take back.
    const auto knob = area().getPosition() + juce::Point<int> (318, 192);
    ASSERT_TRUE (xdotool ({"mousemove", "--sync", juce::String (knob.x), juce::String (knob.y), "mousedown", "1"}));
    ASSERT_TRUE (xdotool ({"mousemove", "--sync", juce::String (knob.x), juce::String (knob.y - 60), "mouseup", "1"}));
    ASSERT_TRUE (waitFor ([&] { return hosted.parameterValue (gain) > 0.35; })) << hosted.parameterValue (gain);
    ASSERT_TRUE (waitFor ([&] { return xFocusInside (parent.id()) != 0; })) << "the plug-in's window has the keys";

    ASSERT_TRUE (xdotool ({"key", "space"}));
    EXPECT_TRUE (waitFor ([&] { return parent.keysReceived().contains ("space"); }))
        << "Space reaches the host's window; it got: " << parent.keysReceived().joinIntoString (", ");
    ASSERT_TRUE (xdotool ({"key", "ctrl+z"}));
    EXPECT_TRUE (waitFor ([&] { return std::abs (hosted.parameterValue (gain) - 0.3) < 1.0e-4; }))
        << "Ctrl+Z undoes the knob's change in the plug-in: " << hosted.parameterValue (gain);
    EXPECT_FALSE (parent.keysReceived().contains ("ctrl+z")) << parent.keysReceived().joinIntoString (", ");
    savePng (grabScreen (area()), "editor-clap-keys-to-host");

    EXPECT_TRUE (hosted.gui->hide (hosted.plugin));
    hosted.gui->destroy (hosted.plugin);
    hosted.pumpMainThread (50);
}
} // namespace

namespace
{
TEST (HostEditorKeysClap, EachKeyTheEditorDoesNotUseReachesAHostThatHandsKeysBackOnceInTheClapModule)
{
    if (!hasDisplay())
        GTEST_SKIP() << "no display";
    brimel::test::ClapInstance instance;
    ASSERT_NE (instance.hosted, nullptr) << instance.module.error();
    auto& hosted = *instance.hosted;
    ASSERT_NE (hosted.gui, nullptr);

    NativeHostWindow parent ({30, 30, 1000, 346});
    ASSERT_NE (parent.id(), 0u);
    ASSERT_TRUE (showEmbedded (hosted, parent));

    const WaitFor waitFor = [&hosted] (const std::function<bool()>& done, int ms)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        while (!done() && juce::Time::getMillisecondCounter() < end)
            hosted.pumpMainThread (20);
        return done();
    };
    const Xdotool xdotool = [&hosted] (const juce::StringArray& args) { return runXdotoolFor (hosted, args); };
    const auto area = [&parent] { return juce::Rectangle<int> (parent.screenPosition().x, parent.screenPosition().y, 1000, 346); };
    ASSERT_TRUE (waitFor ([&] { return grabScreen (area()).getPixelAt (500, 300).getBrightness() > 0.3f; }, 20000))
        << "the editor is painted";

    const auto blank = area().getPosition() + juce::Point<int> (500, 300);
    ASSERT_TRUE (xdotool ({"mousemove", "--sync", juce::String (blank.x), juce::String (blank.y), "click", "1"}));
    ASSERT_TRUE (waitFor ([&] { return xFocusInside (parent.id()) != 0; }, 20000))
        << "the plug-in's window takes the keys on a click";
    expectEachTypedKeyReachesAHandBackHostOnce (parent.id(), xdotool, waitFor);
    savePng (grabScreen (area()), "editor-clap-keys-handed-back");

    EXPECT_TRUE (hosted.gui->hide (hosted.plugin));
    hosted.gui->destroy (hosted.plugin);
    hosted.pumpMainThread (50);
}
} // namespace
