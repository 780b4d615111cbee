#include "platform/HostState.h"
#include "platform/MidiLearn.h"

#include "StateFiles.h"
#include "tests/helpers/LayoutProcessor.h"

#include <gtest/gtest.h>

namespace
{

using testing_helpers::LayoutProcessor;

float valueOf (LayoutProcessor& processor, const char* id)
{
    auto& p = processor.parameter (id);
    return p.convertFrom0to1 (p.getValue());
}

const juce::Identifier stateType{"BRIMEL"};

juce::ValueTree decode (const juce::MemoryBlock& block)
{
    return keldor::decodeHostState (block.getData(), (int) block.getSize(), stateType);
}

/** The codec's restore and save steps over a bare processor, in the platform's order. */
struct Instance
{
    LayoutProcessor processor;
    keldor::MidiLearn midi{processor};
    juce::ValueTree lastRestored;
    keldor::HostStateHeader header;

    bool restore (const juce::MemoryBlock& block)
    {
        auto tree = decode (block);
        if (!tree.isValid())
            return false;

        header = keldor::takeHostStateHeader (tree);
        midi.readState (tree.getChildWithName (keldor::MidiLearn::stateType));
        tree.removeChild (tree.getChildWithName (keldor::MidiLearn::stateType), nullptr);
        keldor::cleanParameterValues (tree, processor);
        lastRestored = tree.createCopy();
        processor.state.replaceState (tree);
        return true;
    }

