// A session saved soon after a host program change, through the loaded modules: the state holds
// the program the host selected (and a host change made after it), however soon the host saves,
// also while the program's load waits behind its fade, and it restores through either module into
// an instance that equals the first.
#include "ClapHost.h"
#include "helpers/HostedPlugin.h"

#include <gtest/gtest.h>

namespace
{
using namespace brimel::test;
namespace clap = brimel::test::clap;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Differs from every tested program's value of both parameters changed below.
constexpr float hostValue = 0.35f;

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

// What the host does between the program change and the save.
enum class Between
{
    nothing,
    oneBlock,
    fourBlocksAnd50ms,
};

const char* describe (Between between)
{
    switch (between)
    {
        case Between::nothing:
            return "saved at once";
        case Between::oneBlock:
            return "saved after one block";
        case Between::fourBlocksAnd50ms:
            return "saved after four blocks and 50 ms of message loop";
    }
    return "";
}

// The identity one of our states holds: its preset name and bank text.
std::pair<juce::String, juce::String> identityIn (const juce::MemoryBlock& ours)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (ours.getData(), (int) ours.getSize());
    if (xml == nullptr)
        return {};
    return {xml->getStringAttribute ("presetName"), xml->getStringAttribute ("presetBank")};
}

/** The preset name a program stands for: its program name without the category. */
juce::String presetNameOf (juce::AudioPluginInstance& plugin, int program)
{
    const auto name = plugin.getProgramName (program);
    return name.contains (" - ") ? name.fromFirstOccurrenceOf (" - ", false, false) : name;
}

std::map<juce::String, float> hostValues (juce::AudioPluginInstance& plugin)
{
    std::map<juce::String, float> values;
    for (auto* p : hostParameters (plugin))
        values[parameterId (*p)] = p->getValue();
    return values;
}

void expectSameValues (const std::map<juce::String, float>& actual, const std::map<juce::String, float>& expected,
                       const char* what)
{
    ASSERT_EQ (actual.size(), expected.size()) << what;
    for (const auto& [id, value] : expected)
        EXPECT_NEAR (actual.at (id), value, 1.0e-5f) << what << ", parameter " << id;
}

/** Whether reads of the instance's parameters, taken earlier, are what one of our states holds. */
bool readsHold (juce::AudioPluginInstance& plugin, const std::map<juce::String, float>& reads,
                const juce::MemoryBlock& state)
{
    const auto held = heldValues (state);
    bool all = true;
    for (auto* p : hostParameters (plugin))
    {
        const auto id = parameterId (*p);
        const auto read = p->getText (reads.at (id), 64), saved = p->getText (held.at (id), 64);
        if (read != saved)
        {
            ADD_FAILURE() << p->getName (64) << " reads " << read << ", the state holds " << saved;
            all = false;
        }
    }
    return all;
}

std::map<juce::String, float> clapValues (clap::HostedClap& plugin)
{
    std::map<juce::String, float> values;
    for (const auto& info : plugin.parameterInfos())
        values[juce::String ((juce::int64) info.id)] =
            (float) clap::normalisedValue (info, plugin.parameterValue (info.id));
    return values;
}

/** Audio blocks and message-loop turns until the host's view of the instance is the state: what
    was asked of it has landed (a hang detector bounds it). */
