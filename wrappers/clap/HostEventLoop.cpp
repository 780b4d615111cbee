/*
 * Drives JUCE's message dispatch from the host's main thread through the host's timer and POSIX
 * file-descriptor extensions on Linux and BSD; on other platforms the constructor registers
 * nothing and the callbacks do nothing. The constructor looks up both extensions, drops any with
 * missing functions, registers one periodic timer and mirrors JUCE's registered descriptors into
 * the host. The FdWatcher keeps that mirror current whenever JUCE's descriptor set changes,
 * onTimer drains a bounded number of queued messages, and onFd runs JUCE's callback for that
 * descriptor; both first make the calling thread JUCE's message thread.
 */
#include "wrappers/clap/HostEventLoop.h"

#include <algorithm>

#if JUCE_LINUX || JUCE_BSD
#if __has_include(<juce_events/native/juce_EventLoopInternal_linux.h>)
#include <juce_events/native/juce_EventLoopInternal_linux.h>
#else
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

#include "wrappers/clap/SystemQueue.h"
#endif

namespace brimel::clap
{

namespace
{
    // Often enough for the editor's 16 ms animation; messages that have their own file
    // descriptor run as soon as the host sees it readable.
    constexpr uint32_t timerPeriodMs = 10;

    // A bound on one dispatch round, so a timer that keeps re-posting cannot hold the host.
    constexpr int maxEventsPerRound = 256;
} // namespace

#if JUCE_LINUX || JUCE_BSD
struct HostEventLoop::FdWatcher : public juce::LinuxEventLoopInternal::Listener
{
    explicit FdWatcher (HostEventLoop& o)
        : owner (o)
    {
        // Registering here and deregistering in the destructor ties change notifications to the
        // watcher's lifetime.
        juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
    }
    ~FdWatcher() override { juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this); }
    void fdCallbacksChanged() override { owner.updateHostFds(); }
    HostEventLoop& owner;
};
#else
struct HostEventLoop::FdWatcher
{
    explicit FdWatcher (HostEventLoop&) {}
};
#endif

HostEventLoop::HostEventLoop (const clap_host_t& h)
    : host (h)
{
#if JUCE_LINUX || JUCE_BSD
    timers = static_cast<const clap_host_timer_support_t*> (host.get_extension (&host, CLAP_EXT_TIMER_SUPPORT));
    fds = static_cast<const clap_host_posix_fd_support_t*> (host.get_extension (&host, CLAP_EXT_POSIX_FD_SUPPORT));

    // An extension missing either function of its pair is treated as absent, so later calls never
    // go through a null pointer.
    if (timers != nullptr && (timers->register_timer == nullptr || timers->unregister_timer == nullptr))
        timers = nullptr;
    if (fds != nullptr && (fds->register_fd == nullptr || fds->unregister_fd == nullptr))
        fds = nullptr;

    // A failed registration leaves timerId invalid, which the destructor checks before
    // unregistering.
    if (timers != nullptr && !timers->register_timer (&host, timerPeriodMs, &timerId))
        timerId = CLAP_INVALID_ID;

    if (fds != nullptr)
    {
        watcher = std::make_unique<FdWatcher> (*this);
        updateHostFds();
    }
#endif
}

HostEventLoop::~HostEventLoop()
{
    // The watcher goes first so no change notification can re-register descriptors while they are
    // being unregistered.
    watcher.reset();

    if (timers != nullptr && timerId != CLAP_INVALID_ID)
        timers->unregister_timer (&host, timerId);

    if (fds != nullptr)
        for (auto fd : hostFds)
            fds->unregister_fd (&host, fd);
}

void HostEventLoop::updateHostFds()
{
#if JUCE_LINUX || JUCE_BSD
    if (fds == nullptr)
        return;

    // Sorted for the binary search below; since registered is built from this list, hostFds stays
    // sorted too.
    auto wanted = juce::LinuxEventLoopInternal::getRegisteredFds();
    std::sort (wanted.begin(), wanted.end());

    // A diff against the host's set: with {3,5} registered and JUCE wanting {5,7}, 3 is
    // unregistered, 7 registered and 5 kept without calling the host, giving {5,7}.
    for (auto fd : hostFds)
        if (!std::binary_search (wanted.begin(), wanted.end(), fd))
            fds->unregister_fd (&host, fd);

    std::vector<int> registered;
    for (auto fd : wanted)
        if (std::find (hostFds.begin(), hostFds.end(), fd) != hostFds.end() ||
            fds->register_fd (&host, fd, CLAP_POSIX_FD_READ | CLAP_POSIX_FD_ERROR))
            registered.push_back (fd);

    hostFds = std::move (registered);
#endif
}

#if JUCE_LINUX || JUCE_BSD
namespace
{
    /** The host's main thread is the message thread, whichever thread created the first instance.
        False while JUCE is not running, when there is nothing to dispatch. */
    bool adoptHostMainThread()
    {
        auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        if (messageManager == nullptr)
            return false;

        // From here on JUCE treats the host's calling thread as its message thread.
        if (!messageManager->isThisTheMessageThread())
            messageManager->setCurrentThreadAsMessageThread();
        return true;
    }
} // namespace
#endif

void HostEventLoop::dispatchPending()
{
#if JUCE_LINUX || JUCE_BSD
    if (!adoptHostMainThread())
        return;

    // Stops at the first call that dispatches nothing, or after maxEventsPerRound messages.
    for (int i = 0; i < maxEventsPerRound; ++i)
        if (!systemQueue::dispatchNextMessageOnSystemQueue (true))
            break;
#endif
}

void HostEventLoop::onTimer (clap_id)
{
    dispatchPending();
}

void HostEventLoop::onFd (int fd, clap_posix_fd_flags_t)
{
#if JUCE_LINUX || JUCE_BSD
    if (!adoptHostMainThread())
        return;

    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
#else
    juce::ignoreUnused (fd);
#endif
}

} // namespace brimel::clap
