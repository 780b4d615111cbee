// What a host sees of the plug-in's programs through the loaded VST3 module: the factory bank
// as 68 named programs, and a program change that loads the preset.
#include "helpers/HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using brimel::test::findParameter;
using brimel::test::loadBrimel;
using brimel::test::pumpMessages;
using brimel::test::vst3IdFor;

TEST (HostPrograms, TheHostSeesTheFactoryBankAsSixtyEightNamedPrograms)
{
    auto plugin = loadBrimel();
    ASSERT_NE (plugin, nullptr);

    ASSERT_EQ (plugin->getNumPrograms(), 68);
    EXPECT_EQ (plugin->getProgramName (0), "Default");
    EXPECT_EQ (plugin->getProgramName (1), "Vocals - Vocal - Smooth Lead");

    juce::StringArray names;
    for (int i = 1; i < 68; ++i)
    {
        const auto name = plugin->getProgramName (i);
        EXPECT_TRUE (name.contains (" - ")) << name;
        names.addIfNotAlreadyThere (name);
    }
    EXPECT_EQ (names.size(), 67) << "every program has a name of its own";
    EXPECT_EQ (plugin->getCurrentProgram(), 0);

    // The wrapper's program selector is automatable; hostParameters() leaves it out, as hosts
    // show it as their program menu rather than among the parameters.
    int programSelectors = 0;
    for (auto* p : plugin->getParameters())
        programSelectors += (p->isAutomatable() && p->getName (100) == "Program") ? 1 : 0;
    EXPECT_EQ (programSelectors, 1);
    EXPECT_EQ (brimel::test::hostParameters (*plugin).size(), 24);
}

TEST (HostPrograms, AProgramChangeLoadsThePreset)
{
    auto plugin = loadBrimel();
    ASSERT_NE (plugin, nullptr);

    auto* gain = findParameter (*plugin, vst3IdFor ("gain"));
    auto* peakReduction = findParameter (*plugin, vst3IdFor ("peakReduction"));
    ASSERT_NE (gain, nullptr);
    ASSERT_NE (peakReduction, nullptr);
    const auto defaults = std::make_pair (gain->getValue(), peakReduction->getValue());

    // The load lands on the plug-in's own message thread once the host has been quiet a moment.
    const auto waitForValues = [&] (auto condition)
    {
        for (int turn = 0; turn < 500 && !condition(); ++turn)
            pumpMessages (10);
    };

    plugin->setCurrentProgram (1);
    waitForValues ([&] { return std::make_pair (gain->getValue(), peakReduction->getValue()) != defaults; });

    EXPECT_EQ (plugin->getCurrentProgram(), 1);
    EXPECT_NE (std::make_pair (gain->getValue(), peakReduction->getValue()), defaults)
        << "the preset's values reached the host";

    plugin->setCurrentProgram (0);
    waitForValues ([&] { return gain->getValue() == defaults.first && peakReduction->getValue() == defaults.second; });
    EXPECT_EQ (plugin->getCurrentProgram(), 0);
    EXPECT_FLOAT_EQ (gain->getValue(), defaults.first);
    EXPECT_FLOAT_EQ (peakReduction->getValue(), defaults.second);
}

/** Plays a steady tone through the plug-in in real time, a block at a time, with the host's
    message loop running between blocks, and keeps everything that comes out of the left channel. */
struct LivePlayback
{
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 256;

    explicit LivePlayback (juce::AudioPluginInstance& p)
        : plugin (p)
    {
        plugin.prepareToPlay (sampleRate, blockSize);
    }
    ~LivePlayback() { plugin.releaseResources(); }

