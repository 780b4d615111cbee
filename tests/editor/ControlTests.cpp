// The panel's hit areas driven with real mouse events through a window's peer: what each gesture
// does to its parameter, and that every user change sits inside exactly one host change gesture.

#include "editor/panel/Control.h"
#include "tests/helpers/GuiHarness.h"
#include "tests/helpers/LayoutProcessor.h"

#include <gtest/gtest.h>

namespace
{
using brimel::ui::Control;
using Kind = Control::Kind;
using juce::ModifierKeys;

/** What the host hears of the parameters: gesture begins and ends, value notifications. */
struct HostEar : juce::AudioProcessorListener
{
    // The counters are cleared by assigning `ear = {}` after set-up, so only the gesture under
    // test is counted.
    int begins = 0, ends = 0, changes = 0;

    // Every value notification counts, whether or not it falls inside a gesture; gestureless cases
    // use this to catch stray changes.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
};

/** One control over one parameter, 84 pixels square like the big knobs, in a real window. */
struct Bench : juce::Component
{
    // Declared before `control`, so the processor that owns the parameter is destroyed after the
    // control that points at it.
    testing_helpers::LayoutProcessor processor;
    HostEar ear;
    std::unique_ptr<Control> control;
    int changeCalls = 0, popups = 0, valueEdits = 0;

    Bench (const juce::String& paramId, Kind kind)
    {
        setSize (300, 500);
        // The control is given a raw pointer to a parameter owned by `processor`.
        control = std::make_unique<Control> (&processor.parameter (paramId), kind, paramId);
        // With the centre at y = 392 in a 500-pixel-high window, a 300-pixel drag up (to 92) or
        // 100 down (to 492) stays inside it.
        control->setBounds (100, 350, 84, 84);
        control->onChange = [this] { ++changeCalls; };
        control->onPopup = [this] (Control&) { ++popups; };
        control->onValueEdit = [this] (Control&) { ++valueEdits; };
        addAndMakeVisible (*control);
        // Registered after construction, so the control's creation is not heard; the destructor
        // removes it before `processor` is destroyed.
        processor.addListener (&ear);
    }
    ~Bench() override { processor.removeListener (&ear); }

    float value() const { return control->param->getValue(); }
    // Goes straight to the parameter and notifies the host outside any gesture, so callers set
    // start values before clearing `ear`.
    void setValue (float v) { control->param->setValueNotifyingHost (v); }
    int choice() const { return control->choiceIndex(); }
};

// The middle of the 84-pixel-square control, in its own coordinates.
const juce::Point<float> centre{42.0f, 42.0f};

/** Keyboard modifiers held down: mouse events read them from the framework's current state, not
    from the buttons a peer event carries. */
struct HeldKeys
{
    // Mouse buttons are stripped so only keyboard keys stay held; the destructor clears every
    // modifier so later cases start with none.
    explicit HeldKeys (ModifierKeys keys) { ModifierKeys::currentModifiers = keys.withoutMouseButtons(); }
    ~HeldKeys() { ModifierKeys::currentModifiers = {}; }
};

/** A click with keyboard modifiers held. */
void clickHolding (brimel::test::DesktopWindow& w, Bench& b, ModifierKeys keys)
{
    const HeldKeys held (keys);
    // The peer event carries the left button together with the keys, while HeldKeys supplies them
    // to whatever reads the current state.
    w.click (*b.control, centre, keys.withFlags (ModifierKeys::leftButtonModifier));
}

/** Mouse down at the centre, drags to each vertical offset in turn (negative = up), mouse up. */
void drag (brimel::test::DesktopWindow& w, Bench& b, std::initializer_list<float> offsets, ModifierKeys mods = {})
{
    // The keys stay held for the whole drag, from mouse-down until after mouse-up.
    const HeldKeys held (mods);
    const auto button = mods.withFlags (ModifierKeys::leftButtonModifier);
    w.mouseDown (*b.control, centre, button);
    for (auto dy : offsets)
        w.mouseDrag (*b.control, centre.translated (0.0f, dy), button);
    // Releases at the last offset, so `offsets` must not be empty; the release carries the
    // modifiers without the button flag.
    w.mouseUp (*b.control, centre.translated (0.0f, *(offsets.end() - 1)), mods);
}

void wheel (brimel::test::DesktopWindow& w, Bench& b, float deltaY, bool reversed, ModifierKeys mods = {})
{
    // Moves the pointer over the control first so the wheel event is aimed at it.
    w.mouseMove (*b.control, centre);
    // The fields are deltaX, deltaY, isReversed, isSmooth and isInertial; only the vertical
    // movement and the reversed flag vary.
    juce::MouseWheelDetails details{0.0f, deltaY, reversed, false, false};
    const HeldKeys held (mods);
    w.peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse,
                               b.getLocalPoint (b.control.get(), centre), juce::Time::currentTimeMillis(), details);
    // Pumps the message loop so work queued by the wheel event has run before the checks.
    brimel::test::pumpMessages (5);
}

