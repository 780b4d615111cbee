#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace keldor
{

/** What one XML text from outside may ask of the reader. Every limit is checked while the text is
    read, so a text that breaks one is refused as soon as it does, whatever follows. */
struct XmlLimits
{
    /** The text's size in UTF-8 bytes. */
    juce::int64 maxBytes = 1024 * 1024;

    /** Elements open at once, the root included. The tree's own destructor and copy descend one
        call per level, so its depth must stay small whatever the text holds. */
    int maxDepth = 32;

    /** Elements and attributes together: each is a name the framework keeps in its shared pool of
        names, whose insertions cost the square of their number. */
    int maxNames = std::numeric_limits<int>::max();

    /** Attributes of one element: the framework's element adds an attribute by walking its list of
        attributes from the first, so one element's attributes cost the square of their number. */
    int maxAttributesPerElement = 4096;

    /** Entity and character references. A writer escapes only what it must, so a text made of
        references is no file of ours. */
    int maxReferences = std::numeric_limits<int>::max();

    /** UTF-8 bytes of one attribute value, or of one piece of text between markup. */
    int maxValueBytes = std::numeric_limits<int>::max();
};

/** An element as plain text, kept out of the framework's shared pool of names (whose insertions
    cost the square of the number of names): for files whose names mean nothing to the reader but
    the few it looks for. A text element has no name and holds its text. */
struct XmlNode
{
    juce::String name;
    std::vector<std::pair<juce::String, juce::String>> attributes;
    std::vector<XmlNode> children;
    juce::String text;

    bool isText() const { return name.isEmpty(); }

    /** The element on one line, escaped as the framework's writer escapes it. */
    juce::String toString() const;
};

/** The one reader of XML text from outside: settings files, host states and preset files.

    It reads only what is well-formed XML 1.0 and within the limits, with these rules besides: no
    document type declaration (so no entity of any kind but the five predefined ones; character
    references must name legal characters), and only names the framework's element accepts. Where
    the framework's own parser, which earlier versions read these files with, would hang on a text
    or read it as something else, the text is refused too, so that no file means one thing to one
    version and another to the next: text after a processing instruction inside an element, and
    character references of more than 8 hexadecimal or 12 decimal digits. White space before the
    XML declaration is passed over; any encoding the declaration names is read as UTF-8.

    It gives the tree the framework's own parser builds: attributes in document order, text (with
    line ends made "\n") as text elements, a text of white space only left out, each CDATA section
    as a text element of its own, comments dropped. The parser (expat) keeps its nesting on the
    heap, and the tree is built from a stack of open elements, so no call depth follows the input.

    Nothing for a text it refuses. */
std::unique_ptr<juce::XmlElement> readXml (const juce::String& text, const XmlLimits& limits);

/** The same text read by the same rules into the value tree the framework makes of that element
    tree (ValueTree::fromXml: text left out, "base64:" attributes decoded), built directly, in time
    that grows with the text's size alone for each element's attributes. A property given twice
    ("name" beside "base64:name") refuses the text. An invalid tree for a text it refuses. */
juce::ValueTree readValueTree (const juce::String& text, const XmlLimits& limits);

/** The same text read by the same rules into plain elements, none of whose names reach the
    framework's shared pool. An element without a name for a text it refuses. */
XmlNode readXmlNodes (const juce::String& text, const XmlLimits& limits);

/** The text with every character removed that XML cannot carry, not even as a reference (control
    characters other than tab, line feed and carriage return, and U+FFFE and U+FFFF): what a writer
    puts into a file the reader must read back. */
juce::String withXmlCharactersOnly (const juce::String& text);

} // namespace keldor
