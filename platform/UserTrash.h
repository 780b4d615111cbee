#pragma once

#include <juce_core/juce_core.h>

namespace keldor
{

/** Moves a file into the user's freedesktop Trash ($XDG_DATA_HOME/Trash or ~/.local/share/Trash),
    with the "info/NAME.trashinfo" record that lets desktop tools restore it where it was. */

/** The user's Trash folder (it holds "files" and "info"); it may not exist yet. */
juce::File userTrashFolder();

/** Moves the file into the Trash; false when it is no regular file or cannot be moved there,
    in which case the file stays where it was and nothing is left behind in the Trash. */
bool moveToUserTrash (const juce::File& file);

/** The percent-encoded path of a trashinfo "Path=" line. */
juce::String trashInfoPath (const juce::File& file);

} // namespace keldor
