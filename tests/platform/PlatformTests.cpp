/*
 * Exercises the processor's preset platform through the PlatformTest fixture. It covers identity
 * and host-program tracking, UI scale clamping, and how loads are applied. A load lands at once
 * when audio is stopped, bypassed or offline; otherwise it waits behind a fade handshake of
 * request, ack and release counters that probe.tick() advances. It also covers how queued changes
 * drain, how a save lands waiting changes first, and how loads and gestures form undo
 * transactions. The fixture's clock moves only through audioBlock or advanceMs, so each test
 * decides whether audio counts as running.
 */
#include "tests/platform/PlatformTestFixture.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace
{
using keldor::Platform;
using keldor::PresetBank;
using keldor::test::PlatformTest;

/** Counts the host notifications that say the current program changed. */
struct ProgramChangeCounter : juce::AudioProcessorListener
{
    int count = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    // Only notifications flagged as program changes add to the count; parameter changes are
    // ignored.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        count += details.programChanged ? 1 : 0;
    }
};

// Counts every broadcast from platform.changes, which stands in for the editor here.
struct ChangeCounter : juce::ChangeListener
{
    int count = 0;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
};

//==============================================================================
TEST_F (PlatformTest, StartsAsTheDefaultFactoryPresetInSlotA)
{
    // A fresh processor is factory slot 0 named Default, with a UI scale of 0 (unset), the idle
    // timer interval of 33 and an empty undo history.
    EXPECT_EQ (platform.currentIdentity(), (Platform::Identity{"Default", PresetBank::factory, 0}));
    EXPECT_EQ (platform.currentPresetName(), "Default");
    EXPECT_EQ (platform.currentBank(), PresetBank::factory);
    EXPECT_EQ (platform.currentSlot(), 0);
    EXPECT_EQ (platform.getUiScale(), 0.0f);
    EXPECT_EQ (probe.timerInterval(), 33);
    EXPECT_FALSE (processor.undoManager.canUndo());
}

// Equality needs all three fields to match, and the name is compared without case folding, so
// case, bank or slot alone makes two identities differ.
TEST_F (PlatformTest, IdentitiesCompareNamesCaseSensitively)
{
    const Platform::Identity a{"Warm", PresetBank::user, 0};
    EXPECT_EQ (a, (Platform::Identity{"Warm", PresetBank::user, 0}));
    EXPECT_NE (a, (Platform::Identity{"warm", PresetBank::user, 0}));
    EXPECT_NE (a, (Platform::Identity{"Warm", PresetBank::file, 0}));
    EXPECT_NE (a, (Platform::Identity{"Warm", PresetBank::user, 1}));
}

TEST_F (PlatformTest, SetIdentityFollowsTheFactoryProgramAndTellsTheHostOnlyWhenItChanges)
{
    ProgramChangeCounter host;
    processor.addListener (&host);
    ChangeCounter editor;
    platform.changes.addChangeListener (&editor);

    // A factory name found in the bank moves the program index to that preset's position, here 1,
    // and the host hears one program change.
    platform.setIdentity ({"Vocal - Smooth Lead", PresetBank::factory, 0}, true);
    EXPECT_EQ (probe.programIndex(), 1);
    EXPECT_EQ (host.count, 1);

    // Same program again, a name not in the bank while at program 0, and a user preset: no news.
    platform.setIdentity ({"Vocal - Smooth Lead", PresetBank::factory, 1}, true);
    EXPECT_EQ (host.count, 1);
    // Here the index drops from 1 to 0, yet with the second argument false the host count stays at
    // 1.
    platform.setIdentity ({"Not In The Bank", PresetBank::factory, 0}, false);
    EXPECT_EQ (probe.programIndex(), 0);
    EXPECT_EQ (host.count, 1);
    platform.setIdentity ({"Not In The Bank", PresetBank::factory, 0}, true);
    EXPECT_EQ (host.count, 1);
    // A user-bank identity leaves the index at 0 even though its name is a factory preset's, so
    // only factory identities are looked up in the bank.
    platform.setIdentity ({"Vocal - Smooth Lead", PresetBank::user, 0}, true);
    EXPECT_EQ (probe.programIndex(), 0);
    EXPECT_EQ (host.count, 1);

    EXPECT_EQ (platform.currentIdentity(), (Platform::Identity{"Vocal - Smooth Lead", PresetBank::user, 0}));

    // Every call broadcasts, asynchronously (coalesced into at least one message).
    keldor::test::runMessagesUntil ([&] { return editor.count >= 1; });
    EXPECT_GE (editor.count, 1);

    // Both listeners are removed before the locals go out of scope, so no later notification
    // reaches a destroyed counter.
    platform.changes.removeChangeListener (&editor);
    processor.removeListener (&host);
}

