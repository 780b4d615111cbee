#include "StateFiles.h"
#include "platform/FactoryBank.h"
#include "tests/platform/PlatformTestFixture.h"

#include <thread>

namespace keldor::test
{
namespace
{

    class StateTest : public PlatformTest
    {
    public:
        void restore (const juce::MemoryBlock& block)
        {
            processor.setStateInformation (block.getData(), (int) block.getSize());
        }
        juce::MemoryBlock save()
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            return block;
        }
    };

    TEST_F (StateTest, HandWrittenStateRestoresAndSavesBackByteForByte)
    {
        const auto golden = state_files::read ("handwritten.bin");
        restore (golden);
        EXPECT_EQ (save(), golden) << state_files::xmlOf (save());

        EXPECT_EQ (platform.currentPresetName(), juce::String (juce::CharPointer_UTF8 ("W\xc3\xa4rme Bus")));
        EXPECT_EQ (platform.currentBank(), PresetBank::user);
        EXPECT_EQ (platform.currentSlot(), 0);
        EXPECT_EQ (platform.getUiScale(), 1.25f);
        EXPECT_EQ (value ("peakReduction"), 44.0f);
        EXPECT_EQ (platform.midiLearn.ccFor ("drive"), 7);

        BrimelProcessor other;
        const auto saved = save();
        other.setStateInformation (saved.getData(), (int) saved.getSize());
        juce::MemoryBlock again;
        other.getStateInformation (again);
        EXPECT_EQ (again, golden);
    }

    TEST_F (StateTest, RestoreCleansValuesAndResetsSlotsUndoAndMidi)
    {
        platform.midiLearn.startLearn ("gain");
        platform.selectSlot (1);
        platform.apply (target ("Warm", {{"gain", 55.0}}));
        ASSERT_TRUE (platform.canUndo());

        restore (state_files::read ("needs-cleaning.bin"));
        EXPECT_FALSE (platform.canUndo());
        EXPECT_EQ (platform.currentSlot(), 0);
        EXPECT_EQ (platform.currentBank(), PresetBank::factory) << "\"User\" is not the user bank";
        EXPECT_EQ (probe.programIndex(), 0) << "\"Glue\" is no factory name";
        EXPECT_EQ (platform.getUiScale(), 0.75f);
        EXPECT_EQ (platform.midiLearn.learningParamId(), "");
        EXPECT_EQ (value ("mix"), 100.0f);
        EXPECT_EQ (value ("outTrim"), -12.0f);
        EXPECT_TRUE (std::isfinite (value ("gain")));

        // Slots start empty: the next switch copies the restored state.
        setValue ("hf", 70.0f);
        platform.selectSlot (1);
        EXPECT_EQ (value ("hf"), 70.0f);
    }

    TEST_F (StateTest, DuplicateParameterChildrenCannotSmuggleInANonFiniteValue)
    {
        restore (state_files::envelope (R"(<BRIMEL><PARAM id="gain" value="50"/><PARAM id="gain" value="nan"/>)"
                                        R"(<OTHER id="drive" value="inf"/></BRIMEL>)"));
        EXPECT_EQ (value ("gain"), 50.0f);
        EXPECT_TRUE (std::isfinite (value ("drive")));
    }

    TEST_F (StateTest, InvalidDataChangesNothingButDropsAPendingProgram)
    {
        restore (state_files::read ("handwritten.bin"));
        const auto before = save();
        const auto valid = state_files::read ("bare-tree.bin");

        const juce::MemoryBlock cases[] = {
            juce::MemoryBlock (valid.getData(), 8),
            [&]
            {
                auto b = valid;
                b[0] = 'X';
                return b;
            }(),
            juce::MemoryBlock ("garbage, not a state at all", 27),
        };
        for (const auto& data : cases)
        {
            probe.pendingProgram() = 5;
            restore (data);
            EXPECT_EQ (probe.pendingProgram().load(), -1);
            EXPECT_EQ (save(), before);
        }
    }

    TEST_F (StateTest, AUserPresetNameThatIsNoPlainFileNameNeverCountsAsAUserFile)
    {
        const char* unsafe[] = {"../../.bashrc", "/etc/passwd", "~/x", "a/b", "..", "", "a\\b"};
        for (auto* name : unsafe)
        {
            restore (
                state_files::envelope (juce::String ("<BRIMEL presetName=\"") + name + "\" presetBank=\"user\"/>"));
            EXPECT_EQ (platform.currentPresetName(), juce::String (name));
            EXPECT_EQ (platform.currentBank(), PresetBank::file) << name;
        }

        restore (state_files::envelope ("<BRIMEL presetName=\"My Glue 2\" presetBank=\"user\"/>"));
        EXPECT_EQ (platform.currentBank(), PresetBank::user);
    }

    TEST_F (StateTest, AFactoryNameRestoresItsProgram)
    {
        restore (state_files::envelope ("<BRIMEL presetName=\"" + presets::factoryBank()[3].name + "\"/>"));
        EXPECT_EQ (probe.programIndex(), 3);
    }

    TEST_F (StateTest, RestoreFromAHostThreadLeavesTheTreeToTheMessageThread)
    {
        platform.apply (target ("Warm", {{"gain", 55.0}}));
        const auto golden = state_files::read ("handwritten.bin");

        std::thread host ([&] { restore (golden); });
        host.join();

        // At once: values, identity and what a save writes.
        EXPECT_EQ (value ("peakReduction"), 44.0f);
        EXPECT_EQ (platform.currentPresetName(), juce::String (juce::CharPointer_UTF8 ("W\xc3\xa4rme Bus")));
        EXPECT_EQ (save(), golden);

        // Later, on the message thread: the tree and the undo history.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_FALSE (platform.canUndo());
        EXPECT_EQ (processor.parameters.state.getChildWithProperty ("id", "legacyKnob")["value"].toString(), "3.5");
        EXPECT_EQ (save(), golden);
    }

    TEST_F (StateTest, RestoreReleasesAPendingFade)
    {
        for (int i = 0; i < 3; ++i)
            audioBlock();
        platform.apply (target ("Warm", {{"gain", 55.0}}));
        probe.load (target ("Bright", {{"gain", 20.0}}));
        ASSERT_TRUE (probe.fadePending());

        restore (state_files::read ("bare-tree.bin"));
        EXPECT_FALSE (probe.fadePending());
        EXPECT_EQ (probe.queued(), 0u);
        EXPECT_EQ (value ("gain"), 61.0f);
        EXPECT_EQ (platform.currentPresetName(), "Default");
    }

} // namespace
} // namespace keldor::test
