// Closing a session never waits on the network or on another process: each case opens BRIMEL's
// editor in a fresh host process (VST3 and CLAP), which starts the daily update check, and closes
// it with its instance 0.3 s and 1.5 s later, while the update check meets a network that never
// answers or another process holds the plug-in's locks. The close takes no longer than a close with
// nothing in the way, measured beside it in the same run, by far less than a wait on the network
// would add, and the process ends normally; once the locks are free, nothing the plug-in logged or
// changed is lost.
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

/** The update request's own time-out. The peers of the table never answer for as long as the test
    lasts, so a close that waited on the network would last until the request gave up: at least this
    long after the request started, which is after the editor opened. A close that waited on a lock
    would last longer still: the test holds it throughout. */
constexpr double requestTimeoutMs = 5000.0;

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
    double open = -1, gap = -1, held = -1, close = -1, unload = -1;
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
        else if (token.startsWith ("held="))
            run.held = value;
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

/** The least a close that waited on the network would add to one with nothing in the way: the rest
    of the request's time-out when the close began. Half of it tells the two apart at any load, since
    a busy machine slows both closes alike. */
double marginMs (const ProbeRun& run)
{
    return juce::jmax (0.0, requestTimeoutMs - run.held) / 2.0;
}

bool closedInTime (const ProbeRun& run, const ProbeRun& baseline, const std::string& format)
{
    return run.close < baseline.close + marginMs (run)
           && (format != "vst3" || run.unload < baseline.unload + marginMs (run));
}

TEST_P (HostClose, TheLastInstanceClosesAsFastAsWithNothingInTheWayAndNothingIsLost)
{
    const auto row = GetParam();

    for (const std::string format : {"vst3", "clap"})
        for (const int openMs : {300, 1500})
        {
            SCOPED_TRACE (juce::String (row.name) + ", " + format + ", closed at " + juce::String (openMs) + " ms");

            // The same close with nothing in the way comes first, in the same run and at the same
            // load: its update check is answered at once, and no lock is held.
            std::unique_ptr<CaseHome> home;
            ProbeRun baseline, run;
            juce::int64 started = 0, ended = 0;

            // A moment's starving of one of the two closes can still miss the bound: such a case
            // runs once more. A close that waits on the network or a lock misses it every time.
            for (int attempt = 1; attempt <= 2; ++attempt)
            {
                home.reset();
                {
                    const CaseHome quiet (server.url ("/nothing-here"));
                    baseline = runProbe (format.c_str(), openMs, 0);
                }
                ASSERT_EQ (baseline.exitCode, 0) << "the host process did not end normally:\n" << baseline.output;

                home = std::make_unique<CaseHome> (noticeAddress (row.what));
                started = juce::Time::currentTimeMillis();
                run = runCase (row.what, *home, format.c_str(), openMs);
                ended = juce::Time::currentTimeMillis();

                if (run.exitCode != 0 || closedInTime (run, baseline, format))
                    break;

                std::cout << "| " << row.name << " | " << format << " | " << openMs << " | closed in " << run.close
                          << " ms (module exit " << run.unload << " ms) against " << baseline.close << " ms ("
                          << baseline.unload << " ms) with nothing in the way: once more |" << std::endl;
            }

            if (run.exitCode == 77)
            {
                GTEST_SKIP() << "silent name servers need a private network namespace (unshare as root): "
                             << run.output;
            }

            ASSERT_EQ (run.exitCode, 0) << "the host process did not end normally:\n" << run.output;
            ASSERT_GE (run.held, 0.0) << run.output;
            EXPECT_LT (run.close, baseline.close + marginMs (run)) << "with nothing in the way: " << baseline.close;
            if (format == "vst3")
            {
                EXPECT_LT (run.unload, baseline.unload + marginMs (run))
                    << "the module's exit; with nothing in the way: " << baseline.unload;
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
                      << " | " << run.held << " | " << run.close << " (" << baseline.close << ") | " << run.unload
                      << " (" << baseline.unload << ") | " << marginMs (run) << " | " << run.exitCode << " | " << kept
                      << " |" << std::endl;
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
