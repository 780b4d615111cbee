#include "LoopbackServer.h"
#include "NoticeFixtures.h"
#include "OnlineTestSupport.h"

#include "online/HttpRequest.h"
#include "online/SignedNotice.h"
#include "online/UpdateChecker.h"
#include "platform/Log.h"
#include "platform/Settings.h"
#include "tests/platform/ScopedConfigHome.h"

#include <gtest/gtest.h>

#include <utility>

using namespace halvik::online;

namespace
{
/** A checker over in-memory settings, the test key and a scripted transport. */
struct CheckerRig
{
    CheckerRig()
    {
        checker.publicKey = testKeys().publicKey;
        checker.transport = [this] (const juce::URL& url, const juce::String& body, int timeoutMs)
        {
            ++requests;
            lastUrl = url.toString (true);
            lastBody = body;
            lastTimeout = timeoutMs;
            storedBeforeRequest = settings.getText (updateKeys::lastUpdateCheck, "0").getLargeIntValue();
            return answer;
        };
    }

    ~CheckerRig() { waitForUpdateJob(); }

    MemorySettings settings;
    UpdateChecker checker{settings};
    juce::String answer;
    std::atomic<int> requests{0};
    juce::String lastUrl, lastBody;
    int lastTimeout = 0;
    juce::int64 storedBeforeRequest = 0;
};

juce::String nowText (juce::int64 offsetMs = 0)
{
    return juce::String (juce::Time::currentTimeMillis() + offsetMs);
}
} // namespace

TEST (UpdateChecker, StartsWithNothingKnown)
{
    MemorySettings settings;
    UpdateChecker checker (settings);
    EXPECT_EQ (checker.status.load(), UpdateStatus::notChecked);
    EXPECT_FALSE (checker.isAvailable());
    EXPECT_EQ (checker.version, "1.0.2");
    EXPECT_EQ (checker.publicKey, loadPublicKey());
    EXPECT_TRUE (checker.getInfo().latest.isEmpty());
    EXPECT_FALSE (checker.started.load());
}

TEST (UpdateChecker, TheDailyGateSendsNoRequestButAForcedCheckDoes)
{
    CheckerRig rig;
    rig.answer = noticeOffering ("1.1.0");

    rig.settings.setValue (updateKeys::lastUpdateCheck, nowText());
    EXPECT_FALSE (rig.checker.fetch (false));
    EXPECT_EQ (rig.requests.load(), 0);
    EXPECT_EQ (rig.checker.status.load(), UpdateStatus::notChecked);

    // A clock set back (last check "in the future") is also too soon.
    rig.settings.setValue (updateKeys::lastUpdateCheck, nowText (UpdateChecker::checkIntervalMs));
    EXPECT_FALSE (rig.checker.fetch (false));
    EXPECT_EQ (rig.requests.load(), 0);

    const auto before = juce::Time::currentTimeMillis();
    EXPECT_TRUE (rig.checker.fetch (true));
    EXPECT_EQ (rig.requests.load(), 1);
    EXPECT_GE (rig.storedBeforeRequest, before) << "the time is stored before the request";
    EXPECT_EQ (rig.lastUrl, defaultUpdateUrl);
    EXPECT_EQ (rig.lastBody, juce::String());
    EXPECT_EQ (rig.lastTimeout, 5000);

    // A day and a bit later the automatic check asks again, at the address from the settings.
    rig.settings.setValue (updateKeys::lastUpdateCheck, nowText (-UpdateChecker::checkIntervalMs - 1));
    rig.settings.setValue (updateKeys::updateUrl, "https://example.com/updates/brimel.json");
    EXPECT_TRUE (rig.checker.fetch (false));
    EXPECT_EQ (rig.requests.load(), 2);
    EXPECT_EQ (rig.lastUrl, "https://example.com/updates/brimel.json");

    // Unreadable stored text counts as never checked.
    rig.settings.setValue (updateKeys::lastUpdateCheck, "soon");
    rig.checker.fetch (false);
    EXPECT_EQ (rig.requests.load(), 3);
}