// One scripted gesture: its start and expected values are normalised, and `gestures` counts
// begin/end pairs.
struct Case
{
    const char* what;
    const char* paramId;
    Kind kind;
    float start; // normalised
    std::function<void (brimel::test::DesktopWindow&, Bench&)> act;
    float expected; // normalised
    int gestures;   // begin/end pairs the host sees
    int popups = 0, valueEdits = 0;
};

const auto shift = ModifierKeys (ModifierKeys::shiftModifier);
const auto ctrl = ModifierKeys (ModifierKeys::ctrlModifier);
const auto right = ModifierKeys (ModifierKeys::rightButtonModifier);

// The meter switch: GR, +4, +10 at normalised 0, 0.5 and 1.
const std::vector<Case> cases = {
    {"knob: 100 px up from 0.3", "gain", Kind::Knob, 0.3f,
     [] (auto& w, auto& b) {
         // The stop at -50 adds nothing of its own: only the end offset counts, and 0.3 + 100/200
         // = 0.8, so 200 pixels span the whole range.
         drag (w, b, {-50.0f, -100.0f});
     },
     0.8f, 1},
    {"knob: 300 px up clamps at the top", "gain", Kind::Knob, 0.3f, [] (auto& w, auto& b) { drag (w, b, {-300.0f}); },
     1.0f, 1},
    {"knob: 100 px down clamps at the bottom", "gain", Kind::Knob, 0.3f,
     [] (auto& w, auto& b) { drag (w, b, {100.0f}); }, 0.0f, 1},
    {"knob: Shift makes 100 px a tenth", "gain", Kind::Knob, 0.3f,
     [] (auto& w, auto& b) { drag (w, b, {-100.0f}, shift); }, 0.4f, 1},
    {"knob: right click opens the menu only", "gain", Kind::Knob, 0.3f,
     [] (auto& w, auto& b) { w.click (*b.control, centre, right); }, 0.3f, 0, 1, 0},
    {"knob: Ctrl-click opens the value entry only", "gain", Kind::Knob, 0.3f,
     [] (auto& w, auto& b) { clickHolding (w, b, ctrl); }, 0.3f, 0, 0, 1},
    {"knob: a click in the square's corner misses the round knob", "gain", Kind::Knob, 0.3f,
     [] (auto& w, auto& b)
     {
         // (2, 2) is about 57 pixels from the centre, outside the 42-pixel radius, so no gesture
         // starts and the drag moves nothing.
         w.mouseDown (*b.control, {2.0f, 2.0f});
         w.mouseDrag (*b.control, {2.0f, -80.0f});
         w.mouseUp (*b.control, {2.0f, -80.0f});
     },
     0.3f, 0},
    {"knob: wheel up at 0.99 stops at 1", "gain", Kind::Knob, 0.99f,
     [] (auto& w, auto& b) { wheel (w, b, 0.5f, false); }, 1.0f, 1},
    {"knob: a reversed wheel moving down raises", "gain", Kind::Knob, 0.5f,
     [] (auto& w, auto& b) { wheel (w, b, -0.1f, true); }, 0.52f, 1},
    {"knob: wheel with Shift takes the fine step", "gain", Kind::Knob, 0.5f,
     [] (auto& w, auto& b) { wheel (w, b, -3.0f, false, shift); }, 0.496f, 1},
    {"knob: a wheel event without movement is ignored", "gain", Kind::Knob, 0.5f,
     [] (auto& w, auto& b) { wheel (w, b, 0.0f, false); }, 0.5f, 0},
    {"switch: 43 px up is one step", "meter", Kind::Switch, 0.0f, [] (auto& w, auto& b) { drag (w, b, {-43.0f}); },
     0.5f, 1},
    {"switch: 44 px up is two steps", "meter", Kind::Switch, 0.0f, [] (auto& w, auto& b) { drag (w, b, {-44.0f}); },
     1.0f, 1},
    {"switch: dragged down from the bottom stays", "meter", Kind::Switch, 0.0f,
     [] (auto& w, auto& b) { drag (w, b, {60.0f}); }, 0.0f, 1},
    {"switch: a click steps on", "meter", Kind::Switch, 0.0f, [] (auto& w, auto& b) { w.click (*b.control, centre); },
     0.5f, 1},
    {"switch: a click at the last position wraps", "meter", Kind::Switch, 1.0f,
     [] (auto& w, auto& b) { w.click (*b.control, centre); }, 0.0f, 1},
    {"switch: a drag back to its start after a step does not step at release", "meter", Kind::Switch, 0.0f,
     [] (auto& w, auto& b) {
         // The value comes back to its start, and the release is not also taken as a click that
         // would step the switch on.
         drag (w, b, {-22.0f, 0.0f});
     },
     0.0f, 1},
    {"switch: Ctrl-click steps like a plain click", "meter", Kind::Switch, 0.5f,
     [] (auto& w, auto& b) { clickHolding (w, b, ctrl); }, 1.0f, 1},
    {"switch: right click opens the menu only", "meter", Kind::Switch, 0.5f,
     [] (auto& w, auto& b) { w.click (*b.control, centre, right); }, 0.5f, 0, 1, 0},
    {"switch: the wheel does nothing", "meter", Kind::Switch, 0.5f,
     [] (auto& w, auto& b) { wheel (w, b, 1.0f, false); }, 0.5f, 0},
    {"toggle: a click turns it on", "mode", Kind::Toggle, 0.0f, [] (auto& w, auto& b) { w.click (*b.control, centre); },
     1.0f, 1},
    {"toggle: a click turns it off", "mode", Kind::Toggle, 1.0f,
     [] (auto& w, auto& b) { w.click (*b.control, centre); }, 0.0f, 1},
    {"toggle: a click in its corner counts", "mode", Kind::Toggle, 0.0f,
     [] (auto& w, auto& b) {
         // Unlike the knob, the toggle takes clicks anywhere in its square, even at (1, 1).
         w.click (*b.control, {1.0f, 1.0f});
     },
     1.0f, 1},
    {"toggle: Ctrl-click flips like a plain click", "mode", Kind::Toggle, 0.0f,
     [] (auto& w, auto& b) { clickHolding (w, b, ctrl); }, 1.0f, 1},
    {"toggle: a double click is two flips, no default", "mode", Kind::Toggle, 1.0f,
     [] (auto& w, auto& b)
     {
         // Each click flips the toggle in its own gesture, so the pair lands back on 1 and the
         // second click restores no default.
         w.click (*b.control, centre);
         w.click (*b.control, centre);
     },
     1.0f, 2},
};

