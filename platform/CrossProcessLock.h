#pragma once

#include <juce_core/juce_core.h>

namespace halvik
{

/** An exclusive lock shared with other processes that lock the same file, held from construction
    (when it could be taken within the time given) until destruction. The file is made owner-only
    when it is created and is never written; a lock file inside the user's own folder can be
    neither taken nor spoilt by another local user. */
class CrossProcessLock
{
public:
    CrossProcessLock (const juce::File& lockFile, int timeoutMs);
    ~CrossProcessLock();

    bool isHeld() const noexcept { return held; }

    /** True when the lock could be used but another process held it for the whole time given;
        false while it is held, and when the lock file itself cannot be opened or locked. */
    bool isBusy() const noexcept { return busy; }

    /** Why the lock is not held (empty while it is), in words for the log. */
    const juce::String& failure() const noexcept { return reason; }

private:
    bool tryLock();

#if JUCE_WINDOWS
    void* handle = nullptr;
#else
    int fd = -1;
#endif
    bool held = false;
    bool busy = false;
    juce::String reason;

    JUCE_DECLARE_NON_COPYABLE (CrossProcessLock)
};

} // namespace halvik
