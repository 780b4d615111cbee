// A host that opens one BRIMEL editor (VST3 or CLAP), keeps it open for a while, closes it with its
// instance, and ends: the close-time table runs it once per case, so that each case meets a fresh
// process, as a DAW closing a session does.
//
//   brimel_close_probe vst3|clap OPEN_MS [--silent-dns N] [--after-log TEXT]
//
// The settings folder comes from $XDG_CONFIG_HOME. With --silent-dns the probe first moves into
// a network namespace of its own whose /etc/resolv.conf names N name servers on 127.0.0.x that
// take queries and never answer (ends with 77 where namespaces are not allowed). With --after-log
// the editor's OPEN_MS start once the plug-in has logged TEXT (in the log, or in the lines it
// handed over while the log's lock was held).
//
// Prints one line "open=<ms> gap=<ms> held=<ms> close=<ms> unload=<ms>": the message thread's time to
// create the instance and open its editor, its longest stall while the editor is open, how long it
// was open from then (after the --after-log wait) until the close began, the close
// (deleting the VST3 instance; the CLAP editor's destroy, plugin.destroy and the entry's deinit with
// the module's unload), and the VST3 module's unload at the end of the host's GUI support.
#include "ClapHost.h"
#include "helpers/HostedPlugin.h"
#include "helpers/WindowManagerAtoms.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
namespace clap = brimel::test::clap;

enum Exit
{
    closed = 0,
    noInstance = 3,
    noEditor = 5,
    badArguments = 64,
    noNamespaces = 77
};

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

