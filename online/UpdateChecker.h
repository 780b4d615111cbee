#pragma once

#include "online/UpdateSettings.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <mutex>

namespace halvik::online
{

/** What is known of a newer version; always handed out as a copy. */
struct UpdateInfo
{
    juce::String latest;
    juce::String released;
    juce::String download; // this platform's download address from the notice
    juce::StringArray notes;
    bool critical = false;

    /** An "https://" address (any letter case) with something after the scheme. */
    bool hasDownloadUrl() const;
};

namespace UpdateStatus
{
    enum : int
    {
        notChecked = 0,
        upToDate = 1,
        available = 2,
        failed = 3
    };
}

/** The process-wide knowledge of whether a newer version exists: fetches the signed notice at most
    once a day by itself and at once when asked, on the update job thread, for every editor in the process. */
class UpdateChecker : public juce::ChangeBroadcaster
{
public:
    using Transport = std::function<juce::String (const juce::URL&, const juce::String&, int)>;

    /** The checker of this process, built on first use. */
    static UpdateChecker& instance();

    /** A checker over the given settings (the shared file for the process-wide one). */
    explicit UpdateChecker (UpdateSettings& settingsToUse);
    ~UpdateChecker() override;

    /** The automatic check: at most one per process, only while "checkForUpdates" is on. */
    void checkIfDue();

    /** The manual check; refused while a check is already running (its result answers both). */
    void checkNow();

    /** One check on the job thread; returns whether a newer version is known afterwards. */
    bool fetch (bool force);

    UpdateInfo getInfo() const;
    bool isAvailable() const;

    /** True exactly once per critical version, for this user across instances and sessions. */
    bool takeCriticalToShow();

    Transport transport;
    juce::RSAKey publicKey;
    juce::String version;

    std::atomic<bool> started{false};
    std::atomic<int> status{UpdateStatus::notChecked};

    static constexpr int requestTimeoutMs = 5000;
    static constexpr juce::int64 checkIntervalMs = 24 * 60 * 60 * 1000;

private:
    void runInUpdateSlot (bool force);
    static UpdateInfo readNotice (const juce::var& notice);

    UpdateSettings& settings;
    mutable std::mutex mutex;
    UpdateInfo info;
    bool available = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (UpdateChecker)
    JUCE_DECLARE_NON_COPYABLE (UpdateChecker)
};

} // namespace halvik::online
