#pragma once

#include <juce_core/juce_core.h>

namespace keldor
{

/** What the framework's XML parser will spend on a text, counted in one pass before it runs, so a
    reader can refuse a text whose cost would grow faster than its size. */
struct XmlWorkload
{
    /** Element starts: the parser descends one call per nested element. */
    int elements = 0;

    /** Attributes: the parser keeps every attribute name in one shared pool, a sorted array whose
        insertions cost the square of the number of distinct names. */
    int attributes = 0;

    /** Bytes copied while building attribute values: the parser appends each piece of a value (a
        run of plain text, or one reference) to a string that grows by exactly what is appended,
        copying all of it each time; so a value costs about its length times its number of pieces. */
    juce::int64 valueCopies = 0;
};

/** The most bytes a reader lets the parser copy while building attribute values: tens of
    milliseconds. A description of a few thousand characters that the writer escaped one by one
    (as it does every character outside ASCII) costs a few megabytes. */
inline constexpr juce::int64 maxXmlValueCopies = 256 * 1024 * 1024;

/** The workload of an XML text, in one pass over it. */
XmlWorkload measureXmlWorkload (const juce::String& xmlText);

} // namespace keldor