    void play (double seconds)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        const auto blocks = (int) std::ceil (seconds * sampleRate / blockSize);

        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i, ++phase)
            {
                const auto x =
                    (float) (0.3 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * phase / sampleRate));
                block.setSample (0, i, x);
                block.setSample (1, i, x);
            }
            plugin.processBlock (block, midi);
            output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
            pumpMessages (5); // about one block's worth of wall-clock time
        }
    }

    /** The largest sample-to-sample step in [from, to). */
    float largestStep (size_t from, size_t to) const
    {
        float largest = 0.0f;
        for (auto i = juce::jmax ((size_t) 1, from); i < juce::jmin (to, output.size()); ++i)
            largest = juce::jmax (largest, std::abs (output[i] - output[i - 1]));
        return largest;
    }

    /** The longest run of silent samples from the given position on. */
    size_t longestSilence (size_t from) const
    {
        size_t longest = 0, run = 0;
        for (auto i = from; i < output.size(); ++i)
        {
            run = std::abs (output[i]) < 1.0e-6f ? run + 1 : 0;
            longest = juce::jmax (longest, run);
        }
        return longest;
    }

    juce::AudioPluginInstance& plugin;
    long phase = 0;
    std::vector<float> output;
};

TEST (HostPrograms, AProgramChangeWhileAudioRunsFadesThroughSilenceWithoutAClick)
{
    auto plugin = loadBrimel (LivePlayback::sampleRate, LivePlayback::blockSize);
    auto reference = loadBrimel (LivePlayback::sampleRate, LivePlayback::blockSize);
    ASSERT_NE (plugin, nullptr);
    ASSERT_NE (reference, nullptr);

    // Per-instance values (the random unit serial) differ from the start and are not the program's.
    std::vector<bool> perInstance;
    for (auto* p : brimel::test::hostParameters (*plugin))
        perInstance.push_back (p->getValue() != findParameter (*reference, brimel::test::parameterId (*p))->getValue());

    // What the program holds, loaded with no audio running.
    // The load lands once the host has been quiet a moment: wait for it.
    std::vector<float> before;
    for (auto* p : brimel::test::hostParameters (*reference))
        before.push_back (p->getValue());
    const auto anyMoved = [&]
    {
        const auto now = brimel::test::hostParameters (*reference);
        for (int i = 0; i < now.size(); ++i)
            if (now[i]->getValue() != before[(size_t) i])
                return true;
        return false;
    };
    reference->setCurrentProgram (1);
    for (int turn = 0; turn < 500 && !anyMoved(); ++turn)
        pumpMessages (10);
    pumpMessages (50);

    LivePlayback playback (*plugin);
    playback.play (0.5);
    const auto changeAt = playback.output.size();
    const auto stepBefore = playback.largestStep (changeAt / 2, changeAt);
    ASSERT_GT (stepBefore, 0.001f) << "the tone comes through before the change";

    plugin->setCurrentProgram (1);
    playback.play (0.8);
    const auto tailFrom = playback.output.size() - (size_t) (0.2 * LivePlayback::sampleRate);
    const auto stepAfter = playback.largestStep (tailFrom, playback.output.size());
    ASSERT_GT (stepAfter, 0.001f) << "the tone comes back after the change";

    // The change happens in silence held for at least 30 ms, and the way down and back up is
    // never steeper than the tone itself (with room for the preset's different level).
    EXPECT_GE (playback.longestSilence (changeAt), (size_t) (0.030 * LivePlayback::sampleRate));
    EXPECT_LE (playback.largestStep (changeAt, playback.output.size()), 1.25f * juce::jmax (stepBefore, stepAfter));

    EXPECT_EQ (plugin->getCurrentProgram(), 1);
    const auto loaded = brimel::test::hostParameters (*plugin);
    const auto expected = brimel::test::hostParameters (*reference);
    ASSERT_EQ (loaded.size(), expected.size());
    for (int i = 0; i < loaded.size(); ++i)
    {
        if (perInstance[(size_t) i])
            continue;
        EXPECT_FLOAT_EQ (loaded[i]->getValue(), expected[i]->getValue()) << loaded[i]->getName (100);
    }
}

} // namespace
