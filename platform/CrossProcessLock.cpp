/*
 * Takes an exclusive lock on a file that other processes can also lock. It uses LockFileEx on a
 * single byte on Windows and flock elsewhere, and retries every retryMs until the timeout runs
 * out. The constructor opens the file and then loops on tryLock until the lock is taken or the
 * deadline passes. held, busy and reason record the outcome for the header's accessors. The
 * destructor lets the lock go by unlocking and closing the handle, or by closing the descriptor.
 */
#include "platform/CrossProcessLock.h"

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace halvik
{
namespace
{
    // Short enough that a waiting save notices a free lock at once, long enough not to spin.
    constexpr int retryMs = 2;
} // namespace

#if JUCE_WINDOWS
CrossProcessLock::CrossProcessLock (const juce::File& lockFile, int timeoutMs)
{
    handle = ::CreateFileW (lockFile.getFullPathName().toWideCharPointer(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
    {
        handle = nullptr;
        reason = "cannot open " + lockFile.getFileName();
        return;
    }

    // A negative timeout counts as zero. The deadline then equals the current count, so the first
    // failed try already reports busy, which means exactly one attempt is made.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

    while (! tryLock())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
        {
            busy = true;
            reason = lockFile.getFileName() + " is held by another process";
            return;
        }

        juce::Thread::sleep (retryMs);
    }
}

CrossProcessLock::~CrossProcessLock()
{
    if (handle == nullptr)
        return;

    if (held)
    {
        OVERLAPPED overlapped {};
        ::UnlockFileEx (handle, 0, 1, 0, &overlapped);
    }

    ::CloseHandle (handle);
}

bool CrossProcessLock::tryLock()
{
    OVERLAPPED overlapped {};
    // Every lock taken by this class covers the same range, one byte at offset 0, so the file's
    // contents never matter. On Windows, any failure of this call is treated as contention until
    // the deadline passes.
    held = ::LockFileEx (handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &overlapped) != 0;
    return held;
}
#else
CrossProcessLock::CrossProcessLock (const juce::File& lockFile, int timeoutMs)
{
    // Never through a link, and never on anything but a regular file; non-blocking, so that a FIFO
    // in its place cannot hold the open.
    fd = ::open (lockFile.getFullPathName().toRawUTF8(),
                 O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600);

    struct stat info {};
    // fstat runs on the descriptor that was opened, so the check applies to the very file that
    // will be locked. On this path held stays false, and the descriptor stays open until the
    // destructor closes it.
    if (fd < 0 || ::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        const auto why = fd < 0 ? juce::String (std::strerror (errno)) : juce::String ("not a regular file");
        reason = "cannot open " + lockFile.getFileName() + " (" + why + ")";
        return;
    }

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

    while (! tryLock())
    {
        // After a failed flock: EWOULDBLOCK means another holder and EINTR means the call was
        // interrupted, so both retry until the deadline. Any other error ends the wait at once
        // with busy left false.
        if (errno != EWOULDBLOCK && errno != EINTR)
        {
            reason = "cannot lock " + lockFile.getFileName() + " (" + juce::String (std::strerror (errno)) + ")";
            return;
        }

        if (juce::Time::getMillisecondCounter() >= deadline)
        {
            busy = true;
            reason = lockFile.getFileName() + " is held by another process";
            return;
        }

        juce::Thread::sleep (retryMs);
    }
}

CrossProcessLock::~CrossProcessLock()
{
    // Closing the only descriptor also drops the lock.
    if (fd >= 0)
        ::close (fd);
}

bool CrossProcessLock::tryLock()
{
    // LOCK_NB makes flock return at once instead of waiting, so the constructor's loop keeps
    // control of the timeout.
    held = ::flock (fd, LOCK_EX | LOCK_NB) == 0;
    return held;
}
#endif

} // namespace halvik
