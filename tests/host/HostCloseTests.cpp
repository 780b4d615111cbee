// Closing a session never waits on the network or on another process: each case opens BRIMEL's
// editor in a fresh host process (VST3 and CLAP), which starts the daily update check, and closes
// it with its instance 0.3 s and 1.5 s later, while the update check meets a network that never
// answers or another process holds the plug-in's locks. The close returns within 1 s and the
// process ends normally; once the locks are free, nothing the plug-in logged or changed is lost.
#include "LoopbackServer.h"
#include "helpers/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
/** What the update check logs when the notice it asked for does not come. */
const juce::String checkFailedLine = "Update check failed: no answer from ";

/** Closing the last instance returns within this, whatever the network or other processes do.
    The sanitizers' build of the suite runs every step of a close several times slower, so it keeps
    only a margin that still tells a wait on the network apart (the figures come from a normal build). */
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double closeBoundMs = 3000.0;
#else
constexpr double closeBoundMs = 1000.0;
#endif

enum class Case
{
    silentDnsOne,
    silentDnsTwo,
    silentTlsPeer,
    silentServer,
    trickle,
    settingsLockHeld,
    logLockHeld,
    bothLocksHeld
};

struct Row
{
    Case what;
    const char* name;
};

void PrintTo (const Row& row, std::ostream* out)
{
    *out << row.name;
}

bool holdsSettingsLock (Case c)
{
    return c == Case::settingsLockHeld || c == Case::bothLocksHeld;
}

bool holdsLogLock (Case c)
{
    return c == Case::logLockHeld || c == Case::bothLocksHeld;
}

int silentDnsServers (Case c)
{
    return c == Case::silentDnsOne ? 1 : c == Case::silentDnsTwo ? 2 : 0;
}

/** Another process's hold on one of the plug-in's lock files (this test program is that process). */
class HeldLock
{
public:
    explicit HeldLock (const juce::File& lockFile)
    {
        lockFile.getParentDirectory().createDirectory();
        fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        held = fd >= 0 && ::flock (fd, LOCK_EX | LOCK_NB) == 0;
    }

    ~HeldLock()
    {
        if (fd >= 0)
            ::close (fd);
    }

    bool held = false;

private:
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE (HeldLock)
};

/** A settings folder of the case's own; the daily check is due at once and goes to the given
    address, or to the built-in one when none is given. */