TEST_F (PlatformTest, UiScaleIsClampedAndZeroMeansUnset)
{
    // Each pair is input and stored value: 0.5 rises to 0.75, 3 falls to 2, 1.25 is kept, and 0,
    // −1 and NaN all store 0, the unset value.
    const std::pair<float, float> cases[] = {
        {0.5f, 0.75f}, {3.0f, 2.0f}, {1.25f, 1.25f}, {0.0f, 0.0f}, {-1.0f, 0.0f}, {std::nanf (""), 0.0f},
    };

    for (const auto& [in, stored] : cases)
    {
        platform.setUiScale (in);
        EXPECT_EQ (platform.getUiScale(), stored) << in;
    }
}

//==============================================================================
TEST_F (PlatformTest, ALoadWithAudioStoppedAppliesAtOnceWithoutAFade)
{
    // No block has run yet, so audio counts as stopped. The values and name land at once, request
    // stays 0 and the timer keeps its idle interval.
    probe.load (target ("Stopped", {{"gain", 60.0}}));

    EXPECT_EQ (value ("gain"), 60.0f);
    EXPECT_EQ (platform.currentPresetName(), "Stopped");
    EXPECT_EQ (probe.fader().request.load(), 0u);
    EXPECT_EQ (probe.timerInterval(), 33);

    // Audio that stopped more than 100 ms ago counts as stopped too.
    audioBlock();
    // audioBlock already moved the clock one block length (512 / 48000 s ≈ 10.67 ms). The block
    // therefore began about 111.7 ms ago, past the 100 ms limit.
    advanceMs (101);
    probe.load (target ("Later", {{"gain", 20.0}}));
    EXPECT_EQ (value ("gain"), 20.0f);
    EXPECT_EQ (probe.fader().request.load(), 0u);
}

TEST_F (PlatformTest, BypassAndOfflineRenderingApplyAtOnce)
{
    audioBlock();
    // A block just ran, so audio counts as running and only the bypass parameter explains the
    // immediate load.
    setValue ("bypass", 1.0f);
    probe.load (target ("Bypassed", {{"gain", 60.0}}));
    EXPECT_EQ (value ("gain"), 60.0f);
    EXPECT_EQ (value ("bypass"), 1.0f) << "a session setting";

    setValue ("bypass", 0.0f);
    // Offline rendering likewise skips the fade.
    processor.setNonRealtime (true);
    probe.load (target ("Offline", {{"gain", 25.0}}));
    EXPECT_EQ (value ("gain"), 25.0f);

    processor.setNonRealtime (false);
    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    // After a block through processBlockBypassed, the next load also applies without waiting.
    processor.processBlockBypassed (audio, midi);
    probe.load (target ("Host bypass", {{"gain", 30.0}}));
    EXPECT_EQ (value ("gain"), 30.0f);

    // None of the three paths raised a fade request or left one waiting.
    EXPECT_EQ (probe.fader().request.load(), 0u);
    EXPECT_FALSE (probe.fadePending());
}

TEST_F (PlatformTest, ALoadWhileAudioRunsWaitsForTheFadeThenReleasesIt)
{
    audioBlock();
    probe.load (target ("Faded", {{"gain", 60.0}}));

    // The default gain of 40 stays until the fade-out has been acknowledged.
    EXPECT_EQ (value ("gain"), 40.0f) << "not yet";
    EXPECT_EQ (platform.currentPresetName(), "Default");
    EXPECT_EQ (probe.fader().request.load(), 1u);
    // While a fade waits the timer runs at interval 2; it goes back to 33 once the fade is
    // released.
    EXPECT_EQ (probe.timerInterval(), 2);

    // No block has acknowledged request 1 yet, so this tick leaves the change waiting.
    probe.tick();
    EXPECT_TRUE (probe.fadePending()) << "no acknowledgement yet";

    // The next block fades to silence and acknowledges request 1, so its last sample is 0.
    EXPECT_EQ (audioBlock(), 0.0f);
    EXPECT_EQ (probe.fader().ack.load(), 1u);

    // With ack equal to request, this tick applies the values and name and writes release 1.
    probe.tick();
    EXPECT_EQ (value ("gain"), 60.0f);
    EXPECT_EQ (platform.currentPresetName(), "Faded");
    EXPECT_EQ (probe.fader().release.load(), 1u);
    EXPECT_FALSE (probe.fadePending());
    EXPECT_EQ (probe.timerInterval(), 33);

    // Silence for the hold, then the signal returns.
    for (int i = 0; i < 5; ++i)
        audioBlock();
    EXPECT_NE (audioBlock(), 0.0f);
    // By now the fader's gain is back at 1.
    EXPECT_EQ (probe.fader().gain.load(), 1.0f);
}

