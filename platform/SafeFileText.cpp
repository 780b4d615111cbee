#include "platform/SafeFileText.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace keldor
{

namespace
{
    // Well-formed UTF-8 without NUL: no stray or missing continuation bytes, no overlong forms,
    // no surrogates, nothing above U+10FFFF. The framework's decoder trusts its input.
    bool isStrictUtf8 (const char* text, size_t numBytes)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*> (text);
        size_t i = 0;

        while (i < numBytes)
        {
            const auto lead = bytes[i];

            if (lead == 0)
                return false;

            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            size_t extra;
            uint32_t codePoint, minimum;

            if ((lead & 0xe0) == 0xc0)
            {
                extra = 1;
                codePoint = lead & 0x1fu;
                minimum = 0x80;
            }
            else if ((lead & 0xf0) == 0xe0)
            {
                extra = 2;
                codePoint = lead & 0x0fu;
                minimum = 0x800;
            }
            else if ((lead & 0xf8) == 0xf0)
            {
                extra = 3;
                codePoint = lead & 0x07u;
                minimum = 0x10000;
            }
            else
            {
                return false;
            }

            if (numBytes - i <= extra)
                return false;

            for (size_t k = 1; k <= extra; ++k)
            {
                const auto next = bytes[i + k];

                if ((next & 0xc0) != 0x80)
                    return false;

                codePoint = (codePoint << 6) | (next & 0x3fu);
            }

            if (codePoint < minimum || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                return false;

            i += extra + 1;
        }

        return true;
    }
} // namespace

std::optional<juce::String> textFromUtf8 (const void* data, size_t numBytes)
{
    auto* bytes = static_cast<const char*> (data);

    if (numBytes >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        numBytes -= 3;
    }

    if (numBytes > (size_t) std::numeric_limits<int>::max() || !isStrictUtf8 (bytes, numBytes))
        return std::nullopt;

    return juce::String::fromUTF8 (bytes, (int) numBytes);
}

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC

namespace
{
    struct FileDescriptor
    {
        explicit FileDescriptor (int d)
            : fd (d)
        {
        }
        ~FileDescriptor()
        {
            if (fd >= 0)
                ::close (fd);
        }
        FileDescriptor (const FileDescriptor&) = delete;
        FileDescriptor& operator= (const FileDescriptor&) = delete;

        int fd;
    };
} // namespace

bool isRegularFile (const juce::File& file)
{
    struct stat info
    {
    };
    return file.getFullPathName().isNotEmpty() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 &&
           S_ISREG (info.st_mode);
}

std::optional<juce::String> readRegularFileText (const juce::File& file, juce::int64 maxBytes)
{
    if (file.getFullPathName().isEmpty())
        return std::nullopt;

    // Non-blocking, so that opening a FIFO never waits for a writer; the kind of file is then
    // checked on the open descriptor itself, so it cannot be swapped between check and read.
    FileDescriptor handle (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));

    if (handle.fd < 0)
        return std::nullopt;

    struct stat info
    {
    };

    if (::fstat (handle.fd, &info) != 0 || !S_ISREG (info.st_mode) || info.st_size < 0 ||
        (juce::int64) info.st_size > maxBytes)
        return std::nullopt;

    juce::MemoryBlock data;
    char buffer[16384];

    for (;;)
    {
        const auto got = ::read (handle.fd, buffer, sizeof (buffer));

        if (got < 0)
        {
            if (errno == EINTR)
                continue;

            return std::nullopt;
        }

        if (got == 0)
            break;

        data.append (buffer, (size_t) got);

        // The file may grow after fstat: the cap holds for what is actually read.
        if ((juce::int64) data.getSize() > maxBytes)
            return std::nullopt;
    }

    return textFromUtf8 (data.getData(), data.getSize());
}

#else

bool isRegularFile (const juce::File& file)
{
    return file.existsAsFile();
}

