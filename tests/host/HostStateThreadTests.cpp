// Host state saved and restored from a host's own thread, through the loaded VST3 module: a
// restore is complete when it returns, nothing it leaves for the message thread moves a value,
// and randomised save/restore rounds with audio running keep every parameter, as a plug-in
// validator drives it.
#include "helpers/HostedPlugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
using namespace brimel::test;

/** Every plain value of two of our states agrees. */
void expectSameValues (const juce::MemoryBlock& expected, const juce::MemoryBlock& actual, const juce::String& when)
{
    const auto want = savedValues (expected);
    const auto got = savedValues (actual);
    ASSERT_FALSE (want.empty()) << when;
    for (const auto& [id, value] : want)
    {
        ASSERT_EQ (got.count (id), 1u) << when << ": " << id;
        EXPECT_NEAR (got.at (id), value, 1.0e-4 * juce::jmax (1.0, std::abs (value))) << when << ": " << id;
    }
}

/** A state with a few values missing and one that is not a number. */
juce::MemoryBlock withGaps (const juce::MemoryBlock& ours)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (ours.getData(), (int) ours.getSize());
    for (auto* id : {"hf", "drive"})
        xml->removeChildElement (xml->getChildByAttribute ("id", id), true);
    xml->getChildByAttribute ("id", "mix")->setAttribute ("value", "nan");

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

/** Random values for every automatable parameter; returns the program the selector asks for
    (-1 when it was left out). */
int randomise (juce::AudioPluginInstance& plugin, juce::Random& random, bool withProgramSelector)
{
    int program = -1;
    for (auto* p : withProgramSelector ? plugin.getParameters() : hostParameters (plugin))
    {
        if (!p->isAutomatable())
            continue;
        const auto value = random.nextFloat();
        p->setValueNotifyingHost (value);
        if (!hostParameters (plugin).contains (p))
            program = juce::jmin (plugin.getNumPrograms() - 1, (int) (value * (float) plugin.getNumPrograms()));
    }
    return program;
}

/** Waits (on a host thread) until the plug-in's session names the program the host selected and
    the program's values have landed: the plug-in reported them to the host. */
