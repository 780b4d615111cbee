// An open editor with nothing new to show puts nothing on the screen: the panel leaves its frame
// rate once the needle and the memory bar are still and takes it up again when the meters move,
// and the drawer redraws only the row whose value the host changed. Every span is counted in
// ticks of a timer of the test's own, never in time. The tooltip window is there only while the
// pointer is.

#include "editor/BrimelEditorDrawer.h"
#include "tests/editor/EditorFixture.h"

#include <gtest/gtest.h>

namespace
{
using brimel::test::DesktopWindow;
using brimel::test::pumpUntil;

/** A see-through component over the whole of `target` that records every paint reaching it. */
struct PaintSpy : juce::Component
{
    explicit PaintSpy (juce::Component& target)
    {
        setInterceptsMouseClicks (false, false);
        setBounds (target.getLocalBounds());
        target.addAndMakeVisible (this);
    }

    ~PaintSpy() override
    {
        if (auto* parent = getParentComponent())
            parent->removeChildComponent (this);
    }

    void paint (juce::Graphics& g) override
    {
        ++paints;
        painted = painted.getUnion (g.getClipBounds());
    }

    void forget()
    {
        paints = 0;
        painted = {};
    }

    int paints = 0;
    juce::Rectangle<int> painted;
};

/** A timer at the panel's frame rate that counts its own ticks. */
struct Frames : juce::Timer
{
    Frames() { startTimer (16); }
    ~Frames() override { stopTimer(); }
    void timerCallback() override { ++ticks; }

    /** Runs the message loop for `n` more ticks. */
    bool run (int n)
    {
        const int end = ticks + n;
        return pumpUntil ([&] { return ticks >= end; }, 60000);
    }

    int ticks = 0;
};

class EditorIdle : public brimel::test::EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        if (IsSkipped())
            return;
        editor = std::make_unique<BrimelEditor> (processor);
        editor->setTooltipsEnabled (false); // a tip showing under a stray pointer is not idle work
        editor->setDrawerOpen (true);
        window = std::make_unique<DesktopWindow> (*editor);
    }

    void TearDown() override
    {
        window.reset();
        editor.reset();
        processor.drawerOpen.store (false);
        EditorFixture::TearDown();
    }

    /** Waits until the panel rests, then lets whatever was pending reach the screen. */
    void waitForRest (PaintSpy& spy)
    {
        ASSERT_TRUE (pumpUntil ([&] { return !editor->getPanel().isTicking(); }, 20000));
        frames.run (10);
        spy.forget();
    }

    std::unique_ptr<BrimelEditor> editor;
    std::unique_ptr<DesktopWindow> window;
    Frames frames;
};

TEST_F (EditorIdle, AtRestNothingIsRepaintedAndTheNeedleStillWakesTheFrameRate)
{
    PaintSpy spy (editor->getView());
    waitForRest (spy);

    ASSERT_TRUE (frames.run (60));
    EXPECT_EQ (spy.paints, 0) << "repainted at rest: " << spy.painted.toString();
    EXPECT_FALSE (editor->getPanel().isTicking());

    // The meters move: the panel ticks again, and only the needle's face and the memory bar are redrawn.
    processor.gainReductionDb.store (6.0f);
    processor.cellMemory.store (0.5f);
    EXPECT_TRUE (pumpUntil ([&] { return editor->getPanel().isTicking(); }, 20000));
    EXPECT_TRUE (pumpUntil ([&] { return !editor->getPanel().isTicking(); }, 20000))
        << "rests again once settled: needle at " << editor->getPanel().getNeedle().position << " moving at "
        << editor->getPanel().getNeedle().velocity << ", memory bar at " << editor->getPanel().getMemoryLevel();
    EXPECT_NEAR (editor->getPanel().getNeedle().position, -6.0f, 0.01f);
    const juce::Rectangle<int> faceAndMemoryBar (413, 40 + 48, 174, 140);
    EXPECT_TRUE (faceAndMemoryBar.contains (spy.painted)) << spy.painted.toString();

    // A learn ring pulses at the frame rate.
    processor.platform.midiLearn.startLearn ("gain");
    EXPECT_TRUE (pumpUntil ([&] { return editor->getPanel().isTicking(); }, 20000));
}

TEST_F (EditorIdle, AHostsChangeRepaintsOnlyItsDrawerRow)
{
    auto& drawer = editor->getDrawer();
    PaintSpy spy (drawer);
    waitForRest (spy);

    parameter ("mix").setValueNotifyingHost (0.3f); // host automation: no gesture, no control touched
    ASSERT_TRUE (pumpUntil ([&] { return spy.paints > 0; }, 20000));
    frames.run (10);
    const juce::Rectangle<int> mixRow (745, 45, 90, 68);
    EXPECT_TRUE (mixRow.contains (spy.painted)) << spy.painted.toString();
}
} // namespace

TEST_F (EditorIdle, TheTooltipWindowIsThereOnlyWhileThePointerIsOverTheEditor)
{
    // A tooltip window asks X where the pointer is ten times a second: with the pointer elsewhere
    // the editor holds none, and under the pointer its tips show as before.
    ASSERT_TRUE (brimel::test::xdotoolMove ({1900, 1060})) << "the pointer rests where no window lies";
    editor->setTooltipsEnabled (true);
    frames.run (10);
    EXPECT_EQ (editor->getTooltipWindow(), nullptr);

    auto& gain = *editor->getPanel().getControls().front();
    ASSERT_TRUE (brimel::test::xdotoolMove (gain.getScreenBounds().getCentre()));
    ASSERT_TRUE (brimel::test::waitUntilPointerIsOver (gain));
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            auto* tip = editor->getTooltipWindow();
            return tip != nullptr && tip->isVisible();
        },
        20000))
        << "the control's tip shows under the pointer";

    ASSERT_TRUE (brimel::test::xdotoolMove ({1900, 1060}));
    EXPECT_TRUE (pumpUntil ([&] { return editor->getTooltipWindow() == nullptr; }, 20000))
        << "the tooltip window goes with the pointer";
}