TEST (UpdateChecker, ReadsTheNoticeAndComparesVersions)
{
    struct Case
    {
        const char* latest;
        int status;
    };

    for (const auto& c : {Case{"1.0.2", UpdateStatus::upToDate}, Case{"1.0.10", UpdateStatus::available},
                          Case{"1.1", UpdateStatus::available}, Case{"", UpdateStatus::upToDate},
                          Case{"1.0.1", UpdateStatus::upToDate}})
    {
        CheckerRig rig;
        rig.answer = noticeOffering (c.latest);
        EXPECT_EQ (rig.checker.fetch (true), c.status == UpdateStatus::available) << c.latest;
        EXPECT_EQ (rig.checker.status.load(), c.status) << c.latest;

        const auto info = rig.checker.getInfo();

        if (c.status == UpdateStatus::available)
        {
            EXPECT_EQ (info.latest, c.latest);
            EXPECT_EQ (info.released, "2026-11-30");
            EXPECT_EQ (info.notes, (juce::StringArray{"Faster meters", "Fixed the drawer"}));
            EXPECT_EQ (info.download, "https://example.com/brimel.tar.xz") << "the Linux member, not the Windows one";
            EXPECT_TRUE (info.hasDownloadUrl());
            EXPECT_FALSE (info.critical);
        }
        else
        {
            EXPECT_TRUE (info.latest.isEmpty() && info.notes.isEmpty() && info.download.isEmpty()) << c.latest;
        }
    }
}

TEST (UpdateChecker, OddNoticesReadSafely)
{
    CheckerRig rig;
    rig.answer = signedWithTestKey (
        R"({"product": "BRIMEL", "latest": "2.0.0", "download": "https://example.com/x", "notes": "one", "critical": 1})");
    ASSERT_TRUE (rig.checker.fetch (true));

    const auto info = rig.checker.getInfo();
    EXPECT_EQ (info.download, juce::String()) << "download given as text, not as an object";
    EXPECT_FALSE (info.hasDownloadUrl());
    EXPECT_TRUE (info.notes.isEmpty());
    EXPECT_TRUE (info.critical);
    EXPECT_EQ (info.released, juce::String());
}

TEST (UpdateChecker, FailuresKeepTheLastGoodResult)
{
    CheckerRig rig;
    rig.answer = noticeOffering ("1.1.0");
    ASSERT_TRUE (rig.checker.fetch (true));

    for (const auto& bad :
         {juce::String(), juce::String ("not json"), noticeOffering ("1.2.0").replace ("Faster", "Slower"),
          signedWithTestKey (R"({"product": "brimel", "latest": "9.0"})"), signedWithTestKey (R"({"latest": "9.0"})"),
          signedWithTestKey ("[1]")})
    {
        rig.answer = bad;
        EXPECT_TRUE (rig.checker.fetch (true)) << bad;
        EXPECT_EQ (rig.checker.status.load(), UpdateStatus::failed) << bad;
        EXPECT_EQ (rig.checker.getInfo().latest, "1.1.0") << bad;
    }
}

TEST (UpdateChecker, ACriticalUpdateIsAnnouncedOncePerVersion)
{
    CheckerRig rig;
    rig.answer = noticeOffering ("2.0.0", true);
    ASSERT_TRUE (rig.checker.fetch (true));

    EXPECT_TRUE (rig.checker.takeCriticalToShow());
    EXPECT_TRUE (rig.settings.getBool ("criticalShown_2.0.0", false));
    EXPECT_FALSE (rig.checker.takeCriticalToShow());

    // Another checker over the same settings (another instance, or the host restarted).
    UpdateChecker later (rig.settings);
    later.publicKey = testKeys().publicKey;
    later.transport = [&] (const juce::URL&, const juce::String&, int) { return rig.answer; };
    ASSERT_TRUE (later.fetch (true));
    EXPECT_FALSE (later.takeCriticalToShow());

    // A later critical version has its own flag; a non-critical one announces nothing.
    later.transport = [] (const juce::URL&, const juce::String&, int) { return noticeOffering ("2.0.1", true); };
    ASSERT_TRUE (later.fetch (true));
    EXPECT_TRUE (later.takeCriticalToShow());

    later.transport = [] (const juce::URL&, const juce::String&, int) { return noticeOffering ("2.0.2", false); };
    ASSERT_TRUE (later.fetch (true));
    EXPECT_FALSE (later.takeCriticalToShow());
}

TEST (UpdateChecker, OneAutomaticCheckPerProcessAndOnlyWhenAllowed)
{
    CheckerRig rig;
    rig.answer = noticeOffering ("1.0.2");

    rig.settings.setValue (updateKeys::checkForUpdates, false);
    rig.checker.checkIfDue();
    EXPECT_FALSE (rig.checker.started.load());

    rig.settings.setValue (updateKeys::checkForUpdates, true);
    rig.checker.checkIfDue();
    rig.checker.checkIfDue(); // a second editor opening
    EXPECT_TRUE (rig.checker.started.load());
    ASSERT_TRUE (waitForUpdateJob());
    rig.checker.checkIfDue();
    ASSERT_TRUE (waitForUpdateJob());

    EXPECT_EQ (rig.requests.load(), 1);
    EXPECT_EQ (rig.checker.status.load(), UpdateStatus::upToDate);
}

TEST (UpdateChecker, AManualCheckWhileOneRunsIsRefusedAndTheResultArrivesOnTheMessageThread)
{
    CheckerRig rig;
    juce::WaitableEvent release;
    rig.answer = noticeOffering ("1.1.0");
    auto scripted = rig.checker.transport;
    rig.checker.transport = [&] (const juce::URL& url, const juce::String& body, int timeoutMs)
    {
        release.wait (5000);
        return scripted (url, body, timeoutMs);
    };

    struct Listener : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override
        {
            ++messages;
            onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        }

        int messages = 0;
        bool onMessageThread = true;
    } listener;

    rig.checker.addChangeListener (&listener);
    rig.checker.checkNow();
    rig.checker.checkNow();
    release.signal();

    ASSERT_TRUE (waitForUpdateJob());
    pumpUntil ([&] { return listener.messages > 0; });
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    EXPECT_EQ (rig.requests.load(), 1);
    EXPECT_EQ (listener.messages, 1);
    EXPECT_TRUE (listener.onMessageThread);
    EXPECT_EQ (rig.checker.status.load(), UpdateStatus::available);
    rig.checker.removeChangeListener (&listener);
}