void waitForProgram (juce::AudioPluginInstance& plugin, int program)
{
    const auto name = plugin.getProgramName (program);
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 60000.0;
    juce::MemoryBlock previous;
    while (juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        // Named after the program, and settled: the same twice over a pause.
        const auto state = savedState (plugin);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        const auto current = xml != nullptr ? xml->getStringAttribute ("presetName") : juce::String();
        if (current.isNotEmpty() && name.endsWith (current) && state == previous && hostViewHolds (plugin, state))
            return;
        previous = state;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    ADD_FAILURE() << "the program " << name << " never landed";
}

TEST (HostStateThreads, ARestoreFromAHostThreadIsCompleteAtOnceAndLaterChangesStand)
{
    auto plugin = loadBrimel();
    auto source = loadBrimel();
    ASSERT_NE (plugin, nullptr);
    ASSERT_NE (source, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    juce::Random random (0x1a2b3c);
    randomise (*source, random, false);
    randomise (*plugin, random, false);
    pumpMessages (50);

    const auto session = withGaps (savedState (*source));
    const auto expected = heldValues (session); // missing and non-finite values go to defaults

    const char* laterIds[] = {"peakReduction", "gain", "hf"};
    juce::MemoryBlock atOnce, afterChanges;

    runOnHostThread (
        [&]
        {
            const auto hosted = asHostedState (session);
            plugin->setStateInformation (hosted.getData(), (int) hosted.getSize());
            atOnce = savedState (*plugin);

            // Automation arriving with the next block, before the message loop turned.
            for (auto* id : laterIds)
                findParameter (*plugin, vst3IdFor (id))->setValueNotifyingHost (0.15f);
            juce::AudioBuffer<float> audio (2, 512);
            audio.clear();
            juce::MidiBuffer midi;
            plugin->processBlock (audio, midi);
            afterChanges = savedState (*plugin);
        });

    // Every parameter at once: the state's values, defaults where it had none.
    const auto held = heldValues (atOnce);
    for (const auto& [id, value] : expected)
        EXPECT_NEAR (held.at (id), value, 1.0e-5f) << id;

    pumpMessages (300);
    const auto final = heldValues (savedState (*plugin));
    for (const auto& [id, value] : expected)
    {
        const auto changedLater = std::any_of (std::begin (laterIds), std::end (laterIds),
                                               [&] (const char* later) { return vst3IdFor (later) == id; });
        EXPECT_NEAR (final.at (id), changedLater ? 0.15f : value, 1.0e-5f) << id << " after the message loop ran";
        EXPECT_NEAR (findParameter (*plugin, id)->getValue(), final.at (id), 1.0e-5f) << id << ": the host's view";
    }
    expectSameValues (afterChanges, savedState (*plugin), "the later changes stand");
    plugin->releaseResources();
}

/** A host's audio thread: blocks of the prepared size, as fast as a real-time callback. */
class AudioThread
{
public:
    AudioThread (juce::AudioPluginInstance& p, int size)
        : plugin (p)
        , blockSize (size)
    {
        thread = std::thread ([this] { run(); });
    }
    ~AudioThread()
    {
        running = false;
        thread.join();
    }

    /** Waits until the host has processed a couple more blocks (so queued host values have
        reached the plug-in). */
    void waitForBlocks (int count) const
    {
        const auto target = blocks.load() + count;
        while (blocks.load() < target)
            std::this_thread::yield();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        while (running)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    audio.setSample (c, i, 0.2f * std::sin (0.01f * (float) (i + c)));
            plugin.processBlock (audio, midi);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    juce::AudioPluginInstance& plugin;
    const int blockSize;
    std::atomic<bool> running{true};
    std::atomic<int> blocks{0};
    std::thread thread;
};

/** The seeds of the randomised rounds. BRIMEL_STATE_SEEDS (hexadecimal, separated by commas or
    spaces) replaces the list, so that a seed that failed can be run again on its own. */
std::vector<juce::int64> randomisedSeeds()
{
    // The first five ended in "not restored" or a crashed host before.
    std::vector<juce::int64> seeds{0x5aba2cfd, 0x2db41a7d, 0x12452341, 0xbba720d,  0x3069362b,
                                   0x1,        0x7fffffff, 0x13572468, 0x2468ace0, 0x55aa55aa};

    const auto chosen = juce::SystemStats::getEnvironmentVariable ("BRIMEL_STATE_SEEDS", {});
    if (chosen.isNotEmpty())
    {
        seeds.clear();
        for (const auto& token : juce::StringArray::fromTokens (chosen, ", ", {}))
            if (token.isNotEmpty())
                seeds.push_back (token.getHexValue64());
    }
    return seeds;
}

TEST (HostStateThreads, RandomisedSaveAndRestoreFromAHostThreadKeepsEveryParameter)
{
    const auto seeds = randomisedSeeds();
    const double rates[] = {22050.0, 44100.0, 192000.0};
    const int blockSizes[] = {17, 64, 4096};
    constexpr int repeats = 3;

    for (const auto seed : seeds)
    {
        SCOPED_TRACE (juce::String::toHexString (seed));
        juce::Random random (seed);
        auto plugin = loadBrimel();
        ASSERT_NE (plugin, nullptr);
        const auto blockSize = blockSizes[random.nextInt (3)];
        plugin->prepareToPlay (rates[random.nextInt (3)], blockSize);

        {
            AudioThread audio (*plugin, blockSize);

            for (int round = 0; round < repeats; ++round)
            {
                juce::MemoryBlock saved, atOnce;
                std::unique_ptr<juce::AudioPluginInstance> passer;
                if (round == 1)
                    passer = loadBrimel(); // created in between, restored off the message thread, then gone

                runOnHostThread (
                    [&]
                    {
                        // As a host that lets the program it selected land before it goes on. JUCE 7's
                        // VST3 host needs that wait before a restore: when the plug-in, on its own
                        // message thread, reports a program's values while the host is inside
                        // setStateInformation on another thread, the host queues those reports past
                        // the restore and then hands them back to the plug-in's controller, over the
                        // restored values. (A program still waiting when the restore comes is dropped:
                        // the platform's program tests show that on a clock of their own.)
                        waitForProgram (*plugin, randomise (*plugin, random, true));
                        audio.waitForBlocks (2);
                        saved = savedState (*plugin);

                        waitForProgram (*plugin, randomise (*plugin, random, true));
                        audio.waitForBlocks (2);

                        const auto hosted = asHostedState (saved);
                        plugin->setStateInformation (hosted.getData(), (int) hosted.getSize());
                        atOnce = savedState (*plugin);

                        if (passer != nullptr)
                            passer->setStateInformation (hosted.getData(), (int) hosted.getSize());
                    });

                passer.reset();
                expectSameValues (saved, atOnce, "round " + juce::String (round) + ", at once");
                audio.waitForBlocks (2);
                pumpMessages (20);
                expectSameValues (saved, savedState (*plugin), "round " + juce::String (round) + ", later");
            }
        }

        // With audio stopped and the message loop run, the host's view is the plug-in's.
        pumpMessages (100);
        const auto held = heldValues (savedState (*plugin));
        for (auto* p : hostParameters (*plugin))
            EXPECT_NEAR (p->getValue(), held.at (parameterId (*p)), 1.0e-5f) << p->getName (64);
        plugin->releaseResources();
        plugin.reset();
        pumpMessages (20); // anything the instance left posted runs after it has gone
    }
}

} // namespace