/** Requests go where the case sends them, never through a proxy of the machine. */
void noProxies()
{
    for (const auto* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv (name);
}

bool bringLoopbackUp()
{
    const auto fd = ::socket (AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strncpy (request.ifr_name, "lo", IFNAMSIZ - 1);
    const bool up = fd >= 0 && ::ioctl (fd, SIOCGIFFLAGS, &request) == 0
                    && (request.ifr_flags |= IFF_UP, ::ioctl (fd, SIOCSIFFLAGS, &request) == 0);
    if (fd >= 0)
        ::close (fd);
    return up;
}

/** Name servers that take every query and never answer: bound UDP sockets nobody reads. */
std::vector<int> silentNameServers (int count)
{
    std::vector<int> sockets;

    for (int i = 1; i <= count; ++i)
    {
        const auto fd = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons (53);
        address.sin_addr.s_addr = htonl (0x7f000000u + (unsigned) i);

        if (fd < 0 || ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
            return {};

        sockets.push_back (fd);
    }

    return sockets;
}

/** Runs before any thread exists: a mount namespace cannot be entered by a process with threads. */
int enterSilentDnsNamespace (int servers)
{
    if (::unshare (CLONE_NEWNS | CLONE_NEWNET) != 0)
    {
        std::cout << "namespaces not allowed: " << std::strerror (errno) << std::endl;
        return noNamespaces;
    }

    char resolv[] = "/tmp/brimel-resolv-XXXXXX";
    const auto fd = ::mkstemp (resolv);
    std::string text;
    for (int i = 1; i <= servers; ++i)
        text += "nameserver 127.0.0." + std::to_string (i) + "\n";

    const bool ready = fd >= 0 && ::write (fd, text.data(), text.size()) == (ssize_t) text.size()
                       && ::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                       && ::mount (resolv, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0 && bringLoopbackUp()
                       && !silentNameServers (servers).empty(); // they stay open for the process's life
    if (fd >= 0)
        ::close (fd);
    ::unlink (resolv); // the bind mount keeps the file for this namespace

    if (!ready)
    {
        std::cout << "namespaces not allowed: cannot set up the name servers (" << std::strerror (errno) << ")"
                  << std::endl;
        return noNamespaces;
    }

    return closed;
}

struct Times
{
    double open = 0, gap = 0, held = 0, close = 0, unload = 0;
};

/** What the plug-in has logged: the log, and the lines it handed over while another process held
    the log's lock. */
juce::String loggedText()
{
    const auto logs = juce::File (std::getenv ("XDG_CONFIG_HOME")).getChildFile ("Halvik DSP/BRIMEL/logs");
    auto text = logs.getChildFile ("brimel.log").loadFileAsString();
    for (const auto& handedOver : logs.findChildFiles (juce::File::findFiles, false, "brimel.pending-*.log"))
        text << handedOver.loadFileAsString();
    return text;
}

constexpr int turnMs = 10;

/** Keeps the host's loop running until the plug-in has logged this text, when one is given. */
void waitForLog (const juce::String& afterLog, const std::function<void (int)>& turn)
{
    for (const auto guard = nowMs() + 120000; afterLog.isNotEmpty() && !loggedText().contains (afterLog) && nowMs() < guard;)
        turn (turnMs);
}

/** Keeps the host's loop running for a while in short turns; the longest turn beyond its length
    is the longest the message thread was held up meanwhile. */
double longestStall (double forMs, const std::function<void (int)>& turn)
{
    double longest = 0;
    for (const auto end = nowMs() + forMs; nowMs() < end;)
    {
        const auto start = nowMs();
        turn (turnMs);
        longest = juce::jmax (longest, nowMs() - start - turnMs);
    }

    return longest;
}

int runVst3 (int openMs, const juce::String& afterLog, Times& times)
{
    auto start = nowMs();
    auto plugin = brimel::test::loadBrimel();
    if (plugin == nullptr)
        return noInstance;

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    if (editor == nullptr)
        return noEditor;
    times.open = nowMs() - start;

    const auto turn = [] (int ms) { brimel::test::pumpMessages (ms); };
    waitForLog (afterLog, turn);
    const auto opened = nowMs();
    times.gap = longestStall (openMs, turn);

    start = nowMs();
    times.held = start - opened;
    editor.reset();
    plugin.reset();
    times.close = nowMs() - start;
    return closed;
}

int runClap (int openMs, const juce::String& afterLog, Times& times)
{
    auto start = nowMs();
    auto module = std::make_unique<clap::ClapModule> (BRIMEL_CLAP_PATH);
    if (!module->isLoaded())
        return noInstance;

    auto hosted = std::make_unique<clap::HostedClap> (*module, clap::brimelPluginId);
    if (!hosted->init())
        return noInstance;
    if (hosted->gui == nullptr || !hosted->gui->create (hosted->plugin, CLAP_WINDOW_API_X11, false))
        return noEditor;
    times.open = nowMs() - start;

    const auto turn = [&] (int ms) { hosted->pumpMainThread (ms); };
    waitForLog (afterLog, turn);
    const auto opened = nowMs();
    times.gap = longestStall (openMs, turn);

    start = nowMs();
    times.held = start - opened;
    hosted->gui->destroy (hosted->plugin);
    hosted.reset();
    module.reset();
    times.close = nowMs() - start;
    return closed;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
        return badArguments;

    const std::string format = argv[1];
    const auto openMs = std::atoi (argv[2]);
    juce::String afterLog;

    for (int i = 3; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];

        if (option == "--silent-dns")
        {
            if (const auto entered = enterSilentDnsNamespace (std::atoi (argv[i + 1])); entered != closed)
                return entered;
        }
        else if (option == "--after-log")
            afterLog = juce::String::fromUTF8 (argv[i + 1]);
        else
            return badArguments;
    }

    noProxies();
    brimel::test::internWindowManagerAtoms();

    Times times;
    int result = badArguments;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = format == "vst3"   ? runVst3 (openMs, afterLog, times)
                 : format == "clap" ? runClap (openMs, afterLog, times)
                                    : badArguments;
        times.unload = nowMs();
    }
    times.unload = nowMs() - times.unload;

    if (result == closed)
        std::cout << "open=" << juce::roundToInt (times.open) << " gap=" << juce::roundToInt (times.gap)
                  << " held=" << juce::roundToInt (times.held) << " close=" << juce::roundToInt (times.close) << " unload=" << juce::roundToInt (times.unload)
                  << std::endl;
    return result;
}