// Each case is picked by its index in `cases`; without a display the whole case is skipped, since
// it needs a real window.
class ControlInput : public ::testing::TestWithParam<size_t>
{
protected:
    void SetUp() override
    {
        if (!brimel::test::hasDisplay())
            GTEST_SKIP() << "no display";
    }
};

TEST_P (ControlInput, MovesItsParameterInsideOneGesturePerChange)
{
    const auto& c = cases[GetParam()];
    SCOPED_TRACE (c.what);

    Bench bench (c.paramId, c.kind);
    // Set before the window and before `ear` is cleared, so start-up notifications are not
    // counted.
    bench.setValue (c.start);
    brimel::test::DesktopWindow window (bench);
    bench.ear = {};

    c.act (window, bench);

    EXPECT_NEAR (bench.value(), c.expected, 1.0e-4f);
    EXPECT_EQ (bench.ear.begins, c.gestures);
    EXPECT_EQ (bench.ear.ends, c.gestures);
    EXPECT_EQ (bench.popups, c.popups);
    EXPECT_EQ (bench.valueEdits, c.valueEdits);
    // Whatever the gesture, the control must end neither dragging nor showing its value.
    EXPECT_FALSE (bench.control->dragging);
    EXPECT_FALSE (bench.control->showValue);
    // A case with no gesture must not reach the host at all.
    if (c.gestures == 0)
    {
        EXPECT_EQ (bench.ear.changes, 0) << "a change outside any gesture";
    }
}

// Cases are named case0, case1 and so on by index, since the descriptions contain characters not
// allowed in test names.
INSTANTIATE_TEST_SUITE_P (Cases, ControlInput, ::testing::Range<size_t> (0, cases.size()),
                          [] (const ::testing::TestParamInfo<size_t>& caseInfo)
                          { return "case" + std::to_string (caseInfo.param); });

