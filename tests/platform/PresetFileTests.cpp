/*
 * Tests the preset file reader and writer. write must produce exact bytes, and read or parse turn
 * text back into a PresetRecord or refuse it. parseTags, isMetaKey and textFromUtf8 normalise
 * tags, recognise meta keys and check UTF-8. Fixture tests write into a files folder under a test
 * home and read back through fileWith and readText. Refusals cover wrong roots, document types and
 * entities, unterminated references, fifos, files past maxPresetFileBytes, deep nesting, too many
 * attributes and malformed UTF-8.
 */
#include "platform/PresetFile.h"
#include "platform/SafeFileText.h"

#include "PresetTestHome.h"
#include "helpers/ResultAssertions.h"
#include "tests/helpers/WorstCaseXml.h"

#include <gtest/gtest.h>

#include <limits>
#include <sys/stat.h>
#include <unistd.h>

using namespace keldor::presets;

namespace
{
struct PresetFileTest : ::testing::Test
{
    testing_helpers::PresetTestHome testHome;
    juce::File folder = testHome.home().getChildFile ("files");

    // Each test starts with the files folder created; fileWith writes into it, replacing any
    // earlier file of the same name.
    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }

    juce::File fileWith (const juce::String& name, const juce::String& text)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithText (text, false, false, nullptr));
        return file;
    }

    // The file name matters: when presetName is absent, the stem becomes the record's name.
    std::optional<PresetRecord> readText (const juce::String& text, const juce::String& fileName = "Test.brimel")
    {
        return read (fileWith (fileName, text));
    }
};

// Raw bytes as a string, so line endings and spacing are compared exactly.
juce::String bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data.toString();
}

// The text a single value gets in a written file.
juce::String writtenText (double value)
{
    // Writes a record holding only gain and cuts out the text between gain=" and the next quote.
    const auto file = juce::File::createTempFile (".brimel");
    PresetRecord record;
    record.values.set ("gain", value);
    EXPECT_TRUE (brimel::test::succeeded (write (file, record)));
    const auto text =
        bytesOf (file).fromFirstOccurrenceOf ("gain=\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
    file.deleteFile();
    return text;
}
} // namespace

TEST_F (PresetFileTest, WritesTheGoldenBytes)
{
    PresetRecord record;
    // The name and description are written trimmed, and a blank category is written as User.
    record.name = "  Lead Vox  ";
    record.meta.category = "   ";
    record.meta.tags = {"vocal", "lead"};
    record.meta.description = "  Smooth.  ";
    record.values.set ("gain", 40.0);
    record.values.set ("peakReduction", 44.0);
    record.values.set ("mode", 1.0);
    record.values.set ("recovery", (double) 1.4f);
    record.values.set ("bypass", 1.0);
    record.values.set ("presetName", 5.0);
    record.values.set ("mix", 100.0);
    record.values.set ("outTrim", -1.0);
    record.values.set ("hf", 2.5);

    const auto file = folder.getChildFile ("Lead Vox.brimel");
    ASSERT_TRUE (brimel::test::succeeded (write (file, record)));

    // CRLF line endings and a blank line after the declaration come first. Values follow in
    // insertion order, minus bypass and the numeric presetName, then the four meta attributes.
    // Continuation lines are indented 14 spaces, the length of "<BRIMELPRESET ".
    const juce::String expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<BRIMELPRESET gain=\"40.0\" peakReduction=\"44.0\" mode=\"1.0\" recovery=\"1.399999976158142\"\r\n"
        "              mix=\"100.0\" outTrim=\"-1.0\" hf=\"2.5\" presetName=\"Lead Vox\" presetCategory=\"User\"\r\n"
        "              presetTags=\"vocal, lead\" presetDescription=\"Smooth.\"/>\r\n";
    EXPECT_EQ (bytesOf (file), expected);
}

TEST_F (PresetFileTest, WritesEmptyMetaAttributes)
{
    PresetRecord record;
    const auto file = folder.getChildFile ("Empty.brimel");
    ASSERT_TRUE (brimel::test::succeeded (write (file, record)));
    // A default record still writes all four meta attributes, category User.
    EXPECT_EQ (bytesOf (file),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
               "<BRIMELPRESET presetName=\"\" presetCategory=\"User\" presetTags=\"\" presetDescription=\"\"/>\r\n");
}

