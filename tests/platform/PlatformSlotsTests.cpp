/*
 * Tests for the A/B slots, undo and redo, fades and MIDI learn, run over the shared platform
 * fixture. SlotsTest adds helpers that move the fixture along. runAudio and finishFade drive audio
 * blocks and timer ticks, so that switches and undo steps either wait behind a fade or land at
 * once. gesture wraps a value change in a host gesture. Each test checks the current slot, the
 * preset name, the parameter values and the undo manager's description or redo state after a
 * switch, copy, undo or controller message.
 */
#include "tests/platform/PlatformTestFixture.h"

namespace keldor::test
{
namespace
{

    class SlotsTest : public PlatformTest
    {
    public:
        void runAudio (int blocks = 3)
        {
            for (int i = 0; i < blocks; ++i)
                audioBlock();
        }

        /** Lets the audio thread acknowledge a fade and the timer drain the queue. */
        void finishFade()
        {
            // Each round gives the audio thread one block to acknowledge the fade and the timer
            // one tick to drain the queue. Forty rounds bound the wait, and the assertion fails
            // the test if a fade is still pending after them.
            for (int i = 0; i < 40 && probe.fadePending(); ++i)
            {
                audioBlock();
                probe.tick();
            }
            ASSERT_FALSE (probe.fadePending());
        }

        // Moves the fixture clock on by 500 ms without processing any block, so later steps are
        // taken with no fresh audio.
        void stopAudio() { advanceMs (500.0); }

        void gesture (const char* id, float valueInUnits)
        {
            auto* parameter = processor.parameters.getParameter (id);
            // Begin and end make the change a host gesture. The undo test uses this to show that
            // undoing such a change takes no fade.
            parameter->beginChangeGesture();
            setValue (id, valueInUnits);
            parameter->endChangeGesture();
        }
    };

    // The request counter is read before the switch, so an unchanged count shows that no fade was
    // asked for when switching to an empty slot.
    TEST_F (SlotsTest, FirstSwitchToAnEmptySlotTakesNoFadeAndItsUndoReturnsToA)
    {
        runAudio();
        ASSERT_TRUE (platform.audioRunning());
        const auto requests = probe.fader().request.load();

        platform.selectSlot (1);
        EXPECT_EQ (probe.fader().request.load(), requests);
        EXPECT_FALSE (probe.fadePending());
        EXPECT_EQ (platform.currentSlot(), 1);
        EXPECT_EQ (platform.currentPresetName(), "Default");
        EXPECT_EQ (processor.undoManager.getUndoDescription(), "A/B: B");

        // The switch to B is one undo step named "A/B: B". Undoing it returns to slot 0 and leaves
        // a redo.
        stopAudio();
        platform.undo();
        EXPECT_EQ (platform.currentSlot(), 0);
        EXPECT_TRUE (platform.canRedo());
    }

    TEST_F (SlotsTest, EachSlotKeepsItsChangesAndSessionSettingsNeverMove)
    {
        // B starts as a copy of A, so gain 70 is carried over. "os" is a session setting, and its
        // value 3 follows both ways while gain stays per slot.
        setValue ("gain", 70.0f);
        platform.selectSlot (1); // B starts as a copy of A
        EXPECT_EQ (value ("gain"), 70.0f);

        setValue ("gain", 20.0f);
        setValue ("os", 3.0f); // a session setting, changed in B
        platform.selectSlot (0);
        EXPECT_EQ (value ("gain"), 70.0f);
        EXPECT_EQ (value ("os"), 3.0f);

        setValue ("gain", 75.0f); // a change in A survives A -> B -> A
        platform.selectSlot (1);
        EXPECT_EQ (value ("gain"), 20.0f);
        platform.selectSlot (0);
        EXPECT_EQ (value ("gain"), 75.0f);
        EXPECT_EQ (value ("os"), 3.0f);
    }

    TEST_F (SlotsTest, SwitchingToAFilledSlotFadesWhileAudioRuns)
    {
        platform.selectSlot (1);
        setValue ("drive", 6.0f);
        runAudio();

        // B holds drive 6 and audio is running, so returning to the filled slot A requests a fade.
        // The values change only once finishFade has let it complete.
        platform.selectSlot (0);
        EXPECT_TRUE (probe.fadePending());
        EXPECT_EQ (value ("drive"), 6.0f) << "the values wait for the fade";
        finishFade();
        EXPECT_EQ (value ("drive"), 0.0f);
        EXPECT_EQ (platform.currentSlot(), 0);
    }

    TEST_F (SlotsTest, ASwitchTakesOverTheNameTheSlotWasCapturedUnder)
    {
        // Each slot keeps the preset name it was captured under. A shows "Warm" with gain 55
        // again, and B shows "Bright".
        platform.apply (target ("Warm", {{"gain", 55.0}}));
        platform.selectSlot (1);
        platform.apply (target ("Bright", {{"gain", 35.0}}));
        platform.selectSlot (0);
        EXPECT_EQ (platform.currentPresetName(), "Warm");
        EXPECT_EQ (value ("gain"), 55.0f);
        platform.selectSlot (1);
        EXPECT_EQ (platform.currentPresetName(), "Bright");
    }