// Inherits the display check, so these window-driven tests skip where there is no screen.
class ControlStates : public ControlInput
{
};

TEST_F (ControlStates, AToggleFlipsOnPressAndItsReleaseOnlyClosesTheGesture)
{
    Bench bench ("mode", Kind::Toggle);
    brimel::test::DesktopWindow window (bench);
    bench.ear = {};

    window.mouseDown (*bench.control, centre);
    // The toggle flips on the press itself, inside a gesture that is still open.
    EXPECT_EQ (bench.value(), 1.0f);
    EXPECT_EQ (bench.ear.begins, 1);
    EXPECT_EQ (bench.ear.ends, 0);

    window.mouseUp (*bench.control, centre);
    EXPECT_EQ (bench.value(), 1.0f);
    EXPECT_EQ (bench.ear.ends, 1);
}

TEST_F (ControlStates, TheValueBubbleShowsFromTheFirstDragMovementUntilRelease)
{
    Bench bench ("gain", Kind::Knob);
    brimel::test::DesktopWindow window (bench);

    window.mouseDown (*bench.control, centre);
    EXPECT_TRUE (bench.control->dragging);
    // Pressing starts a drag, but the value shows only once the mouse moves.
    EXPECT_FALSE (bench.control->showValue);

    window.mouseDrag (*bench.control, centre.translated (0.0f, -10.0f));
    EXPECT_TRUE (bench.control->showValue);

    window.mouseUp (*bench.control, centre.translated (0.0f, -10.0f));
    EXPECT_FALSE (bench.control->showValue);
    EXPECT_FALSE (bench.control->dragging);
}

TEST_F (ControlStates, ADoubleClickRestoresTheDefaultInAGestureOfItsOwn)
{
    Bench bench ("gain", Kind::Knob);
    bench.setValue (0.9f);
    brimel::test::DesktopWindow window (bench);
    bench.ear = {};

    window.click (*bench.control, centre);
    window.click (*bench.control, centre);

    EXPECT_FLOAT_EQ (bench.value(), bench.control->param->getDefaultValue());
    // Each click opens and closes its own gesture; the default comes in a third.
    EXPECT_EQ (bench.ear.begins, 3);
    EXPECT_EQ (bench.ear.ends, 3);

    bench.setValue (0.9f);
    // The same double click with the right button opens menus instead, so the value stays at 0.9.
    window.click (*bench.control, centre, right);
    window.click (*bench.control, centre, right);
    EXPECT_FLOAT_EQ (bench.value(), 0.9f) << "a right double click restores nothing";
}

TEST_F (ControlStates, ASetValueWithinATenMillionthSendsNothingButStillNotifiesTheOwner)
{
    Bench bench ("gain", Kind::Knob);
    bench.setValue (0.5f);
    bench.ear = {};

    // A change of 5e-8 is below the ten-millionth threshold: the host hears nothing, but onChange
    // still fires.
    bench.control->setValue (0.5f + 5.0e-8f);
    EXPECT_EQ (bench.ear.changes, 0);
    EXPECT_EQ (bench.changeCalls, 1);

    bench.control->setValue (0.6f);
    EXPECT_EQ (bench.ear.changes, 1);
    EXPECT_EQ (bench.changeCalls, 2);
}

// Needs no window, so it runs even without a display.
TEST (ControlChoices, CountAndIndexFollowTheParameter)
{
    testing_helpers::LayoutProcessor processor;
    const struct
    {
        const char* id;
        int choices;
        float normalised;
        int index;
    } rows[] = {
        {"meter", 3, 0.0f, 0},       {"meter", 3, 0.5f, 1}, {"meter", 3, 1.0f, 2}, {"meter", 3, 0.74f, 1},
        {"stereoMode", 3, 0.26f, 1}, {"mode", 2, 1.0f, 1},  {"gain", 2, 0.5f, 50},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.id) + " at " + juce::String (row.normalised));
        // Built as a Switch for every row: the count and index come from the parameter, not the
        // kind.
        Control control (&processor.parameter (row.id), Kind::Switch, row.id);
        control.param->setValueNotifyingHost (row.normalised);
        // With three choices both 0.74 and 0.26 give index 1, matching the nearest of 0, 0.5 and
        // 1.
        EXPECT_EQ (control.numChoices(), row.choices);
        EXPECT_EQ (control.choiceIndex(), row.index);
    }
}
} // namespace
