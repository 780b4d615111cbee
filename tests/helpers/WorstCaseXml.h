#pragma once

#include <juce_core/juce_core.h>

namespace testing_helpers
{

/** Our host-state envelope around any text, as hosts store it: "VC2!", the text's length in
    bytes, the UTF-8 text and a zero byte. */
inline juce::MemoryBlock stateEnvelope (const juce::String& xml)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write ("VC2!", 4);
    out.writeInt ((int) xml.getNumBytesAsUTF8());
    out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    out.writeByte (0);
    out.flush();
    return block;
}

/** numAttributes attributes (` a0xxxx="1"`, eleven bytes each) of distinct names, in descending
    order: the costliest order for the framework's name pool, which keeps its names in one sorted
    array. Written to a stream, since appending to a String one piece at a time costs the square of
    its length. */
inline juce::String manyAttributes (int numAttributes)
{
    juce::MemoryOutputStream out;
    for (int i = numAttributes; --i >= 0;)
        out << " a" << juce::String::toHexString (i).paddedLeft ('0', 5) << "=\"1\"";
    return out.toString();
}

/** The text made exactly totalBytes long (in UTF-8) by putting filler copies of a one-byte
    character where the text has the marker "@", which it must hold once. */
inline juce::String filledTo (const juce::String& text, juce::int64 totalBytes, char filler)
{
    const auto missing = totalBytes - (juce::int64) text.getNumBytesAsUTF8() + 1;
    jassert (missing >= 0 && text.containsChar ('@'));
    return text.replace ("@", juce::String::repeatedString (juce::String::charToString (filler), (int) missing));
}

/** A settings file of the framework's format of a mebibyte: some hundred lists and switches (well
    within the reader's limit on keys), with the line feeds and characters outside ASCII its writer
    escapes. */
inline juce::String settingsFileOfAMebibyte()
{
    juce::MemoryOutputStream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";
    for (int i = 0; out.getDataSize() < 1024 * 1024 - 2000; ++i)
    {
        out << "  <VALUE name=\"key" << i << "\" val=\"";
        for (int entry = 0; entry < 40; ++entry)
            out << "U:Lead Vox " << entry << "&#10;F:Vocal - Smooth Lead&#10;U:W&#228;rme Bus&#10;";
        out << "\"/>\n";
    }
    out << "</PROPERTIES>\n";
    return out.toString();
}

/** count empty elements of distinct names of three characters (`<aB9/>`, six bytes each, so that
    172,000 fit in a mebibyte), in descending order, as manyAttributes gives its names. */
inline juce::String manyElementNames (int count)
{
    static constexpr char first[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static constexpr char body[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.";
    constexpr int bodies = (int) sizeof (body) - 1;
    juce::MemoryOutputStream out;
    for (int i = count; --i >= 0;)
        out << '<' << first[i / (bodies * bodies) % 52] << body[i / bodies % bodies] << body[i % bodies] << "/>";
    return out.toString();
}

/** A settings or hand-over file of the framework's format holding count keys (31,000 in less than
    a mebibyte). */
inline juce::String settingsFileOfKeys (int count)
{
    juce::MemoryOutputStream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";
    for (int i = 0; i < count; ++i)
        out << "<VALUE name=\"k" << i << "\" val=\"v\"/>\n";
    out << "</PROPERTIES>\n";
    return out.toString();
}

/** A list value of count preset keys ("U:", the number and tail), as it is written in a file:
    entries joined by an escaped line feed. */
inline juce::String escapedListOf (int count, const juce::String& tail)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < count; ++i)
        out << (i > 0 ? "&#10;" : "") << "U:" << i << tail;
    return out.toString();
}

} // namespace testing_helpers
