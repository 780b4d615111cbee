#pragma once

// What every tree the reader accepts must survive: written by the framework's writer (as every file
// and state of ours is written) and read again, it is the same tree. Shared by the fuzz test in the
// suite and the libFuzzer target.

#include "platform/XmlReader.h"

#include <juce_core/juce_core.h>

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
} // namespace testing_helpers
