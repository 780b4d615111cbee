// Host program changes made on another thread, as hosts do from their own threads: they reach
// the message thread through one asynchronous update, also under ThreadSanitizer.
#include "platform/FactoryBank.h"
#include "platform/PresetLists.h"
#include "tests/platform/PlatformTestFixture.h"
#include "tests/platform/PresetTestHome.h"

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

    pumpOneTurn();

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
    pumpOneTurn();

    EXPECT_EQ (platform.currentPresetName(), "Default");
    EXPECT_FALSE (processor.undoManager.canUndo());
}

} // namespace
