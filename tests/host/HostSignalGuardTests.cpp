// Corrupt input through both built modules: NaN, infinity and absurdly loud samples, at every
// blend of dry and processed signal, with and without zero latency, at every oversampling factor.
// One NaN in a plug-in's output silences or destroys everything after it on the bus, so what
// comes out must be finite and bounded whatever went in.
#include "ClapInstance.h"
#include "helpers/HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace brimel::test;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Input is held to +60 dBFS (1000) before anything keeps it; the model's gains on top of that stay
// far below this, while an unguarded 1e30 leaves about 5e29 after a half blend.
constexpr float outputBound = 1.0e4f;

struct Setting
{
    float mix;
    bool zeroLatency;
    int oversampling; // index: 1x, 2x, 4x, 8x
};

std::string describe (const Setting& s, float corrupt)
{
    return "mix " + std::to_string (s.mix) + (s.zeroLatency ? ", zero latency" : ", not zero latency") +
           ", oversampling index " + std::to_string (s.oversampling) + ", input " + std::to_string (corrupt);
}

/** A quarter-scale sine for 0.3 s whose middle 0.1 s is the corrupt value on both channels. */
juce::AudioBuffer<float> corruptedSine (float corrupt)
{
    const int length = (int) (0.3 * rate), corruptFrom = length / 3, corruptTo = 2 * length / 3;
    juce::AudioBuffer<float> audio (2, length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            audio.setSample (
                c, i, i >= corruptFrom && i < corruptTo ? corrupt : 0.25f * std::sin (0.05f * (float) i + (float) c));
    return audio;
}

/** The largest magnitude in the audio; infinity when any sample is not finite. */
float largestMagnitude (const float* const* channels, int numChannels, int numSamples)
{
    float largest = 0.0f;
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
        {
            if (!std::isfinite (channels[c][i]))
                return std::numeric_limits<float>::infinity();
            largest = std::max (largest, std::abs (channels[c][i]));
        }
    return largest;
}

float throughVst3 (juce::AudioPluginInstance& plugin, float corrupt)
{
    auto audio = corruptedSine (corrupt);
    processInBlocks (plugin, audio, {blockSize, 77});
    return largestMagnitude (audio.getArrayOfReadPointers(), 2, audio.getNumSamples());
}

float throughClap (clap::HostedClap& hosted, float corrupt)
{
    const auto input = corruptedSine (corrupt);
    std::vector<std::vector<float>> audio (2);
    for (int c = 0; c < 2; ++c)
        audio[(size_t) c].assign (input.getReadPointer (c), input.getReadPointer (c) + input.getNumSamples());

    hosted.processInBlocks (audio, {blockSize, 77});
    const float* channels[] = {audio[0].data(), audio[1].data()};
    return largestMagnitude (channels, 2, input.getNumSamples());
}

TEST (HostSignalGuard, CorruptInputComesOutFiniteAndBoundedInEveryModeThroughBothModules)
{
    auto vst3 = loadBrimel (rate, blockSize);
    ASSERT_NE (vst3, nullptr);
    ClapInstance clapSide;
    ASSERT_NE (clapSide.hosted, nullptr);

    const float corruptValues[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(), 1.0e30f};

    for (const float mix : {0.0f, 0.5f, 1.0f})
        for (const bool zeroLatency : {true, false})
            for (int oversampling = 0; oversampling < 4; ++oversampling)
            {
                const Setting setting{mix, zeroLatency, oversampling};
                const std::pair<const char*, float> values[] = {
                    {"mix", mix}, {"tracking", zeroLatency ? 1.0f : 0.0f}, {"os", (float) oversampling / 3.0f}};

                // Each setting starts fresh in both modules, as a host restarts a plug-in.
                for (const auto& [id, value] : values)
                    setNormalised (*vst3, id, value);
                vst3->releaseResources();
                vst3->prepareToPlay (rate, blockSize);

                clapSide.hosted->deactivate();
                for (const auto& [id, value] : values)
                    clapSide.set (id, value);
                ASSERT_TRUE (clapSide.hosted->activate (rate, 1, blockSize));

                for (const auto corrupt : corruptValues)
                {
                    EXPECT_LE (throughVst3 (*vst3, corrupt), outputBound) << "VST3, " << describe (setting, corrupt);
                    EXPECT_LE (throughClap (*clapSide.hosted, corrupt), outputBound)
                        << "CLAP, " << describe (setting, corrupt);
                }
            }

    EXPECT_EQ (clapSide.hosted->threadViolations, 0);
}

} // namespace