TEST_F (PlatformTest, ASaveLandsAWaitingChangeFirstSoThatTheStateAndEveryReadAgree)
{
    const auto savedGain = [] (const juce::MemoryBlock& state)
    {
        // Parses the saved binary state as XML and reads the value attribute of the child whose id
        // is gain; −1 marks a state that did not parse.
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        return xml != nullptr ? xml->getChildByAttribute ("id", "gain")->getDoubleAttribute ("value") : -1.0;
    };
    /** Saves on a host thread of its own while this thread does `meanwhile`. */
    const auto saveOnAHostThread = [this] (const std::function<void (std::atomic<bool>&)>& meanwhile)
    {
        juce::MemoryBlock state;
        std::atomic<bool> saved{false};
        std::thread host (
            [&]
            {
                // The save runs on the spawned thread; saved tells meanwhile when it has returned.
                processor.getStateInformation (state);
                saved = true;
            });
        // meanwhile runs on this thread while the save is in progress; join then waits for the
        // save either way.
        meanwhile (saved);
        host.join();
        return state;
    };

    // On the message thread the load lands at once, its fade cut short.
    audioBlock();
    probe.load (target ("First", {{"gain", 60.0}}));
    juce::MemoryBlock state;
    // This save runs on the test's own thread, which is the message thread, before any tick has
    // applied the load.
    processor.getStateInformation (state);
    EXPECT_NEAR (savedGain (state), 60.0, 1.0e-3);
    EXPECT_EQ (value ("gain"), 60.0f);
    EXPECT_EQ (platform.currentPresetName(), "First");
    EXPECT_FALSE (probe.fadePending());
    EXPECT_EQ (probe.queued(), 0u);
    // Release having caught up with request shows the fade was closed rather than left pending.
    EXPECT_EQ (probe.fader().release.load(), probe.fader().request.load());

    // From a host's thread it lands on the message thread, which the save waits for.
    audioBlock();
    probe.load (target ("Second", {{"gain", 30.0}}));
    // The save on the other thread waits until this thread, pumping messages, applies the load;
    // saved then ends the pump.
    state = saveOnAHostThread ([] (std::atomic<bool>& saved)
                               { keldor::test::runMessagesUntil ([&] { return saved.load(); }); });
    EXPECT_NEAR (savedGain (state), 30.0, 1.0e-3);
    EXPECT_EQ (value ("gain"), 30.0f);
    EXPECT_FALSE (probe.fadePending());

    // A host program change waiting for its turn lands the same way, a later host change standing.
    std::thread programme (
        [&]
        {
            processor.setCurrentProgram (9); // "Vocal - Podcast Voice": peak reduction 78, HF 20
            // hf is set after the program change on the same thread, so once both land hf must
            // read 60, not the program's value.
            setValue ("hf", 60.0f);
        });
    programme.join();
    state = saveOnAHostThread ([] (std::atomic<bool>& saved)
                               { keldor::test::runMessagesUntil ([&] { return saved.load(); }); });
    EXPECT_EQ (value ("peakReduction"), 78.0f);
    EXPECT_EQ (value ("hf"), 60.0f);
    EXPECT_EQ (probe.programIndex(), 9);

    // A message thread that does not take it (here: waiting for the host's thread) lets the save go
    // on after a while; the state then describes the load as landed, the values still wait.
    const auto gainBefore = value ("gain");
    // Makes sure the later comparison can tell the old gain from the preset's 20.
    ASSERT_NE (gainBefore, 20.0f);
    audioBlock();
    probe.load (target ("Third", {{"gain", 20.0}}));
    // meanwhile returns at once and join blocks this thread, so no messages run and the save must
    // stop waiting on its own.
    state = saveOnAHostThread ([] (std::atomic<bool>&) {});
    EXPECT_NEAR (savedGain (state), 20.0, 1.0e-3);
    EXPECT_EQ (value ("gain"), gainBefore);
    EXPECT_TRUE (probe.fadePending());
}