    juce::MemoryBlock save() const
    {
        juce::MemoryBlock block;
        keldor::encodeHostState (keldor::buildHostState (stateType, processor, header, lastRestored, midi.writeState()),
                                 block);
        return block;
    }
};

TEST (HostStateCodec, HandWrittenStateSavesBackByteForByte)
{
    const auto golden = state_files::read ("handwritten.bin");
    ASSERT_GT (golden.getSize(), 100u);

    Instance instance;
    ASSERT_TRUE (instance.restore (golden));
    EXPECT_EQ (instance.header.presetName, juce::String (juce::CharPointer_UTF8 ("W\xc3\xa4rme Bus")));
    EXPECT_EQ (instance.header.presetBank, "user");
    EXPECT_EQ (instance.header.uiSize, 1.25);
    EXPECT_FLOAT_EQ (valueOf (instance.processor, "peakReduction"), 44.0f);
    EXPECT_EQ (valueOf (instance.processor, "unitSerial"), 42.0f);
    EXPECT_EQ (instance.midi.ccFor ("mix"), 64);

    const auto saved = instance.save();
    EXPECT_EQ (saved, golden) << state_files::xmlOf (saved);

    Instance second;
    ASSERT_TRUE (second.restore (saved));
    EXPECT_EQ (second.save(), golden);
}

TEST (HostStateCodec, MovedValuesAreWrittenAfreshAndUnknownParamsKept)
{
    Instance instance;
    ASSERT_TRUE (instance.restore (state_files::read ("handwritten.bin")));
    instance.processor.set ("gain", 60.0f);

    const auto tree = decode (instance.save());
    EXPECT_NEAR ((double) tree.getChildWithProperty ("id", "gain")["value"], 60.0, 1.0e-4);
    EXPECT_NE (tree.getChildWithProperty ("id", "gain")["value"].toString(), "52.5000");
    EXPECT_EQ (tree.getChildWithProperty ("id", "peakReduction")["value"].toString(), "44.0000");
    EXPECT_EQ (tree.getChildWithProperty ("id", "legacyKnob")["value"].toString(), "3.5");

    // Children: 24 parameters in the processor's order, the unknown one, then MIDI last.
    ASSERT_EQ (tree.getNumChildren(), 26);
    EXPECT_EQ (tree.getChild (0)["id"].toString(), "gain");
    EXPECT_EQ (tree.getChild (23)["id"].toString(), "tolerance");
    EXPECT_EQ (tree.getChild (24)["id"].toString(), "legacyKnob");
    EXPECT_EQ (tree.getChild (25).getType().toString(), "MIDI");
}

TEST (HostStateCodec, AFreshSaveHasTheHeaderEveryParameterAndAnEmptyMidiChild)
{
    LayoutProcessor processor;
    const auto tree = keldor::buildHostState (stateType, processor, {"Default", "factory", 0.0}, {},
                                              keldor::MidiLearn (processor).writeState());
    const auto xml = tree.createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    EXPECT_TRUE (xml.startsWith (
        R"(<BRIMEL stateVersion="1" presetName="Default" presetBank="factory"><PARAM id="gain" value="40.0"/>)"))
        << xml;
    EXPECT_TRUE (xml.endsWith (R"(<PARAM id="tolerance" value="1.0"/><MIDI/></BRIMEL>)")) << xml;
    EXPECT_EQ (tree.getNumChildren(), 25);
}

TEST (HostStateCodec, CleaningDropsNonFiniteAndClampsOutOfRange)
{
    Instance instance;
    instance.midi.readState (juce::ValueTree::fromXml (R"(<MIDI><CC cc="1" param="gain"/></MIDI>)"));
    ASSERT_TRUE (instance.restore (state_files::read ("needs-cleaning.bin")));

    EXPECT_EQ (instance.header.presetBank, "User") << "the bank text is the platform's to read";
    EXPECT_EQ (instance.header.uiSize, 0.5);
    EXPECT_TRUE (instance.midi.mappings().empty()) << "no MIDI child clears the map";

    const auto& tree = instance.lastRestored;
    EXPECT_FALSE (tree.getChildWithProperty ("id", "gain").hasProperty ("value"));
    EXPECT_FALSE (tree.getChildWithProperty ("id", "peakReduction").hasProperty ("value"));
    EXPECT_EQ ((double) tree.getChildWithProperty ("id", "mix")["value"], 100.0);
    EXPECT_EQ ((double) tree.getChildWithProperty ("id", "outTrim")["value"], -12.0);
    EXPECT_EQ ((double) tree.getChildWithProperty ("id", "drive")["value"], 10.0);
    EXPECT_EQ (tree.getChildWithProperty ("id", "hf")["value"].toString(), "12.5") << "in range: untouched";
    EXPECT_EQ (tree.getChildWithProperty ("id", "unknownThing")["value"].toString(), "abc");
    EXPECT_FALSE (tree.hasProperty ("presetName"));
    EXPECT_TRUE (tree.hasProperty ("legacyFlag"));

    EXPECT_FLOAT_EQ (valueOf (instance.processor, "mix"), 100.0f);
    EXPECT_FLOAT_EQ (valueOf (instance.processor, "outTrim"), -12.0f);
    EXPECT_FLOAT_EQ (valueOf (instance.processor, "hf"), 12.5f);

    // Nothing else of the tree is saved again; the unknown parameter is.
    const auto saved = decode (instance.save());
    EXPECT_FALSE (saved.hasProperty ("legacyFlag"));
    EXPECT_FALSE (saved.getChildWithName ("EXTRA").isValid());
    EXPECT_EQ (saved.getChildWithProperty ("id", "unknownThing")["value"].toString(), "abc");
    EXPECT_EQ (saved.getChildWithProperty ("id", "mix")["value"].toString(), "100.0");
}

// The framework's number reader wraps a long exponent around ("1e4294967297" reads as 10); every
// number of a state is read as a preset file's are, so these mean infinity and zero.
TEST (HostStateCodec, NumbersWithExponentsTooLongForTheFrameworkMeanInfinityOrZero)
{
    Instance instance;
    ASSERT_TRUE (instance.restore (state_files::envelope (
        R"(<BRIMEL uiSize="1e4294967297"><PARAM id="gain" value="1e4294967297"/><PARAM id="mix" value="1e-4294967297"/>)"
        R"(<MIDI><CC cc="1e4294967298" param="drive"/></MIDI></BRIMEL>)")));

    EXPECT_EQ (instance.header.uiSize, 0.0) << "not finite: unset";
    EXPECT_FALSE (instance.lastRestored.getChildWithProperty ("id", "gain").hasProperty ("value"));
    EXPECT_EQ (valueOf (instance.processor, "mix"), 0.0f);
    EXPECT_EQ ((double) instance.lastRestored.getChildWithProperty ("id", "mix")["value"], 0.0)
        << "the tree holds a text the framework reads as the same number";
    EXPECT_TRUE (instance.midi.mappings().empty());
}

TEST (HostStateCodec, DecodingRefusesEverythingButOurEnvelope)
{
    const auto valid = state_files::read ("bare-tree.bin");
    ASSERT_TRUE (decode (valid).isValid());
    EXPECT_TRUE (decode (state_files::envelope ("<brimel/>")).isValid()) << "the root tag compares ignoring case";

    auto withLength = [&] (juce::uint32 length)
    {
        auto block = valid;
        static_cast<juce::uint8*> (block.getData())[4] = (juce::uint8) (length & 0xff);
        static_cast<juce::uint8*> (block.getData())[5] = (juce::uint8) ((length >> 8) & 0xff);
        static_cast<juce::uint8*> (block.getData())[6] = (juce::uint8) ((length >> 16) & 0xff);
        static_cast<juce::uint8*> (block.getData())[7] = (juce::uint8) (length >> 24);
        return block;
    };
    auto withByte = [&] (size_t index, char byte)
    {
        auto block = valid;
        block[index] = byte;
        return block;
    };

    juce::String deep;
    for (int i = 0; i < 5000; ++i)
        deep << "<a>";
    const char invalidUtf8[] = {'V', 'C', '2', '!', 11,  0,      0,   0,   '<', 'B',
                                'R', 'I', 'M', 'E', 'L', '\xff', '/', '>', 0};

    struct Case
    {
        const char* what;
        juce::MemoryBlock data;
    };
    const Case cases[] = {
        {"empty", {}},
        {"8 bytes", juce::MemoryBlock (valid.getData(), 8)},
        {"bad magic", withByte (0, 'W')},
        {"zero length", withLength (0)},
        {"length with the top bit set", withLength (0x80000010u)},
        {"cut XML", juce::MemoryBlock (valid.getData(), 40)},
        {"wrong root", state_files::envelope ("<OTHER/>")},
        {"not XML", state_files::envelope ("garbage garbage")},
        {"document type",
         state_files::envelope (R"(<!DOCTYPE BRIMEL [<!ENTITY x SYSTEM "/dev/zero">]><BRIMEL a="&x;"/>)")},
        {"deep nesting", state_files::envelope ("<BRIMEL>" + deep)},
        {"invalid UTF-8", juce::MemoryBlock (invalidUtf8, sizeof (invalidUtf8))},
        {"a processing instruction inside",
         state_files::envelope (R"(<?xml version="1.0"?> <BRIMEL><?x a?><PARAM id="os" 3.0"/></BRIMEL>)")},
        {"an attribute twice", state_files::envelope (R"(<BRIMEL><PARAM id="x" value="1" id="gain"/></BRIMEL>)")},
        {"an attribute twice, once in base64",
         state_files::envelope (R"(<BRIMEL><PARAM id="x" base64:id="Z2Fpbg=="/></BRIMEL>)")},
        {"a reference cut off by the end", state_files::envelope (R"(<BRIMEL>&#x)")},
        {"a bare ampersand", state_files::envelope (R"(<BRIMEL>a & b</BRIMEL>)")},
        {"above the cap",
         state_files::envelope (testing_helpers::filledTo ("<BRIMEL a='@'/>", keldor::maxHostStateBytes - 8, 'x'))},
        {"more names than a state may hold",
         state_files::envelope ("<BRIMEL" + testing_helpers::manyAttributes (keldor::maxHostStateNames) + "/>")},
        {"a value of 200,000 pieces",
         state_files::envelope ("<BRIMEL a='" + juce::String::repeatedString ("&amp;", 200000) + "'/>")},
    };
    for (const auto& c : cases)
        EXPECT_FALSE (decode (c.data).isValid()) << c.what;

    EXPECT_FALSE (keldor::decodeHostState (nullptr, 100, stateType).isValid());
}

TEST (HostStateCodec, NestingCheckLooksPastQuotesCommentsAndSelfClosingTags)
{
    juce::String manyChildren ("<BRIMEL><!-- <a><a><a> -->");
    for (int i = 0; i < 200; ++i)
        manyChildren << "<PARAM id=\"p" << i << "\" value=\"a>b\"/>";
    manyChildren << "<MIDI><CC cc='1' param='x'></CC></MIDI></BRIMEL>";
    const auto tree = decode (state_files::envelope (manyChildren));
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getNumChildren(), 201);
}


TEST (HostStateCodec, EverySaveIsOneTheRestoreReads)
{
    juce::ValueTree later (stateType);
    for (int i = 0; i < 1350; ++i)
        later.appendChild (juce::ValueTree ("PARAM", {{"id", "later" + juce::String (i)}, {"value", 1}}), nullptr);

    // The characters the writer makes longest: a reference each.
    const auto longName = juce::String::repeatedString (juce::String::fromUTF8 ("\xf4\x8f\xbf\xbf"), 60000);

    const struct
    {
        const char* what;
        juce::String name;
        juce::ValueTree carried;
    } cases[] = {
        {"the current parameters' names on top of 1,350 carried over", "Default", later},
        {"a name of 60,000 references", longName, {}},
        {"both", longName, later},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Instance instance;
        // Every parameter bound to a controller of its own: the largest map a save writes.
        juce::ValueTree midi ("MIDI");
        for (int i = 0; instance.midi.paramIdAt (i).isNotEmpty(); ++i)
            midi.appendChild (juce::ValueTree ("CC", {{"cc", i + 1}, {"param", instance.midi.paramIdAt (i)}}), nullptr);
        instance.midi.readState (midi);
        ASSERT_EQ (instance.midi.mappings().size(), 24u);
        instance.header.presetName = c.name;
        instance.lastRestored = c.carried;

        juce::MemoryBlock saved;
        keldor::saveHostState (stateType, instance.processor, instance.header, instance.lastRestored,
                               instance.midi.writeState(), saved);
        EXPECT_LE (saved.getSize(), (size_t) keldor::maxHostStateBytes);

        Instance other;
        ASSERT_TRUE (other.restore (saved));
        EXPECT_TRUE (c.name.startsWith (other.header.presetName));
        EXPECT_EQ (other.midi.writeState().getNumChildren(), instance.midi.writeState().getNumChildren());
    }
}

// A preset name may come from a file name or a host, which can hold characters no XML text can
// carry, not even as a reference: the save leaves them out rather than writing a state no restore
// reads.
TEST (HostStateCodec, ASaveOfANameWithControlCharactersRestores)
{
    Instance instance;
    instance.header.presetName = juce::String::fromUTF8 ("Lead\x01 Vox\x1b");
    instance.header.presetBank = juce::String::fromUTF8 ("user\x07");

    Instance other;
    ASSERT_TRUE (other.restore (instance.save()));
    EXPECT_EQ (other.header.presetName, "Lead Vox");
    EXPECT_EQ (other.header.presetBank, "user");
}
} // namespace
