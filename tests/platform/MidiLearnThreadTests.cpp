#include "platform/MidiLearn.h"

#include "tests/helpers/LayoutProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

using testing_helpers::LayoutProcessor;

// A real audio thread feeds controller blocks (learning included) while the message thread
// clears, learns, restores and applies. Run under ThreadSanitizer, this shows the audio side
// shares nothing with the message side but atomics.
TEST (MidiLearnThreads, CaptureRacesClearAllLearnAndRestore)
{
    LayoutProcessor processor;
    keldor::MidiLearn learn (processor);

    juce::MidiBuffer block;
    for (int i = 0; i < 64; ++i)
        block.addEvent (juce::MidiMessage::controllerEvent (1 + (i % 16), i % 128, (i * 7) % 128), i);

    std::atomic<bool> running{true};
    std::atomic<int> blocks{0};
    std::thread audio (
        [&]
        {
            while (running.load())
            {
                learn.captureMidi (block);
                blocks.fetch_add (1);
            }
        });

    const juce::StringArray ids{"gain", "drive", "mix", "cell", "hf"};
    const auto state = juce::ValueTree::fromXml (R"(<MIDI><CC cc="3" param="gain"/><CC cc="4" param="mix"/></MIDI>)");
    for (int round = 0; round < 2000 || blocks.load() < 200; ++round)
    {
        learn.startLearn (ids[round % ids.size()]);
        learn.applyPending();
        if (round % 3 == 0)
            learn.clearAll();
        if (round % 5 == 0)
            learn.readState (state);
        if (round % 7 == 0)
            learn.forget (ids[(round / 7) % ids.size()]);

        // A snapshot taken while the audio thread moves a binding may see it twice; it never
        // sees a mode controller or a parameter that does not exist.
        for (const auto& [cc, id] : learn.mappings())
        {
            EXPECT_LT (cc, keldor::MidiLearn::firstModeController);
            EXPECT_GE (learn.indexOf (id), 0);
        }
    }

    running = false;
    audio.join();
    learn.applyPending();

    // Quiet again: learning works as ever.
    learn.clearAll();
    learn.startLearn ("drive");
    learn.captureMidi (block);
    EXPECT_EQ (learn.ccFor ("drive"), 0);
    EXPECT_EQ (learn.mappings().size(), 1u);
}

} // namespace
