#include "platform/Log.h"

#include "platform/CrossProcessLock.h"
#include "platform/SafeFileText.h"
#include "platform/Settings.h"
#include "platform/SystemInfo.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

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

    constexpr const char* handOverPrefix = "brimel.pending-";
    constexpr const char* keptAsidePrefix = "brimel.damaged-";

#if JUCE_WINDOWS
    bool mayBeHandOver (const juce::File& file)
    {
        return file.existsAsFile() && !file.isSymbolicLink();
    }
#else
    /** Only a regular file with no other name is a hand-over log of ours; one reached through a
        link, or that shares its content with another name (a hard link), leads to a file of the
        user's. Looked at without following a link. */
    bool isOwnHandOver (const struct stat& info)
    {
        return S_ISREG (info.st_mode) && info.st_nlink == 1;
    }

    bool mayBeHandOver (const juce::File& file)
    {
        struct stat info
        {
        };
        return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && isOwnHandOver (info);
    }
#endif

    /** The hand-over logs in the folder, oldest first (their names start with the time). */
    juce::Array<juce::File> handedOverLogs()
    {
        auto found =
            logsFolder().findChildFiles (juce::File::findFiles, false, juce::String (handOverPrefix) + "*.log");
        found.removeIf ([] (const juce::File& file) { return !mayBeHandOver (file); });
        std::sort (found.begin(), found.end(),
                   [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });
        return found;
    }

    /** The name a hand-over log that no writer of ours could have left is kept under. */
    juce::File keptAsideName (const juce::File& file)
    {
        return file.getSiblingFile (keptAsidePrefix +
                                    file.getFileName().fromFirstOccurrenceOf (handOverPrefix, false, false));
    }

    /** What became of a hand-over log that was looked at. */
    enum class Taken
    {
        lines,
        keptAside,
        leftAlone
    };

#if JUCE_WINDOWS
    Taken takeHandOver (const juce::File& file, std::string& text)
    {
        if (!mayBeHandOver (file))
            return Taken::leftAlone;

        const auto read = keldor::readRegularFileText (file, maxHandedOverLogBytes);
        if (!read.has_value())
            return !keptAsideName (file).exists() && file.moveFileTo (keptAsideName (file)) ? Taken::keptAside
                                                                                            : Taken::leftAlone;

        if (!file.deleteFile())
            return Taken::leftAlone;

        text = read->toStdString();
        return Taken::lines;
    }
#else
    /** A hand-over log opened without following a link, and read through that same descriptor,
        so that what was checked is what is read. */
    class HandOverFile
    {
    public:
        explicit HandOverFile (const juce::File& f)
            : file (f)
            , fd (::open (f.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY))
        {
            if (fd >= 0 && (::fstat (fd, &info) != 0 || !isOwnHandOver (info)))
                close();
        }

        ~HandOverFile() { close(); }

        HandOverFile (const HandOverFile&) = delete;
        HandOverFile& operator= (const HandOverFile&) = delete;

        bool isOwn() const { return fd >= 0; }

        /** The whole content, or nothing when it passes maxBytes: checked while reading, since
            the file may grow after it was looked at. */
        std::optional<std::string> read (juce::int64 maxBytes)
        {
            if ((juce::int64) info.st_size > maxBytes)
                return std::nullopt;

            std::string text;
            char buffer[16384];
            for (;;)
            {
                const auto got = ::read (fd, buffer, sizeof (buffer));
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0)
                    return std::nullopt;
                if (got == 0)
                    return text;
                if ((juce::int64) (text.size() + (size_t) got) > maxBytes)
                    return std::nullopt;
                text.append (buffer, (size_t) got);
            }
        }

        /** Removes the name, only while it still names the file that was checked. */
        bool remove() const { return stillNamesIt() && ::unlink (path()) == 0; }

        /** Moves it to the given name, never over a file that is there. */
        bool moveAsideTo (const juce::File& target) const
        {
            return stillNamesIt() && ::link (path(), target.getFullPathName().toRawUTF8()) == 0 &&
                   ::unlink (path()) == 0;
        }

    private:
        const char* path() const { return file.getFullPathName().toRawUTF8(); }

        bool stillNamesIt() const
        {
            struct stat now
            {
            };
            return ::lstat (path(), &now) == 0 && now.st_dev == info.st_dev && now.st_ino == info.st_ino &&
                   isOwnHandOver (now);
        }

        void close()
        {
            if (fd >= 0)
                ::close (fd);
            fd = -1;
        }

        const juce::File file;
        int fd;
        struct stat info
        {
        };
    };

    /** Takes the lines of one hand-over log out of the folder. One that no writer of ours could
        have left (too large, or not UTF-8) is kept aside, so that it is not looked at again;
        anything that is not a hand-over log of ours is left as it is. */
    Taken takeHandOver (const juce::File& file, std::string& text)
    {
        HandOverFile handOver (file);
        if (!handOver.isOwn())
            return Taken::leftAlone;

        auto read = handOver.read (maxHandedOverLogBytes);
        if (!read.has_value() || !keldor::textFromUtf8 (read->data(), read->size()).has_value())
            return handOver.moveAsideTo (keptAsideName (file)) ? Taken::keptAside : Taken::leftAlone;

        if (!handOver.remove())
            return Taken::leftAlone;

        text = std::move (*read);
        return Taken::lines;
    }
