// A host's parameter changes around a host program change, through the loaded VST3 module: a
// later host change stands, and the plug-in, the host's view and the saved session agree.
#include "helpers/HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace brimel::test;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int podcastVoice = 9; // peak reduction 78, HF 20, auto-gain on

void processSilence (juce::AudioPluginInstance& plugin, int blocks)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        plugin.processBlock (buffer, midi);
    }
}

juce::MemoryBlock save (juce::AudioPluginInstance& plugin)
{
    return savedState (plugin);
}

/** Plays a quiet tone in real time, a block at a time, running the host's message loop between
    blocks, as a DAW's audio and UI threads interleave. */
void playFor (juce::AudioPluginInstance& plugin, double seconds)
{
    constexpr int liveBlock = 256;
    juce::AudioBuffer<float> block (2, liveBlock);
    juce::MidiBuffer midi;
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;

    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < liveBlock; ++i)
                block.setSample (c, i, 0.1f * std::sin (0.05f * (float) i));
        plugin.processBlock (block, midi);
        pumpMessages (5);
    }
}

struct Case
{
    const char* id;
    const char* note;
};

// The three the program moves (peak reduction, gain through auto-gain, HF) and some it leaves.
const Case parameters[] = {
    {"peakReduction", "moved by the program"},
    {"gain", "moved by the program"},
    {"hf", "moved by the program"},
    {"mix", "left as it was"},
    {"memory", "left as it was"},
    {"catch", "left as it was"},
    {"drive", "left as it was"},
    {"outTrim", "left as it was"},
};

// Differs from program 9's value for every parameter above (0.2 would equal its HF of 20).
constexpr float hostValue = 0.35f;

void expectAllAgree (juce::AudioPluginInstance& plugin, juce::AudioProcessorParameter& parameter, const char* id)
{
    const auto saved = save (plugin);
    EXPECT_NEAR (parameter.getValue(), hostValue, 1.0e-6f) << "the host's view";
    EXPECT_NEAR (heldValues (saved).at (vst3IdFor (id)), hostValue, 1.0e-5f) << "the saved session";

    // And it stays so: more blocks and message-loop turns move nothing.
    processSilence (plugin, 4);
    pumpMessages (100);
    EXPECT_NEAR (parameter.getValue(), hostValue, 1.0e-6f) << "the host's view, later";
    EXPECT_NEAR (heldValues (save (plugin)).at (vst3IdFor (id)), hostValue, 1.0e-5f) << "the plug-in's value, later";
}

TEST (HostProgramAutomation, AHostChangeAfterAProgramChangeStands)
{
    for (const auto& c : parameters)
    {
        SCOPED_TRACE (juce::String (c.id) + ", " + c.note);
        auto plugin = loadBrimel (sampleRate, blockSize);
        ASSERT_NE (plugin, nullptr);
        auto* parameter = findParameter (*plugin, vst3IdFor (c.id));
        ASSERT_NE (parameter, nullptr);

        // The four steps: program, prepare; the host's change; four blocks and 50 ms of message
        // loop; save.
        plugin->setCurrentProgram (podcastVoice);
        plugin->prepareToPlay (sampleRate, blockSize);
        parameter->setValueNotifyingHost (hostValue);
        processSilence (*plugin, 4);
        pumpMessages (50);

        expectAllAgree (*plugin, *parameter, c.id);
        EXPECT_EQ (plugin->getCurrentProgram(), podcastVoice);
        plugin->releaseResources();
    }
}

TEST (HostProgramAutomation, AHostChangeAfterAProgramChangeStandsWhileAudioRuns)
{
    struct Timing
    {
        const char* description;
        double secondsBeforeTheHostChange;
    };
    const Timing timings[] = {
        {"right after the program change", 0.0},
        {"after the program has landed", 0.6},
    };

    for (const auto& timing : timings)
    {
        for (const auto& c : parameters)
        {
            SCOPED_TRACE (juce::String (c.id) + ", " + c.note + ", " + timing.description);
            auto plugin = loadBrimel (sampleRate, blockSize);
            ASSERT_NE (plugin, nullptr);
            auto* parameter = findParameter (*plugin, vst3IdFor (c.id));
            ASSERT_NE (parameter, nullptr);

            plugin->prepareToPlay (sampleRate, blockSize);
            playFor (*plugin, 0.2);
            plugin->setCurrentProgram (podcastVoice);
            playFor (*plugin, timing.secondsBeforeTheHostChange);
            parameter->setValueNotifyingHost (hostValue);
            playFor (*plugin, 0.6);

            expectAllAgree (*plugin, *parameter, c.id);
            EXPECT_EQ (plugin->getCurrentProgram(), podcastVoice);
            plugin->releaseResources();
        }
    }
}

TEST (HostProgramAutomation, AfterAProgramChangeWhileAudioRunsTheHostSeesWhatThePluginHolds)
{
    for (const int program : {1, podcastVoice, 40, 0})
    {
        SCOPED_TRACE (program);
        auto plugin = loadBrimel (sampleRate, blockSize);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (sampleRate, blockSize);
        playFor (*plugin, 0.2);
        if (program == 0)
            plugin->setCurrentProgram (podcastVoice); // and back again below
        plugin->setCurrentProgram (program);
        playFor (*plugin, 0.8);

        EXPECT_EQ (plugin->getCurrentProgram(), program);
        const auto held = heldValues (save (*plugin));
        for (auto* p : hostParameters (*plugin))
            EXPECT_NEAR (p->getValue(), held.at (parameterId (*p)), 1.0e-5f) << p->getName (64);
        plugin->releaseResources();
    }
}

} // namespace
