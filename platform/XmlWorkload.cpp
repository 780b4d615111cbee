#include "platform/XmlWorkload.h"

namespace keldor
{

namespace
{
    bool startsName (juce::juce_wchar c)
    {
        return juce::CharacterFunctions::isLetter (c) || c == '_' || c == ':' || c > 127;
    }

    using Pointer = juce::String::CharPointerType;

    /** Skips a quoted value (p is just past its opening quote) and returns the bytes the parser
        copies while building it: at the end of each piece, everything read so far. */
    juce::int64 skipQuotedValue (Pointer& p, juce::juce_wchar quote)
    {
        const auto* start = p.getAddress();
        const auto readSoFar = [&] { return (juce::int64) (p.getAddress() - start); };
        juce::int64 copies = 0;
        bool inRun = false;

        while (!p.isEmpty() && *p != quote)
        {
            if (*p != '&')
            {
                inRun = true;
                ++p;
                continue;
            }

            if (inRun)
                copies += readSoFar();

            inRun = false;

            while (!p.isEmpty() && *p != ';' && *p != quote)
                ++p;

            if (*p == ';')
                ++p;

            copies += readSoFar();
        }

        if (inRun)
            copies += readSoFar();

        if (!p.isEmpty())
            ++p;

        return copies;
    }
} // namespace

XmlWorkload measureXmlWorkload (const juce::String& xmlText)
{
    XmlWorkload work;

    for (auto p = xmlText.getCharPointer(); !p.isEmpty();)
    {
        if (p.getAndAdvance() != '<' || !startsName (*p))
            continue;

        ++work.elements;

        // Up to the end of the tag: each '=' outside a quoted value starts an attribute.
        while (!p.isEmpty())
        {
            const auto c = p.getAndAdvance();

            if (c == '>')
                break;

            if (c == '=')
                ++work.attributes;
            else if (c == '"' || c == '\'')
                work.valueCopies += skipQuotedValue (p, c);
        }
    }

    return work;
}

} // namespace keldor
