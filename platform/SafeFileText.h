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

/** Moves a file or anything else in its place over target by renaming it, never by copying:
    a copy would open it, and a FIFO or device can block an open for ever. */
bool replaceByRenaming (const juce::File& source, const juce::File& target);

/** Moves a file to target by renaming it only while nothing lies at target, also when another
    process makes target at that moment: it never replaces anything. False when it did not move
    (errno says EEXIST when target was taken). */
bool moveWithoutReplacing (const juce::File& source, const juce::File& target);

/** True when the path leads (through symbolic links) to a regular file: not a folder,
    FIFO, socket or device. */
bool isRegularFile (const juce::File& file);

/** The file a path finally leads to through symbolic links (also when that file does not exist
    yet); the path itself when it is no link. */
juce::File linkTarget (const juce::File& file);

/** True when a file exists that its owner has made read-only, or that this process may not write. */
bool isReadOnly (const juce::File& file);

/** Makes a folder and its parents; true when it is a folder afterwards, whoever made it. The
    framework's creation gives up at the first level that another process made a moment before
    (and makes none below it): processes that start together must not take that for a failure. */
bool makeFolder (const juce::File& folder);

/** Replaces a file's content with text (UTF-8) only once all of it is on disk: it is written to
    a hidden temporary sibling that no listing of the folder shows, flushed, then moved over the
    file, so a reader sees the old file or the new one, never a part, also when the disk takes only
    part of the bytes (a full disk). The one writer of every file the plug-in replaces.
    A file reached through symbolic links is replaced where the links lead (the temporary file lies
    beside it), so the links stay, but only when they lead to a regular file or to nothing yet: a
    device, FIFO, socket or folder there, or links that never end, are left as they are. A file that
    exists keeps its permissions, and a read-only one is left alone. The folder must exist. On failure nothing is left behind and the result says which
    step failed and why, in words for the log. */
juce::Result replaceFileText (const juce::File& file, const juce::String& text);

} // namespace keldor