    TEST_F (SlotsTest, CopyOverwritesTheOtherSlotWithoutAnUndoStep)
    {
        // The label names the current slot first and the other slot second, and it swaps once slot
        // 1 is selected.
        EXPECT_EQ (platform.copyLabel(), juce::String (juce::CharPointer_UTF8 ("A \xe2\x86\x92 B")));
        platform.selectSlot (1);
        EXPECT_EQ (platform.copyLabel(), juce::String (juce::CharPointer_UTF8 ("B \xe2\x86\x92 A")));

        setValue ("mix", 40.0f);
        // An undo point is committed before the copy, so an unchanged undo description proves the
        // copy added no step of its own.
        platform.commitUndoPoint();
        const auto undoName = processor.undoManager.getUndoDescription();
        platform.copySlotToOther();
        EXPECT_EQ (processor.undoManager.getUndoDescription(), undoName);

        // The copy went from B into A. Later changes in B leave A at mix 40.
        setValue ("mix", 90.0f);
        platform.selectSlot (0);
        EXPECT_EQ (value ("mix"), 40.0f);
    }

    TEST_F (SlotsTest, SlotNumbersAreClampedAndTheCurrentSlotIsANoOp)
    {
        // Out-of-range slots clamp: 7 selects 1, and -1 selects 0. Selecting the slot already
        // current adds no undo step.
        platform.selectSlot (7);
        EXPECT_EQ (platform.currentSlot(), 1);
        const auto undoName = processor.undoManager.getUndoDescription();
        platform.selectSlot (1);
        EXPECT_EQ (processor.undoManager.getUndoDescription(), undoName);
        platform.selectSlot (-1);
        EXPECT_EQ (platform.currentSlot(), 0);
    }

    TEST_F (SlotsTest, RedoSurvivesTheTimersAfterUndoingALoad)
    {
        // No audio block has run, so the load applies at once without a fade.
        probe.load (target ("Warm", {{"gain", 55.0}, {"mix", 45.0}, {"hf", 33.3}}));
        ASSERT_EQ (value ("gain"), 55.0f);

        platform.undo();
        EXPECT_EQ (value ("gain"), 40.0f);
        EXPECT_EQ (platform.currentPresetName(), "Default");

        // Timer ticks and a 100 ms dispatch loop let the parameter tree flush its own changes.
        // Redo must still be available after them.
        probe.tick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100); // the parameter tree's own flush
        probe.tick();
        EXPECT_TRUE (platform.canRedo());

        platform.redo();
        EXPECT_EQ (value ("gain"), 55.0f);
        EXPECT_EQ (value ("hf"), 33.3f);
        EXPECT_EQ (platform.currentPresetName(), "Warm");
    }

    TEST_F (SlotsTest, UndoFadesForPresetStepsOnly)
    {
        // As these checks show, "Preset: Warm" and "A/B: A" count as preset steps, while the
        // lowercase "preset: Warm" and the empty description do not.
        EXPECT_TRUE (isPresetTransaction ("Preset: Warm"));
        EXPECT_TRUE (isPresetTransaction ("A/B: A"));
        EXPECT_FALSE (isPresetTransaction ("preset: Warm"));
        EXPECT_FALSE (isPresetTransaction (""));

        gesture ("gain", 60.0f);
        runAudio();
        // Undoing a plain gesture takes no fade, even while audio runs. Undoing the applied preset
        // below does fade.
        platform.undo();
        EXPECT_FALSE (probe.fadePending());
        EXPECT_EQ (value ("gain"), 40.0f);

        platform.apply (target ("Warm", {{"gain", 55.0}}));
        runAudio();
        platform.undo();
        EXPECT_TRUE (probe.fadePending());
        finishFade();
        EXPECT_EQ (value ("gain"), 40.0f);
    }

    TEST_F (SlotsTest, ControllerValuesReachParametersOnTheTimer)
    {
        // Learn mode is armed for "drive". Controller 7 on channel 1 with value 127 then arrives
        // inside processBlock.
        platform.midiLearn.startLearn ("drive");
        juce::AudioBuffer<float> audio (2, blockSize);
        audio.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), 0);
        processor.processBlock (audio, midi);
        // The controller is bound at once in the audio call, but the parameter stays at 0 until
        // the timer tick carries the value over. Value 127 ends as drive 10.
        EXPECT_EQ (platform.midiLearn.ccFor ("drive"), 7);
        EXPECT_EQ (value ("drive"), 0.0f);

        probe.tick();
        EXPECT_EQ (value ("drive"), 10.0f);
    }

} // namespace
} // namespace keldor::test
