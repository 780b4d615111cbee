#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace keldor::presets
{

/** Category, tags and description that travel with a preset.
    Tags are lower-case, free of repeats and kept in the order they first appeared. */
struct PresetMeta
{
    juce::String category{"User"};
    juce::StringArray tags;
    juce::String description;
};

/** One preset as it lives in a ".brimel" file: its name, its meta and its values,
    each value in the parameter's own units and keyed by the parameter identifier. */
struct PresetRecord
{
    juce::String name;
    PresetMeta meta;
    juce::NamedValueSet values;
};

/** The tag of the root element of every preset file. */
inline constexpr const char* presetRootTag = "BRIMELPRESET";

/** The extension of every preset file, exactly as the library lists it. */
inline constexpr const char* presetExtension = ".brimel";

/** A preset file larger than this is not a preset file; reading refuses it unread. */
inline constexpr juce::int64 maxPresetFileBytes = 1024 * 1024;

/** A preset file with more attributes than this is not a preset file (ours have about twenty);
    reading refuses it as soon as the reader meets one attribute more. */
inline constexpr int maxPresetAttributes = 1000;

/** True for the four attribute names that hold a preset's name and meta (case-sensitive). */
bool isMetaKey (const juce::String& name);

/** Normalised tags of a text: split at commas and semicolons (quoted text stays whole),
    each trimmed, stripped of leading '#', lower-cased; empty ones and repeats dropped. */
juce::StringArray parseTags (const juce::String& text);

/** The file's name without the extension, the name of the preset it holds when the file names
    none; empty for a file named only the extension (".brimel"), which is no preset file: reading
    refuses it and writing never makes one. */
juce::String presetStem (const juce::File& file);

/** Writes the record as a preset file, replacing an existing one only when the whole
    new file was written. The folder must exist. A failure is logged, and its result says why. */
juce::Result write (const juce::File& file, const PresetRecord& record);

/** Reads a preset file. Anything that is not a readable, regular, small, well-formed
    preset document without a document type declaration gives nothing; so does a text that would
    cost the framework's parser more than its size (too many attributes or elements, a value of
    too many pieces). Reading costs time in proportion to the size of the file. */
std::optional<PresetRecord> read (const juce::File& file);

/** Parses the text of a preset file; the file name gives the name when the text holds none.
    This is the whole reader behind read(), kept apart so that it can be driven with any text. */
std::optional<PresetRecord> parse (const juce::String& text, const juce::String& nameFromFile);

} // namespace keldor::presets
