#include "platform/Log.h"

#include "platform/CrossProcessLock.h"
#include "platform/SafeFileText.h"
#include "platform/Settings.h"
#include "platform/SystemInfo.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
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

#if JUCE_WINDOWS
    using Handle = FILE*;
    constexpr Handle noHandle = nullptr;

    Handle openForAppending (const juce::File& file)
    {
        return _wfopen (file.getFullPathName().toWideCharPointer(), L"ab");
    }

    juce::int64 sizeOf (Handle, const juce::File& file)
    {
        return file.getSize();
    }

    void appendBytes (Handle out, const std::string& bytes)
    {
        std::fwrite (bytes.data(), 1, bytes.size(), out);
        std::fflush (out);
    }

    void closeHandle (Handle out)
    {
        std::fclose (out);
    }
#else
    using Handle = int;
    constexpr Handle noHandle = -1;

    /** Non-blocking, so that a FIFO in the log's place never waits for a reader; only a regular
        file is written, and never through a link (which could lead anywhere, and whose missing
        target would be created). */
    Handle openForAppending (const juce::File& file)
    {
        const auto fd = ::open (file.getFullPathName().toRawUTF8(),
                                O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0644);
        if (fd < 0)
            return noHandle;

        struct stat info
        {
        };
        if (::fstat (fd, &info) != 0 || !S_ISREG (info.st_mode))
        {
            ::close (fd);
            return noHandle;
        }

        return fd;
    }

    juce::int64 sizeOf (Handle fd, const juce::File&)
    {
        struct stat info
        {
        };
        return ::fstat (fd, &info) == 0 ? (juce::int64) info.st_size : 0;
    }

    /** The whole line at once to the end of the file (append mode), whatever was added since. */
    void appendBytes (Handle fd, const std::string& bytes)
    {
        for (size_t done = 0; done < bytes.size();)
        {
            const auto n = ::write (fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += (size_t) n;
        }
    }

    void closeHandle (Handle fd)
    {
        ::close (fd);
    }
#endif

    /** Appends lines to the current log, each whole. With the rotation lock held it rotates before
        a line would take the file past maxLogBytes; without a usable lock (no process can rotate)
        it drops such a line instead. The file is opened by its name after the lock was taken, so
        it is the current log and stays so while the lock is held. */
    class Appender
    {
    public:
        explicit Appender (bool mayRotate)
            : rotates (mayRotate)
        {
        }

        ~Appender() { close(); }

        void add (const std::string& line)
        {
            if (!open())
                return; // no regular file to go to

            if (size > 0 && size + (juce::int64) line.size() > maxLogBytes)
            {
                if (!rotates)
                    return;

                close();
                rotate();

                if (!open())
                    return;
            }

            appendBytes (handle, line);
            size += (juce::int64) line.size();
        }

    private:
        bool open()
        {
            if (handle == noHandle)
            {
                handle = openForAppending (logFile());
                if (handle != noHandle)
                    size = sizeOf (handle, logFile());
            }
            return handle != noHandle;
        }

        void close()
        {
            if (handle != noHandle)
                closeHandle (handle);
            handle = noHandle;
        }

        const bool rotates;
        Handle handle = noHandle;
        juce::int64 size = 0;
    };

    /** The bytes of a formatted line as the file holds them: no carriage returns. */
    std::string bytesOf (const juce::String& line)
    {
        std::string bytes (line.toRawUTF8(), line.getNumBytesAsUTF8());
        bytes.erase (std::remove (bytes.begin(), bytes.end(), '\r'), bytes.end());
        return bytes;
    }

    /** This process's lines that have not reached the file yet, oldest first. Never destroyed: the
        settings file may still log while the module's statics are being destroyed at unload. */
    struct Waiting
    {
        std::mutex mutex;
        std::deque<std::string> lines;
        size_t bytes = 0;
        int dropped = 0;

        /** Set, under mutex, while a thread of this process writes the lines out. Others wait for
            it within their own time, so that threads cannot add lines faster than they are
            written. A flag and a condition variable rather than a timed mutex: a timed lock goes
            through a call the thread sanitizer does not see, which then reports every unlock. */
        bool writing = false;
        std::condition_variable writerDone;

        /** The module is being unloaded: lines that cannot get the lock now are handed over. */
        std::atomic<bool> unloading{false};
    };

    Waiting& waiting()
    {
        static auto* w = new Waiting();
        return *w;
    }

    /** Whether lines, or a count of dropped ones, wait to be written; under w.mutex. */
    bool anythingWaits (const Waiting& w)
    {
        return !w.lines.empty() || w.dropped > 0;
    }

    void enqueue (Waiting& w, std::string line)
    {
        const std::lock_guard<std::mutex> lock (w.mutex);

        if (w.dropped > 0 || w.bytes + line.size() > maxWaitingBytes)
        {
            ++w.dropped;
            return;
        }

        w.bytes += line.size();
        w.lines.push_back (std::move (line));
    }

    /** Everything waiting, with a line that counts what had to be dropped after it. */
    std::deque<std::string> takeWaiting (Waiting& w)
    {
        const std::lock_guard<std::mutex> lock (w.mutex);
        auto taken = std::move (w.lines);
        w.lines.clear();
        w.bytes = 0;

        if (w.dropped > 0)
        {
            taken.push_back (bytesOf (formatLine (juce::String (w.dropped) + " log lines dropped while the log was busy",
                                                  juce::Time::getCurrentTime())));
            w.dropped = 0;
        }

        return taken;
    }

    juce::Array<juce::File> handedOverLogs()
    {
        auto found = logsFolder().findChildFiles (juce::File::findFiles, false, "brimel.pending-*.log");
        std::sort (found.begin(), found.end(),
                   [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });
        return found;
    }

    /** What processes handed over at unload, in the order they did, before this process's lines.
        Each file is removed before its lines are written, so that none is written twice. */
    void appendHandedOver (Appender& appender)
    {
        for (const auto& file : handedOverLogs())
        {
            const auto text = keldor::readRegularFileText (file, maxWaitingBytes * 2);

            if (!file.deleteFile() || !text.has_value())
                continue;

            for (const auto& line : juce::StringArray::fromLines (*text))
                if (line.isNotEmpty())
                    appender.add (bytesOf (line + "\n"));
        }
    }

    /** At unload, with the lock held elsewhere: the lines go to a file of their own. */
    void handOver (std::deque<std::string> lines)
    {
        if (lines.empty() || handedOverLogs().size() >= maxHandedOverLogs)
            return;

        static std::atomic<int> counter{0};
        const auto name = "brimel.pending-" + juce::String (juce::Time::currentTimeMillis()).paddedLeft ('0', 15) + "-"
                          + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30)) + "-"
                          + juce::String (counter++) + ".log";
        std::string text;
        for (const auto& line : lines)
            text += line;

        keldor::replaceFileText (logsFolder().getChildFile (name), juce::String::fromUTF8 (text.data(), (int) text.size()));
    }

    /** Writes out what waits, under the rotation lock taken within waitMs; while another process
        holds the lock, hands it over when asked to (and at unload) or leaves it waiting. */
    void writeOut (Waiting& w, int waitMs, bool handOverWhenBusy)
    {
        if (!keldor::makeFolder (logsFolder()))
        {
            takeWaiting (w); // nowhere to go
            return;
        }

        const halvik::CrossProcessLock acrossProcesses (rotationLockFile(), waitMs);

        if (acrossProcesses.isBusy())
        {
            if (handOverWhenBusy || w.unloading)
                handOver (takeWaiting (w));
            return;
        }

        Appender appender (acrossProcesses.isHeld());

        if (acrossProcesses.isHeld())
            appendHandedOver (appender);

        // Lines other threads add meanwhile are taken too, a few rounds at most, so that no
        // caller writes for the others for long; what is left waits for the next write.
        for (int round = 0; round < 4; ++round)
        {
            const auto lines = takeWaiting (w);
            if (lines.empty())
                break;

            for (const auto& line : lines)
                appender.add (line);
        }
    }

    /** The turn to write out what waits, taken by the time given when anything waits then;
        given back at the end of the scope. */
    class WriterTurn
    {
    public:
        WriterTurn (Waiting& waitingLines, std::chrono::steady_clock::time_point deadline)
            : w (waitingLines)
        {
            std::unique_lock<std::mutex> lock (w.mutex);
            if (!w.writerDone.wait_until (lock, deadline, [this] { return !w.writing; }))
                return;

            if (!anythingWaits (w))
                return; // another thread wrote them meanwhile

            w.writing = held = true;
        }

        ~WriterTurn()
        {
            if (!held)
                return;

            {
                const std::lock_guard<std::mutex> lock (w.mutex);
                w.writing = false;
            }
            w.writerDone.notify_one();
        }

        WriterTurn (const WriterTurn&) = delete;
        WriterTurn& operator= (const WriterTurn&) = delete;

        bool isHeld() const { return held; }

    private:
        Waiting& w;
        bool held = false;
    };

    /** One thread of the process writes at a time. A caller waits for the others and for the
        rotation lock within waitMs in all; when that passes, its line is left waiting. */
    void writeWaiting (int waitMs, bool handOverWhenBusy)
    {
        auto& w = waiting();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (waitMs);
        const WriterTurn turn (w, deadline);

        if (!turn.isHeld())
            return;

        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
        writeOut (w, (int) std::max<std::chrono::milliseconds::rep> (0, left.count()), handOverWhenBusy);
    }

    bool hasWaitingLines (Waiting& w)
    {
        const std::lock_guard<std::mutex> lock (w.mutex);
        return anythingWaits (w);
    }

    /** Writes as writeWaiting does, then once more at once when lines are still waiting: another
        thread may have added one after this one's last round and stopped waiting for it meanwhile,
        and without this its line would wait for the next write or the timer. */
    void writeWaitingAndWhatCameMeanwhile (int waitMs, bool handOverWhenBusy)
    {
        auto& w = waiting();
        writeWaiting (waitMs, handOverWhenBusy);
        if (hasWaitingLines (w))
            writeWaiting (0, handOverWhenBusy);
    }

    /** At unload (the statics' destruction), lines still waiting are written or handed over. */
    struct WrittenAtUnload
    {
        ~WrittenAtUnload()
        {
            waiting().unloading = true;
            writeWaiting (settings::lockTimeoutMs, true);
        }
    };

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
    return time.formatted ("%Y-%m-%d %H:%M:%S ") + withoutUserInformation (message.replaceCharacters ("\r\n", "  "))
           + "\n";
}

juce::String withoutUserInformation (const juce::String& text)
{
    auto result = text;

    for (int from = 0;;)
    {
        const auto scheme = result.indexOf (from, "://");
        if (scheme < 0)
            return result;

        // The authority runs to the first '/', '?', '#' or white space; its user information ends
        // at its last '@' (a password may hold one).
        const auto start = scheme + 3;
        auto end = start;
        while (end < result.length() && !juce::String ("/?#").containsChar (result[end])
               && !juce::CharacterFunctions::isWhitespace (result[end]))
            ++end;

        const auto at = result.substring (start, end).lastIndexOfChar ('@');
        if (at >= 0)
            result = result.substring (0, start) + result.substring (start + at + 1);

        from = start;
    }
}

void write (const juce::String& message)
{
    static WrittenAtUnload atUnload;

    enqueue (waiting(), bytesOf (formatLine (message, juce::Time::getCurrentTime())));
    writeWaitingAndWhatCameMeanwhile (settings::lockTimeoutMs, false);
}

void writeWaitingLines()
{
    writeWaiting (0, true);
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
