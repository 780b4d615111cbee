#pragma once

#include "online/UpdateChecker.h"

#include <juce_events/juce_events.h>

#include <functional>

namespace halvik::online
{

/** One open editor's line to the update checker: turns the checker's change messages into three
    callbacks, starts the automatic check when the editor opens and marks checks the user asked for. */
class EditorLink : public juce::ChangeListener
{
public:
    /** Listens to the process-wide checker (built on first use). */
    EditorLink();

    /** Listens to the given checker. */
    explicit EditorLink (UpdateChecker& checkerToFollow);

    ~EditorLink() override;

    /** Called once when the editor opens, after the callbacks are set. */
    void opened();

    /** The user's "check now": the next result is reported even when it is no update. */
    void checkNow();

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    std::function<void()> onUpdateChanged;
    std::function<void (const UpdateInfo&)> onUpdateFound;
    std::function<void (const juce::String&)> onMessage;

    bool manualCheck = false;

private:
    UpdateChecker& checker;

    JUCE_DECLARE_NON_COPYABLE (EditorLink)
};

/** The result text of a manual check without an update (empty for an available update). */
juce::String updateStatusMessage (int status);

/** "Update available". */
juce::String updateAlertTitle();

/** "BRIMEL <latest>[ (<released>)] is available." followed by one "· " line per note. */
juce::String updateAlertText (const UpdateInfo& info);

/** "UPDATE <latest>" while an update is known, else empty: the top bar's badge. */
juce::String badgeText (bool available, const juce::String& latest);

} // namespace halvik::online
