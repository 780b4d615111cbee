#pragma once

// The thread a test's stand-in for another program (a host, a window manager) runs on: it waits on
// an X connection of its own, and a pipe tells it to stop.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <thread>
#include <utility>

namespace brimel::test
{
/** Runs a loop on a thread of its own that waits on a connection with waitForInput, which returns
    false once stop() has been asked for. The owner calls stop() before it closes the connection. */
class ListenerThread
{
public:
    ListenerThread() = default;
    ~ListenerThread()
    {
        stop();
        for (const int fd : stopPipe)
            if (fd >= 0)
                close (fd);
    }

    /** Starts `loop`; false when no pipe to stop it could be made. */
    template <typename Loop>
    bool start (Loop loop)
    {
        if (pipe2 (stopPipe, O_CLOEXEC) != 0)
            return false;
        thread = std::thread (std::move (loop));
        return true;
    }

    /** Waits until `fd` has input to read: false when stop() was asked for, or the wait failed. */
    bool waitForInput (int fd) const
    {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        return poll (fds, 2, -1) >= 0 && (fds[1].revents & POLLIN) == 0;
    }

    /** Ends the loop at its next wait and waits for the thread. */
    void stop()
    {
        if (!thread.joinable())
            return;
        [[maybe_unused]] const auto written = write (stopPipe[1], "x", 1);
        thread.join();
    }

    ListenerThread (const ListenerThread&) = delete;
    ListenerThread& operator= (const ListenerThread&) = delete;

private:
    int stopPipe[2] = {-1, -1};
    std::thread thread;
};
} // namespace brimel::test
