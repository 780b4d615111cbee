/*
 * Checks BrimelProcessor without preparing it. Audio must pass through unchanged before
 * prepareToPlay, and the processor must report fixed host facts, with the bypass parameter being
 * the tree's "bypass". The latency written to pendingLatency should be published by the
 * processor's timer. That test pumps the message loop until the value appears or five seconds
 * pass.
 */
#include "engine/BrimelProcessor.h"

#include <gtest/gtest.h>

namespace
{
TEST (Processor, PassesAudioThroughUntouchedBeforePrepare)
{
    BrimelProcessor processor;
    juce::AudioBuffer<float> audio (2, 256);
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        // The two channels get different ramps, so swapping or mixing channels would also fail.
        audio.setSample (0, i, (float) i / 256.0f);
        audio.setSample (1, i, -(float) i / 512.0f);
    }
    juce::AudioBuffer<float> original (audio);
    juce::MidiBuffer midi;

    processor.processBlock (audio, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ASSERT_EQ (audio.getSample (c, i), original.getSample (c, i)) << c << ":" << i;
}

TEST (Processor, ReportsItsFixedHostFacts)
{
    BrimelProcessor processor;
    EXPECT_EQ (processor.getName(), "BRIMEL");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_EQ (processor.getBypassParameter(), processor.parameters.getParameter ("bypass"));
    EXPECT_EQ (processor.parameters.state.getType().toString(), "BRIMEL");
}

TEST (Processor, PublishesAPendingLatencyOnItsTimerOnce)
{
    BrimelProcessor processor;
    // The timer should publish this value and then reset the slot to -1, so it is published only
    // once.
    processor.pendingLatency = 7;

    // The timer runs every 50 ms; a loaded machine may need longer, so wait on the result.
    for (int waited = 0; processor.getLatencySamples() != 7 && waited < 5000; waited += 20)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    EXPECT_EQ (processor.getLatencySamples(), 7);
    EXPECT_EQ (processor.pendingLatency.load(), -1);
}
} // namespace
