/*
 * Connects one editor to an UpdateChecker as a change listener and turns each change message into
 * the editor's callbacks; it also builds the texts the editor shows for results. The link
 * registers when built and unregisters when destroyed. opened starts the automatic check, and
 * checkNow sets manualCheck so that the next change reports even a result with no update.
 */
#include "online/EditorLink.h"

#include "online/ProductInfo.h"

namespace halvik::online
{

EditorLink::EditorLink()
    : EditorLink (UpdateChecker::instance())
{
}

EditorLink::EditorLink (UpdateChecker& checkerToFollow)
    : checker (checkerToFollow)
{
    // A message already waiting belongs to the editors that were open when it was sent.
    checker.dispatchPendingMessages();
    // Registered only after the flush, so messages sent before this link existed never reach it.
    checker.addChangeListener (this);
}

EditorLink::~EditorLink()
{
    checker.removeChangeListener (this);
}

void EditorLink::opened()
{
    checker.checkIfDue();
}

void EditorLink::checkNow()
{
    manualCheck = true;
    checker.checkNow();
}

void EditorLink::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &checker)
        return;

    if (onUpdateChanged)
        onUpdateChanged();

    // The next change message clears the manual flag, whichever check it came from.
    const bool manual = std::exchange (manualCheck, false);

    // A critical update is shown for any kind of check. Otherwise an automatic check stays silent,
    // and a manual one gets its status text unless an update is available.
    if (!checker.takeCriticalToShow())
    {
        if (!manual)
            return;

        if (const auto status = checker.status.load(); status != UpdateStatus::available)
        {
            if (onMessage)
                onMessage (updateStatusMessage (status));

            return;
        }
    }

    if (onUpdateFound)
        onUpdateFound (checker.getInfo());
}

juce::String updateStatusMessage (int status)
{
    switch (status)
    {
        case UpdateStatus::upToDate:
            return "You're up to date: " + juce::String (productName) + " " + productVersion +
                   " is the latest version.";
        case UpdateStatus::available:
            return {};
        // Any other status, failures included, gives the connection message.
        default:
            return "Could not check for updates. Check the connection and try again later.";
    }
}

juce::String updateAlertTitle()
{
    return "Update available";
}

juce::String updateAlertText (const UpdateInfo& info)
{
    auto text = juce::String (productName) + " " + info.latest;

    if (info.released.isNotEmpty())
        text << " (" << info.released << ")";

    text << " is available.";

    for (const auto& note : info.notes)
        text << "\n" << juce::String (juce::CharPointer_UTF8 ("\xc2\xb7 ")) << note;

    return text;
}

juce::String badgeText (bool available, const juce::String& latest)
{
    if (available && latest.isNotEmpty())
        return "UPDATE " + latest;

    return {};
}

} // namespace halvik::online