// The whole road through a real web server and the real request function.
TEST (UpdateChecker, OverALoopbackServer)
{
    LoopbackServer server;
    ASSERT_TRUE (server.isRunning());

    const auto valid = noticeOffering ("1.1.0");
    const auto sig = juce::JSON::parse (valid).getProperty ("sig", {}).toString();
    server.putFile ("valid.json", valid);
    server.putFile ("tampered.json", valid.replace ("Faster meters", "Faster meters!"));
    server.putFile ("reordered.json", valid.replace (R"("product": "BRIMEL", "latest": "1.1.0")",
                                                     R"("latest": "1.1.0", "product": "BRIMEL")"));
    server.putFile ("lenient.json",
                    valid.replace (sig, "  " + sig.substring (0, 40).toUpperCase() + "\\n " + sig.substring (40)));
    server.putFile ("lowercase.json", signedWithTestKey (R"({"product": "brimel", "latest": "1.1.0"})"));
    server.putFile ("invalid.json", valid.dropLastCharacters (1));

    struct Case
    {
        const char* path;
        int status;
    };

    const Case cases[] = {
        {"/files/valid.json", UpdateStatus::available},
        {"/files/tampered.json", UpdateStatus::failed},
        {"/files/reordered.json", UpdateStatus::failed},
        {"/files/lenient.json", UpdateStatus::available},
        {"/files/lowercase.json", UpdateStatus::failed},
        {"/files/invalid.json", UpdateStatus::failed},
        {"/status/404/valid.json", UpdateStatus::failed},
        {"/status/500/valid.json", UpdateStatus::failed},
        {"/redirect/5/valid.json", UpdateStatus::available},
        {"/redirect/6/valid.json", UpdateStatus::failed},
        {"/stall", UpdateStatus::failed},
        {"/drip", UpdateStatus::failed},
        {"/big/70000", UpdateStatus::failed},
    };

    for (const auto& c : cases)
    {
        MemorySettings settings;
        settings.setValue (updateKeys::updateUrl, server.url (c.path).toString (true));
        UpdateChecker checker (settings);
        checker.publicKey = testKeys().publicKey;
        // The real request: a short time-out only where the server never finishes, so those cases
        // end quickly; a long one elsewhere, so a busy machine cannot fail the answers that do come.
        checker.transport = [] (const juce::URL& url, const juce::String& body, int)
        {
            const auto path = url.toString (false);
            const auto endless = path.endsWith ("/stall") || path.endsWith ("/drip");
            return httpRequest (url, body, endless ? 1000 : 60000);
        };

        checker.fetch (true);
        EXPECT_EQ (checker.status.load(), c.status) << c.path;
    }

    LoopbackServer tls (true);
    ASSERT_TRUE (tls.isRunning());
    tls.putFile ("valid.json", valid);
    MemorySettings settings;
    settings.setValue (updateKeys::updateUrl, tls.url ("/files/valid.json").toString (true));
    UpdateChecker checker (settings);
    checker.publicKey = testKeys().publicKey;
    checker.fetch (true);
    EXPECT_EQ (checker.status.load(), UpdateStatus::failed) << "a self-signed certificate is refused";
}

