/*
 * Checks how EditorLink passes an UpdateChecker's results to one editor's callbacks, and then
 * checks the update texts and the download-address rule. Each LinkRig gives its checker the test
 * public key and a transport that returns whatever `answer` holds when it is called. Each
 * EditorSpy hooks a link's three callbacks to count and record what arrives. A test starts a check
 * through a link or through the checker, then calls settle(), which waits for the background job
 * to end and pumps the message loop until every spy has reached the expected number of change
 * reports.
 */
#include "NoticeFixtures.h"
#include "OnlineTestSupport.h"

#include "online/EditorLink.h"

#include <gtest/gtest.h>

using namespace halvik::online;

namespace
{
/** What one editor's link reported, and whether every report came on the message thread. */
struct EditorSpy
{
    // Every callback calls note() before it records anything, so the thread check covers each
    // report of every kind.
    explicit EditorSpy (UpdateChecker& checker)
        : link (checker)
    {
        link.onUpdateChanged = [this]
        {
            note();
            ++changes;
        };
        link.onUpdateFound = [this] (const UpdateInfo& info)
        {
            note();
            found.add (info.latest);
        };
        link.onMessage = [this] (const juce::String& text)
        {
            note();
            messages.add (text);
        };
    }

    // The flag is sticky: one callback off the message thread makes it false for good, and later
    // callbacks on the right thread cannot set it back.
    void note() { onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread(); }

    EditorLink link;
    // A running total across all checks, which is why settle() in the two-editor test asks for 1,
    // then 2, then 3.
    int changes = 0;
    juce::StringArray found, messages;
    // Starts true, so a spy that got no callbacks at all still passes the thread check.
    bool onMessageThread = true;
};

struct LinkRig
{
    // The test public key lets notices built by noticeOffering verify. The transport ignores its
    // URL, body and time-out and reads `answer` on each call, so a test can change the answer
    // between two checks.
    LinkRig()
    {
        checker.publicKey = testKeys().publicKey;
        checker.transport = [this] (const juce::URL&, const juce::String&, int) { return answer; };
    }

    // Waits for the update slot's job before the checker and settings members are destroyed.
    ~LinkRig() { waitForUpdateJob(); }

    // Waits until every link has seen the checker's next message.
    void settle (std::initializer_list<const EditorSpy*> spies, int expectedChanges)
    {
        // An ASSERT inside this helper returns only from settle(); the calling test carries on
        // after a failure here.
        ASSERT_TRUE (waitForUpdateJob());
        ASSERT_TRUE (pumpUntil (
            [&]
            {
                // Each listed spy must have reached the count, not just one of them.
                for (auto* spy : spies)
                    if (spy->changes < expectedChanges)
                        return false;
                return true;
            }));
    }

    MemorySettings settings;
    UpdateChecker checker{settings};
    juce::String answer;
};

// These must match updateStatusMessage() exactly; UpdateTexts compares them directly.
const juce::String upToDateText = "You're up to date: BRIMEL 1.0.2 is the latest version.";
const juce::String failureText = "Could not check for updates. Check the connection and try again later.";
} // namespace

// opened() starts an automatic check. Even when a newer version is offered, the only report is a
// change: no found report and no message. The badge is read from the checker's own state.
TEST (EditorLink, AnAutomaticCheckOnlyRefreshes)
{
    LinkRig rig;
    rig.answer = noticeOffering ("1.1.0");
    EditorSpy editor (rig.checker);

    editor.link.opened();
    rig.settle ({&editor}, 1);

    EXPECT_EQ (editor.changes, 1);
    EXPECT_TRUE (editor.found.isEmpty());
    EXPECT_TRUE (editor.messages.isEmpty());
    EXPECT_TRUE (editor.onMessageThread);
    EXPECT_EQ (badgeText (rig.checker.isAvailable(), rig.checker.getInfo().latest), "UPDATE 1.1.0");
}

TEST (EditorLink, ManualChecksReportTheirResult)
{
    struct Case
    {
        juce::String answer;
        juce::String message;
        juce::String found;
    };

    // The cases are: up to date gives the up-to-date message; an empty answer gives the failure
    // text; a newer version gives a found report of "1.1.0" and no message.
    const Case cases[] = {
        {noticeOffering ("1.0.2"), upToDateText, {}},
        {{}, failureText, {}},
        {noticeOffering ("1.1.0"), {}, "1.1.0"},
    };

    for (const auto& c : cases)
    {
        LinkRig rig;
        rig.answer = c.answer;
        EditorSpy editor (rig.checker);

        editor.link.checkNow();
        // checkNow() sets manualCheck before any result arrives; it is clear again once the result
        // has been delivered.
        EXPECT_TRUE (editor.link.manualCheck);
        rig.settle ({&editor}, 1);

        EXPECT_FALSE (editor.link.manualCheck);
        EXPECT_EQ (editor.messages, c.message.isEmpty() ? juce::StringArray() : juce::StringArray{c.message});
        EXPECT_EQ (editor.found, c.found.isEmpty() ? juce::StringArray() : juce::StringArray{c.found});
        EXPECT_TRUE (editor.onMessageThread);
    }
}

