#include "online/UpdateChecker.h"

#include "online/BackgroundJobs.h"
#include "online/HttpRequest.h"
#include "online/ProductInfo.h"
#include "online/SignedNotice.h"
#include "platform/Log.h"

namespace halvik::online
{
namespace
{
    // The member of "download" that holds this platform's installer.
    constexpr const char* downloadPlatform =
#if JUCE_WINDOWS
        "win";
#elif JUCE_MAC
        "mac";
#else
        "linux";
#endif

    /** The job running this check is being stopped (the last plug-in instance is going): the
        check ends between its steps and leaves the known result as it was. Never true off a job. */
    bool stopRequested()
    {
        return juce::Thread::currentThreadShouldExit();
    }
} // namespace

bool UpdateInfo::hasDownloadUrl() const
{
    return download.startsWithIgnoreCase ("https://") && download.length() >= 9;
}

UpdateChecker& UpdateChecker::instance()
{
    static UpdateChecker checker (sharedUpdateSettings());
    return checker;
}

UpdateChecker::UpdateChecker (UpdateSettings& settingsToUse)
    : transport (httpRequest)
    , publicKey (loadPublicKey())
    , version (productVersion)
    , settings (settingsToUse)
{
}

UpdateChecker::~UpdateChecker() = default;

void UpdateChecker::checkIfDue()
{
    if (!settings.getBool (updateKeys::checkForUpdates, true))
        return;

    if (started.exchange (true))
        return;

    runInUpdateSlot (false);
}

void UpdateChecker::checkNow()
{
    runInUpdateSlot (true);
}

void UpdateChecker::runInUpdateSlot (bool force)
{
    juce::WeakReference<UpdateChecker> self (this);

    runJob (updateSlot(),
            [this, self, force]
            {
                fetch (force);

                juce::MessageManager::callAsync (
                    [self]
                    {
                        if (auto* checker = self.get())
                            checker->sendChangeMessage();
                    });
            });
}

bool UpdateChecker::fetch (bool force)
{
    const auto now = juce::Time::currentTimeMillis();

    if (!force)
    {
        const auto last = settings.getText (updateKeys::lastUpdateCheck, "0").getLargeIntValue();

        if (now - last < checkIntervalMs)
            return isAvailable();
    }

    if (stopRequested())
        return isAvailable();

    // Stored before the request, so a failing site is not asked again for a day.
    settings.setValue (updateKeys::lastUpdateCheck, juce::String (now));

    if (stopRequested())
        return isAvailable();

    const auto address = updateAddressFrom (settings);
    const juce::URL url (address);
    const auto body = transport ? transport (url, {}, requestTimeoutMs) : juce::String();

    if (stopRequested())
        return isAvailable();

    const auto notice = parseVerified (body, publicKey);

    if (notice.getDynamicObject() == nullptr || notice.getProperty ("product", {}).toString() != productName)
    {
        // From the text the user wrote, not from the parsed address, which has already moved a
        // part of a password after '?' or '#' out of the address and into its query or anchor.
        halvik::log::write (
            "Update check failed: " +
            juce::String (body.isEmpty() ? "no answer from " : "no signed notice for this product at ") +
            halvik::log::loggedAddress (address));
        status = UpdateStatus::failed;
        return isAvailable();
    }

    const auto offered = readNotice (notice);
    const bool avail = offered.latest.isNotEmpty() && compareVersions (offered.latest, version) > 0;

    {
        const std::lock_guard<std::mutex> lock (mutex);
        available = avail;
        info = avail ? offered : UpdateInfo{};
    }

    status = avail ? UpdateStatus::available : UpdateStatus::upToDate;
    return avail;
}

UpdateInfo UpdateChecker::readNotice (const juce::var& notice)
{
    UpdateInfo offered;
    offered.latest = notice.getProperty ("latest", {}).toString();
    offered.released = notice.getProperty ("released", {}).toString();
    offered.critical = static_cast<bool> (notice.getProperty ("critical", false));

    if (const auto download = notice.getProperty ("download", {}); download.getDynamicObject() != nullptr)
        offered.download = download.getProperty (downloadPlatform, {}).toString();

    if (const auto* notes = notice.getProperty ("notes", {}).getArray())
        for (const auto& note : *notes)
            offered.notes.add (note.toString());

    return offered;
}

UpdateInfo UpdateChecker::getInfo() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return info;
}

bool UpdateChecker::isAvailable() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return available;
}

bool UpdateChecker::takeCriticalToShow()
{
    const auto copy = getInfo();

    if (!isAvailable() || !copy.critical)
        return false;

    const auto key = updateKeys::criticalShownPrefix + copy.latest;

    if (settings.getBool (key, false))
        return false;

    settings.setValue (key, true);
    return true;
}

} // namespace halvik::online
