#pragma once

#include "wrappers/clap/ClapHeaders.h"

#include <juce_events/juce_events.h>

#include <vector>

namespace brimel::clap
{

/** Runs the framework's message loop inside the host's own: on Linux the host's main thread is the
    message thread, and the host's timer and file-descriptor callbacks dispatch JUCE's messages. */
class HostEventLoop
{
public:
    /** Registers with the host's timer and fd support: call on the host's main thread, after the
        plug-in's init has returned, when the host knows the plug-in's callbacks. */
    explicit HostEventLoop (const clap_host_t& host);
    ~HostEventLoop();

    void onTimer (clap_id timerId);
    void onFd (int fd, clap_posix_fd_flags_t flags);

    /** Dispatches everything pending; the host's main thread becomes the message thread. */
    static void dispatchPending();

private:
    void updateHostFds();

    const clap_host_t& host;
    const clap_host_timer_support_t* timers = nullptr;
    const clap_host_posix_fd_support_t* fds = nullptr;
    clap_id timerId = CLAP_INVALID_ID;
    std::vector<int> hostFds;

    struct FdWatcher;
    std::unique_ptr<FdWatcher> watcher;

    JUCE_DECLARE_NON_COPYABLE (HostEventLoop)
};

} // namespace brimel::clap
