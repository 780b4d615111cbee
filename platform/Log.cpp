#include "platform/Log.h"

#include "platform/CrossProcessLock.h"
#include "platform/SafeFileText.h"
#include "platform/Settings.h"
#include "platform/SystemInfo.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>

#if JUCE_WINDOWS
#include <cstdio>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace halvik::log
{
namespace
{
    constexpr const char* logFileName = "brimel.log";

    std::mutex& logMutex()
    {
        // Never destroyed: the settings file may still log a failed save while the module's
        // statics are being destroyed at unload.
        static auto* m = new std::mutex();
        return *m;
    }

    /** Held by every process while it rotates and appends, so that one process never rotates
        again what another has just rotated (which throws a full predecessor away). */
    juce::File rotationLockFile()
    {
        return logsFolder().getChildFile (juce::String (logFileName) + ".lock");
    }

    /** Renames only: a copy would open whatever lies there, and a FIFO blocks an open. */
    void rotate()
    {
        const auto folder = logsFolder();
        const auto first = folder.getChildFile (rotatedName (1));
        const auto second = folder.getChildFile (rotatedName (2));

        if (first.exists())
            keldor::replaceByRenaming (first, second);
        else
            second.deleteFile();

        keldor::replaceByRenaming (logFile(), first);
    }

    /** Writes the whole line at once to the end of the file, whatever another process has added
        since: the file is opened in append mode, never positioned at an end read beforehand. */
    void append (const juce::File& file, const juce::String& line)
    {
        std::string bytes (line.toRawUTF8(), line.getNumBytesAsUTF8());
        bytes.erase (std::remove (bytes.begin(), bytes.end(), '\r'), bytes.end());

#if JUCE_WINDOWS
        if (auto* out = _wfopen (file.getFullPathName().toWideCharPointer(), L"ab"))
        {
            std::fwrite (bytes.data(), 1, bytes.size(), out);
            std::fclose (out);
        }
#else
        // Non-blocking, so that a FIFO in the log's place never waits for a reader; only a
        // regular file is written, and never through a link (which could lead anywhere, and
        // whose missing target would be created).
        const auto fd = ::open (file.getFullPathName().toRawUTF8(),
                                O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0644);
        if (fd < 0)
            return;

        struct stat info
        {
        };
        if (::fstat (fd, &info) != 0 || !S_ISREG (info.st_mode))
        {
            ::close (fd);
            return;
        }

        for (size_t done = 0; done < bytes.size();)
        {
            const auto n = ::write (fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += (size_t) n;
        }

        ::close (fd);
#endif
    }

    /** The token for a folder in support text: "~" and its place under home when it lies
        there, the given token otherwise. */
    juce::String tokenFor (const juce::File& folder, const juce::File& home, const juce::String& outsideHome)
    {
        if (folder == home)
            return "~";
        if (folder.isAChildOf (home))
            return "~/" + folder.getRelativePathFrom (home);
        return outsideHome;
    }

    /** The rest of path after folder, starting with its separator, when path lies in folder. */
    std::optional<juce::String> restAfter (const juce::String& path, const juce::String& folder)
    {
        if (folder.isEmpty())
            return std::nullopt;
        if (path == folder)
            return juce::String();

        // A whole folder only: "/home/al" is no prefix of "/home/alice/x".
        const auto withSeparator = folder.endsWithChar ('/') ? folder : folder + "/";
        if (path.startsWith (withSeparator))
            return path.substring (withSeparator.length() - 1);

        return std::nullopt;
    }
} // namespace

juce::File logsFolder()
{
    return settings::folder().getChildFile ("logs");
}

juce::File logFile()
{
    return logsFolder().getChildFile (logFileName);
}

juce::String rotatedName (int n)
{
    const juce::String name (logFileName);
    return name.upToLastOccurrenceOf (".", false, false) + "." + juce::String (n) + "."
           + name.fromLastOccurrenceOf (".", false, false);
}

juce::String formatLine (const juce::String& message, juce::Time time)
{
    return time.formatted ("%Y-%m-%d %H:%M:%S ") + message.replaceCharacters ("\r\n", "  ") + "\n";
}

void write (const juce::String& message)
{
    const auto line = formatLine (message, juce::Time::getCurrentTime());
    const std::lock_guard<std::mutex> lock (logMutex());

    if (logsFolder().createDirectory().failed())
        return;

    // Without the lock the line is still appended; only the rotation waits for a write that has it.
    const halvik::CrossProcessLock acrossProcesses (rotationLockFile(), settings::lockTimeoutMs);
    const auto file = logFile();
    const auto currentSize = keldor::isRegularFile (file) ? file.getSize() : 0;

    const auto newSize = (juce::int64) line.getNumBytesAsUTF8() + currentSize;

    if (acrossProcesses.isHeld() && newSize > maxLogBytes)
        rotate();
    else if (newSize > unrotatedLogBytes)
        return; // no process may be able to rotate (the lock may never be free): stay bounded

    append (file, line);
}

//==============================================================================
juce::String wrapperName (const juce::AudioProcessor& processor)
{
    using P = juce::AudioProcessor;

    switch (processor.wrapperType)
    {
        case P::wrapperType_Undefined:
            return "CLAP"; // the CLAP wrapper leaves the framework's type undefined
        case P::wrapperType_VST:
        case P::wrapperType_VST3:
        case P::wrapperType_AudioUnit:
        case P::wrapperType_AudioUnitv3:
        case P::wrapperType_AAX:
        case P::wrapperType_Standalone:
        case P::wrapperType_Unity:
        case P::wrapperType_LV2:
            return P::getWrapperTypeDescription (processor.wrapperType);
        default:
            return {};
    }
}

juce::String productLine (const juce::AudioProcessor& processor, int build)
{
    return juce::String ("BRIMEL") + " " JucePlugin_VersionString " (build " + juce::String (build) + ", "
           + wrapperName (processor) + ", 64-bit, built " + __DATE__ + ")";
}

juce::String hostLine()
{
    return juce::String ("Host: ") + juce::PluginHostType().getHostDescription();
}

juce::String startLine (const juce::AudioProcessor& processor)
{
    return "Start: " + productLine (processor, buildNumber) + "; " + hostLine();
}

juce::String prepareLine (double sampleRate, int blockSize)
{
    return "Prepare: " + juce::String (sampleRate) + " Hz, block " + juce::String (blockSize);
}

juce::StringArray systemInfoLines (const juce::AudioProcessor& processor, int build)
{
    juce::StringArray lines;

    lines.add (productLine (processor, build));
    lines.add (hostLine());
    lines.add ("OS: " + juce::SystemStats::getOperatingSystemName() + " 64-bit");
    lines.add (cpuLine (systemInfo()));

    const auto sampleRate = processor.getSampleRate();
    const auto latency = processor.getLatencySamples();
    auto audio = "Audio: " + (sampleRate > 0 ? juce::String (sampleRate) + " Hz" : juce::String ("not playing"))
                 + ", buffer " + juce::String (processor.getBlockSize()) + ", latency " + juce::String (latency)
                 + " samples";
    if (sampleRate > 0)
        audio << " (" << juce::String (1000.0 * latency / sampleRate, 2) << " ms)";
    if (processor.isNonRealtime())
        audio << ", offline render";
    lines.add (audio);

    const auto channels = [&processor] (bool isInput)
    {
        const auto* bus = processor.getBusCount (isInput) > 0 ? processor.getBus (isInput, 0) : nullptr;
        return bus != nullptr ? bus->getNumberOfChannels() : 0;
    };
    const auto* sidechain = processor.getBusCount (true) > 1 ? processor.getBus (true, 1) : nullptr;
    lines.add ("Layout: " + juce::String (channels (true)) + " in / " + juce::String (channels (false))
               + " out, sidechain " + (sidechain != nullptr && sidechain->isEnabled() ? "on" : "off"));

    return lines;
}

juce::StringArray pathLines()
{
    return { "Settings: " + abbreviatePath (settings::folder().getFullPathName()),
             "Log: " + abbreviatePath (logFile().getFullPathName()) };
}

juce::String abbreviatePath (const juce::String& fullPath)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    const auto appData = settings::applicationDataFolder();

    const std::pair<juce::File, juce::String> folders[] = {
        { appData, tokenFor (appData, home, "$XDG_CONFIG_HOME") },
        { documents, tokenFor (documents, home, "$XDG_DOCUMENTS_DIR") },
        { home, "~" },
    };

    for (const auto& [folder, token] : folders)
        if (const auto rest = restAfter (fullPath, folder.getFullPathName()))
            return token + *rest;

    return fullPath.fromLastOccurrenceOf ("/", false, false);
}

} // namespace halvik::log