TEST_F (PlatformTest, QueuedChangesRunInSubmissionOrderInOneDrainWithOneFade)
{
    audioBlock();
    std::vector<juce::String> seen;

    probe.load (target ("First", {{"gain", 60.0}}));
    platform.runOrDefer ([&] { seen.push_back ("plain after " + platform.currentPresetName()); }, false);
    probe.load (target ("Second", {{"gain", 30.0}, {"mix", 50.0}}));
    platform.runOrDefer ([&] { seen.push_back ("plain after " + platform.currentPresetName()); }, false);

    // Two loads and two plain callbacks make four queued entries. None has run, because audio is
    // running and nothing has been acknowledged.
    EXPECT_EQ (probe.queued(), 4u);
    EXPECT_TRUE (seen.empty());

    // One block acknowledges and one tick drains all four in order. Each callback therefore sees
    // the name of the load before it, and a single request/release pair covers both loads.
    audioBlock();
    probe.tick();

    EXPECT_EQ (seen, (std::vector<juce::String>{"plain after First", "plain after Second"}));
    EXPECT_EQ (platform.currentPresetName(), "Second");
    EXPECT_EQ (value ("gain"), 30.0f);
    EXPECT_EQ (value ("mix"), 50.0f);
    EXPECT_EQ (probe.fader().request.load(), 1u);
    EXPECT_EQ (probe.fader().release.load(), 1u);
    EXPECT_EQ (probe.queued(), 0u);
}

TEST_F (PlatformTest, AChangeSubmittedFromAQueuedChangeRunsInTheSameDrain)
{
    audioBlock();
    std::vector<int> order;

    platform.runOrDefer (
        [&]
        {
            order.push_back (1);
            // Submitted during the drain, this joins the back of the same queue. It runs after 2
            // rather than inline, and no second fade is requested.
            platform.runOrDefer ([&] { order.push_back (3); }, true);
            order.push_back (2);
        },
        true);

    audioBlock();
    probe.tick();

    EXPECT_EQ (order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ (probe.fader().request.load(), 1u);
    EXPECT_EQ (probe.fader().release.load(), 1u);
}

TEST_F (PlatformTest, TheWaitEndsWhenAudioStopsOrAfterTheTimeLimit)
{
    // Audio stops after the request: the change runs without an acknowledgement. The last
    // block started one block length ago; audio counts as stopped 100 ms after that.
    audioBlock();
    probe.load (target ("Stopped", {{"gain", 60.0}}));
    // The last block began one block length (≈ 10.67 ms) earlier. Adding 99 − 10.67 ms puts the
    // clock 99 ms after that start, still under 100.
    advanceMs (99.0 - blockDurationMs);
    probe.tick();
    EXPECT_TRUE (probe.fadePending());
    // Two more ms make 101 ms, so the tick applies the change without any acknowledgement.
    advanceMs (2.0);
    probe.tick();
    EXPECT_FALSE (probe.fadePending());
    EXPECT_EQ (value ("gain"), 60.0f);

    // Blocks keep coming but nothing acknowledges (the fader does not run): 200 ms at most.
    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    // onAudioBlock alone marks audio as running but the fader never runs, so no ack can arrive.
    platform.onAudioBlock (audio, midi, false);
    probe.load (target ("Limit", {{"gain", 20.0}}));

    const auto blockAndTick = [&] (double ms)
    {
        advanceMs (ms);
        platform.onAudioBlock (audio, midi, false);
        probe.tick();
    };

    // Nineteen 10 ms steps with a block each keep audio running; 190 ms pass since the request.
    for (int i = 0; i < 19; ++i)
    {
        blockAndTick (10.0);
        ASSERT_TRUE (probe.fadePending()) << i;
    }

    blockAndTick (9.9);
    EXPECT_TRUE (probe.fadePending()) << "199.9 ms";
    blockAndTick (0.2);
    EXPECT_FALSE (probe.fadePending()) << "200.1 ms";
    EXPECT_EQ (value ("gain"), 20.0f);
}

TEST_F (PlatformTest, TheHandshakeWorksAcrossTheWrapOfTheIds)
{
    auto& fader = probe.fader();
    // Every counter starts at the top of the 32-bit range, with timedOut one below the others.
    fader.request = 0xffffffffu;
    fader.release = 0xffffffffu;
    fader.ack = 0xffffffffu;
    fader.timedOut = 0xfffffffeu;

    audioBlock();
    probe.load (target ("Wrapped", {{"gain", 60.0}}));
    // 0xffffffff + 1 wraps to 0 for the new request.
    EXPECT_EQ (fader.request.load(), 0u);

    probe.tick();
    EXPECT_TRUE (probe.fadePending()) << "an acknowledgement of 0xffffffff is older than 0";

    audioBlock();
    // The block acknowledges the wrapped id 0; the tick then treats it as current and releases 0.
    EXPECT_EQ (fader.ack.load(), 0u);
    probe.tick();
    EXPECT_FALSE (probe.fadePending());
    EXPECT_EQ (fader.release.load(), 0u);
    EXPECT_EQ (value ("gain"), 60.0f);
}

TEST_F (PlatformTest, AReleaseWrittenDuringABlockActsFromTheNextBlock)
{
    audioBlock();
    probe.load (target ("Snap", {{"gain", 60.0}}));
    audioBlock(); // faded out and acknowledged

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    audio.clear();
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (audio.getWritePointer (c), 0.5f, blockSize);

    // Only the top of the block runs here, and processFade is called separately. This lets the
    // tick fall between the two.
    platform.onAudioBlock (audio, midi, false);
    probe.tick(); // the release, between the top of the block and the fader
    EXPECT_EQ (probe.fader().release.load(), 1u);
    // The release came mid-block, so this block still fades out and stays fully silent.
    platform.processFade (audio, 0, 30.0);
    EXPECT_EQ (audio.getMagnitude (0, blockSize), 0.0f);
    // 1440 equals 30 × 48000 / 1000, matching the 30.0 passed to processFade at 48 kHz.
    EXPECT_EQ (probe.fader().holdSamples, 1440) << "still fading out, so the hold was set again";

    // The next block starts the hold: 1440 silent samples at this latency, then the rise.
    std::vector<float> out;
    for (int b = 0; b < 4; ++b)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (audio.getWritePointer (c), 0.5f, blockSize);
        platform.onAudioBlock (audio, midi, false);
        platform.processFade (audio, 0, 30.0);
        out.insert (out.end(), audio.getReadPointer (0), audio.getReadPointer (0) + blockSize);
    }

    // Index of the first nonzero sample over four joined blocks. The hold starts at the first
    // sample of the next block, so exactly 1440 zeros precede it.
    const auto firstSound = std::find_if (out.begin(), out.end(), [] (float x) { return x != 0.0f; }) - out.begin();
    EXPECT_EQ (firstSound, 1440);
}

