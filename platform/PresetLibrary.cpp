#include "platform/PresetLibrary.h"

#include "platform/Log.h"
#include "platform/PresetLists.h"
#include "platform/SafeFileText.h"
#include "platform/UserTrash.h"

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace keldor::presets
{

namespace
{
    // The longest stem whose file and whose temporary sibling (stem + "_temp" + 8 hex digits,
    // written first and then moved into place) both stay within the usual 255-byte name limit.
    constexpr int maxStemBytes = 255 - 5 - 8 - 7;

    const juce::StringArray& reservedDeviceNames()
    {
        static const juce::StringArray names{"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",
                                             "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                                             "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
        return names;
    }

    juce::String withoutControlCharacters (const juce::String& text)
    {
        juce::String result;

        for (auto p = text.getCharPointer(); !p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            if (c >= 0x20 && (c < 0x7f || c > 0x9f))
                result << juce::String::charToString (c);
        }

        return result;
    }

    juce::String withinBytes (const juce::String& text, int maxBytes)
    {
        auto result = text;

        while ((int) result.getNumBytesAsUTF8() > maxBytes)
            result = result.dropLastCharacters (1);

        return result;
    }

    // Joined by hand: getChildFile() would follow "../" and read a leading '~' as a home folder.
    juce::File fileInUserFolder (const juce::String& stem)
    {
        return juce::File (userFolder().getFullPathName() + juce::File::getSeparatorString() + stem + presetExtension);
    }

    juce::String userKey (const juce::String& name)
    {
        return presetKey (true, name);
    }

#if JUCE_LINUX || JUCE_BSD
    bool isSameFile (const juce::File& a, const juce::File& b)
    {
        struct stat infoA
        {
        }, infoB{};
        return ::stat (a.getFullPathName().toRawUTF8(), &infoA) == 0 &&
               ::stat (b.getFullPathName().toRawUTF8(), &infoB) == 0 && infoA.st_dev == infoB.st_dev &&
               infoA.st_ino == infoB.st_ino;
    }

    // A rename that never replaces a file that appeared at the target in the meantime
    // (File::moveFileTo deletes an existing target first).
    bool moveWithoutReplacing (const juce::File& from, const juce::File& to)
    {
        const auto source = from.getFullPathName().toRawUTF8();
        const auto target = to.getFullPathName().toRawUTF8();

        if (::renameat2 (AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
            return true;

        if (errno != EINVAL && errno != ENOSYS)
            return false;

        // File systems without the flag: fall back to checking first.
        return !to.exists() && ::rename (source, target) == 0;
    }

    // On a file system that ignores letter case, "bass" already exists as "Bass" itself:
    // renaming onto it only changes the letter case of the one file.
    bool changeLetterCase (const juce::File& from, const juce::File& to)
    {
        return ::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
    }
#else
    bool isSameFile (const juce::File& a, const juce::File& b)
    {
        return a == b;
    }

    bool moveWithoutReplacing (const juce::File& from, const juce::File& to)
    {
        return !to.exists() && from.moveFileTo (to);
    }

    bool changeLetterCase (const juce::File& from, const juce::File& to)
    {
        return from.moveFileTo (to);
    }
#endif

    // Exactly the files fileInUserFolder gives: a file named only ".brimel" has no stem, and taking
    // all of its name for one would make every operation on it act on ".brimel.brimel".
    bool isUserFileIn (const juce::File& folder, const juce::File& file)
    {
        const auto stem = presetStem (file);
        return file.getFileName() == stem + presetExtension &&
               file.getParentDirectory().getFullPathName() == folder.getFullPathName() && isUserPresetName (stem) &&
               isRegularFile (file);
    }

    void logFailure (const juce::String& what, const juce::File& file)
    {
        halvik::log::write (what + ": " + halvik::log::abbreviatePath (file.getFullPathName()));
    }
} // namespace

juce::File userFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("Halvik DSP")
        .getChildFile ("BRIMEL")
        .getChildFile ("Presets");
}

bool isUserPresetName (const juce::String& name)
{
    // One file-name component (no separator), and no control character, which would break the
    // "\n"-joined preset lists. Any other character is harmless in a name read from the folder
    // itself ("Vox #2", "Drums, room", a leading space or '~'): the file is joined by hand.
    if (name.isEmpty())
        return false;

    for (auto p = name.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c == '/' || c == (juce::juce_wchar) juce::File::getSeparatorChar() || c < 0x20 || (c >= 0x7f && c <= 0x9f))
            return false;
    }

    return true;
}

juce::File userFile (const juce::String& name)
{
    if (!isUserPresetName (name))
        return {};

    return fileInUserFolder (name);
}

bool isUserFile (const juce::File& file)
{
    return isUserFileIn (userFolder(), file);
}

juce::Array<juce::File> listUserFiles()
{
    const auto folder = userFolder();
    juce::Array<juce::File> files;

    // The framework's wildcard ignores letter case; the exact extension is checked by isUserFileIn.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
        if (isUserFileIn (folder, file))
            files.add (file);

    std::sort (files.begin(), files.end(), compareFileNames);
    return files;
}

bool compareFileNames (const juce::File& a, const juce::File& b)
{
    const auto nameA = a.getFileName();
    const auto nameB = b.getFileName();
    const auto order = nameA.compareNatural (nameB, false);
    return order != 0 ? order < 0 : nameA.compare (nameB) < 0;
}

juce::String legalName (const juce::String& name)
{
    auto result = juce::File::createLegalFileName (withoutControlCharacters (name).trim()).trim();
    result = withinBytes (result, maxStemBytes).trim();

    while (result.isNotEmpty() && result.endsWithChar ('.'))
        result = result.dropLastCharacters (1).trimEnd();

    if (reservedDeviceNames().contains (result, true))
        return {};

    return result;
}

int saveUser (const PresetRecord& record, bool overwrite, juce::String& savedName)
{
    // The name of a preset already in the folder stands for that file, even when it is not its
    // own legal form ("Vox #2" saved over keeps its file); any other name is made legal.
    const auto name = isRegularFile (userFile (record.name)) ? record.name : legalName (record.name);

    if (name.isEmpty())
        return illegalName;

    const auto folder = userFolder();

    if (!makeFolder (folder))
    {
        logFailure ("Preset folder could not be created", folder);
        return cannotWrite;
    }

    const auto file = fileInUserFolder (name);

    if (file.exists() && !overwrite)
        return alreadyExists;

    auto copy = record;
    copy.name = name;

    if (!write (file, copy))
        return cannotWrite;

    savedName = name;
    return saved;
}

juce::String renameUser (const juce::String& oldName, const juce::String& newName)
{
    // Confirming the old name unchanged keeps the file's name, legal form or not.
    const auto newLegal = newName == oldName ? oldName : legalName (newName);
    const auto oldFile = userFile (oldName);

    if (newLegal.isEmpty() || !isRegularFile (oldFile))
        return {};

    const auto target = fileInUserFolder (newLegal);
    const bool samePath = target.getFullPathName() == oldFile.getFullPathName();

    if (!samePath && target.exists() && !isSameFile (target, oldFile))
        return {};

    auto record = read (oldFile);

    if (!record.has_value())
    {
        logFailure ("Preset could not be renamed, its file is refused", oldFile);
        return {};
    }

    record->name = newLegal;

    if (!write (oldFile, *record))
        return {};

    if (!samePath)
    {
        const bool moved =
            target.exists() ? changeLetterCase (oldFile, target) : moveWithoutReplacing (oldFile, target);

        if (!moved)
        {
            logFailure ("Preset could not be renamed to \"" + newLegal + "\"", oldFile);
            return {};
        }
    }

    replaceInList (listKeys::favourites, userKey (oldName), userKey (newLegal));
    replaceInList (listKeys::recentPresets, userKey (oldName), userKey (newLegal));
    return newLegal;
}

bool deleteUser (const juce::String& name)
{
    const auto file = userFile (name);

    if (!isRegularFile (file))
        return false;

    if (!moveToUserTrash (file) && !file.deleteFile())
    {
        logFailure ("Preset could not be deleted", file);
        return false;
    }

    replaceInList (listKeys::favourites, userKey (name), {});
    replaceInList (listKeys::recentPresets, userKey (name), {});
    return true;
}

bool updateMeta (const juce::String& name, const PresetMeta& meta)
{
    const auto file = userFile (name);
    auto record = read (file);

    if (!record.has_value())
    {
        logFailure ("Preset details could not be changed, its file is refused", file);
        return false;
    }

    record->meta = meta;
    record->meta.tags = parseTags (meta.tags.joinIntoString (","));
    return write (file, *record);
}

} // namespace keldor::presets
