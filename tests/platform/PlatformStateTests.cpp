/*
 * Tests for saving and restoring the processor's session state. StateTest wraps
 * getStateInformation and setStateInformation as save and restore. Golden files from state_files
 * are restored and must save back byte for byte, in this processor and in a fresh one. Other tests
 * check that a restore resets slots, undo, MIDI learn and pending programs and fades. They also
 * check that bad or duplicate data is rejected, and that each stored preset name comes back in a
 * bank fixed by its name and bank text. Restores made on another thread must update values and
 * identity at once, leave the parameter tree and undo history to the message thread, and let a
 * host write made during that work stand.
 */
#include "StateFiles.h"
#include "platform/FactoryBank.h"
#include "tests/platform/PlatformTestFixture.h"

#include <functional>
#include <thread>
#include <utility>

namespace keldor::test
{
namespace
{

    class StateTest : public PlatformTest
    {
    public:
        // The size is cast to int because setStateInformation takes an int byte count.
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
        // Restoring the golden block and saving again must give the same bytes. The saved XML is
        // streamed as the failure message so a mismatch can be read.
        const auto golden = state_files::read ("handwritten.bin");
        restore (golden);
        EXPECT_EQ (save(), golden) << state_files::xmlOf (save());

        EXPECT_EQ (platform.currentPresetName(), juce::String (juce::CharPointer_UTF8 ("W\xc3\xa4rme Bus")));
        EXPECT_EQ (platform.currentBank(), PresetBank::user);
        EXPECT_EQ (platform.currentSlot(), 0);
        EXPECT_EQ (platform.getUiScale(), 1.25f);
        EXPECT_EQ (value ("peakReduction"), 44.0f);
        EXPECT_EQ (platform.midiLearn.ccFor ("drive"), 7);

        // A fresh processor fed the saved state must produce the golden bytes too, so the round
        // trip does not rely on state left in the fixture's processor.
        BrimelProcessor other;
        const auto saved = save();
        other.setStateInformation (saved.getData(), (int) saved.getSize());
        juce::MemoryBlock again;
        other.getStateInformation (again);
        EXPECT_EQ (again, golden);
    }

    TEST_F (StateTest, RestoreCleansValuesAndResetsSlotsUndoAndMidi)
    {
        // Learn mode, slot B and an undoable preset load are set up first, so that the checks
        // below show the restore resets each of them.
        platform.midiLearn.startLearn ("gain");
        platform.selectSlot (1);
        platform.apply (target ("Warm", {{"gain", 55.0}}));
        ASSERT_TRUE (platform.canUndo());

        restore (state_files::read ("needs-cleaning.bin"));
        EXPECT_FALSE (platform.canUndo());
        EXPECT_EQ (platform.currentSlot(), 0);
        // Bank text is compared exactly. "User" with a capital does not select the user bank, and
        // "Glue" matches no factory entry, so the program index falls back to 0.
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
        // The first gain child, value 50, is the one taken, so the later "nan" duplicate never
        // reaches the parameter. The "inf" in the OTHER element leaves drive finite.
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

        // Three bad inputs: the valid tree cut to its first 8 bytes, the valid tree with its first
        // byte changed, and 27 bytes of plain text.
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
            // A pending program is set before each bad restore. Every one clears it to -1 while
            // the saved state stays byte-equal to before.
            probe.pendingProgram() = 5;
            restore (data);
            EXPECT_EQ (probe.pendingProgram().load(), -1);
            EXPECT_EQ (save(), before);
        }
    }