TEST (PresetFileNumbers, WritesTheFrameworkNumberTexts)
{
    // Whole numbers keep a trailing .0, and 1e6, 1234567, 1e-5 and smaller take exponent form
    // without a + sign, while 999999.5 stays plain. Floats widened to double print up to 16
    // significant digits, so 1.4f shows as 1.399999976158142.
    const std::pair<double, const char*> table[] = {
        {0.0, "0.0"},
        {100.0, "100.0"},
        {2.5, "2.5"},
        {-1.0, "-1.0"},
        {44.0, "44.0"},
        {1.0e-6, "1.0e-6"},
        {1.0e6, "1.0e6"},
        {1234567.0, "1.234567e6"},
        {1.0e-5, "1.0e-5"},
        {-3.0e-7, "-3.0e-7"},
        {(double) 1.4f, "1.399999976158142"},
        {(double) 0.1f, "0.1000000014901161"},
        {(double) 0.25f, "0.25"},
        {-20.5, "-20.5"},
        {(double) 18.3f, "18.29999923706055"},
        {999999.5, "999999.5"},
    };

    for (const auto& [value, text] : table)
        EXPECT_EQ (writtenText (value), juce::String (text)) << "value " << value;
}

TEST_F (PresetFileTest, ReadsWhatWasWritten)
{
    PresetRecord record;
    record.name = " Bass ";
    record.meta.category = "Drums";
    record.meta.tags = {"punch", "kick drum"};
    record.meta.description = " Tight. ";
    // 37.5f and 1.4f widened to double must come back bit-equal through the text form.
    record.values.set ("gain", (double) 37.5f);
    record.values.set ("recovery", (double) 1.4f);
    record.values.set ("tolerance", 1.0);

    const auto file = folder.getChildFile ("Bass.brimel");
    ASSERT_TRUE (brimel::test::succeeded (write (file, record)));
    const auto back = read (file);

    ASSERT_TRUE (back.has_value());
    // The writer trimmed the name and description, so they read back without spaces; tolerance
    // does not come back.
    EXPECT_EQ (back->name, "Bass");
    EXPECT_EQ (back->meta.category, "Drums");
    EXPECT_EQ (back->meta.tags, record.meta.tags);
    EXPECT_EQ (back->meta.description, "Tight.");
    EXPECT_EQ (back->values.size(), 2);
    EXPECT_EQ ((double) back->values["gain"], (double) 37.5f);
    EXPECT_EQ ((double) back->values["recovery"], (double) 1.4f);
    EXPECT_FALSE (back->values.contains ("tolerance"));
}

TEST_F (PresetFileTest, ReadsOnlyNumbersAsValues)
{
    // Surrounding spaces and a leading + are accepted, while units, a bare sign or empty text
    // leave gain out. Huge exponents give infinity and tiny ones 0, even with far more exponent
    // digits than an int holds; "-2e+0…01" is −20.
    const std::pair<const char*, std::optional<double>> table[] = {
        {" 50 ", 50.0},
        {"1e3", 1000.0},
        {"-", std::nullopt},
        {"off", std::nullopt},
        {"12dB", std::nullopt},
        {"", std::nullopt},
        {"+2.5", 2.5},
        {"-0.75", -0.75},
        {"1e99999999999", std::numeric_limits<double>::infinity()},
        {"-2e+00000000000000000001", -20.0},
        {"5e-99999999999", 0.0},
        {"7e1234567", std::numeric_limits<double>::infinity()},
    };

    for (const auto& [text, expected] : table)
    {
        const auto record = readText (juce::String ("<BRIMELPRESET gain=\"") + text + "\"/>");
        ASSERT_TRUE (record.has_value());
        ASSERT_EQ (record->values.contains ("gain"), expected.has_value()) << "value '" << text << "'";

        if (expected.has_value())
        {
            EXPECT_EQ ((double) record->values["gain"], *expected) << "value '" << text << "'";
        }
    }
}

