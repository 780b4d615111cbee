/*
 * Moves a file into the freedesktop Trash on POSIX builds. It first checks, without following
 * links, that the file is regular. It then makes the Trash, files and info folders with mode 0700
 * and gives up if any of them is not a real directory. Next it reserves a name by creating
 * info/NAME.trashinfo exclusively and renames the file to files/NAME, moving on to a numbered name
 * whenever one is taken. Other builds hand the file to JUCE's own moveToTrash.
 */
#include "platform/UserTrash.h"

#include <cstdlib>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <cerrno>
 #include <cstdio>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace keldor
{

namespace
{
    // Room for a trashinfo name and a numbered suffix within the usual 255-byte name limit.
    constexpr size_t maxTrashNameBytes = 200;

    // Drops whole characters from the end until the UTF-8 length fits, so a multibyte character is
    // never cut in half.
    juce::String withinBytes (const juce::String& text, size_t maxBytes)
    {
        auto result = text;

        while (result.getNumBytesAsUTF8() > maxBytes)
            result = result.dropLastCharacters (1);

        return result;
    }

    juce::String trashName (const juce::File& file, int attempt)
    {
        const auto extension = file.getFileExtension();
        auto stem = file.getFileNameWithoutExtension();
        // Attempt 0 keeps the name; attempt 1 gives "a.2.wav", attempt 2 "a.3.wav". The stem is
        // shortened so that stem, suffix and extension stay within maxTrashNameBytes.
        const auto suffix = attempt == 0 ? juce::String() : "." + juce::String (attempt + 1);
        stem = withinBytes (stem, maxTrashNameBytes - (size_t) (suffix + extension).getNumBytesAsUTF8());
        return stem + suffix + extension;
    }

    juce::String deletionDate()
    {
        return juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S");
    }

    // Joined by hand: getChildFile() would read a name with a leading '~' as another user's home.
    juce::File childOf (const juce::File& folder, const juce::String& name)
    {
        return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + name);
    }

    bool isSafeFolder (const juce::File& folder)
    {
        return folder.isDirectory() && ! folder.isSymbolicLink();
    }

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    // Creates the trashinfo file only when no file of that name exists yet: this reserves the
    // name against other programs trashing a file of the same name at the same moment.
    bool createExclusively (const juce::File& file, const juce::String& content)
    {
        // O_EXCL fails if any file of that name exists; mode 0600 makes the record readable by its
        // owner only.
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);

        if (fd < 0)
            return false;

        const auto* bytes = content.toRawUTF8();
        auto remaining = content.getNumBytesAsUTF8();
        bool ok = true;

        while (remaining > 0)
        {
            const auto written = ::write (fd, bytes, remaining);

            // An interrupted write is retried, and a short write moves the pointer on to write the
            // rest.
            if (written < 0 && errno == EINTR)
                continue;

            if (written <= 0)
            {
                ok = false;
                break;
            }

            bytes += written;
            remaining -= (size_t) written;
        }

        // fsync and close run even after a failed write, so the descriptor is always closed. A
        // partial record is then deleted, which frees the name.
        ok = (::fsync (fd) == 0) && ok;
        ok = (::close (fd) == 0) && ok;

        if (! ok)
            file.deleteFile();

        return ok;
    }

    // rename() within one file system; a Trash on another device is left to the caller's fallback.
    bool moveWithoutCopy (const juce::File& from, const juce::File& to)
    {
        // rename() replaces an existing target, so an existing one is refused first.
        if (to.exists())
            return false;

        return ::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
    }

    bool isRegularFile (const juce::File& file)
    {
        struct stat info {};
        // lstat does not follow a symbolic link, so a link to a file does not count as a regular
        // file.
        return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
    }
#endif
} // namespace

juce::File userTrashFolder()
{
    if (const char* dataHome = std::getenv ("XDG_DATA_HOME"))
    {
        const auto path = juce::String::fromUTF8 (dataHome);

        // The base-directory rules ignore relative paths.
        if (path.startsWithChar ('/'))
            return juce::File (path).getChildFile ("Trash");
    }

    // Reached when XDG_DATA_HOME is unset or relative.
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/Trash");
}

juce::String trashInfoPath (const juce::File& file)
{
    // Unreserved URI characters plus '/', which stays as the path separator.
    const juce::String unreserved ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~/");
    const auto utf8 = file.getFullPathName().toUTF8();
    juce::String result;

    for (auto* p = utf8.getAddress(); *p != 0; ++p)
    {
        const auto byte = (unsigned char) *p;

        // Each UTF-8 byte is handled on its own: a space becomes %20, and "é" becomes %C3%A9.
        if (byte < 128 && unreserved.containsChar ((juce::juce_wchar) byte))
            result << (char) byte;
        else
            result << "%" << juce::String::toHexString ((int) byte).paddedLeft ('0', 2).toUpperCase();
    }

    return result;
}

bool moveToUserTrash (const juce::File& file)
{
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    if (! isRegularFile (file))
        return false;

    const auto trash = userTrashFolder();
    const auto files = trash.getChildFile ("files");
    const auto info = trash.getChildFile ("info");

    // Only the Trash's parent chain is made here; the Trash and its folders are made below with
    // mode 0700.
    if (! trash.getParentDirectory().createDirectory())
        return false;

    for (const auto& folder : { trash, files, info })
    {
        if (! folder.isDirectory())
        {
            // EEXIST covers another process making the folder at the same moment; whatever is
            // there must still pass isSafeFolder.
            if (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) != 0 && errno != EEXIST)
                return false;
        }

        if (! isSafeFolder (folder))
            return false;
    }

    const auto content = "[Trash Info]\nPath=" + trashInfoPath (file) + "\nDeletionDate=" + deletionDate() + "\n";

    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        const auto name = trashName (file, attempt);
        const auto infoFile = childOf (info, name + ".trashinfo");
        const auto target = childOf (files, name);

        // If the target or the record already exists, the name is in use and the next one is
        // tried. A failure with neither present, such as no permission, ends the move.
        if (target.exists() || ! createExclusively (infoFile, content))
        {
            if (infoFile.exists() || target.exists())
                continue;

            return false;
        }

        if (moveWithoutCopy (file, target))
            return true;

        // The rename failed, for example because the Trash is on another file system, so the
        // reserved record is removed.
        infoFile.deleteFile();
        return false;
    }

    return false;
#else
    return file.moveToTrash();
#endif
}

} // namespace keldor