    // Sessions as hosts stored them: the bank a name comes back in. A user preset is every name
    // the library could hold as a file in its folder, however uncommon ('~', a leading space,
    // "." or the characters the XML quotes); a name that could reach outside the folder, or that
    // holds a control character, is never taken for a user file. Other banks come back as stored.
    TEST_F (StateTest, EverySessionNameComesBackInTheBankTheLibraryGivesIt)
    {
        // bank holds the PresetBank value expected after the restore, and storedBank holds the raw
        // text written into the session.
        struct Case
        {
            juce::String name;
            const char* storedBank;
            int bank;
        };

        // Uncommon but single-component names stay in the user bank. Names with a slash, an empty
        // name or a control character fall to the file bank. Stored "file" and "factory" banks
        // come back as stored, and "User" with a capital falls to factory.
        const Case cases[] = {
            {"My Glue 2", "user", PresetBank::user},
            {"~Lead", "user", PresetBank::user},
            {"~", "user", PresetBank::user},
            {"~~", "user", PresetBank::user},
            {" Lead", "user", PresetBank::user},
            {"Lead ", "user", PresetBank::user},
            {"  ", "user", PresetBank::user},
            {"#2", "user", PresetBank::user},
            {",room", "user", PresetBank::user},
            {"@home", "user", PresetBank::user},
            {";wide", "user", PresetBank::user},
            {":*^|?", "user", PresetBank::user},
            {"Say \"hi\" <R&B> it's", "user", PresetBank::user},
            {".", "user", PresetBank::user},
            {"..", "user", PresetBank::user},
            {"a\\b", "user", PresetBank::user}, // one file-name component on this system
            {"~/x", "user", PresetBank::file},
            {"../../.bashrc", "user", PresetBank::file},
            {"/etc/passwd", "user", PresetBank::file},
            {"a/b", "user", PresetBank::file},
            {"", "user", PresetBank::file},
            {"Tab\there", "user", PresetBank::file},
            {juce::String (juce::CharPointer_UTF8 ("C1 \xc2\x85")), "user", PresetBank::file},
            {"~Lead", "file", PresetBank::file},
            {"~Lead", "factory", PresetBank::factory},
            {"~Lead", "User", PresetBank::factory},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (("\"" + c.name + "\" stored as " + c.storedBank).toStdString());
            juce::XmlElement root ("BRIMEL");
            root.setAttribute ("stateVersion", 1);
            root.setAttribute ("presetName", c.name);
            root.setAttribute ("presetBank", c.storedBank);
            // The root element is written as single-line XML and wrapped by state_files::envelope
            // into a block that restore accepts.
            const auto session = state_files::envelope (root.toString (juce::XmlElement::TextFormat().singleLine()));

            restore (session);
            EXPECT_EQ (platform.currentPresetName(), c.name);
            EXPECT_EQ (platform.currentBank(), c.bank);

            // Saved again as it came for every user and factory name, and in the bank shown.
            const auto saved = juce::parseXML (state_files::xmlOf (save()));
            ASSERT_NE (saved, nullptr);
            EXPECT_EQ (saved->getStringAttribute ("presetName"), c.name);
            EXPECT_EQ (saved->getStringAttribute ("presetBank"), bankText (c.bank));
        }
    }

    TEST_F (StateTest, AFactoryNameRestoresItsProgram)
    {
        // The session holds only a factory entry's name. That name alone selects program 3.
        restore (state_files::envelope ("<BRIMEL presetName=\"" + presets::factoryBank()[3].name + "\"/>"));
        EXPECT_EQ (probe.programIndex(), 3);
    }

    TEST_F (StateTest, RestoreFromAHostThreadLeavesTheTreeToTheMessageThread)
    {
        platform.apply (target ("Warm", {{"gain", 55.0}}));
        const auto golden = state_files::read ("handwritten.bin");

        // The restore runs on a separate thread, the way a host may call it. join makes the checks
        // below run only after it has returned.
        std::thread host ([&] { restore (golden); });
        host.join();

        // At once: values, identity and what a save writes.
        EXPECT_EQ (value ("peakReduction"), 44.0f);
        EXPECT_EQ (platform.currentPresetName(), juce::String (juce::CharPointer_UTF8 ("W\xc3\xa4rme Bus")));
        EXPECT_EQ (save(), golden);

        // Later, on the message thread: the tree and the undo history.
        const auto legacyKnob = [this]
        { return processor.parameters.state.getChildWithProperty ("id", "legacyKnob")["value"].toString(); };
        runMessagesUntil ([&] { return legacyKnob() == "3.5"; });
        EXPECT_FALSE (platform.canUndo());
        EXPECT_EQ (legacyKnob(), "3.5");
        EXPECT_EQ (save(), golden);
    }

