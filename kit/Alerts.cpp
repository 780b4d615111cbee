/*
 * Builds the kit's alert windows on juce::AlertWindow. makeAlert creates the window and applies an
 * optional look; each show function then adds its buttons and passes the window to enterModal.
 * Button return codes carry the choice: 1 for the affirmative button and 0 for the dismissing one,
 * and the modal callbacks act only on 1. Each window enters the modal state with
 * delete-when-dismissed set, so callers never own or free it.
 */
#include "kit/Alerts.h"

#include "kit/Launcher.h"
#include "online/EditorLink.h"

namespace halvik
{
namespace
{
    juce::KeyPress returnKey()
    {
        return juce::KeyPress (juce::KeyPress::returnKey);
    }

    juce::KeyPress escapeKey()
    {
        return juce::KeyPress (juce::KeyPress::escapeKey);
    }

    // Takes keyboard focus and hands deletion to the modal manager, so the raw pointer from
    // makeAlert must not be used after this call.
    void enterModal (juce::AlertWindow* window, juce::ModalComponentManager::Callback* callback)
    {
        window->enterModalState (true, callback, true);
    }
} // namespace

juce::AlertWindow* makeAlert (juce::Component* associated, juce::LookAndFeel* look, const juce::String& title,
                              const juce::String& message)
{
    auto* window = new juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon, associated);
    // A look equal to the window's current one is skipped, and a null look leaves the default in
    // place.
    if (look != nullptr && look != &window->getLookAndFeel())
        window->setLookAndFeel (look);
    return window;
}

void showMessage (juce::Component* associated, juce::LookAndFeel* look, const juce::String& title,
                  const juce::String& message)
{
    auto* window = makeAlert (associated, look, title, message);
    // Both keys give the same result 0, so Return and Escape each close the notice.
    window->addButton ("OK", 0, returnKey(), escapeKey());
    enterModal (window, nullptr);
}

void askYesNo (juce::Component* associated, juce::LookAndFeel* look, const juce::String& title,
               const juce::String& message, const juce::String& yesText, const juce::String& noText,
               std::function<void()> onYes)
{
    auto* window = makeAlert (associated, look, title, message);
    window->addButton (yesText, 1, returnKey());
    window->addButton (noText, 0, escapeKey());
    // onYes is moved into the callback, which outlives this call. A result other than 1 leaves it
    // uncalled, and so does an empty function.
    enterModal (window, juce::ModalCallbackFunction::create (
                            [onYes = std::move (onYes)] (int result)
                            {
                                if (result == 1 && onYes)
                                    onYes();
                            }));
}

void showUpdateAlert (juce::Component* associated, juce::LookAndFeel* look, const online::UpdateInfo& info)
{
    auto* window = makeAlert (associated, look, online::updateAlertTitle(), online::updateAlertText (info));

    // Without a download address no button returns 1, so the callback can only see 0 and opens
    // nothing.
    const bool usable = info.hasDownloadUrl();
    if (usable)
        window->addButton ("DOWNLOAD", 1, returnKey());
    window->addButton ("LATER", 0, escapeKey());

    enterModal (window, juce::ModalCallbackFunction::create (
                            [download = info.download, usable] (int result)
                            {
                                // The browser's answer is not ours to act on: a failed launch is ignored.
                                if (result == 1 && usable)
                                    Launcher::openInBrowser (download);
                            }));
}
} // namespace halvik
