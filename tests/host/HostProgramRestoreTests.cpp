// What a host reads, selects and saves after program changes made a moment after audio ran, as a
// plug-in validator checks state restoration: the host saves, reads every parameter, and for each
// one sets a random value and restores the saved state; every value must read as it did right after
// the save. (The CLAP module, whose hosts have no program list, is checked with the editor's preset
// arrows among the CLAP editor's tests.)
#include "helpers/HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace brimel::test;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct Case
{
    std::vector<int> changes; // five programs, before the one back to where the host started
    bool audioBetween;        // a block of audio after every step of the host's
    bool eachLandsFirst;      // the host lets each program land before the next; else a burst
};

juce::String describe (const Case& c)
{
    juce::StringArray changes;
    for (auto change : c.changes)
        changes.add (juce::String (change));
    return "programs " + changes.joinIntoString (", ") + (c.eachLandsFirst ? ", each landing first" : ", in a burst") +
           (c.audioBetween ? ", audio between" : ", no audio between");
}

void processTone (juce::AudioPluginInstance& plugin, int blocks)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, 0.2f * std::sin (0.03f * (float) (b * blockSize + i)));
        plugin.processBlock (buffer, midi);
    }
}

/** What a validator reads and sets: every automatable parameter but bypass. */
juce::Array<juce::AudioProcessorParameter*> checkedParameters (juce::AudioPluginInstance& plugin)
{
    auto parameters = hostParameters (plugin);
    parameters.removeFirstMatchingValue (&hostedParameter (plugin, "bypass"));
    return parameters;
}

/** Whether the instance's session names the program and the host's view holds that session. */
bool holdsProgram (juce::AudioPluginInstance& plugin, int program)
{
    const auto state = savedState (plugin);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    return xml != nullptr && plugin.getProgramName (program).endsWith (xml->getStringAttribute ("presetName")) &&
           hostViewHolds (plugin, state);
}

TEST (HostProgramRestore, AfterProgramChangesTheVst3ModuleRestoresWhatTheHostReadRightAfterItsSave)
{
    // Programs that move many values (9 and 40 through auto-gain too), and one with repeats.
    std::vector<Case> cases;
    for (const auto& changes : {std::vector<int>{9, 40, 67, 12, 3}, std::vector<int>{9, 9, 40, 1, 40}})
        for (const bool eachLandsFirst : {false, true})
            for (const bool audioBetween : {false, true})
                cases.push_back ({changes, audioBetween, eachLandsFirst});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (describe (c));
        auto plugin = loadBrimel (sampleRate, blockSize);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (sampleRate, blockSize);
        const auto parameters = checkedParameters (*plugin);
        juce::Random random (0x5aba2cfd);
        const auto step = [&] { processTone (*plugin, c.audioBetween ? 1 : 0); };

        // Earlier checks left values of their own, and audio ran a moment ago.
        for (auto* p : parameters)
            p->setValueNotifyingHost (random.nextFloat());
        processTone (*plugin, 4);

        const auto start = plugin->getCurrentProgram();
        for (const auto program : c.changes)
        {
            plugin->setCurrentProgram (program);
            step();
            if (c.eachLandsFirst)
            {
                ASSERT_TRUE (pumpUntil (
                    [&]
                    {
                        step();
                        return holdsProgram (*plugin, program);
                    },
                    60000))
                    << "program " << program << " never landed";
            }
        }
        plugin->setCurrentProgram (start);
        step();

        // Saved at once after the change back; the reads right after it.
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        std::vector<float> firstReads;
        for (auto* p : parameters)
            firstReads.push_back (p->getValue());

        for (int i = 0; i < parameters.size(); ++i)
        {
            auto* p = parameters[i];
            p->setValue (random.nextFloat());
            step();
            plugin->setStateInformation (state.getData(), (int) state.getSize());
            step();
            // As the plug-in reads them: it snaps a value the host set without telling the host.
            EXPECT_EQ (p->getText (p->getValue(), 64), p->getText (firstReads[(size_t) i], 64))
                << p->getName (64) << " after the restore";
        }

        EXPECT_EQ (plugin->getCurrentProgram(), start);
        plugin->releaseResources();
    }
}

} // namespace
