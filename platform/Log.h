#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace halvik::log
{

/** The product's plain-text log beside the settings file, rotated at 1 MiB with two
    predecessors kept, and the support lines the editor copies for a bug report. */

/** Above this many bytes the current log is rotated before the next line is written. */
inline constexpr juce::int64 maxLogBytes = 0x100000;

/** Lines that cannot get the rotation lock in time wait in memory, up to this many bytes, for this
    process's next write that gets it; past that they are counted, and the count is logged in their
    place as one line. */
inline constexpr size_t maxWaitingBytes = 256 * 1024;

/** Lines that still cannot get the rotation lock at the settings' timer or at unload are handed
    over in a file of their own in the logs folder ("brimel.pending-*.log"), which the next write
    under the lock, in any process, appends before its own lines; beyond this many such files they
    are dropped. */
inline constexpr int maxHandedOverLogs = 8;

/** The most a hand-over log holds: the lines that waited and the line that counts the dropped
    ones. One write takes in at most maxHandedOverLogs of them, oldest first; a larger one, or one
    that is not UTF-8, was not left by a writer and is kept aside as "brimel.damaged-*.log". */
inline constexpr juce::int64 maxHandedOverLogBytes = (juce::int64) maxWaitingBytes + 1024;

/** settings folder + "logs". */
juce::File logsFolder();

/** logsFolder() + "brimel.log". */
juce::File logFile();

/** The name of the n-th predecessor: "brimel.<n>.log". */
juce::String rotatedName (int n);

/** The line written for message at this local time: "YYYY-MM-DD hh:mm:ss message\n", with every
    carriage return and line feed of the message replaced by a space and the user information of
    every address dropped (see withoutUserInformation). */
juce::String formatLine (const juce::String& message, juce::Time time);

/** The text with the user name and password of every address in it dropped:
    "https://al:secret@host/x" reads "https://host/x". Logs get attached to support requests.
    Parsers differ in where a password ends (a space, '/', '?', '#' or '\\' may be part of it), so
    everything from the first address's authority through the last '@' of the text goes: more
    than the user information where the text is unusual, never less. Linear in the text. */
juce::String withoutUserInformation (const juce::String& text);

/** An address as the log may show it: its scheme, host, port and path only, whatever its query
    and fragment hold (they may carry tokens and '@'), and never its user information:
    "https://al:pw@host:8080/u.json?user=al@example.com&key=1" reads "https://host:8080/u.json".
    The authority ends at the first '/', '?', '#' or backslash and its user information at the last
    '@' within it; where that leaves no host, a password holding one of those characters cut the
    authority short, and the user information runs through the first '@' that a host follows.
    An '@' of the path is written "%40", so the line's own filter leaves the host alone. */
juce::String loggedAddress (const juce::String& address);

/** Appends one whole line, rotating first when the file would grow past maxLogBytes. Every process
    rotates and appends under one cross-process lock ("brimel.log.lock" in the logs folder), and
    opens the log by its name only while it holds that lock, so a line never lands in a file that
    another process has rotated away. A line that cannot get the lock within
    settings::lockTimeoutMs waits in memory (see maxWaitingBytes) and is written, in this process's
    order, by its next write that gets the lock, or handed over by writeWaitingLines() or at unload. While the
    lock cannot be used at all (something else lies in its place) no process can rotate: lines
    are appended while the file stays within maxLogBytes, and dropped after that. Only a regular
    file is appended to, never one reached through a symbolic link.
    Safe from any thread except the audio thread (it takes locks and writes a file); a caller waits
    for the lock no longer than settings::lockTimeoutMs, and failures drop the line silently. */
void write (const juce::String& message);

/** Writes the lines waiting for the rotation lock when it is free at once, and hands them over
    (see maxHandedOverLogs) while another process holds it. The settings' timer on the message
    thread calls it, so that the lines of a process that writes no more reach the disk. */
void writeWaitingLines();

//==============================================================================
/** The build number the support lines and the log's start lines carry. */
inline constexpr int buildNumber = 29;

/** Product, host, OS, CPU and memory, audio state and bus layout, one line each. */
juce::StringArray systemInfoLines (const juce::AudioProcessor& processor, int build);

/** The first two support lines: "BRIMEL 1.0.2 (build ...)" and "Host: ...". */
juce::String productLine (const juce::AudioProcessor& processor, int build);
juce::String hostLine();

//==============================================================================
/** What the log says when an instance starts: "Start: " + product line + "; " + host line. */
juce::String startLine (const juce::AudioProcessor& processor);

/** What the log says when an instance is prepared: "Prepare: <rate> Hz, block <size>". */
juce::String prepareLine (double sampleRate, int blockSize);

/** "Settings: " and "Log: " with the abbreviated paths of the settings folder and the log file. */
juce::StringArray pathLines();

/** The plug-in format the processor runs in ("VST3", ...); the CLAP module's is "CLAP". */
juce::String wrapperName (const juce::AudioProcessor& processor);

/** Shortens a path for support text so it carries no user name: a path inside the application-data
    folder, the documents folder or the home folder starts with "~/..." (or "$XDG_CONFIG_HOME",
    "$XDG_DOCUMENTS_DIR" when those lie outside home); any other path gives its file name only. */
juce::String abbreviatePath (const juce::String& fullPath);

} // namespace halvik::log
