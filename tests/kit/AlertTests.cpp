/*
 * Tests the alert helpers with real X input. The fixture opens each alert, clicks its message area
 * so it takes the keyboard focus, then presses Return or Escape, clicks a button or closes it as
 * the system would. It then waits for the alert to go and for earlier messages to be delivered.
 * Alerts are found through the modal component manager, and their buttons are their TextButton
 * children in child order. The fixture's launcher override records every address an alert tries to
 * open, so tests check downloads by comparing that list. Each fixture test skips without a
 * display, and TearDown cancels any alert a failed test left open.
 */
#include "helpers/GuiHarness.h"
#include "kit/Alerts.h"
#include "kit/Launcher.h"
#include "kit/Looks.h"
#include "online/EditorLink.h"

#include <gtest/gtest.h>

namespace
{
using namespace brimel::test;

// Returns the first modal component that is an AlertWindow, passing over any other modal
// components, or nullptr when there is none.
juce::AlertWindow* currentAlert()
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i)))
            return alert;
    return nullptr;
}

// Child order decides which button the tests call first and which second.
juce::Array<juce::TextButton*> buttonsOf (juce::AlertWindow& alert)
{
    juce::Array<juce::TextButton*> buttons;
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.add (button);
    return buttons;
}

juce::StringArray buttonTexts (juce::AlertWindow& alert)
{
    juce::StringArray texts;
    for (auto* b : buttonsOf (alert))
        texts.add (b->getButtonText());
    return texts;
}

// Returns the first button whose text matches exactly, or nullptr.
juce::TextButton* buttonNamed (juce::AlertWindow& alert, const juce::String& text)
{
    for (auto* b : buttonsOf (alert))
        if (b->getButtonText() == text)
            return b;
    return nullptr;
}

/** The user's actions on an open alert, as real X input. */
enum class Action
{
    pressReturn,
    pressEscape,
    clickFirst,
    clickSecond,
    // Calls the peer's close handling directly instead of sending X input.
    closeBySystem
};

const char* describe (Action a)
{
    switch (a)
    {
        case Action::pressReturn:
            return "Return";
        case Action::pressEscape:
            return "Escape";
        case Action::clickFirst:
            return "click on the first button";
        case Action::clickSecond:
            return "click on the second button";
        case Action::closeBySystem:
            return "closed by the system";
    }
    return "";
}

/** Opens alerts and drives them with real keys and clicks; every address the alerts try to open
    lands in `launched` instead of a browser. */
struct AlertFixture : ::testing::Test
{
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "needs a display";
    }

    void TearDown() override
    {
        // Cancels anything a failing test left modal and pumps until no alert remains, so the next
        // test cannot find a stale one.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpUntil ([] { return currentAlert() == nullptr; });
    }

    /** Waits for the alert to be on screen with the keyboard focus, past a real click on its body.
        The deadlines only guard against a hang; each wait ends as soon as its condition holds. */
    juce::AlertWindow& waitForAlert()
    {
        juce::AlertWindow* alert = nullptr;
        // Pumps until the alert is showing and has a peer, throwing after 20000 ms.
        const bool shown = pumpUntil (
            [&alert]
            {
                alert = currentAlert();
                return alert != nullptr && alert->isShowing() && alert->getPeer() != nullptr;
            },
            20000);
        if (!shown)
            throw std::runtime_error ("no alert came up");

        // Where a user would click before typing: the message area, away from the buttons. The X
        // server maps the window a little after JUCE shows it, and a click before that would land
        // on whatever lies beneath (and give that the focus).
        const auto target = screenPositionOf (*alert, {alert->getWidth() / 2, 12});
        // The native id is compared with the window under the pointer to tell when X has mapped
        // the alert there.
        const auto windowId = (juce::uint64) (juce::pointer_sized_uint) alert->getPeer()->getNativeHandle();
        if (!xdotoolMove (target) || !pumpUntil ([windowId] { return xWindowUnderPointer() == windowId; }, 20000))
            throw std::runtime_error ("the alert's window never came under the pointer");
        if (!xdotoolClick (target))
            throw std::runtime_error ("the click on the alert failed");
        // The click could close the alert, so a SafePointer is used. Its going null ends the wait,
        // and that case is reported just below.
        const juce::Component::SafePointer<juce::AlertWindow> safe (alert);
        if (!pumpUntil ([safe] { return safe == nullptr || safe->getPeer()->isFocused(); }, 20000))
            throw std::runtime_error ("the alert did not get the keyboard focus");
        if (safe == nullptr)
            throw std::runtime_error ("the alert closed before any key or button was used");
        return *alert;
    }

    void act (juce::AlertWindow& alert, Action action)
    {
        // Buttons are gathered before acting. clickSecond on a one-button alert gets nullptr from
        // the array's out-of-range read, which the assertion then reports.
        const auto buttons = buttonsOf (alert);
        switch (action)
        {
            case Action::pressReturn:
                // In this void method an ASSERT failure returns only from act, and the caller's
                // wait goes on.
                ASSERT_TRUE (xdotoolKey ("Return"));
                break;
            case Action::pressEscape:
                ASSERT_TRUE (xdotoolKey ("Escape"));
                break;
            case Action::clickFirst:
            case Action::clickSecond:
            {
                auto* button = buttons[action == Action::clickFirst ? 0 : 1];
                ASSERT_NE (button, nullptr);
                ASSERT_TRUE (xdotoolClick (screenPositionOf (*button, button->getLocalBounds().getCentre())));
                break;
            }
            case Action::closeBySystem:
                alert.getPeer()->handleUserClosingWindow();
                break;
        }
    }

    /** Waits until the alert has gone and every message posted before now has been delivered, so
        a second call of a callback would have happened by then. */
    bool waitUntilClosedAndSettled()
    {
        if (!pumpUntil ([] { return currentAlert() == nullptr; }, 20000))
            return false;
        // Shared so the flag stays valid if the wait times out before the posted message runs.
        auto delivered = std::make_shared<bool> (false);
        // Posted after the alert has gone, so once it runs, every message posted earlier has run
        // too, including any repeated callback.
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });
        return pumpUntil ([delivered] { return *delivered; }, 20000);
    }

    juce::StringArray launched;
    // Declared after launched, so the list exists before the override that writes to it, and the
    // override ends first. Every target is reported as opened.
    halvik::Launcher::ScopedOverride recorder{[this] (const juce::String& target)
                                              {
                                                  launched.add (target);
                                                  return true;
                                              }};
};

