#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace keldor
{

/** Reads a small regular file whole into text, refusing anything else: folders, FIFOs and
    devices (which could block or never end) and files above maxBytes are never read. */
std::optional<juce::String> readRegularFileText (const juce::File& file, juce::int64 maxBytes);

/** The text of UTF-8 bytes (a leading byte-order mark is dropped); nothing for bytes that are
    not valid UTF-8, which the framework's string conversions must never see. */
std::optional<juce::String> textFromUtf8 (const void* data, size_t numBytes);

/** True when an '&' of XML text does not start a reference that ends with ';' within a few
    characters. Well-formed XML never has one, and the framework's parser reads past the end of
    the text on a reference that the end of the text cuts off ("...&#x"). */
bool hasUnterminatedReference (const juce::String& xmlText);

/** True when XML text holds what the framework's parser must never see: a document type
    declaration (entities can pull in files, devices or exponentially growing text), a processing
    instruction after the leading declaration (the parser can loop forever on one inside an element),
    any other "<!" than a comment or CDATA, a malformed opening tag (the parser can loop on attributes
    it cannot read), or elements nested deeper than deepestNesting (one call of the parser per level,
    so a small text of opening tags would exhaust the stack). */
bool isUnsafeXml (const juce::String& xmlText, int deepestNesting);

/** Moves a file or anything else in its place over target by renaming it, never by copying:
    a copy would open it, and a FIFO or device can block an open for ever. */
bool replaceByRenaming (const juce::File& source, const juce::File& target);

/** True when the path leads (through symbolic links) to a regular file: not a folder,
    FIFO, socket or device. */
bool isRegularFile (const juce::File& file);

/** Replaces a file's content with text (UTF-8) only once all of it is on disk: it is written to
    a hidden temporary sibling that no listing of the folder shows, flushed, then moved over the
    file, so a reader sees the old file or the new one, never a part, also when the disk takes only
    part of the bytes (a full disk). The folder must exist. On failure nothing is left behind and
    the result says which step failed and why, in words for the log. */
juce::Result replaceFileText (const juce::File& file, const juce::String& text);

} // namespace keldor
