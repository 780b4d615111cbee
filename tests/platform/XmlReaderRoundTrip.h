#pragma once

// What every tree the reader accepts must survive: written by the framework's writer (as every file
// and state of ours is written) and read again, it is the same tree. Shared by the fuzz test in the
// suite and the libFuzzer target.

#include "platform/XmlReader.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <set>

namespace testing_helpers
{
/** The tree in a form two readings of one document share: attributes in order, and text as the
    writer can give it back. The writer joins neighbouring text elements (a CDATA section is written
    as escaped text) and a text of white space only reads as nothing, so text is compared joined,
    without such runs; and a carriage return in text is written as itself, so that a line end of
    either kind reads as one line feed. */
inline juce::String comparableTree (const juce::XmlElement& xml)
{
    juce::String out = "<" + xml.getTagName();
    for (int i = 0; i < xml.getNumAttributes(); ++i)
        out << " " << xml.getAttributeName (i) << "=" << xml.getAttributeValue (i).quoted();
    out << ">";

    juce::String text;
    const auto flushText = [&]
    {
        if (text.containsNonWhitespaceChars())
            out << "[" << text.replace ("\r\n", "\n").replace ("\r", "\n") << "]";
        text.clear();
    };

    for (const auto* child : xml.getChildIterator())
    {
        if (child->isTextElement())
        {
            text << child->getText();
            continue;
        }
        flushText();
        out << comparableTree (*child);
    }
    flushText();
    return out + "</" + xml.getTagName() + ">";
}

/** Empty when the tree reads back the same after the framework's writer wrote it, else what differs. */
inline juce::String roundTripFault (const juce::XmlElement& tree)
{
    // The writer escapes, so the text it writes may be longer and hold more references than the
    // text the tree was read from; nesting and names stay as they were.
    keldor::XmlLimits generous;
    generous.maxBytes = std::numeric_limits<int>::max();

    const auto written = tree.toString();
    const auto again = keldor::readXml (written, generous);
    if (again == nullptr)
        return "the written text is refused: " + written;

    const auto before = comparableTree (tree), after = comparableTree (*again);
    return before == after ? juce::String() : "read back differently:\n" + before + "\n" + after;
}

/** True when a tree holds a property name twice in one node (the framework's conversion keeps both
    of "name" and a decoded "base64:name"). */
inline bool hasRepeatedProperty (const juce::ValueTree& tree)
{
    std::set<juce::String> names;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        if (!names.insert (tree.getPropertyName (i).toString()).second)
            return true;
    for (const auto& child : tree)
        if (hasRepeatedProperty (child))
            return true;
    return false;
}

/** Empty when the value tree the reader builds directly is the one the framework makes of its
    element tree, else what differs: the same text refused by both, or read alike, or refused by
    the value tree reader only for a property given twice. */
inline juce::String valueTreeFault (const juce::String& text, const keldor::XmlLimits& limits)
{
    const auto xml = keldor::readXml (text, limits);
    const auto tree = keldor::readValueTree (text, limits);
    if (xml == nullptr)
        return tree.isValid() ? "the value tree reader accepts what the element reader refuses" : juce::String();

    const auto converted = juce::ValueTree::fromXml (*xml);
    if (!tree.isValid())
        return hasRepeatedProperty (converted) ? juce::String() : "the value tree reader refuses a sound tree";

    return tree.isEquivalentTo (converted) ? juce::String()
                                           : "the value trees differ:\n" + tree.toXmlString() + "\n" + converted.toXmlString();
}
/** Element and plain trees alike: text as its text in brackets, elements with their attributes. */
inline juce::String treeText (const juce::XmlElement& xml)
{
    if (xml.isTextElement())
        return "[" + xml.getText() + "]";

    juce::String out = "<" + xml.getTagName();
    for (int i = 0; i < xml.getNumAttributes(); ++i)
        out << " " << xml.getAttributeName (i) << "=" << xml.getAttributeValue (i).quoted();
    out << ">";
    for (const auto* child : xml.getChildIterator())
        out << treeText (*child);
    return out + "</" + xml.getTagName() + ">";
}

inline juce::String treeText (const keldor::XmlNode& node)
{
    if (node.isText())
        return "[" + node.text + "]";

    juce::String out = "<" + node.name;
    for (const auto& [name, value] : node.attributes)
        out << " " << name << "=" << value.quoted();
    out << ">";
    for (const auto& child : node.children)
        out << treeText (child);
    return out + "</" + node.name + ">";
}

/** Empty when the plain reader refuses what the element reader refuses and reads the rest into the
    same tree, else what differs. */
inline juce::String plainTreeFault (const juce::String& text, const keldor::XmlLimits& limits)
{
    const auto xml = keldor::readXml (text, limits);
    const auto plain = keldor::readXmlNodes (text, limits);
    if (xml == nullptr)
        return plain.isText() ? juce::String() : "the plain reader accepts what the element reader refuses";
    if (plain.isText())
        return "the plain reader refuses a sound tree";

    const auto before = treeText (*xml), after = treeText (plain);
    return before == after ? juce::String() : "the plain tree differs:\n" + before + "\n" + after;
}
} // namespace testing_helpers