TEST_F (PresetFileTest, ReadsMetaAndNames)
{
    // An empty presetName stays empty rather than falling back to the stem. PresetName with a
    // capital P is an ordinary value, and a blank category reads as User.
    auto record = readText ("<BRIMELPRESET presetName=\"\" PresetName=\"7\" presetCategory=\"  \" gain=\"1\"/>");
    ASSERT_TRUE (record.has_value());
    EXPECT_EQ (record->name, "");
    EXPECT_EQ (record->meta.category, "User");
    EXPECT_EQ ((double) record->values["PresetName"], 7.0);
    EXPECT_FALSE (record->values.contains ("presetName"));

    // Reading keeps the spaces around the name but trims the category.
    record = readText ("<BRIMELPRESET presetName=\" Spaced \" presetCategory=\" Keys \"/>");
    ASSERT_TRUE (record.has_value());
    EXPECT_EQ (record->name, " Spaced ");
    EXPECT_EQ (record->meta.category, "Keys");

    // The root name matches without case. With no presetName, the name is the file name minus its
    // last extension, so My.Vocal keeps its inner dot.
    record = readText ("<brimelpreset gain=\"3\"/>", "My.Vocal.brimel");
    ASSERT_TRUE (record.has_value());
    EXPECT_EQ (record->name, "My.Vocal");
    EXPECT_EQ (record->meta.category, "User");
    EXPECT_TRUE (record->meta.tags.isEmpty());
    EXPECT_EQ (record->meta.description, "");
}

TEST_F (PresetFileTest, RefusesWhatIsNoPresetFile)
{
    // Wrong or near-miss root names, plain text, an empty file, an unclosed child and a lone
    // declaration are all refused.
    for (const auto* text : {"<BRIMELPRESETS gain=\"1\"/>", "<BRIMELPRESE gain=\"1\"/>", "gain=1", "",
                             "<BRIMELPRESET gain=\"1\"><a></BRIMELPRESET>", "<?xml version=\"1.0\"?>"})
        EXPECT_FALSE (readText (text).has_value()) << text;

    // A missing file, a default File and a directory named like a preset all give nullopt.
    EXPECT_FALSE (read (folder.getChildFile ("Missing.brimel")).has_value());
    EXPECT_FALSE (read (juce::File()).has_value());

    const auto subFolder = folder.getChildFile ("Folder.brimel");
    ASSERT_TRUE (subFolder.createDirectory());
    EXPECT_FALSE (read (subFolder).has_value());
}

TEST (PresetTags, NormalisesTagText)
{
    // Tags split on ; and , and are trimmed and lowercased; leading # signs are removed. Empty
    // entries are dropped and a repeat keeps only its first occurrence. A quoted part stays one
    // tag, quotes included, even with a comma inside.
    const std::pair<const char*, juce::StringArray> table[] = {
        {"#Vocal; vocal, ,##Lead", {"vocal", "lead"}},
        {"", {}},
        {" ;;, ", {}},
        {"Kick Drum,\"a,b\"", {"kick drum", "\"a,b\""}},
        {"B, a, b, A", {"b", "a"}},
    };

    for (const auto& [text, expected] : table)
        EXPECT_EQ (parseTags (text), expected) << text;
}

TEST (PresetMetaKeys, AreExactlyTheFour)
{
    // Only the four exact names count; other case, a prefix or an empty key do not.
    for (const auto* key : {"presetName", "presetCategory", "presetTags", "presetDescription"})
        EXPECT_TRUE (isMetaKey (key));

    for (const auto* key : {"PresetName", "presetname", "preset", "gain", ""})
        EXPECT_FALSE (isMetaKey (key));
}

TEST_F (PresetFileTest, WriteFailsWithoutTouchingTheTarget)
{
    PresetRecord record;
    // A missing parent folder fails with this message and the folder is not created for it.
    const auto missing = write (folder.getChildFile ("missing/Bass.brimel"), record);
    EXPECT_TRUE (missing.failed());
    EXPECT_EQ (missing.getErrorMessage(), "its folder is missing");
    EXPECT_FALSE (folder.getChildFile ("missing").exists());

    const auto blocked = folder.getChildFile ("Blocked.brimel");
    ASSERT_TRUE (blocked.createDirectory());
    ASSERT_TRUE (blocked.getChildFile ("keep").replaceWithText ("kept"));
    // Writing over a directory fails when the temporary file cannot replace it. The directory's
    // content survives and no temporary file remains, so the folder has exactly one entry.
    const auto overFolder = write (blocked, record);
    EXPECT_TRUE (overFolder.failed());
    EXPECT_EQ (overFolder.getErrorMessage(), "the temporary file could not replace it: Is a directory");
    EXPECT_EQ (blocked.getChildFile ("keep").loadFileAsString(), "kept");
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1);
}