// Hostile answers through the real update job and the real request: each is a failed check, and
// the job's thread ends (the ceiling only detects a hang).
TEST (UpdateChecker, HostileAnswersThroughTheUpdateJobAreFailedChecks)
{
    LoopbackServer server;
    ASSERT_TRUE (server.isRunning());

    const auto good = noticeOffering ("1.1.0");
    const auto sig = juce::JSON::parse (good).getProperty ("sig", {}).toString();
    const auto modulus = juce::StringArray::fromTokens (testKeys().publicKey.toString(), ",", "")[1];

    struct Case
    {
        const char* name;
        juce::String body;
        int status;
    };

    const Case cases[] = {
        {"brackets.json", juce::String::repeatedString ("[", maxAnswerBytes), UpdateStatus::failed},
        {"objects.json", juce::String::repeatedString (R"({"a": )", 10000), UpdateStatus::failed},
        {"hugesig.json", noticeWithHugeSignature(), UpdateStatus::failed},
        {"longsig.json", good.replace (sig, "1" + modulus), UpdateStatus::failed},
        {"number.json", R"({"product": "BRIMEL", "n": 1234567890123456789012345})", UpdateStatus::failed},
        {"true.json", good, UpdateStatus::available},
    };

    for (const auto& c : cases)
    {
        ASSERT_LE (c.body.getNumBytesAsUTF8(), (size_t) maxAnswerBytes) << c.name << " must pass the request's cap";
        server.putFile (c.name, c.body);

        MemorySettings settings;
        settings.setValue (updateKeys::updateUrl, server.url (juce::String ("/files/") + c.name).toString (true));
        UpdateChecker checker (settings);
        checker.publicKey = testKeys().publicKey;
        checker.transport = [] (const juce::URL& url, const juce::String& body, int)
        { return httpRequest (url, body, 60000); };

        checker.checkNow();
        ASSERT_TRUE (waitForUpdateJob (120000)) << c.name;
        EXPECT_EQ (checker.status.load(), c.status) << c.name;
    }
}

TEST (UpdateSettings, TheProcessWideCheckerUsesTheSharedSettingsFile)
{
    // A key of its own, so tests running at the same time over the same file are not disturbed.
    const auto key = updateKeys::criticalShownPrefix + juce::Uuid().toDashedString();
    auto& shared = sharedUpdateSettings();

    EXPECT_FALSE (shared.getBool (key, false));
    shared.setValue (key, true);
    EXPECT_TRUE (halvik::settings::getBool (key));
    EXPECT_TRUE (halvik::settings::file().loadFileAsString().contains (key)) << "saved at once";

    halvik::settings::change ([key] (juce::PropertiesFile& file) { file.removeValue (key); });
    EXPECT_FALSE (shared.getBool (key, false));

    EXPECT_EQ (getCheckForUpdates(), halvik::settings::getBool (updateKeys::checkForUpdates));

    if (!halvik::settings::properties()->containsKey (updateKeys::updateUrl))
    {
        EXPECT_EQ (updateUrl().toString (true), defaultUpdateUrl);
    }

    EXPECT_TRUE (juce::String (defaultUpdateUrl).startsWith ("https://"));
    EXPECT_TRUE (juce::String (defaultUpdateUrl).endsWith ("/updates/brimel.json"));
}

TEST (UpdateChecker, AFailedCheckIsLoggedWithItsAddress)
{
    testing_helpers::ScopedConfigHome home;
    CheckerRig rig;
    rig.settings.setValue (updateKeys::updateUrl, "https://example.invalid/updates/brimel.json");

    for (const auto* answer : { "", "not a notice" })
    {
        rig.answer = answer;
        rig.checker.fetch (true);
        EXPECT_EQ (rig.checker.status.load(), UpdateStatus::failed);
    }

    rig.answer = noticeOffering ("1.0.2");
    rig.checker.fetch (true);

    juce::StringArray lines;
    halvik::log::logFile().readLines (lines);
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 2) << lines.joinIntoString ("\n");
    EXPECT_EQ (lines[0].substring (20), "Update check failed: no answer from https://example.invalid/updates/brimel.json");
    EXPECT_EQ (lines[1].substring (20),
               "Update check failed: no signed notice for this product at https://example.invalid/updates/brimel.json");
}

