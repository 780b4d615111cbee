#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace halvik::log
{

/** The product's plain-text log beside the settings file, rotated at 1 MiB with two
    predecessors kept, and the support lines the editor copies for a bug report. */

/** Above this many bytes the current log is rotated before the next line is written. */
inline constexpr juce::int64 maxLogBytes = 0x100000;

/** While the rotation lock cannot be taken, lines are appended up to this size and then dropped,
    so the log stays bounded also when no process can ever rotate it. */
inline constexpr juce::int64 unrotatedLogBytes = 2 * maxLogBytes;

/** settings folder + "logs". */
juce::File logsFolder();

/** logsFolder() + "brimel.log". */
juce::File logFile();

/** The name of the n-th predecessor: "brimel.<n>.log". */
juce::String rotatedName (int n);

/** The line written for message at this local time: "YYYY-MM-DD hh:mm:ss message\n", with every
    carriage return and line feed of the message replaced by a space. */
juce::String formatLine (const juce::String& message, juce::Time time);

/** Appends one whole line, rotating first when the file would grow past maxLogBytes. Every process
    rotates and appends under one cross-process lock ("brimel.log.lock" in the logs folder); when
    that cannot be taken the line is appended without rotating, up to unrotatedLogBytes. Only a
    regular file is appended to, never one reached through a symbolic link.
    Safe from any thread except the audio thread (it takes locks and writes a file);
    failures drop the line silently. */
void write (const juce::String& message);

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