// Files that must never be parsed as XML documents with entities, never block and never exhaust memory.
TEST_F (PresetFileTest, RefusesDocumentTypesAndEntities)
{
    // A file outside the test home that an external entity could name.
    const auto secret = testHome.outside().getChildFile ("secret.txt");
    ASSERT_TRUE (secret.create());
    ASSERT_TRUE (secret.replaceWithText ("42"));

    // An external entity naming a device, one naming the outside file, nested internal entities,
    // and an entity declaration after the root: each text must be refused.
    const juce::String texts[] = {
        "<?xml version=\"1.0\"?>\n<!DOCTYPE p [<!ENTITY z SYSTEM \"/dev/zero\">]>\n<BRIMELPRESET gain=\"&z;\"/>",
        "<!DOCTYPE p [<!ENTITY s SYSTEM \"" + secret.getFullPathName() + "\">]><BRIMELPRESET gain=\"&s;\"/>",
        "<!doctype p [<!ENTITY a \"1\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]><BRIMELPRESET gain=\"&b;\"/>",
        "<BRIMELPRESET gain=\"1\"/><!ENTITY a \"1\">",
    };

    for (const auto& text : texts)
        EXPECT_FALSE (readText (text).has_value()) << text;
}

// The framework's parser reads past the end of the text on a reference that the end cuts off:
// found by the preset fuzz driver under AddressSanitizer.
TEST (PresetFileText, ParsesOnlyTerminatedReferences)
{
    struct Case
    {
        const char* text;
        bool accepted;
    };

    // References ending in ; are accepted, named or numeric. A reference cut off by the end of the
    // text, a bare & in content, or &amp without ; is refused.
    const Case cases[] = {
        {"<BRIMELPRESET name=\"Drums &amp; Bass\" gain=\"1\"/>", true},
        {"<BRIMELPRESET name=\"&#233;t&#xE9;\" gain=\"1\"/>", true},
        {"<BRIMELPRESET gain=\"1\">x</BRIMELPRESET>&#x", false},
        {"<BRIMELPRESET gain=\"1\">&#x", false},
        {"<BRIMELPRESET gain=\"1\">a & b</BRIMELPRESET>", false},
        {"<BRIMELPRESET name=\"&amp\" gain=\"1\"/>", false},
    };

    for (const auto& c : cases)
        EXPECT_EQ (parse (juce::String::fromUTF8 (c.text), "F").has_value(), c.accepted) << c.text;
}

TEST_F (PresetFileTest, RefusesFifosHugeFilesAndDeepNesting)
{
    const auto fifo = folder.getChildFile ("Pipe.brimel");
    // A fifo must be refused; the test returning at all shows read did not block on it.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (read (fifo).has_value());

    const auto huge = folder.getChildFile ("Huge.brimel");
    ASSERT_TRUE (huge.replaceWithText ("<BRIMELPRESET gain=\"1\"/>"));
    // truncate grows the file to 4 GiB, far past the cap, and read refuses it on size.
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), (off_t) 4 * 1024 * 1024 * 1024), 0);
    EXPECT_FALSE (read (huge).has_value());

    const juce::String preset ("<BRIMELPRESET gain=\"1\"/>");
    // Padded with spaces to exactly maxPresetFileBytes the file is read; one more byte makes it
    // refused, so the limit is inclusive.
    const auto atLimit = fileWith (
        "AtLimit.brimel", preset + juce::String::repeatedString (" ", (int) maxPresetFileBytes - preset.length()));
    EXPECT_EQ (atLimit.getSize(), maxPresetFileBytes);
    EXPECT_TRUE (read (atLimit).has_value());
    ASSERT_TRUE (atLimit.appendText (" "));
    EXPECT_FALSE (read (atLimit).has_value());

    // 300,000 nested open elements are refused, while the two-level file below reads normally.
    const auto deep = fileWith ("Deep.brimel", "<BRIMELPRESET>" + juce::String::repeatedString ("<a>", 300000));
    EXPECT_FALSE (read (deep).has_value());

    // Text after a processing instruction inside an element sends the framework's parser into an endless loop.
    const auto looping = fileWith ("Loop.brimel", "<BRIMELPRESET gain=\"1\"><?x?>a</BRIMELPRESET>");
    EXPECT_FALSE (read (looping).has_value());
    // A declaration after leading whitespace and before the root is still accepted.
    EXPECT_TRUE (readText ("  <?xml version=\"1.0\"?>\r\n<BRIMELPRESET gain=\"1\"/>").has_value());

    const auto shallow = fileWith ("Shallow.brimel", "<BRIMELPRESET gain=\"2\"><a><b/></a></BRIMELPRESET>");
    ASSERT_TRUE (read (shallow).has_value());
    EXPECT_EQ ((double) read (shallow)->values["gain"], 2.0);
}

