// Host program changes made on another thread, as hosts do from their own threads: they reach
// the message thread in the host's order, never over what the host changed after them; also
// under ThreadSanitizer.
#include "platform/FactoryBank.h"
#include "platform/PresetLists.h"
#include "tests/platform/PlatformTestFixture.h"
#include "tests/platform/PresetTestHome.h"

#include <cmath>
#include <thread>

namespace
{
using keldor::Platform;
using keldor::PresetBank;
namespace presets = keldor::presets;

class ProgramChangeThreadTest : public keldor::test::PlatformTest
{
public:
    testing_helpers::PresetTestHome home;
};

const juce::String& factoryName (int index)
{
    return presets::factoryBank()[(size_t) index].name;
}

void pumpOneTurn()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

TEST_F (ProgramChangeThreadTest, ThreeProgramChangesFromAnotherThreadLoadOnlyTheLast)
{
    std::thread host (
        [this]
        {
            processor.setCurrentProgram (3);
            processor.setCurrentProgram (4);
            processor.setCurrentProgram (7);
        });
    host.join();

    EXPECT_EQ (platform.currentPresetName(), "Default") << "nothing loads off the message thread";

    advanceMs (150.0); // the host stays quiet for a while
    for (int turn = 0; turn < 200 && platform.currentPresetName() == "Default"; ++turn)
        pumpOneTurn(); // until the platform's timer has run

    EXPECT_EQ (platform.currentIdentity(), (Platform::Identity{factoryName (7), PresetBank::factory, 0}));
    EXPECT_EQ (processor.getCurrentProgram(), 7);
    EXPECT_EQ (processor.undoManager.getUndoDescriptions(), juce::StringArray ("Preset: " + factoryName (7)));
    EXPECT_TRUE (presets::recent().isEmpty()) << "host program changes are not the user's picks";
}

TEST_F (ProgramChangeThreadTest, ADiscardedPendingChangeLoadsNothing)
{
    std::thread host ([this] { processor.setCurrentProgram (9); });
    host.join();

    platform.discardPendingProgram();
    advanceMs (150.0);
    pumpOneTurn();

    EXPECT_EQ (platform.currentPresetName(), "Default");
    EXPECT_FALSE (processor.undoManager.canUndo());
}

TEST_F (ProgramChangeThreadTest, AProgramChangeStillWaitingWhenAHostThreadRestoresNeverLands)
{
    // The session to go back to: the defaults with gain at 55.
    setValue ("gain", 55.0f);
    juce::MemoryBlock session;
    processor.getStateInformation (session);
    setValue ("gain", 40.0f);

    // With audio running, the host selects a program and restores right after, on its own thread,
    // then saves at once: the program change belongs to the replaced session, so no save holds it.
    audioBlock();
    juce::MemoryBlock savedAfterRestore;
    std::thread host (
        [&]
        {
            processor.setCurrentProgram (9); // "Vocal - Podcast Voice": peak reduction 78
            processor.setStateInformation (session.getData(), (int) session.getSize());
            processor.getStateInformation (savedAfterRestore);
        });
    host.join();
    EXPECT_EQ (savedAfterRestore, session);

    // Blocks come, then the host stays quiet long past every wait, and the message loop turns.
    for (int i = 0; i < 4; ++i)
        audioBlock();
    for (int turn = 0; turn < 3; ++turn)
    {
        advanceMs (1000.0);
        pumpOneTurn();
    }

    EXPECT_EQ (value ("gain"), 55.0f);
    EXPECT_EQ (value ("peakReduction"), 44.0f) << "nothing of the program landed";
    EXPECT_EQ (platform.currentPresetName(), "Default");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_FALSE (processor.undoManager.canUndo());
    juce::MemoryBlock savedLater;
    processor.getStateInformation (savedLater);
    EXPECT_EQ (savedLater, session);
}

TEST_F (ProgramChangeThreadTest, ChangesTheHostMakesAfterAProgramChangeStand)
{
    const auto program = 9; // "Vocal - Podcast Voice": peak reduction 78, HF 20, memory 100
    const auto& values = presets::factoryValues (presets::factoryBank()[(size_t) program]);
    ASSERT_EQ ((double) values["peakReduction"], 78.0);

    struct Case
    {
        const char* description;
        bool hostPreparesAfterTheChange;
        bool audioBlockBeforeLoading;
    };
    const Case cases[] = {
        {"the host prepares, automates, then plays", true, true},
        {"the host automates and stays quiet", false, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        BrimelProcessor instance;
        instance.setRateAndBufferSizeDetails (rate, blockSize);

        std::thread host (
            [&]
            {
                instance.setCurrentProgram (program);
                if (c.hostPreparesAfterTheChange)
                    instance.prepareToPlay (rate, blockSize);
                auto* peak = instance.parameters.getParameter ("peakReduction");
                peak->setValueNotifyingHost (peak->convertTo0to1 (20.0f));
            });
        host.join();

        if (c.hostPreparesAfterTheChange)
        {
            // Prepared after the change: the change waits for the host's next block.
            advanceMs (50.0);
            pumpOneTurn();
            EXPECT_EQ (instance.platform.currentPresetName(), "Default");

            juce::AudioBuffer<float> audio (2, blockSize);
            audio.clear();
            juce::MidiBuffer midi;
            instance.processBlock (audio, midi);
        }

        // Due now; when audio counts as running the load fades, and with no acknowledgement it
        // lands after the wait limit. The message loop turns until the platform's timer has run,
        // however late a busy machine runs it.
        for (int turn = 0; turn < 200 && instance.platform.currentPresetName() != factoryName (program); ++turn)
        {
            advanceMs (250.0);
            pumpOneTurn();
        }

        auto valueOf = [&] (const char* id)
        {
            auto* parameter = instance.parameters.getParameter (id);
            return std::round (parameter->convertFrom0to1 (parameter->getValue()) * 100.0f) / 100.0f;
        };
        EXPECT_EQ (instance.platform.currentPresetName(), factoryName (program));
        EXPECT_EQ (valueOf ("peakReduction"), 20.0f) << "the host's later change stands";
        EXPECT_EQ (valueOf ("hf"), 20.0f) << "the rest of the program landed";

        juce::MemoryBlock state;
        instance.getStateInformation (state);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        ASSERT_NE (xml, nullptr);
        auto* saved = xml->getChildByAttribute ("id", "peakReduction");
        ASSERT_NE (saved, nullptr);
        EXPECT_NEAR (saved->getDoubleAttribute ("value"), 20.0, 1.0e-3) << "the session holds what the host set";
    }
}

} // namespace
