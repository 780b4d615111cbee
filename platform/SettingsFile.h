#pragma once

#include "platform/XmlReader.h"

#include <juce_core/juce_core.h>

#include <map>

namespace halvik::settings
{

/** The settings file on disk, in the framework's XML properties format: a PROPERTIES root with one
    VALUE element per key, holding the value in its "val" attribute (or, as the framework writes a
    value that parses as XML, as its first child element).

    The file is read and written here rather than by juce::PropertiesFile, whose reader opens any
    kind of file (a FIFO blocks it for ever), reads any size, hands unchecked text to the XML parser
    and re-parses every value as XML on saving. */

/** What a settings file may hold, each far past anything the plug-in writes: ten keys, one more for
    each critical update announced, and short lists of preset keys (a file handed over from a session
    holds two entries per key). A file past one of them is read as unreadable. */
inline constexpr int maxKeys = 1000;

/** Lines of one value: a list holds one preset key a line. */
inline constexpr int maxListEntries = 10000;

/** UTF-8 bytes of one value, or of one piece of text in a value the framework stored as an element. */
inline constexpr int maxValueBytes = 512 * 1024;

/** The size of the file, read and written. Reading also refuses a file whose values the writer
    could not write back within it (its escaping makes one ">" four bytes, one '"' six), so every
    file that reads can be saved again. */
inline constexpr juce::int64 maxFileBytes = 2 * 1024 * 1024;

/** What the reader allows a settings file besides: nesting well past the file's own two levels (a
    value the framework stored as an element adds its own), and names (elements and attributes) for
    every key with room for such values. */
inline constexpr keldor::XmlLimits xmlLimits{maxFileBytes, 32, 8 * maxKeys, 64,
                                             std::numeric_limits<int>::max(), maxValueBytes};

struct StoredValues
{
    enum class Found
    {
        nothing,   // no file: every key has its default
        values,    // the file was read
        unreadable // a file is there but is not a readable settings file
    };

    Found found = Found::nothing;
    std::map<juce::String, juce::String> values;
};

/** Reads the file only when it is a regular file of at most maxFileBytes of UTF-8 whose XML is safe
    to parse, is a settings file within the limits above and could be written again; everything else
    is unreadable, never a blocked or endless read. No name in the file enters the framework's shared
    pool of names. */
StoredValues readStoredValues (const juce::File& file);

/** Writes every value as attribute text through the checked writer (keldor::replaceFileText): the
    file on disk is the old one or the new one, whole. Refuses values that would make a file the
    reader refuses (past maxKeys, maxListEntries, maxValueBytes or maxFileBytes). On failure the
    result says why, in words for the log. */
juce::Result writeStoredValues (const juce::File& file, const juce::StringPairArray& values);

/** How many names an unreadable file may be kept under beside the settings file. Once every one is
    taken, a further unreadable file stays where it is: keeping one never replaces another file. */
inline constexpr int maxDamagedCopies = 5;

/** The name of the n-th kept unreadable file (1 to maxDamagedCopies): "settings.damaged.xml", then
    "settings.damaged.2.xml" and so on. */
juce::File damagedCopyOf (const juce::File& file, int number = 1);

} // namespace halvik::settings
