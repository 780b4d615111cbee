// Latency, dry alignment and bypass as a host sees them through the loaded VST3 module.
#include "helpers/HostedPlugin.h"

#include <gtest/gtest.h>

namespace
{
using namespace brimel::test;

// The module reports its latency during activation; a VST3 host learns it from the
// restart request that follows, on the message thread.
void prepare (juce::AudioPluginInstance& plugin, int blockSize, int expectedLatency)
{
    plugin.prepareToPlay (48000.0, blockSize);
    pumpUntil ([&] { return plugin.getLatencySamples() == expectedLatency; }, 20000);
}

// "os" has four steps: index / 3 is its normalised value.
float osValue (int index)
{
    return (float) index / 3.0f;
}

juce::AudioBuffer<float> noise (int samples, int seed)
{
    juce::AudioBuffer<float> audio (2, samples);
    juce::Random random (seed);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samples; ++i)
            audio.setSample (c, i, random.nextFloat() - 0.5f);
    return audio;
}

std::vector<int> randomBlockSizes (int seed)
{
    juce::Random random (seed);
    std::vector<int> sizes;
    for (int i = 0; i < 64; ++i)
        sizes.push_back (1 + random.nextInt (4096));
    return sizes;
}

struct LatencyWatcher : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
        {
            latencies.push_back (processor->getLatencySamples());
            onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        }
    }

    std::vector<int> latencies;
    bool onMessageThread = true;
};

TEST (HostLatency, BypassAndMixZeroGiveTheInputDelayedByTheReportedLatency)
{
    const int expectedLatency[] = {0, 4, 6, 6};

    for (int os = 0; os < 4; ++os)
        for (const bool bypass : {true, false})
        {
            SCOPED_TRACE (juce::String (os) + (bypass ? " bypass" : " mix 0"));
            auto plugin = loadBrimel (48000.0, 4096);
            ASSERT_NE (plugin, nullptr);
            setNormalised (*plugin, "os", osValue (os));
            setNormalised (*plugin, bypass ? "bypass" : "mix", bypass ? 1.0f : 0.0f);
            setNormalised (*plugin, "peakReduction", 0.8f); // the wet path compresses hard
            prepare (*plugin, 4096, expectedLatency[os]);

            const int latency = plugin->getLatencySamples();
            EXPECT_EQ (latency, expectedLatency[os]);

            // Three times round the 16,384-sample dry ring, in blocks of 1 to 4096 samples.
            const auto input = noise (3 * 16384 + 1000, 11 + os);
            auto output = input;
            processInBlocks (*plugin, output, randomBlockSizes (os));

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < output.getNumSamples(); ++i)
                {
                    const auto expected = i >= latency ? input.getSample (c, i - latency) : 0.0f;
                    ASSERT_EQ (output.getSample (c, i), expected) << "channel " << c << ", sample " << i;
                }
            plugin->releaseResources();
        }
}

TEST (HostLatency, ImpulseAtMixZeroLandsAtTheReportedLatency)
{
    auto plugin = loadBrimel (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    setNormalised (*plugin, "mix", 0.0f);
    setNormalised (*plugin, "os", osValue (2));
    prepare (*plugin, 480, 6); // a new block size, so the module is prepared again at 4x
    const int latency = plugin->getLatencySamples();
    ASSERT_EQ (latency, 6);

    juce::AudioBuffer<float> audio (2, 1024);
    audio.clear();
    audio.setSample (0, 100, 1.0f);
    audio.setSample (1, 100, -0.5f);
    processInBlocks (*plugin, audio, {480});

    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        EXPECT_EQ (audio.getSample (0, i), i == 100 + latency ? 1.0f : 0.0f) << i;
        EXPECT_EQ (audio.getSample (1, i), i == 100 + latency ? -0.5f : 0.0f) << i;
    }
}

TEST (HostLatency, OversamplingChangeReachesTheHostOnTheMessageThreadAfterATimerTick)
{
    auto plugin = loadBrimel (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    setNormalised (*plugin, "os", osValue (1));
    prepare (*plugin, 512, 4);
    ASSERT_EQ (plugin->getLatencySamples(), 4);

    LatencyWatcher watcher;
    plugin->addListener (&watcher);
    auto audio = noise (512 * 8, 5);

    // 2x -> 8x: one change, to 6 samples, after the fade and the next timer tick.
    setNormalised (*plugin, "os", osValue (3));
    processInBlocks (*plugin, audio, {512});
    EXPECT_EQ (plugin->getLatencySamples(), 4);
    pumpUntil ([&] { return !watcher.latencies.empty(); }, 20000);
    EXPECT_EQ (plugin->getLatencySamples(), 6);
    EXPECT_EQ (watcher.latencies, std::vector<int> ({6}));

    // 8x -> 4x has the same latency: the host hears nothing (a change it did hear would show
    // in the next step's list).
    setNormalised (*plugin, "os", osValue (2));
    processInBlocks (*plugin, audio, {512});
    pumpMessages (200);
    EXPECT_EQ (watcher.latencies, std::vector<int> ({6}));

    // Zero-latency mode forces 1x whatever "os" says.
    setNormalised (*plugin, "tracking", 1.0f);
    processInBlocks (*plugin, audio, {512});
    pumpUntil ([&] { return watcher.latencies.size() >= 2; }, 20000);
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    EXPECT_EQ (watcher.latencies, std::vector<int> ({6, 0}));
    EXPECT_TRUE (watcher.onMessageThread);

    plugin->removeListener (&watcher);
    plugin->releaseResources();
}
} // namespace
