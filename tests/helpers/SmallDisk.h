#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace testing_helpers
{

/** A disk of a few pages over a folder, for saves on a disk that fills up: a size-limited tmpfs in
    a mount namespace of the calling thread's own, so the processes it starts see it and nothing
    else on the machine does. Making it needs the right to mount (root); where that is missing,
    reason() says why and the test skips. */
class SmallDisk
{
public:
    SmallDisk (const juce::File& mountPoint, juce::int64 bytes)
        : folder (mountPoint)
    {
        const auto options = "size=" + juce::String (bytes) + ",mode=0700";

        if (::unshare (CLONE_NEWNS) != 0)
            reason = "no mount namespace of its own";
        else if (::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            reason = "its mounts cannot be made private";
        else if (::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", MS_NOSUID | MS_NODEV,
                          options.toRawUTF8())
                 != 0)
            reason = "a tmpfs cannot be mounted";
        else
            return;

        reason << " (" << std::strerror (errno) << "; run as root)";
    }

    ~SmallDisk()
    {
        if (isMounted())
            ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
    }

    bool isMounted() const { return reason.isEmpty(); }
    const juce::String& whyNot() const { return reason; }

    juce::int64 freeBytes() const
    {
        struct statvfs info {};
        return ::statvfs (folder.getFullPathName().toRawUTF8(), &info) == 0
                   ? (juce::int64) info.f_bavail * (juce::int64) info.f_frsize
                   : -1;
    }

    /** Gives back the room leaveFree() took. */
    void removeFiller() { folder.getChildFile ("filler").deleteFile(); }

    /** Fills the disk up to the given free space (whole pages) with a file of its own; false when
        it has less free already. */
    bool leaveFree (juce::int64 bytes)
    {
        removeFiller();
        const auto filler = folder.getChildFile ("filler");
        const auto toFill = freeBytes() - bytes;

        if (toFill < 0)
            return false;
        if (toFill == 0)
            return true;

        const auto fd = ::open (filler.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const auto filled = fd >= 0 && ::posix_fallocate (fd, 0, (off_t) toFill) == 0;
        if (fd >= 0)
            ::close (fd);
        return filled && freeBytes() == bytes;
    }

private:
    juce::File folder;
    juce::String reason;
};

} // namespace testing_helpers