#endif

    /** What processes handed over, in the order they did, before this process's lines: at most
        as many files as writers leave, each within the size a writer gives it, so that files
        planted in the folder cost one write no more than real ones. Each file is removed before
        its lines are written, so that none is written twice. */
    void appendHandedOver (Appender& appender)
    {
        int looked = 0;
        for (const auto& file : handedOverLogs())
        {
            if (looked == maxHandedOverLogs)
                return;

            std::string text;
            const auto taken = takeHandOver (file, text);
            if (taken == Taken::leftAlone)
                continue;

            ++looked;
            for (const auto& line :
                 juce::StringArray::fromLines (juce::String::fromUTF8 (text.data(), (int) text.size())))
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
        const auto name = handOverPrefix + juce::String (juce::Time::currentTimeMillis()).paddedLeft ('0', 15) + "-" +
                          juce::String (juce::Random::getSystemRandom().nextInt (1 << 30)) + "-" +
                          juce::String (counter++) + ".log";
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

    //==============================================================================
    // Addresses in log lines. Which characters end a user name or password depends on the parser
    // that reads the address (a browser's, the HTTP library's, the framework's), and some take a
    // space, '/', '?', '#' or a backslash in them, or no slashes after the scheme at all. The log
    // cannot know which one will, so it drops everything that any of them could take for user
    // information: from the start of the authority through the last '@'. The text is looked at
    // as UTF-8 bytes, in one pass: every character that matters is ASCII.

    bool isSchemeCharacter (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
               c == '.';
    }

    bool isLetter (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }

    /** Schemes that browser-grade parsers read with any number of slashes or backslashes after
        the colon, none included: "http:u:p@host" has the user "u". */
    bool isSpecialScheme (std::string_view scheme)
    {
        for (const std::string_view special : {"http", "https", "ws", "wss", "ftp", "file"})
            if (scheme.size() == special.size() &&
                std::equal (scheme.begin(), scheme.end(), special.begin(),
                            [] (char a, char b) { return (char) std::tolower ((unsigned char) a) == b; }))
                return true;
        return false;
    }

    /** Slashes, backslashes and the white space and control characters that parsers skip or
        that stand where a line break was. */
    bool isSeparatorCharacter (char c)
    {
        return c == '/' || c == '\\' || ((unsigned char) c <= 0x20);
    }

    struct Scheme
    {
        std::string name;
        size_t authorityStart;
    };

    /** The scheme whose colon lies at colon and where its authority starts, when that colon
        starts an address: two slashes or backslashes follow it, or a scheme that needs none. */
    std::optional<Scheme> schemeAt (const std::string& text, size_t colon)
    {
        auto start = colon;
        while (start > 0 && isSchemeCharacter (text[start - 1]))
            --start;
        while (start < colon && !isLetter (text[start]))
            ++start;

        auto end = colon + 1;
        int slashes = 0;
        for (; end < text.size() && isSeparatorCharacter (text[end]); ++end)
            if (text[end] == '/' || text[end] == '\\')
                ++slashes;

        const std::string_view name (text.data() + start, colon - start);
        if (slashes >= 2 || isSpecialScheme (name))
            return Scheme{std::string (name), end};
        return std::nullopt;
    }

    /** Where the authority of the first address in text starts, when that is at or before limit.
        Each colon's scheme and separator are looked at once: linear in the text. */
    std::optional<size_t> firstAuthorityBefore (const std::string& text, size_t limit)
    {
        for (auto colon = text.find (':'); colon != std::string::npos && colon < limit;
             colon = text.find (':', colon + 1))
            if (const auto scheme = schemeAt (text, colon); scheme.has_value() && scheme->authorityStart <= limit)
                return scheme->authorityStart;
        return std::nullopt;
    }

    /** The scheme a whole address starts with, when it starts with one. */
    std::optional<Scheme> schemeOfAddress (const std::string& address)
    {
        const auto colon = address.find (':');
        if (colon == std::string::npos || colon == 0 || !isLetter (address[0]))
            return std::nullopt;
        for (size_t i = 0; i < colon; ++i)
            if (!isSchemeCharacter (address[i]))
                return std::nullopt;
        return schemeAt (address, colon);
    }

    /** Where an authority ends: the first '/', '?' or '#' (RFC 3986), or a backslash, which
        browser-grade parsers read as '/'; npos when none follows. */
    size_t authorityEnd (const std::string& text, size_t from)
    {
        return text.find_first_of ("/\\?#", from);
    }

    bool isHostCharacter (char c)
    {
        // Name characters and percent escapes; bytes of UTF-8 sequences for international names.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
               || c == '_' || c == '~' || c == '%' || (unsigned char) c >= 0x80;
    }

    bool isDigit (char c)
    {
        return c >= '0' && c <= '9';
    }

    /** Whether text is a host, optionally with a port: a name or an IP address in brackets, then
        ':' and digits. */
    bool isHostAndPort (std::string_view text)
    {
        size_t end = 0;

        if (!text.empty() && text.front() == '[')
        {
            end = text.find (']');
            if (end == std::string_view::npos || end == 1)
                return false;
            for (size_t i = 1; i < end; ++i)
                if (!isHostCharacter (text[i]) && text[i] != ':')
                    return false;
            ++end;
        }
        else
        {
            while (end < text.size() && isHostCharacter (text[end]))
                ++end;
            if (end == 0)
                return false;
        }

        if (end == text.size())
            return true;
        return text[end] == ':' && std::all_of (text.begin() + (std::ptrdiff_t) end + 1, text.end(), isDigit);
    }

    struct HostAndPath
    {
        std::string_view host;
        size_t pathStart;
    };

    /** The host and port after the last '@' of text[from, end), when one stands there. */
    std::optional<std::string_view> hostAfterLastAt (const std::string& text, size_t from, size_t end)
    {
        const std::string_view part (text.data() + from, end - from);
        const auto at = part.rfind ('@');
        if (at == std::string_view::npos)
            return std::nullopt;

        const auto host = part.substr (at + 1);
        return isHostAndPort (host) ? std::optional<std::string_view> (host) : std::nullopt;
    }

    /** The host (with its port) of an address whose authority starts at start, and where its path
        starts. The authority ends where RFC 3986 ends it, and its user information at its last '@'.
        When that leaves no host but an '@' follows, a password that held a '/', '?', '#' or
        backslash ended the authority early: the user information then runs through the first '@'
        that a host follows. Linear in the text: only the last '@' before an end can qualify. */
    std::optional<HostAndPath> hostOfAuthorityAt (const std::string& text, size_t start)
    {
        const auto end = std::min (authorityEnd (text, start), text.size());
        const std::string_view authority (text.data() + start, end - start);

        if (const auto host = hostAfterLastAt (text, start, end))
            return HostAndPath{*host, end};
        if (authority.find ('@') == std::string_view::npos && isHostAndPort (authority))
            return HostAndPath{authority, end};

        // Without any '@' no reader takes a part of the text for user information.
        if (text.find ('@', start) == std::string::npos)
            return HostAndPath{authority, end};

        for (auto from = end + 1; from < text.size();)
        {
            const auto next = std::min (authorityEnd (text, from), text.size());
            if (const auto host = hostAfterLastAt (text, from, next))
                return HostAndPath{*host, next};
            from = next + 1;
        }

        return std::nullopt;
    }

    /** Text of bytes cut only next to ASCII characters, which stay valid UTF-8. */
    juce::String fromUtf8 (const std::string& bytes)
    {
        return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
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
    const std::string bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    const auto lastAt = bytes.rfind ('@');
    if (lastAt == std::string::npos)
        return text;

    const auto userInformation = firstAuthorityBefore (bytes, lastAt);
    if (!userInformation.has_value())
        return text;

    return fromUtf8 (bytes.substr (0, *userInformation) + bytes.substr (lastAt + 1));
}

juce::String loggedAddress (const juce::String& address)
{
    const std::string bytes (address.toRawUTF8(), address.getNumBytesAsUTF8());
    const auto scheme = schemeOfAddress (bytes);

    auto start = scheme.has_value() ? scheme->authorityStart : (size_t) 0;
    while (start < bytes.size() && isSeparatorCharacter (bytes[start]))
        ++start;

    std::string shown = scheme.has_value() ? scheme->name + "://" : std::string();

    if (const auto found = hostOfAuthorityAt (bytes, start))
    {
        shown.append (found->host);

        // The path as far as its query or fragment; an '@' in it is escaped, so that the line's own
        // filter (withoutUserInformation) never reads the host as user information.
        const auto pathEnd = std::min (bytes.find_first_of ("?#", found->pathStart), bytes.size());
        for (auto i = found->pathStart; i < pathEnd; ++i)
            shown.append (bytes[i] == '@' ? "%40" : std::string (1, bytes[i]));
    }

    return fromUtf8 (shown);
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