// Fixed version, date and notes; only the download address varies between cases.
halvik::online::UpdateInfo updateWithAddress (const juce::String& address)
{
    halvik::online::UpdateInfo info;
    info.latest = "1.1.0";
    info.released = "2026-11-30";
    info.download = address;
    info.notes = {"Faster preset browser", "Sharper meters"};
    return info;
}
} // namespace

TEST_F (AlertFixture, MakeAlertBuildsAnIconlessWindowInTheGivenLook)
{
    juce::LookAndFeel_V4 look;
    juce::Component associated;
    // makeAlert hands back a window the caller owns, here deleted by unique_ptr.
    std::unique_ptr<juce::AlertWindow> alert (halvik::makeAlert (&associated, &look, "Title", "Message"));
    EXPECT_EQ (alert->getAlertType(), juce::MessageBoxIconType::NoIcon);
    EXPECT_EQ (alert->getName(), "Title");
    EXPECT_EQ (&alert->getLookAndFeel(), &look);

    // With no look given, the window uses the default look.
    std::unique_ptr<juce::AlertWindow> plain (halvik::makeAlert (nullptr, nullptr, "Title", "Message"));
    EXPECT_EQ (&plain->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
}

TEST_F (AlertFixture, UpdateAlertOffersDownloadOnlyForAUsableAddress)
{
    struct Case
    {
        const char* address;
        juce::StringArray buttons;
    };
    // Only https with a host offers DOWNLOAD, and upper case counts. Empty, http, ftp and the bare
    // scheme offer only LATER.
    const Case cases[] = {
        {"", {"LATER"}},
        {"http://www.halvikdsp.com/download/brimel.deb", {"LATER"}},
        {"https://", {"LATER"}},
        {"ftp://www.halvikdsp.com/brimel.deb", {"LATER"}},
        {"https://x", {"DOWNLOAD", "LATER"}},
        {"HTTPS://WWW.HALVIKDSP.COM/DOWNLOAD", {"DOWNLOAD", "LATER"}},
    };

    for (const auto& c : cases)
    {
        const auto info = updateWithAddress (c.address);
        halvik::showUpdateAlert (nullptr, nullptr, info);
        auto& alert = waitForAlert();

        EXPECT_EQ (buttonTexts (alert), c.buttons) << c.address;
        EXPECT_EQ (alert.getName(), "Update available");
        EXPECT_EQ (alert.getDescription(), "Update available. " + halvik::online::updateAlertText (info));
        if (auto* download = buttonNamed (alert, "DOWNLOAD"))
        {
            EXPECT_TRUE (download->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)));
        }
        ASSERT_NE (buttonNamed (alert, "LATER"), nullptr);
        EXPECT_TRUE (
            buttonNamed (alert, "LATER")->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)));

        // Return on an alert without an address only dismisses it.
        act (alert, Action::pressReturn);
        ASSERT_TRUE (waitUntilClosedAndSettled()) << c.address;
    }

    EXPECT_EQ (launched, juce::StringArray ({"https://x", "HTTPS://WWW.HALVIKDSP.COM/DOWNLOAD"}));
}