std::optional<juce::String> readRegularFileText (const juce::File& file, juce::int64 maxBytes)
{
    if (!file.existsAsFile() || file.getSize() > maxBytes)
        return std::nullopt;

    juce::FileInputStream in (file);

    if (!in.openedOk())
        return std::nullopt;

    juce::MemoryBlock data;
    in.readIntoMemoryBlock (data, (ssize_t) maxBytes + 1);

    if ((juce::int64) data.getSize() > maxBytes || in.getStatus().failed())
        return std::nullopt;

    return textFromUtf8 (data.getData(), data.getSize());
}

#endif

namespace
{
    /** A name of its own beside the file for every write: hidden, not of the file's extension,
        and different for every process and every call, so that writers never share one. */
    juce::File temporarySibling (const juce::File& file)
    {
        static std::atomic<juce::uint32> counter{0};
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
        const auto process = juce::String ((int) ::getpid());
#else
        const auto process = juce::String::toHexString (juce::Random::getSystemRandom().nextInt());
#endif
        const auto unique = process + "-" + juce::String::toHexString ((int) (counter++ & 0xffffu));
        return file.getSiblingFile ("." + file.getFileNameWithoutExtension() + "~" + unique + ".tmp");
    }

    /** Moves a file over another in one step; the system's reason when it cannot. */
    juce::Result moveOver (const juce::File& from, const juce::File& to)
    {
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
        if (::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0)
            return juce::Result::ok();
        return juce::Result::fail (std::strerror (errno));
#else
        return from.replaceFileIn (to) ? juce::Result::ok() : juce::Result::fail ({});
#endif
    }

    juce::Result failure (const juce::String& step, const juce::String& why)
    {
        return juce::Result::fail (why.isNotEmpty() ? step + ": " + why : step);
    }

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    /** Hands all the bytes to the system, however many calls that takes. A disk that fills up (or
        a limit on the size of files) takes only part of a write and says nothing; the next call
        then fails and gives the reason. The framework's stream drops the rest of a partial write
        and reports success, so a file cut short would replace a whole one. */
    juce::Result writeAll (int fd, const char* data, size_t numBytes)
    {
        while (numBytes > 0)
        {
            const auto written = ::write (fd, data, numBytes);

            if (written < 0)
            {
                if (errno == EINTR)
                    continue;

                return juce::Result::fail (std::strerror (errno));
            }

            data += written;
            numBytes -= (size_t) written;
        }

        return juce::Result::ok();
    }

    /** The permission bits of an existing regular file, which its replacement keeps; none otherwise. */
    std::optional<mode_t> permissionsOf (const juce::File& file)
    {
        struct stat info
        {
        };
        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || !S_ISREG (info.st_mode))
            return std::nullopt;
        return info.st_mode & 07777;
    }

    /** Writes the text as the file's whole content and forces it onto the disk (a full disk may
        refuse the bytes only then), emptying a file a write that never finished left under this
        name (a crash, a reused process number). Never writes through a link at that name. */
    juce::Result writeWholeFile (const juce::File& file, const juce::String& text, std::optional<mode_t> permissions)
    {
        const auto fd =
            ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);

        if (fd < 0)
            return failure ("the temporary file could not be created", std::strerror (errno));

        // Set on the descriptor, past the process's creation mask, before any byte is written.
        auto result = permissions.has_value() && ::fchmod (fd, *permissions) != 0
                          ? juce::Result::fail (std::strerror (errno))
                          : writeAll (fd, text.toRawUTF8(), text.getNumBytesAsUTF8());

        if (result.wasOk() && ::fsync (fd) != 0)
            result = juce::Result::fail (std::strerror (errno));

        // Some file systems report a failed write only when the file is closed.
        if (::close (fd) != 0 && result.wasOk())
            result = juce::Result::fail (std::strerror (errno));

        return result.wasOk() ? result : failure ("the temporary file could not be written", result.getErrorMessage());
    }
