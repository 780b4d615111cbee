// BRIMEL.vst3 and BRIMEL.clap side by side: one processor behind two wrappers, so the same
// audio and the same state must give the same results through either.
#include "ClapInstance.h"
#include "helpers/HostedPlugin.h"

#include <gtest/gtest.h>

namespace
{
using brimel::test::ClapInstance;
using brimel::test::findParameter;
using brimel::test::loadBrimel;
namespace clap = brimel::test::clap;

// The component state inside the JUCE host's VST3 state: the processor's own bytes.
std::vector<uint8_t> vst3ComponentState (juce::AudioPluginInstance& plugin)
{
    const auto bytes = brimel::test::savedState (plugin);
    auto* first = static_cast<const uint8_t*> (bytes.getData());
    return {first, first + bytes.getSize()};
}

void setVst3ComponentState (juce::AudioPluginInstance& plugin, const std::vector<uint8_t>& bytes)
{
    const auto hostState = brimel::test::asHostedState (juce::MemoryBlock (bytes.data(), bytes.size()));
    plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

// A session with settings far from the defaults, the unit serial included.
void configure (ClapInstance& instance)
{
    const std::pair<const char*, double> settings[] = {
        {"gain", 0.8},      {"peakReduction", 0.65}, {"mode", 1.0},          {"hf", 0.3},        {"cell", 1.0},
        {"memory", 0.7},    {"recovery", 0.3},       {"catch", 0.4},         {"scHpf", 0.5},     {"stereoMode", 0.5},
        {"linkAmt", 0.6},   {"drive", 0.4},          {"mix", 0.8},           {"outTrim", 0.6},   {"autoGain", 1.0},
        {"headroom", 0.25}, {"os", 2.0 / 3.0},       {"unitSerial", 0.1234}, {"tolerance", 1.0},
    };
    for (auto& [id, value] : settings)
        instance.set (id, value);
}

void expectSameParameters (clap::HostedClap& clapPlugin, juce::AudioPluginInstance& vst3Plugin)
{
    for (auto& info : clapPlugin.parameterInfos())
    {
        SCOPED_TRACE (info.name);
        // Both wrappers number a parameter by the same hash of its identifier.
        auto* match = findParameter (vst3Plugin, juce::String ((juce::int64) info.id));

        ASSERT_NE (match, nullptr);
        EXPECT_NEAR (match->getValue(), clap::normalisedValue (info, clapPlugin.parameterValue (info.id)), 1e-6);
    }
}

juce::AudioBuffer<float> programme (int samples)
{
    // Noise bursts over a low sine: the compressor has work to do and recovers in between.
    juce::AudioBuffer<float> audio (2, samples);
    juce::Random random (77);
    for (int i = 0; i < samples; ++i)
    {
        const bool burst = (i / 6000) % 2 == 1;
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, i,
                             0.1f * std::sin (0.02f * (float) i + (float) c) +
                                 (burst ? 0.7f * (random.nextFloat() * 2.0f - 1.0f) : 0.0f));
    }
    return audio;
}

TEST (VstAndClap, StateSavedThroughClapRestoresThroughVst3AndBack)
{
    ClapInstance source;
    ASSERT_NE (source.hosted, nullptr);
    configure (source);
    const auto saved = source.hosted->saveState();
    ASSERT_FALSE (saved.empty());

    auto vst3 = loadBrimel();
    ASSERT_NE (vst3, nullptr);
    setVst3ComponentState (*vst3, saved);
    brimel::test::pumpMessages (50);
    expectSameParameters (*source.hosted, *vst3);

    ClapInstance restored;
    ASSERT_NE (restored.hosted, nullptr);
    ASSERT_TRUE (restored.hosted->loadState (vst3ComponentState (*vst3)));
    for (auto& info : source.hosted->parameterInfos())
        EXPECT_EQ (restored.hosted->parameterValue (info.id), source.hosted->parameterValue (info.id)) << info.name;
}

TEST (VstAndClap, SameAudioInGivesSameAudioOut)
{
    ClapInstance configured;
    ASSERT_NE (configured.hosted, nullptr);
    configure (configured);
    const auto session = configured.hosted->saveState();

    // Fresh instances of both modules restore the same session, then hear the same programme
    // in the same blocks.
    for (const auto& blocks : {std::vector<int>{512}, std::vector<int>{17, 512, 1, 300}})
    {
        SCOPED_TRACE (blocks.size());

        ClapInstance clapSide;
        ASSERT_NE (clapSide.hosted, nullptr);
        ASSERT_TRUE (clapSide.hosted->loadState (session));

        auto vst3 = loadBrimel (48000.0, 512);
        ASSERT_NE (vst3, nullptr);
        setVst3ComponentState (*vst3, session);
        brimel::test::pumpMessages (50);
        expectSameParameters (*clapSide.hosted, *vst3);

        const auto input = programme (48000);

        auto viaVst3 = input;
        // A host skips a prepare with unchanged settings; releasing first restarts the DSP as
        // the CLAP side's deactivate and activate do.
        vst3->releaseResources();
        vst3->prepareToPlay (48000.0, 512);
        brimel::test::processInBlocks (*vst3, viaVst3, blocks);

        std::vector<std::vector<float>> viaClap (2);
        for (int c = 0; c < 2; ++c)
            viaClap[(size_t) c].assign (input.getReadPointer (c), input.getReadPointer (c) + input.getNumSamples());

        ASSERT_TRUE (clapSide.hosted->activate (48000.0, 1, 512));
        clapSide.hosted->processInBlocks (viaClap, std::vector<uint32_t> (blocks.begin(), blocks.end()));

        float largest = 0.0f, outputLevel = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                largest = std::max (largest, std::abs (viaVst3.getSample (c, i) - viaClap[(size_t) c][(size_t) i]));
                outputLevel = std::max (outputLevel, std::abs (viaVst3.getSample (c, i)));
            }

        EXPECT_GT (outputLevel, 0.01f);
        EXPECT_EQ (largest, 0.0f);
        EXPECT_EQ (clapSide.hosted->threadViolations, 0);
    }
}

} // namespace