TEST (PresetFileText, AcceptsOnlyWellFormedUtf8)
{
    // Each entry pairs raw bytes with whether textFromUtf8 accepts them; an embedded NUL byte is
    // refused.
    const std::pair<std::string, bool> table[] = {
        {"plain", true},
        {"\xef\xbb\xbf"
         "bom",
         true},
        {"caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x8e\x9b", true},
        {std::string ("nul\0inside", 10), false},
        {"cut \xc3", false},
        {"stray \x80", false},
        {"bad \xc3"
         "A",
         false},
        {"overlong \xc0\xaf", false},
        {"surrogate \xed\xa0\x80", false},
        {"too high \xf4\x90\x80\x80", false},
        {"\xff\xfe<\0B\0", false},
    };

    for (const auto& [bytes, valid] : table)
        EXPECT_EQ (keldor::textFromUtf8 (bytes.data(), bytes.size()).has_value(), valid) << bytes;

    // The three leading bytes of the bom entry are dropped: 6 bytes in, the 3 characters bom out.
    EXPECT_EQ (*keldor::textFromUtf8 ("\xef\xbb\xbf"
                                      "bom",
                                      6),
               "bom");
}

// The costliest files the cap admits, and the files named to confuse: each is refused or read, and
// none takes longer than its size says (the test completing is the hang detector; the figures
// are in the bench).
TEST_F (PresetFileTest, ReadsOrRefusesTheCostliestAndOddlyNamedFiles)
{
    using testing_helpers::filledTo;
    using testing_helpers::manyAttributes;

    struct Case
    {
        const char* what;
        const char* fileName;
        juce::String text;
        std::optional<int> numValues; // none: refused
        juce::String name{};
    };

    // presetName plus count generated attributes, filled to the cap. Since count =
    // maxPresetAttributes − 1 is read and count = maxPresetAttributes is refused, the limit counts
    // presetName among the attributes.
    const auto withAttributes = [] (int count)
    { return filledTo ("<BRIMELPRESET presetName=\"@\"" + manyAttributes (count) + "/>", maxPresetFileBytes, 'x'); };
    // The framework's parser builds a value one piece at a time, copying it whole each time.
    const auto withDescription = [] (const juce::String& escaped)
    { return "<BRIMELPRESET presetDescription=\"" + escaped + "\" gain=\"1\"/>"; };

    // 90,000 attributes are refused, as are 200,000 &amp; references, while 5,000 numeric
    // references still read with one value. A file named only .brimel has an empty stem and is
    // refused, but .brimel.brimel reads with the name .brimel.
    const Case cases[] = {
        {"the most attributes, filling the cap", "Most.brimel", withAttributes (maxPresetAttributes - 1),
         maxPresetAttributes - 1},
        {"one attribute more", "More.brimel", withAttributes (maxPresetAttributes), std::nullopt},
        {"90,000 attributes in 990 kB", "Many.brimel", "<BRIMELPRESET" + manyAttributes (90000) + "/>", std::nullopt},
        {"a description of 5,000 escaped characters", "Escaped.brimel",
         withDescription (juce::String::repeatedString ("&#12354;", 5000)), 1},
        {"a description of 200,000 references", "References.brimel",
         withDescription (juce::String::repeatedString ("&amp;", 200000)), std::nullopt},
        {"a file named only the extension", ".brimel", "<BRIMELPRESET gain=\"1\"/>", std::nullopt},
        {"a stem that is the extension", ".brimel.brimel", "<BRIMELPRESET gain=\"1\"/>", 1, ".brimel"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = fileWith (c.fileName, c.text);
        ASSERT_LE (file.getSize(), maxPresetFileBytes);
        const auto record = read (file);
        EXPECT_EQ (record.has_value(), c.numValues.has_value());

        if (record.has_value() && c.numValues.has_value())
        {
            EXPECT_EQ (record->values.size(), *c.numValues);
            if (c.name.isNotEmpty())
            {
                EXPECT_EQ (record->name, c.name);
            }
        }
    }

    PresetRecord record;
    record.values.set ("gain", 1.0);
    // write also refuses a file whose stem would be empty.
    EXPECT_FALSE (write (folder.getChildFile (".brimel"), record)) << "no file named only the extension is made";
    EXPECT_TRUE (write (folder.getChildFile ("x.brimel"), record));
}

// A preset's name, tags and description may come from a lenient file of another tool or from what a
// user typed; a character no XML text can carry is left out, so that every save reads back.
TEST_F (PresetFileTest, ASaveWithControlCharactersInItsMetaReadsBack)
{
    PresetRecord record;
    record.name = juce::String::fromUTF8 ("Lead\x01 Vox");
    record.meta.category = juce::String::fromUTF8 ("Voc\x1b" "als");
    record.meta.tags = {juce::String::fromUTF8 ("warm\x02"), "lead"};
    record.meta.description = juce::String::fromUTF8 ("Even\x7f level\x0b.");
    record.values.set ("gain", 40.0);

    const auto file = folder.getChildFile ("Lead Vox.brimel");
    ASSERT_TRUE (brimel::test::succeeded (write (file, record)));

    const auto back = read (file);
    ASSERT_TRUE (back.has_value()) << bytesOf (file);
    // Control characters are dropped from every meta field, including vertical tab from the
    // description, while 0x7f stays in it.
    EXPECT_EQ (back->name, "Lead Vox");
    EXPECT_EQ (back->meta.category, "Vocals");
    EXPECT_EQ (back->meta.tags, juce::StringArray ({"warm", "lead"}));
    EXPECT_EQ (back->meta.description, juce::String::fromUTF8 ("Even\x7f level."));
    EXPECT_EQ ((double) back->values["gain"], 40.0);
}

// The input of the preset fuzz run with BRIMEL_FUZZ_SEED=1797289506453: the reader used to accept
// it (a control character in the tags, an attribute without quotes) and then refuse the file a save
// of it wrote. It is no well-formed XML, so it is refused; a record with such tags saves and reads
// back.
TEST_F (PresetFileTest, TheFuzzRunsFailingInputIsRefusedAndSuchTagsSaveAndReadBack)
{
    const auto input = juce::String::fromUTF8 ("<brimelpreset gain=\" 1e3 \" presetTags=\"#A;b,\x06quot;c,d&quot;\" "
                                               "presetDescription=&#10;\"/>");
    // presetDescription has no quoted value, so the text is not well-formed XML and parse refuses
    // it.
    EXPECT_FALSE (parse (input, "Fuzz").has_value());

    PresetRecord record;
    // The same tags text goes through parseTags, control character included; write then read must
    // keep the number of tags.
    record.meta.tags = parseTags (juce::String::fromUTF8 ("#A;b,\x06quot;c,d\""));
    record.values.set ("gain", 1000.0);
    const auto file = folder.getChildFile ("Fuzz.brimel");
    ASSERT_TRUE (brimel::test::succeeded (write (file, record)));

    const auto back = read (file);
    ASSERT_TRUE (back.has_value()) << bytesOf (file);
    EXPECT_EQ (back->meta.tags.size(), record.meta.tags.size());
    EXPECT_EQ ((double) back->values["gain"], 1000.0);
}