#else
    std::optional<int> permissionsOf (const juce::File&)
    {
        return std::nullopt;
    }

    juce::Result writeWholeFile (const juce::File& file, const juce::String& text, std::optional<int>)
    {
        const auto expected = (juce::int64) text.getNumBytesAsUTF8();
        {
            juce::FileOutputStream out (file);

            if (!out.openedOk())
                return failure ("the temporary file could not be created", out.getStatus().getErrorMessage());

            // The framework's stream appends to a file that exists: one left by a write that
            // never finished is emptied first.
            out.setPosition (0);
            out.truncate();
            out.writeText (text, false, false, nullptr);
            out.flush();

            if (out.getStatus().failed())
                return failure ("the temporary file could not be written", out.getStatus().getErrorMessage());
        }

        // The stream reports success for a write the disk took only part of.
        if (file.getSize() != expected)
            return failure ("the temporary file could not be written", "only " + juce::String (file.getSize()) +
                                                                           " of " + juce::String (expected) +
                                                                           " bytes reached the disk");

        return juce::Result::ok();
    }
#endif
} // namespace

namespace
{
    /** True when anything at all lies at the path itself (a link is not followed). */
    bool existsAtAll (const juce::File& file)
    {
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
        struct stat info
        {
        };
        return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
#else
        return file.exists();
#endif
    }
} // namespace

juce::File linkTarget (const juce::File& file)
{
    // As many links as the system itself follows in one path.
    constexpr int mostLinks = 40;
    auto target = file;

    for (int i = 0; i < mostLinks && target.isSymbolicLink(); ++i)
        target = target.getLinkedTarget();

    return target;
}

bool isReadOnly (const juce::File& file)
{
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    // The owner's own marking counts also for a process that could write anyway (root).
    struct stat info
    {
    };
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 &&
           ((info.st_mode & 0222) == 0 || ::access (file.getFullPathName().toRawUTF8(), W_OK) != 0);
#else
    return file.existsAsFile() && !file.hasWriteAccess();
#endif
}

juce::Result replaceFileText (const juce::File& path, const juce::String& text)
{
    if (path.getFullPathName().isEmpty())
        return juce::Result::fail ("no file name");

    const auto file = linkTarget (path);
    if (file.isSymbolicLink())
        return juce::Result::fail ("too many symbolic links");

    // A link is written through only to a regular file (or to none yet): the rename below would
    // put a file in place of a device, FIFO or socket wherever the link leads.
    if (file != path && !isRegularFile (file) && existsAtAll (file))
        return juce::Result::fail ("it links to something that is not a regular file");

    const auto folder = file.getParentDirectory();
    if (!folder.isDirectory())
        return juce::Result::fail ("its folder is missing");

    if (isReadOnly (file))
        return juce::Result::fail ("the file is read-only");

    const auto temporary = temporarySibling (file);

    if (const auto written = writeWholeFile (temporary, text, permissionsOf (file)); written.failed())
    {
        temporary.deleteFile();
        return written;
    }

    if (const auto moved = moveOver (temporary, file); moved.failed())
    {
        temporary.deleteFile();
        return failure ("the temporary file could not replace it", moved.getErrorMessage());
    }

    return juce::Result::ok();
}

bool replaceByRenaming (const juce::File& source, const juce::File& target)
{
#if JUCE_WINDOWS
    return source.moveFileTo (target);
#else
    return source.getFullPathName().isNotEmpty() && target.getFullPathName().isNotEmpty() &&
           std::rename (source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
#endif
}

bool moveWithoutReplacing (const juce::File& source, const juce::File& target)
{
    const auto from = source.getFullPathName(), to = target.getFullPathName();
    if (from.isEmpty() || to.isEmpty())
        return false;

#if JUCE_LINUX
    if (::renameat2 (AT_FDCWD, from.toRawUTF8(), AT_FDCWD, to.toRawUTF8(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif

#if JUCE_WINDOWS
    return !target.exists() && source.moveFileTo (target);
#else
    // Where the file system cannot rename that way: a new link fails when target exists.
    if (::link (from.toRawUTF8(), to.toRawUTF8()) != 0)
        return false;
    ::unlink (from.toRawUTF8());
    return true;
#endif
}

bool makeFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;

    const auto parent = folder.getParentDirectory();
    if (parent == folder || !makeFolder (parent))
        return false;

    folder.createDirectory(); // fails when another process made it first
    return folder.isDirectory();
}

} // namespace keldor
