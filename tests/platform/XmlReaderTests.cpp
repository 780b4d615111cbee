/*
 * Tests the XML readers against the framework's own XML parser, value tree and writer. The element
 * reader must build the same tree as `juce::parseXML`. The value tree reader must match
 * `ValueTree::fromXml`, and the plain node reader must match both the tree and the single-line
 * output of the writer. Other tests require the readers to refuse document types, entities, bad
 * character references, broken syntax and inputs that once caused faults. Each limit is accepted
 * at its value and refused one past it, text the framework writes must read back unchanged, and
 * `withXmlCharactersOnly` must keep only characters XML can carry.
 */
#include "platform/XmlReader.h"
#include "tests/helpers/WorstCaseXml.h"
#include "tests/platform/XmlReaderRoundTrip.h"

#include <gtest/gtest.h>

namespace
{
using keldor::readXml;
using keldor::XmlLimits;
using testing_helpers::treeText;

// This single-line form without a header is what the plain tree's `toString()` must equal. It is
// also the text written in the character test below.
juce::String oneLine (const juce::XmlElement& xml)
{
    return xml.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

TEST (XmlReader, BuildsTheTreeTheFrameworksParserBuilds)
{
    // These cover CRLF line ends, comments, CDATA, processing instructions, white-space-only text,
    // single-quoted attributes with entity references, and names with colons, dashes and dots.
    // Both parsers must accept every one of them.
    const char* const texts[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"favourites\" "
        "val=\"U:a&#10;F:Vocal &amp; Lead\"/>\n  <VALUE name=\"element\"><a b=\"1\"/></VALUE>\n</PROPERTIES>\n",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<BRIMELPRESET gain=\"40.0\" presetName=\"Lead Vox\"\r\n"
        "              presetTags=\"vocal, lead\" presetDescription=\"&lt;&#233;&#x1F600;&gt;\"/>\r\n",
        "<BRIMEL stateVersion=\"1\" presetName=\"x\"><PARAM id=\"gain\" value=\"1\"/><MIDI><CC cc=\"1\" "
        "param=\"gain\"/></MIDI></BRIMEL>",
        "<a>  text &amp; more <!-- a comment --> joined\r\nover lines <b/>  \n <c>&#32;</c></a>",
        "<a><![CDATA[ <raw> & ]]>after<![CDATA[]]><![CDATA[  ]]></a>",
        "  <?xml version=\"1.0\" encoding=\"UTF-16\"?><!-- before --><?style sheet?><a x='&quot;&apos;'/><!-- after -->",
        "<a><?note keep?>\n  <b/></a>",
        "<a:b c:d=\"1\" e-f.g=\"2\" _h=\"\xc3\xa9\"/>",
    };

    for (const auto* utf8 : texts)
    {
        const auto text = juce::String::fromUTF8 (utf8);
        SCOPED_TRACE (text);
        const auto framework = juce::parseXML (text);
        const auto ours = readXml (text, {});
        ASSERT_NE (framework, nullptr);
        ASSERT_NE (ours, nullptr);
        // `treeText` prints each text child in its own brackets, so the readers must also agree on
        // where text is split and where it is joined.
        EXPECT_EQ (treeText (*ours), treeText (*framework));
    }
}

TEST (XmlReader, BuildsTheValueTreeTheFrameworkMakesOfItsElementTree)
{
    // The second text uses property names with the `base64:` prefix, whose conversion the value
    // tree reader must reproduce exactly as `fromXml` does.
    const char* const texts[] = {
        "<BRIMEL stateVersion=\"1\" presetName=\"W&#228;rme\"><PARAM id=\"gain\" value=\"1\"/>text<MIDI><CC cc=\"1\" "
        "param=\"gain\"/></MIDI><![CDATA[x]]></BRIMEL>",
        "<BRIMEL base64:blob=\"3.AAAA\" base64:bad=\"!\"/>",
    };
    for (const auto* text : texts)
    {
        EXPECT_EQ (testing_helpers::valueTreeFault (text, {}), "") << text;
        EXPECT_TRUE (keldor::readValueTree (text, {}).isValid()) << text;
    }

    // `id` and `base64:id` name one property twice in the same node. This value tree reader
    // refuses that, and `valueTreeFault` allows the refusal.
    EXPECT_FALSE (keldor::readValueTree ("<BRIMEL><PARAM id=\"x\" base64:id=\"3.AAAA\"/></BRIMEL>", {}).isValid())
        << "a property given twice";
    EXPECT_FALSE (keldor::readValueTree ("<BRIMEL><a>" + juce::String::repeatedString ("<b>", 300000), {}).isValid());
}

TEST (XmlReader, RefusesWhatItsRulesForbid)
{
    const juce::String opening ("<PROPERTIES><VALUE name=\"a\" val=\"1\">");
    const juce::String deep = juce::String::repeatedString ("<b>", 300000);

    // Every case must give `nullptr`. The cases cover each form of document type and entity,
    // numeric references that are out of range, too long or cut off, control characters, broken
    // attribute syntax, a second root, text after an instruction, inputs that once found faults,
    // and empty or blank text.
    const std::pair<const char*, juce::String> cases[] = {
        {"a document type", "<!DOCTYPE a><a/>"},
        {"an entity declaration", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>"},
        {"an external entity", "<!DOCTYPE a [<!ENTITY e SYSTEM \"/dev/zero\">]><a>&e;</a>"},
        {"a parameter entity", "<!DOCTYPE a [<!ENTITY % p SYSTEM \"/etc/passwd\"> %p;]><a/>"},
        {"an entity nobody declared", "<a b=\"&e;\"/>"},
        {"a predefined entity in capitals", "<a b=\"&AMP;\"/>"},
        {"a reference to no legal character", "<a b=\"&#0;\"/>"},
        {"a reference to a surrogate", "<a>&#xD800;</a>"},
        {"a reference of nine hex digits", "<a b=\"&#x000000030;\"/>"},
        {"a reference of thirteen decimal digits", "<a>&#0000000000048;</a>"},
        {"a reference cut off by the end", "<a>&#x"},
        {"a control character", "<a>\x01</a>"},
        {"an unquoted attribute", "<a b=1/>"},
        {"an attribute twice", "<a b=\"1\" b=\"2\"/>"},
        {"a second root", "<a/><b/>"},
        {"text after an instruction inside an element", "<a><?x?>b</a>"},
        {"text after an instruction and a comment", "<a><b><?x?><!--c--> t</b></a>"},
        {"a comment hidden in a closing tag", opening + "</VALUE <!-- ><VALUE name=\"b\" val=\"2\"><?x?>t</VALUE></PROPERTIES>"},
        {"CDATA hidden in a closing tag", opening + "</VALUE <![CDATA[ ><VALUE name=\"b\" val=\"2\"><?x?>t</VALUE></PROPERTIES>"},
        {"a comment hidden in a closing tag, then 300,000 open elements", opening + "</VALUE <!-- >" + deep},
        {"a comment hidden in a closing tag, then a cut reference", opening + "</VALUE <!-- > &#x"},
        {"300,000 open elements", "<a>" + deep},
        {"empty", ""},
        {"white space", " \n"},
    };

    for (const auto& [what, text] : cases)
        EXPECT_EQ (readXml (text, {}), nullptr) << what;
}

TEST (XmlReader, EveryLimitHoldsAtItsEdge)
{
    // `nested(8)` opens eight `a` elements and closes them, which is exactly `maxDepth`.
    const auto nested = [] (int depth)
    { return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth); };
    const auto attributes = [] (int count) { return "<a" + testing_helpers::manyAttributes (count) + "/>"; };
    const auto references = [] (int count) { return "<a b=\"" + juce::String::repeatedString ("&amp;", count) + "\"/>"; };
    const auto referencesInText = [] (int count) { return "<a>" + juce::String::repeatedString ("&#233;", count) + "</a>"; };

    XmlLimits limits;
    limits.maxBytes = 100000;
    limits.maxDepth = 8;
    // In the names case, one `a`, fifty `b` elements and fifty `c` attributes make 1 + 50 + 50 =
    // 101 names. The extra `<b/>` makes 102, so element and attribute names both count, once per
    // occurrence.
    limits.maxNames = 101;
    limits.maxAttributesPerElement = 60;
    limits.maxReferences = 50;
    // A value of 199 `x` plus one decoded `&amp;` is 200 bytes, which is accepted, while 200 `x`
    // plus the ampersand is 201. The text case shows that text split by a comment counts as one
    // value: 100 + 100 is accepted and 100 + 101 is refused.
    limits.maxValueBytes = 200;

    struct Case
    {
        const char* what;
        juce::String atTheLimit, overIt;
    };
    const Case cases[] = {
        {"nesting", nested (8), nested (9)},
        {"names", "<a>" + juce::String::repeatedString ("<b c=\"1\"/>", 50) + "</a>",
         "<a>" + juce::String::repeatedString ("<b c=\"1\"/>", 50) + "<b/></a>"},
        {"attributes of one element", attributes (60), attributes (61)},
        {"references in a value", references (50), references (51)},
        {"references in text", referencesInText (50), referencesInText (51)},
        {"bytes of a value", "<a b=\"" + juce::String::repeatedString ("x", 199) + "&amp;\"/>",
         "<a b=\"" + juce::String::repeatedString ("x", 200) + "&amp;\"/>"},
        {"bytes of a text", "<a>" + juce::String::repeatedString ("x", 100) + "<!-- c -->" + juce::String::repeatedString ("y", 100) + "</a>",
         "<a>" + juce::String::repeatedString ("x", 100) + "<!-- c -->" + juce::String::repeatedString ("y", 101) + "</a>"},
        {"bytes of a CDATA section", "<a><![CDATA[" + juce::String::repeatedString ("x", 200) + "]]></a>",
         "<a><![CDATA[" + juce::String::repeatedString ("x", 201) + "]]></a>"},
        {"size", testing_helpers::filledTo ("<a><!--@--></a>", 100000, 'x'),
         testing_helpers::filledTo ("<a><!--@--></a>", 100001, 'x')},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The plain reader must honour every limit in the same way, and it signals a refusal by
        // returning a text node.
        EXPECT_NE (readXml (c.atTheLimit, limits), nullptr);
        EXPECT_EQ (readXml (c.overIt, limits), nullptr);
        EXPECT_FALSE (keldor::readXmlNodes (c.atTheLimit, limits).isText());
        EXPECT_TRUE (keldor::readXmlNodes (c.overIt, limits).isText());
    }
}

TEST (XmlReader, WhatTheFrameworkWritesReadsBack)
{
    juce::XmlElement root ("PROPERTIES");
    auto* value = root.createNewChildElement ("VALUE");
    // The writer must escape the tab, line feed, carriage return, quote, ampersand and `<`, and it
    // must carry the non-ASCII characters, including one outside the basic plane. After that the
    // value must read back unchanged.
    value->setAttribute ("name", "tab\tline\nreturn\rquote\"amp&lt<" + juce::String::fromUTF8 ("\xc3\xa9\xf0\x9f\x8e\x9b"));
    // BEL and ESC cannot appear in XML, so `withXmlCharactersOnly` removes them before writing,
    // and `val` reads back as `bellescapeend`.
    value->setAttribute ("val", keldor::withXmlCharactersOnly (juce::String::fromUTF8 ("bell\x07" "escape\x1b" "end")));
    root.createNewChildElement ("VALUE")->addTextElement ("text & <more>");

    const auto again = readXml (root.toString(), {});
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (treeText (*again), treeText (root));
    EXPECT_EQ (again->getChildElement (0)->getStringAttribute ("val"), "bellescapeend");
}

TEST (XmlReader, PlainElementsReadAsTheFrameworksTreeAndWriteAsItsWriterDoes)
{
    const juce::String texts[] = {
        "<a b=\"1 &lt; 2 &amp; &quot;q&quot;\" c=\"tab&#9;line&#10;\"><c/>text &gt; more<d e=\"\"/></a>",
        "<a>caf\u00e9 &#x1F600;</a>",
        "<a><![CDATA[ <raw> & ]]></a>",
    };

    for (const auto& text : texts)
    {
        SCOPED_TRACE (text);
        const auto xml = readXml (text, {});
        const auto plain = keldor::readXmlNodes (text, {});
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (testing_helpers::treeText (plain), testing_helpers::treeText (*xml));
        // The plain tree must also write itself out exactly as the framework's single-line writer
        // does.
        EXPECT_EQ (plain.toString(), oneLine (*xml));
    }
}

TEST (XmlReader, KeepsOnlyCharactersXmlCanCarry)
{
    // The split literals end each hex escape before the next letter. C0 controls other than tab,
    // line feed and carriage return are removed, while DEL (0x7f) is kept. U+FFFE and U+FFFF are
    // removed, and U+10FFFF is kept.
    const std::pair<juce::String, juce::String> cases[] = {
        {"plain", "plain"},
        {juce::String::fromUTF8 ("a\x01" "b\x1f" "c\x7f"), juce::String::fromUTF8 ("abc\x7f")},
        {"tab\tline\nreturn\r", "tab\tline\nreturn\r"},
        {juce::String::charToString (0xfffe) + "x" + juce::String::charToString (0xffff), "x"},
        {juce::String::fromUTF8 ("\xf4\x8f\xbf\xbf"), juce::String::fromUTF8 ("\xf4\x8f\xbf\xbf")},
    };

    for (const auto& [text, legal] : cases)
    {
        EXPECT_EQ (keldor::withXmlCharactersOnly (text), legal) << text;
        juce::XmlElement element ("a");
        element.setAttribute ("b", keldor::withXmlCharactersOnly (text));
        // Whatever the function keeps must, once written as an attribute, be accepted by the
        // reader.
        EXPECT_NE (readXml (oneLine (element), {}), nullptr) << text;
    }
}
} // namespace
