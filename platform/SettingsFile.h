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

/** A settings file holds a few switches and short lists; anything larger is not one. */
inline constexpr juce::int64 maxFileBytes = 1024 * 1024;

/** What the reader allows a settings file: its size, and nesting well past the file's own two levels
    (a value the framework stored as an element adds its own). */
inline constexpr keldor::XmlLimits xmlLimits{maxFileBytes, 32};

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
    to parse and is a settings file; everything else is unreadable, never a blocked or endless read. */
StoredValues readStoredValues (const juce::File& file);

/** Writes every value as attribute text through the checked writer (keldor::replaceFileText): the
    file on disk is the old one or the new one, whole. Refuses values that would make the file larger
    than maxFileBytes. On failure the result says why, in words for the log. */
juce::Result writeStoredValues (const juce::File& file, const juce::StringPairArray& values);

/** How many unreadable files are kept beside the settings file; past that, the last copy is the
    latest unreadable file and the older ones stay. */
inline constexpr int maxDamagedCopies = 5;

/** The name of the n-th kept unreadable file (1 to maxDamagedCopies): "settings.damaged.xml", then
    "settings.damaged.2.xml" and so on. */
juce::File damagedCopyOf (const juce::File& file, int number = 1);

} // namespace halvik::settings