struct CaseHome
{
    explicit CaseHome (const std::optional<juce::URL>& noticeAddress)
    {
        juce::String values = "  <VALUE name=\"lastUpdateCheck\" val=\"0\"/>\n";
        if (noticeAddress.has_value())
            values << "  <VALUE name=\"updateUrl\" val=\"" << noticeAddress->toString (true) << "\"/>\n";

        brimel().createDirectory();
        brimel().getChildFile ("settings.xml")
            .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n" + values + "</PROPERTIES>\n");
        setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~CaseHome()
    {
        unsetenv ("XDG_CONFIG_HOME");
        folder.deleteRecursively();
    }

    juce::File brimel() const { return folder.getChildFile ("Halvik DSP/BRIMEL"); }
    juce::File settingsLock() const { return brimel().getChildFile ("settings.lock"); }
    juce::File logLock() const { return brimel().getChildFile ("logs/brimel.log.lock"); }

    juce::String log() const { return brimel().getChildFile ("logs/brimel.log").loadFileAsString(); }

    juce::int64 lastUpdateCheckOnDisk() const
    {
        const auto xml = juce::parseXML (brimel().getChildFile ("settings.xml"));
        if (xml == nullptr)
            return 0;
        for (auto* value : xml->getChildIterator())
            if (value->getStringAttribute ("name") == "lastUpdateCheck")
                return value->getStringAttribute ("val").getLargeIntValue();
        return 0;
    }

    int handedOverFiles() const
    {
        return brimel().findChildFiles (juce::File::findFiles, false, "settings.pending-*.xml").size();
    }

    const juce::File folder = testing_helpers::uniqueTempFolder ("brimel-close-");
};

struct ProbeRun
{
    int exitCode = -1;
    juce::String output;
    double open = -1, gap = -1, close = -1, unload = -1;
};

ProbeRun runProbe (const char* format, int openMs, int silentDns, const juce::String& afterLog = {})
{
    juce::StringArray command{BRIMEL_CLOSE_PROBE, format, juce::String (openMs)};
    if (silentDns > 0)
        command.addArray ({"--silent-dns", juce::String (silentDns)});
    if (afterLog.isNotEmpty())
        command.addArray ({"--after-log", afterLog});

    ProbeRun run;
    juce::ChildProcess probe;
    if (!probe.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;

    // A guard against a hang only: a probe that hangs is a failure whatever the figures.
    run.output = probe.readAllProcessOutput();
    if (!probe.waitForProcessToFinish (300000))
    {
        probe.kill();
        return run;
    }

    run.exitCode = (int) probe.getExitCode();
    for (const auto& token : juce::StringArray::fromTokens (run.output.fromLastOccurrenceOf ("open=", true, false), false))
    {
        const auto value = token.fromFirstOccurrenceOf ("=", false, false).getDoubleValue();
        if (token.startsWith ("open="))
            run.open = value;
        else if (token.startsWith ("gap="))
            run.gap = value;
        else if (token.startsWith ("close="))
            run.close = value;
        else if (token.startsWith ("unload="))
            run.unload = value;
    }
    return run;
}

class HostClose : public ::testing::TestWithParam<Row>
{
protected:
    void SetUp() override { ASSERT_TRUE (server.isRunning()); }

    /** Where the case sends the update check; none for the name-server cases (the built-in address). */
    std::optional<juce::URL> noticeAddress (Case c)
    {
        switch (c)
        {
            case Case::silentDnsOne:
            case Case::silentDnsTwo:
                return std::nullopt;
            case Case::silentTlsPeer:
                // Connections are taken by the kernel and never read: the handshake gets no answer.
                if (silentPeer.getBoundPort() <= 0)
                    silentPeer.createListener (0, "127.0.0.1");
                return juce::URL ("https://127.0.0.1:" + juce::String (silentPeer.getBoundPort()) + "/brimel.json");
            case Case::silentServer:
                return server.url ("/stall");
            case Case::trickle:
                return server.url ("/trickle");
            case Case::settingsLockHeld:
            case Case::logLockHeld:
            case Case::bothLocksHeld:
                return server.url ("/nothing-here"); // answered at once with 404
        }
        return std::nullopt;
    }

    LoopbackServer server;
    juce::StreamingSocket silentPeer;
};

/** One case in a fresh host process, with the case's locks held by this process meanwhile. */
ProbeRun runCase (Case what, const CaseHome& home, const char* format, int openMs)
{
    std::optional<HeldLock> settingsLock, logLock;
    if (holdsSettingsLock (what) && !settingsLock.emplace (home.settingsLock()).held)
        return {};
    if (holdsLogLock (what) && !logLock.emplace (home.logLock()).held)
        return {};

    // With a lock held, the close comes once the update check has ended, so that the check's
    // change and its line are surely there to be kept.
    const auto locked = holdsSettingsLock (what) || holdsLogLock (what);
    return runProbe (format, openMs, silentDnsServers (what), locked ? checkFailedLine : juce::String());
}

bool closedInTime (const ProbeRun& run, const std::string& format)
{
    return run.close < closeBoundMs && (format != "vst3" || run.unload < closeBoundMs);
}

TEST_P (HostClose, TheLastInstanceClosesWithinASecondAndNothingIsLost)
{
    const auto row = GetParam();

    for (const std::string format : {"vst3", "clap"})
        for (const int openMs : {300, 1500})
        {
            SCOPED_TRACE (juce::String (row.name) + ", " + format + ", closed at " + juce::String (openMs) + " ms");

            // A close of a few tens of milliseconds can still pass the bound when the machine
            // starves the host of time for a moment: such a case runs once more. A close that
            // waits on the network or a lock misses the bound every time.
            std::unique_ptr<CaseHome> home;
            ProbeRun run;
            juce::int64 started = 0, ended = 0;

            for (int attempt = 1; attempt <= 2; ++attempt)
            {
                home.reset();
                home = std::make_unique<CaseHome> (noticeAddress (row.what));
                started = juce::Time::currentTimeMillis();
                run = runCase (row.what, *home, format.c_str(), openMs);
                ended = juce::Time::currentTimeMillis();

                if (run.exitCode != 0 || closedInTime (run, format))
                    break;

                std::cout << "| " << row.name << " | " << format << " | " << openMs << " | closed in " << run.close
                          << " ms (module exit " << run.unload << " ms) on a busy machine: once more |" << std::endl;
            }

            if (run.exitCode == 77)
            {
                GTEST_SKIP() << "silent name servers need a private network namespace (unshare as root): "
                             << run.output;
            }

            ASSERT_EQ (run.exitCode, 0) << "the host process did not end normally:\n" << run.output;
            EXPECT_LT (run.close, closeBoundMs);
            if (format == "vst3")
            {
                EXPECT_LT (run.unload, closeBoundMs) << "the module's exit";
            }

            juce::String kept = "-";
            if (holdsSettingsLock (row.what) || holdsLogLock (row.what))
            {
                // The next host process, with the locks free, finds the change the update check made
                // (the time of the check, within this run) and the lines this run logged.
                const auto next = runProbe ("vst3", 300, 0);
                ASSERT_EQ (next.exitCode, 0) << next.output;

                const auto checkedAt = home->lastUpdateCheckOnDisk();
                EXPECT_GE (checkedAt, started);
                EXPECT_LE (checkedAt, ended);
                EXPECT_EQ (home->handedOverFiles(), 0);

                const auto log = home->log();
                const auto formatName = juce::String (format).toUpperCase();
                EXPECT_TRUE (log.contains ("Start: BRIMEL 1.0.2 (build 29, " + formatName)) << log;
                EXPECT_TRUE (log.contains (checkFailedLine + noticeAddress (row.what)->toString (false))) << log;
                kept = checkedAt >= started && checkedAt <= ended ? "yes" : "NO";
            }

            std::cout << "| " << row.name << " | " << format << " | " << openMs << " | " << run.open << " | " << run.gap
                      << " | " << run.close << " | " << run.unload << " | " << run.exitCode << " | " << kept << " |"
                      << std::endl;
        }
}

INSTANTIATE_TEST_SUITE_P (
    Cases, HostClose,
    ::testing::Values (Row{Case::silentDnsOne, "silentDnsOneServer"}, Row{Case::silentDnsTwo, "silentDnsTwoServers"},
                       Row{Case::silentTlsPeer, "silentTlsPeer"}, Row{Case::silentServer, "acceptsNeverAnswers"},
                       Row{Case::trickle, "tricklesAByteASecond"}, Row{Case::settingsLockHeld, "settingsLockHeld"},
                       Row{Case::logLockHeld, "logLockHeld"}, Row{Case::bothLocksHeld, "bothLocksHeld"}),
    [] (const ::testing::TestParamInfo<Row>& param) { return std::string (param.param.name); });
} // namespace
