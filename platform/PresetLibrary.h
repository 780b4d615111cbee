#pragma once

#include "platform/PresetFile.h"

namespace keldor::presets
{

/** The user's own presets: one ".brimel" file per preset, directly inside one folder under the
    user's Documents folder. Nothing is cached; every call looks at the disk afresh, and no call
    reads, writes or removes anything outside that folder (besides moving a deleted preset to the Trash). */

/** Results of saveUser(). */
enum SaveResult
{
    saved = 0,
    alreadyExists = 1,
    illegalName = 2,
    cannotWrite = 3
};

/** Documents/"Halvik DSP"/"BRIMEL"/"Presets"; computed on every call, created only by a save. */
juce::File userFolder();

/** True for exactly the names userFile() gives a file for: the names a user preset can have,
    also a name from outside the folder (a session, a list) that is to stand for one. */
bool isUserPresetName (const juce::String& name);

/** The file of the user preset called name: NAME.brimel directly inside the user folder, for any
    name that is one file-name component without control characters, also one that is not its
    own legal form ("Vox #2", " Lead"), as a file named by hand may be. A name that could reach
    outside the folder (holding a separator) or break the preset lists (a control character)
    gives an empty File, which every operation treats as missing. */
juce::File userFile (const juce::String& name);

/** True for a regular file named exactly NAME.brimel directly inside the user folder, for every
    NAME that userFile() accepts: exactly the files that listUserFiles() shows and the operations
    act on. */
bool isUserFile (const juce::File& file);

/** The library's files, sorted with compareFileNames. */
juce::Array<juce::File> listUserFiles();

/** Natural order of file names ignoring case (Vocal 2 before Vocal 10); exact order breaks ties. */
bool compareFileNames (const juce::File& a, const juce::File& b);

/** A legal file-name stem for a preset name, or "" when the name cannot be used: trimmed, without
    characters file names may not hold or control characters, short enough for the file system,
    without trailing full stops, and not a reserved device name. */
juce::String legalName (const juce::String& name);

/** Saves the record as a user preset: over the file of that exact name when it is already in the
    folder, else under the name's legal form; savedName is set only on saved. */
int saveUser (const PresetRecord& record, bool overwrite, juce::String& savedName);

/** Gives a user preset a new name; the new legal name (the old name itself when it is given
    unchanged), or "" when nothing was renamed. Never replaces another preset, also when the
    names differ only in letter case. */
juce::String renameUser (const juce::String& oldName, const juce::String& newName);

/** Moves a user preset to the Trash (deletes it when that is impossible) and drops it from the lists. */
bool deleteUser (const juce::String& name);

/** Replaces the meta of a user preset, keeping its name and values. */
bool updateMeta (const juce::String& name, const PresetMeta& meta);

} // namespace keldor::presets