TEST (EditorLink, TwoEditorsManualResultOnlyWhereAskedAndCriticalOnlyOnce)
{
    LinkRig rig;
    rig.answer = noticeOffering ("1.0.2");
    EditorSpy asking (rig.checker), other (rig.checker);

    asking.link.checkNow();
    rig.settle ({&asking, &other}, 1);
    EXPECT_EQ (asking.messages, juce::StringArray{upToDateText});
    EXPECT_TRUE (other.messages.isEmpty());

    // A critical update is announced by whichever link handles the message first, once.
    rig.answer = noticeOffering ("3.0.0", true);
    // This check is started on the checker itself, so neither link is the one asking.
    rig.checker.checkNow();
    rig.settle ({&asking, &other}, 2);
    // The sum is 1 when exactly one of the two links announced the critical version.
    EXPECT_EQ (asking.found.size() + other.found.size(), 1);

    rig.checker.checkNow();
    rig.settle ({&asking, &other}, 3);
    // A repeat check that offers the same critical version announces nothing new.
    EXPECT_EQ (asking.found.size() + other.found.size(), 1);
    EXPECT_TRUE (asking.onMessageThread && other.onMessageThread);
}

TEST (EditorLink, EmptyCallbacksAreSkippedAndALinkGoneGetsNothing)
{
    LinkRig rig;
    rig.answer = noticeOffering ("3.0.0", true);

    {
        EditorLink bare (rig.checker);
        bare.checkNow();
        ASSERT_TRUE (waitForUpdateJob());
        // With no spy to watch, a fixed 50 ms of pumping gives the queued result time to reach the
        // bare link before it is destroyed.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    // The link without callbacks still took the one announcement; a later editor is not told again.
    EditorSpy later (rig.checker);
    rig.checker.checkNow();
    rig.settle ({&later}, 1);
    EXPECT_TRUE (later.found.isEmpty());
}

TEST (UpdateTexts, StatusAlertAndBadge)
{
    // An available update gives no status text, because it is reported through onUpdateFound;
    // notChecked and failed share the failure text.
    EXPECT_EQ (updateStatusMessage (UpdateStatus::upToDate), upToDateText);
    EXPECT_EQ (updateStatusMessage (UpdateStatus::available), juce::String());
    EXPECT_EQ (updateStatusMessage (UpdateStatus::notChecked), failureText);
    EXPECT_EQ (updateStatusMessage (UpdateStatus::failed), failureText);
    EXPECT_EQ (updateAlertTitle(), "Update available");

    UpdateInfo info;
    info.latest = "1.1.0";
    EXPECT_EQ (updateAlertText (info), "BRIMEL 1.1.0 is available.");

    info.released = "2026-11-30";
    info.notes = {"Faster meters", "Fixed the drawer"};
    // With a release date, the date goes in parentheses after the version, and each note gets its
    // own line after a two-byte UTF-8 mark.
    EXPECT_EQ (updateAlertText (info),
               juce::String (juce::CharPointer_UTF8 (
                   "BRIMEL 1.1.0 (2026-11-30) is available.\n\xc2\xb7 Faster meters\n\xc2\xb7 Fixed the drawer")));

    EXPECT_EQ (badgeText (true, "1.1.0"), "UPDATE 1.1.0");
    // An available update with an empty version still gives no badge.
    EXPECT_EQ (badgeText (true, ""), juce::String());
    EXPECT_EQ (badgeText (false, "1.1.0"), juce::String());
}

TEST (UpdateInfo, DownloadAddressMustBeHttps)
{
    struct Case
    {
        const char* address;
        bool usable;
    };

    for (const auto& c : {Case{"https://x", true}, Case{"HTTPS://example.com/a", true}, Case{"https://", false},
                          Case{"http://example.com/a", false}, Case{"", false}, Case{"ftp://example.com", false}})
    {
        UpdateInfo info;
        info.download = c.address;
        EXPECT_EQ (info.hasDownloadUrl(), c.usable) << c.address;
    }
}