bool settlesOn (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
{
    return pumpUntil (
        [&]
        {
            processSilence (plugin, 1);
            return hostViewHolds (plugin, state);
        },
        60000);
}

struct Case
{
    int earlier; // a program selected and landed before, or -1
    int program;
    const char* changed; // a parameter the host sets after the program change, or none
    Between between;
};

juce::String describe (const Case& c)
{
    return (c.earlier >= 0 ? "program " + juce::String (c.program) + " after " + juce::String (c.earlier)
                           : "program " + juce::String (c.program)) +
           ", " + (c.changed != nullptr ? juce::String ("then the host sets ") + c.changed : "no host change") + ", " +
           describe (c.between);
}

TEST (HostProgramSave, ASessionSavedSoonAfterAProgramChangeHoldsThatProgram)
{
    clap::ClapModule clapModule (BRIMEL_CLAP_PATH);
    ASSERT_TRUE (clapModule.isLoaded());

    // 9: "Vocals - Vocal - Podcast Voice" moves peak reduction, HF and gain (through auto-gain).
    // Every program here moves audible values, so after audio blocks its load waits behind a fade:
    // after four blocks and 50 ms of message loop the save comes while that fade waits for a block.
    // 0 after 9 goes back to the defaults from a program that has landed.
    std::vector<Case> cases;
    for (const auto& [earlier, program] : {std::pair{-1, 9}, {-1, 40}, {-1, 67}, {9, 0}})
        for (const char* changed : {static_cast<const char*> (nullptr), "mix", "peakReduction"})
            for (const auto between : {Between::nothing, Between::oneBlock, Between::fourBlocksAnd50ms})
                cases.push_back ({earlier, program, changed, between});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (describe (c));

        auto first = loadBrimel (sampleRate, blockSize);
        ASSERT_NE (first, nullptr);
        const auto programName = presetNameOf (*first, c.program);

        if (c.earlier >= 0)
        {
            first->setCurrentProgram (c.earlier);
            first->prepareToPlay (sampleRate, blockSize);
            ASSERT_TRUE (pumpUntil (
                [&]
                {
                    processSilence (*first, 1);
                    const auto now = savedState (*first);
                    return identityIn (now).first == presetNameOf (*first, c.earlier) && hostViewHolds (*first, now);
                },
                60000))
                << "the earlier program never landed";
            first->setCurrentProgram (c.program);
        }
        else
        {
            first->setCurrentProgram (c.program);
            first->prepareToPlay (sampleRate, blockSize);
        }
        if (c.changed != nullptr)
            hostedParameter (*first, c.changed).setValueNotifyingHost (hostValue);
        if (c.between == Between::oneBlock)
            processSilence (*first, 1);
        if (c.between == Between::fourBlocksAnd50ms)
        {
            processSilence (*first, 4);
            pumpMessages (50);
        }

        const auto state = savedState (*first);
        const auto readsAtSave = hostValues (*first); // no turn of the message loop in between
        const std::pair<juce::String, juce::String> identity{programName, "factory"};
        EXPECT_EQ (identityIn (state), identity) << "the saved identity";
        const auto saved = heldValues (state);
        if (c.changed != nullptr)
        {
            EXPECT_NEAR (saved.at (vst3IdFor (c.changed)), hostValue, 1.0e-5f) << "the host's later change stands";
        }

        // The first instance's reads right after the save agree with what it saved, as the
        // plug-in reads them (it snaps a value the host set without telling the host).
        EXPECT_TRUE (readsHold (*first, readsAtSave, state)) << "the first instance's reads right after the save";

        // The first instance's own later reads agree with what it saved.
        EXPECT_TRUE (settlesOn (*first, state)) << "the first instance never reads what it saved";
        EXPECT_EQ (first->getCurrentProgram(), c.program);
        const auto later = savedState (*first);
        EXPECT_EQ (identityIn (later), identity) << "the first instance's later identity";
        expectSameValues (heldValues (later), saved, "the first instance's later state");
        const auto firstValues = hostValues (*first);

        // Restored through the VST3 module.
        auto second = loadBrimel (sampleRate, blockSize);
        ASSERT_NE (second, nullptr);
        const auto hosted = asHostedState (state);
        second->setStateInformation (hosted.getData(), (int) hosted.getSize());
        EXPECT_TRUE (pumpUntil ([&] { return second->getCurrentProgram() == c.program; })) << "the restored program";
        expectSameValues (hostValues (*second), firstValues, "restored through VST3");
        EXPECT_EQ (identityIn (savedState (*second)), identity) << "restored through VST3";

        // Restored through the CLAP module, whose own save holds the same.
        clap::HostedClap clapSide (clapModule, clap::brimelPluginId);
        ASSERT_TRUE (clapSide.init());
        const auto* bytes = static_cast<const uint8_t*> (state.getData());
        ASSERT_TRUE (clapSide.loadState ({bytes, bytes + state.getSize()}));
        expectSameValues (clapValues (clapSide), firstValues, "restored through CLAP");
        const auto fromClap = clapSide.saveState();
        EXPECT_EQ (identityIn (juce::MemoryBlock (fromClap.data(), fromClap.size())), identity)
            << "saved again through CLAP";
        EXPECT_EQ (clapSide.threadViolations, 0);

        first->releaseResources();
    }
}

} // namespace