    // A host writing on its own thread can land at any point of what the message thread does
    // after a restore; here it lands at the first change that work makes to the parameter tree.
    struct HostWriteDuringTreeWork : juce::ValueTree::Listener
    {
        std::function<void()> write;
        bool written = false;

        void writeOnce()
        {
            // std::exchange sets the flag and returns its old value, so only the first tree
            // callback calls write.
            if (!std::exchange (written, true))
                write();
        }
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { writeOnce(); }
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { writeOnce(); }
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { writeOnce(); }
        void valueTreeRedirected (juce::ValueTree&) override { writeOnce(); }
    };

    TEST_F (StateTest, AHostChangeMadeWhileTheMessageThreadFinishesARestoreStands)
    {
        // Warm is applied before the restore, so the gain of 52.5 read after join shows that the
        // values came from the file at once.
        platform.apply (target ("Warm", {{"gain", 55.0}, {"hf", 10.0}}));
        std::thread host ([&] { restore (state_files::read ("handwritten.bin")); });
        host.join();
        ASSERT_EQ (value ("gain"), 52.5f);

        HostWriteDuringTreeWork hostWrite;
        hostWrite.write = [this]
        {
            setValue ("gain", 12.0f);
            setValue ("hf", 70.0f);
        };
        // The listener is added before the message loop runs, so the host write lands at the first
        // change the restore work makes to the tree.
        processor.parameters.state.addListener (&hostWrite);
        runMessagesUntil ([&] { return hostWrite.written; });
        processor.parameters.state.removeListener (&hostWrite);

        ASSERT_TRUE (hostWrite.written) << "the restore left the tree to the message thread";
        EXPECT_EQ (value ("gain"), 12.0f);
        EXPECT_EQ (value ("hf"), 70.0f);
        EXPECT_EQ (value ("peakReduction"), 44.0f);
        // copyState reads the tree back. Gain 12 there shows that the tree, and so the undo
        // baseline, follows what the parameters hold.
        processor.parameters.copyState();
        EXPECT_EQ ((float) processor.parameters.state.getChildWithProperty ("id", "gain")["value"], 12.0f)
            << "undo starts from what the parameters hold";
        EXPECT_FALSE (platform.canUndo());
    }

    TEST_F (StateTest, RestoreReleasesAPendingFade)
    {
        // Three blocks mark audio as running, so the Bright load below waits behind a fade and
        // leaves one entry queued.
        for (int i = 0; i < 3; ++i)
            audioBlock();
        platform.apply (target ("Warm", {{"gain", 55.0}}));
        probe.load (target ("Bright", {{"gain", 20.0}}));
        ASSERT_TRUE (probe.fadePending());

        // The restore releases the fade and empties the queue. Its own values, gain 61 and the
        // name "Default", win over both the applied and the queued preset.
        restore (state_files::read ("bare-tree.bin"));
        EXPECT_FALSE (probe.fadePending());
        EXPECT_EQ (probe.queued(), 0u);
        EXPECT_EQ (value ("gain"), 61.0f);
        EXPECT_EQ (platform.currentPresetName(), "Default");

        // The dropped load is no part of what a save holds either.
        const auto saved = save();
        // The saved XML also holds Default and gain 61, so the dropped Bright load leaves no trace
        // in the session.
        const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("presetName"), "Default");
        EXPECT_EQ (xml->getChildByAttribute ("id", "gain")->getDoubleAttribute ("value"), 61.0);
    }

} // namespace
} // namespace keldor::test