TEST_F (AlertFixture, UpdateAlertOpensTheAddressOnlyWhenDownloadIsChosen)
{
    const juce::String address = "https://www.halvikdsp.com/download/brimel-1.1.0.deb";
    struct Case
    {
        Action action;
        juce::String address;
        bool opens;
    };
    // Only a confirming choice with an https address opens it. With the http address the single
    // button is LATER, so Return and the first click both open nothing.
    const Case cases[] = {{Action::pressReturn, address, true},
                          {Action::clickFirst, address, true},
                          {Action::pressEscape, address, false},
                          {Action::clickSecond, address, false},
                          {Action::closeBySystem, address, false},
                          {Action::pressReturn, "http://www.halvikdsp.com/download/brimel-1.1.0.deb", false},
                          {Action::clickFirst, "http://www.halvikdsp.com/download/brimel-1.1.0.deb", false}};

    for (const auto& c : cases)
    {
        launched.clear();
        halvik::showUpdateAlert (nullptr, nullptr, updateWithAddress (c.address));
        act (waitForAlert(), c.action);
        ASSERT_TRUE (waitUntilClosedAndSettled()) << describe (c.action);
        EXPECT_EQ (launched, c.opens ? juce::StringArray (address) : juce::StringArray())
            << describe (c.action) << " " << c.address;
    }
}

TEST_F (AlertFixture, AskYesNoCallsOnYesExactlyOnceForTheConfirmingButton)
{
    struct Case
    {
        Action action;
        int calls;
    };
    // Return and the first button confirm. The count is read after settling, so a second call
    // would have shown by then.
    const Case cases[] = {{Action::pressReturn, 1},
                          {Action::clickFirst, 1},
                          {Action::pressEscape, 0},
                          {Action::clickSecond, 0},
                          {Action::closeBySystem, 0}};

    for (const auto& c : cases)
    {
        int calls = 0;
        halvik::askYesNo (nullptr, nullptr, "Replace preset", "A preset named \"Vocal\" exists. Replace it?", "REPLACE",
                          "CANCEL", [&calls] { ++calls; });
        auto& alert = waitForAlert();
        EXPECT_EQ (buttonTexts (alert), juce::StringArray ({"REPLACE", "CANCEL"}));
        EXPECT_TRUE (
            buttonNamed (alert, "REPLACE")->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)));
        EXPECT_TRUE (
            buttonNamed (alert, "CANCEL")->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)));

        act (alert, c.action);
        ASSERT_TRUE (waitUntilClosedAndSettled()) << describe (c.action);
        EXPECT_EQ (calls, c.calls) << describe (c.action);
    }
    EXPECT_TRUE (launched.isEmpty());
}

TEST_F (AlertFixture, AskYesNoWithoutOnYesStillCloses)
{
    // With no onYes, confirming must still close the alert.
    halvik::askYesNo (nullptr, nullptr, "Question", "Go on?", "YES", "NO", nullptr);
    act (waitForAlert(), Action::pressReturn);
    EXPECT_TRUE (waitUntilClosedAndSettled());
}

TEST_F (AlertFixture, ShowMessageClosesOnReturnEscapeOrItsButton)
{
    for (auto action : {Action::pressReturn, Action::pressEscape, Action::clickFirst})
    {
        // A fresh temporary desktop window for each action, gone at the end of the round after its
        // alert has closed.
        juce::Component associated;
        associated.setBounds (100, 100, 400, 200);
        associated.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        associated.setVisible (true);

        halvik::showMessage (&associated, nullptr, "BRIMEL", "The preset was saved.");
        auto& alert = waitForAlert();
        EXPECT_EQ (buttonTexts (alert), juce::StringArray ("OK"));
        // The alert's centre must lie within 2 pixels of the associated component's screen centre.
        EXPECT_TRUE (alert.getBounds().getCentre().getDistanceFrom (associated.getScreenBounds().getCentre()) < 2)
            << "centred over its component";

        act (alert, action);
        EXPECT_TRUE (waitUntilClosedAndSettled()) << describe (action);
    }
    EXPECT_TRUE (launched.isEmpty());
}

TEST_F (AlertFixture, UpdateAlertInTheEditorsLookPicture)
{
    // Shows the alert in the editor's menu look and saves a 2x picture. Escape then closes it
    // without opening the address.
    halvik::MenuLook look;
    halvik::showUpdateAlert (nullptr, &look, updateWithAddress ("https://www.halvikdsp.com/download/brimel-1.1.0.deb"));
    auto& alert = waitForAlert();
    EXPECT_TRUE (savePng (snapshot (alert, 2.0f), "update-alert").existsAsFile());
    act (alert, Action::pressEscape);
    EXPECT_TRUE (waitUntilClosedAndSettled());
    EXPECT_TRUE (launched.isEmpty());
}