TEST_F (PlatformTest, ABypassedBlockAcknowledgesAtOnceAndLeavesTheAudioAlone)
{
    audioBlock();
    probe.load (target ("Bypassed block", {{"gain", 60.0}}));

    juce::AudioBuffer<float> audio (2, blockSize);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (audio.getWritePointer (c), 0.5f, blockSize);
    juce::MidiBuffer midi;
    // A bypassed block acknowledges request 1 at once but passes the 0.5 input through, from its
    // first sample to its last.
    processor.processBlockBypassed (audio, midi);

    EXPECT_EQ (probe.fader().ack.load(), 1u);
    EXPECT_EQ (audio.getSample (0, 0), 0.5f);
    EXPECT_EQ (audio.getSample (1, blockSize - 1), 0.5f);

    probe.tick();
    EXPECT_EQ (value ("gain"), 60.0f);
}

//==============================================================================
TEST_F (PlatformTest, ALoadRecordsOneNamedTransactionWithTheIdentityAndTheValues)
{
    probe.load (target ("Warm", {{"gain", 60.0}, {"mix", 70.0}}));

    // The description is "Preset: " plus the name. One undo restores the identity and both
    // defaults (gain 40, mix 100), and nothing older remains.
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Preset: Warm");
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_EQ (platform.currentIdentity(), (Platform::Identity{"Default", PresetBank::factory, 0}));
    EXPECT_EQ (value ("gain"), 40.0f);
    EXPECT_EQ (value ("mix"), 100.0f);
    EXPECT_FALSE (processor.undoManager.canUndo()) << "one transaction only";

    ASSERT_TRUE (processor.undoManager.redo());
    EXPECT_EQ (platform.currentIdentity(), (Platform::Identity{"Warm", PresetBank::user, 0}));
    EXPECT_EQ (value ("gain"), 60.0f);
    EXPECT_EQ (value ("mix"), 70.0f);
    // Undo and redo leave no gesture open.
    EXPECT_EQ (probe.gestureDepth(), 0);
}

