// Buses, processing and state as a host drives them through the loaded VST3 module.
#include "helpers/HostedPlugin.h"

#include <gtest/gtest.h>

namespace
{
using brimel::test::loadBrimel;

// Builds a layout with exactly one input bus and one output bus.
juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

// Stereo to stereo, mono to mono and mono to stereo are accepted. Stereo to mono and any surround
// set are refused. The main buses must carry the names Input and Output.
TEST (HostBuses, AcceptsOnlyTheThreeSupportedLayouts)
{
    auto plugin = loadBrimel();
    ASSERT_NE (plugin, nullptr);

    using Set = juce::AudioChannelSet;
    const struct
    {
        Set in, out;
        bool supported;
    } cases[] = {
        {Set::stereo(), Set::stereo(), true},
        {Set::mono(), Set::mono(), true},
        {Set::mono(), Set::stereo(), true},
        {Set::stereo(), Set::mono(), false},
        {Set::create5point1(), Set::create5point1(), false},
        {Set::stereo(), Set::create5point1(), false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in.getDescription() + " -> " + c.out.getDescription());
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layoutOf (c.in, c.out)), c.supported);
    }

    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
}

// The fixed seed makes the signal the same on every run. Values lie in [-0.5, 0.5), and each
// channel gets its own draws.
juce::AudioBuffer<float> testSignal (int channels, int samples)
{
    juce::AudioBuffer<float> audio (channels, samples);
    juce::Random random (1234);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            audio.setSample (c, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
    return audio;
}

// Prepared with a maximum block of 4096. The block list mixes single samples and odd sizes with
// that maximum, and every output sample must be finite.
TEST (HostProcessing, ProcessesBlocksOfVaryingSizeWithFiniteOutput)
{
    auto plugin = loadBrimel (48000.0, 4096);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 4096);

    auto audio = testSignal (2, 48000);
    brimel::test::processInBlocks (*plugin, audio, {1, 17, 512, 4096, 333, 64});

    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (audio.getSample (c, i))) << c << ":" << i;

    plugin->releaseResources();
}

// Every host parameter gets a seeded random normalised value. The first instance's state is saved
// and loaded into a second instance, and the two must then show the same texts.
TEST (HostState, SessionSavedFromOneInstanceRestoresInAnother)
{
    auto first = loadBrimel();
    auto second = loadBrimel();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    juce::Random random (99);
    for (auto* p : brimel::test::hostParameters (*first))
        brimel::test::automate (*p, random.nextFloat());

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);
    second->setStateInformation (state.getData(), (int) state.getSize());
    // Lets the message loop run after the restore before the second instance's texts are read.
    brimel::test::pumpMessages (100);

    // Comparing displayed texts rather than raw values ignores differences smaller than each
    // parameter's display precision.
    EXPECT_EQ (brimel::test::parameterTexts (*second), brimel::test::parameterTexts (*first));
}
} // namespace