TEST (UpdateChecker, AFailedCheckLogsOnlyTheSchemeHostPortAndPathOfItsAddress)
{
    testing_helpers::ScopedConfigHome home;
    CheckerRig rig;

    // '@', '?' and '#' in queries and fragments, user information, ports, an IP literal, no path.
    const std::pair<const char*, const char*> cases[] = {
        {"http://example.com/u.json?user=al@example.com&key=s3cr3t-KEY", "http://example.com/u.json"},
        {"https://example.com/u.json#al@example.com&key=s3cr3t-KEY", "https://example.com/u.json"},
        {"https://example.com/u.json?next=/x?y#z@w&key=s3cr3t-KEY", "https://example.com/u.json"},
        {"https://example.com?user=al@example.com&key=s3cr3t-KEY", "https://example.com"},
        {"https://example.com#al@example.com/s3cr3t-KEY", "https://example.com"},
        {"https://al:pw@example.com:8443/updates/brimel.json?key=s3cr3t-KEY", "https://example.com:8443/updates/brimel.json"},
        {"https://al:p@ss@example.com/u.json?mail=a@b.example#key=s3cr3t-KEY", "https://example.com/u.json"},
        {"http://user:s3c?r3t@example.com/u.json?mail=al@example.com&key=s3cr3t-KEY", "http://example.com/u.json"},
        {"http://[2001:db8::1]:8080/u.json?key=s3cr3t-KEY@example.com", "http://[2001:db8::1]:8080/u.json"},
        {"http://al@[::1]?key=s3cr3t-KEY@example.com", "http://[::1]"},
        {"https://example.com:8443", "https://example.com:8443"},
        {"http://example.com/~al@example.com/u.json?key=s3cr3t-KEY", "http://example.com/~al%40example.com/u.json"},
    };

    for (const auto& [address, logged] : cases)
    {
        rig.settings.setValue (updateKeys::updateUrl, address);
        rig.checker.fetch (true);

        juce::StringArray lines;
        halvik::log::logFile().readLines (lines);
        lines.removeEmptyStrings();
        ASSERT_FALSE (lines.isEmpty()) << address;
        EXPECT_EQ (lines[lines.size() - 1].substring (20), juce::String ("Update check failed: no answer from ") + logged)
            << address;
    }

    EXPECT_FALSE (halvik::log::logFile().loadFileAsString().contains ("s3cr3t-KEY"));
}

// The update job reads and writes the shared settings file while the framework's GUI support
// shuts down around it (the last editor and wrapper of the process gone) and the next instance
// starts using the file again: the job's object must stay alive for as long as the job uses it.
TEST (UpdateSettings, AnUpdateJobRunningThroughGuiShutdownsNeverUsesAFreedSettingsObject)
{
    testing_helpers::ScopedConfigHome home;
    UpdateChecker checker (sharedUpdateSettings());
    checker.publicKey = testKeys().publicKey;
    const auto answer = noticeOffering ("1.0.2");
    std::atomic<int> requests { 0 };
    checker.transport = [&] (const juce::URL&, const juce::String&, int)
    {
        ++requests;
        return answer;
    };

    constexpr int rounds = 40;
    int shutdowns = 0;
    const auto giveUp = juce::Time::getMillisecondCounter() + 120000;

    while ((requests.load() < rounds || shutdowns < rounds) && juce::Time::getMillisecondCounter() < giveUp)
    {
        checker.checkNow(); // refused while the last job still runs
        juce::DeletedAtShutdown::deleteAll();
        ++shutdowns;
        halvik::settings::setValue (halvik::settings::keys::tooltips, shutdowns % 2 == 0);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    ASSERT_TRUE (waitForUpdateJob());
    EXPECT_GE (requests.load(), rounds);
    EXPECT_EQ (checker.status.load(), UpdateStatus::upToDate);
    EXPECT_GT (halvik::settings::getText (updateKeys::lastUpdateCheck).getLargeIntValue(), 0);
}