TEST_F (PlatformTest, ALoadThatChangesOnlyTheNameAppliesAtOnceAndRecordsTheIdentity)
{
    audioBlock();
    // Missing values reset to defaults, and the processor is still at its defaults. An empty value
    // list therefore changes no parameter, and no fade is requested even with audio running.
    probe.load (target ("Same Sound", {}));

    EXPECT_EQ (probe.fader().request.load(), 0u) << "nothing audible changes";
    EXPECT_EQ (platform.currentPresetName(), "Same Sound");
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Preset: Same Sound");

    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_EQ (platform.currentPresetName(), "Default");
    EXPECT_FALSE (processor.undoManager.canUndo());
}

TEST_F (PlatformTest, ReapplyingTheCurrentPresetRecordsOnlyTheChangedValues)
{
    const auto warm = target ("Warm", {{"gain", 60.0}});
    probe.load (warm);

    // Re-applying with nothing to change records nothing at all.
    probe.load (warm);
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_FALSE (processor.undoManager.canUndo());
    ASSERT_TRUE (processor.undoManager.redo());

    // After a user's move, re-applying records only the value: undo keeps the identity.
    auto* gain = processor.parameters.getParameter ("gain");
    gain->beginChangeGesture();
    setValue ("gain", 45.0f);
    gain->endChangeGesture();

    // Only gain differs from Warm now, so the transaction holds that value alone and undoing it
    // keeps the name Warm.
    probe.load (warm);
    EXPECT_EQ (value ("gain"), 60.0f);
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Preset: Warm");
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_EQ (value ("gain"), 45.0f);
    EXPECT_EQ (platform.currentPresetName(), "Warm");
}

TEST_F (PlatformTest, LoadsResetMissingValuesAndNeverTouchSessionSettings)
{
    setValue ("mix", 30.0f);
    setValue ("os", 3.0f);
    setValue ("unitSerial", 1234.0f);

    // The file's os, bypass and unitSerial are ignored and the current values kept. mix, absent
    // from the file, returns to its default of 100.
    probe.load (target ("Partial", {{"gain", 55.0}, {"os", 0.0}, {"bypass", 1.0}, {"unitSerial", 7.0}}));

    EXPECT_EQ (value ("gain"), 55.0f);
    EXPECT_EQ (value ("mix"), 100.0f) << "missing: back to the default";
    EXPECT_EQ (value ("os"), 3.0f);
    EXPECT_EQ (value ("bypass"), 0.0f);
    EXPECT_EQ (value ("unitSerial"), 1234.0f);
}

TEST_F (PlatformTest, GesturesCutUndoStepsExceptWhileThePlatformApplies)
{
    auto* gain = processor.parameters.getParameter ("gain");
    auto* mix = processor.parameters.getParameter ("mix");

    gain->beginChangeGesture();
    setValue ("gain", 50.0f);
    gain->endChangeGesture();

    mix->beginChangeGesture();
    setValue ("mix", 60.0f);
    mix->endChangeGesture();

    // Two user gestures, two undo steps.
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_EQ (value ("mix"), 100.0f);
    EXPECT_EQ (value ("gain"), 50.0f);
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_EQ (value ("gain"), 40.0f);

    // A gesture end without a begin never takes the depth below 0.
    platform.audioProcessorParameterChangeGestureEnd (&processor, 0);
    EXPECT_EQ (probe.gestureDepth(), 0);
}

TEST_F (PlatformTest, TheTimerClosesATransactionOf256ActionsWhenNoGestureIsOpen)
{
    // Does nothing and always succeeds, so only the number of actions matters.
    struct Nothing : juce::UndoableAction
    {
        bool perform() override { return true; }
        bool undo() override { return true; }
    };

    auto& undo = processor.undoManager;
    const auto performMany = [&] (int count)
    {
        for (int i = 0; i < count; ++i)
            undo.perform (new Nothing());
    };

    // 255 actions stay open across a tick. The 256th makes the next tick start a new transaction,
    // leaving 0 actions in the current one.
    undo.beginNewTransaction();
    performMany (255);
    probe.tick();
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 255);

    performMany (1);
    probe.tick();
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 0);

    // With a gesture begun, even 300 actions are not cut; the matching end afterwards keeps the
    // depth balanced.
    platform.audioProcessorParameterChangeGestureBegin (&processor, 0);
    performMany (300);
    probe.tick();
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 300) << "a gesture is open";
    platform.audioProcessorParameterChangeGestureEnd (&processor, 0);
}
} // namespace
