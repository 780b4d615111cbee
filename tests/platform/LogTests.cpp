#include "platform/CrossProcessLock.h"
#include "platform/Log.h"
#include "platform/Settings.h"
#include "platform/SystemInfo.h"
#include "tests/helpers/LayoutProcessor.h"
#include "tests/platform/ScopedConfigHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace
{
namespace log = halvik::log;

const std::regex timestamp ("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} ");

TEST (Log, LinesAreTimestampedWithLineBreaksReplaced)
{
    const juce::Time time (2026, 10, 16, 9, 5, 7, 0, true);
    EXPECT_EQ (log::formatLine ("a\r\nb", time), "2026-11-16 09:05:07 a  b\n");
    EXPECT_EQ (log::formatLine ("\n", time), "2026-11-16 09:05:07  \n");
    EXPECT_EQ (log::formatLine (juce::String::fromUTF8 ("caf\xc3\xa9"), time), juce::String::fromUTF8 ("2026-11-16 09:05:07 caf\xc3\xa9\n"));
}

TEST (Log, AddressesLoseEverythingAParserCouldTakeForAUserOrPassword)
{
    // Parsers end a password at different characters; whatever one of them takes for user
    // information goes, through the last '@', even where that drops more than a user part.
    const std::pair<const char*, const char*> cases[] = {
        {"no answer from https://al:s3cret@host.example/u.json", "no answer from https://host.example/u.json"},
        {"http://user:s3c/r3t@host/p", "http://host/p"},
        {"http://user:s3c?r3t@host/p", "http://host/p"},
        {"http://user:s3c#r3t@host/p", "http://host/p"},
        {"http://user:s3c r3t@host/p", "http://host/p"},
        {"http:/\\user:s3cr3t@host/p", "http:/\\host/p"},
        {"http:\\\\user:s3cr3t@host/p", "http:\\\\host/p"},
        {"HTTPS:user:s3cr3t@host/p", "HTTPS:host/p"},
        {"http: //user:s3cr3t@host/p", "http: //host/p"},
        {"http://al@host:8080?q=a@b", "http://b"},
        {"https://al:p@ss@host/x and ftp://b:c@d/e", "https://d/e"},
        {"https://host/path@not-a-user", "https://not-a-user"},
        {"cut off at http://al:pw@", "cut off at http://"},
        {"mail al@example.com at http://host", "mail al@example.com at http://host"},
        {"Preset file refused: ~/Presets/a:b@c.brimel", "Preset file refused: ~/Presets/a:b@c.brimel"},
        {"caf\xc3\xa9 http://\xc3\xbc:p\xc3\xa4@h\xc3\xb4st/x", "caf\xc3\xa9 http://h\xc3\xb4st/x"},
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (log::withoutUserInformation (juce::String::fromUTF8 (text)), juce::String::fromUTF8 (expected))
            << text;

    const juce::Time time (2026, 10, 16, 9, 5, 7, 0, true);
    EXPECT_EQ (log::formatLine ("from http://u:p@h/x", time), "2026-11-16 09:05:07 from http://h/x\n");
    EXPECT_EQ (log::formatLine ("from http:\n//u:p@h/x", time), "2026-11-16 09:05:07 from http: //h/x\n");
}

TEST (Log, AnAddressIsLoggedAsSchemeHostPortAndPathOnly)
{
    const std::pair<const char*, const char*> cases[] = {
        {"https://host.example/updates/brimel.json", "https://host.example/updates/brimel.json"},
        {"https://al:pw@host:8080/u.json?key=1#top", "https://host:8080/u.json"},
        {"http://user:s3c/r3t@127.0.0.1:9/u", "http://127.0.0.1:9/u"},
        {"http://user:s3c?r3t@127.0.0.1:9/u", "http://127.0.0.1:9/u"},
        {"http://user:s3c#r3t@127.0.0.1:9/u", "http://127.0.0.1:9/u"},
        {"http://user:s3c r3t@127.0.0.1:9/u", "http://127.0.0.1:9/u"},
        {"http:/\\user:s3cr3t@127.0.0.1:9/u", "http://127.0.0.1:9/u"},
        {"http:user:s3cr3t@127.0.0.1:9/u", "http://127.0.0.1:9/u"},
        {"user:s3cr3t@127.0.0.1:9/u", "127.0.0.1:9/u"},
        {"//user:s3cr3t@127.0.0.1:9/u", "127.0.0.1:9/u"},
        {"https://host/u?user:s3cr3t", "https://host/u"},
    };

    for (const auto& [address, expected] : cases)
        EXPECT_EQ (log::loggedAddress (address), expected) << address;
}

TEST (Log, AUserPartOfHundredsOfThousandsOfCharactersIsDroppedWhole)
{
    // Each character of the user part was once found again from the start of the text.
    for (const int length : {100000, 300000})
    {
        SCOPED_TRACE (length);
        const auto user = juce::String::repeatedString ("a", length);
        const auto address = "http://" + user + "@127.0.0.1:9/u";

        EXPECT_EQ (log::withoutUserInformation ("no answer from " + address), "no answer from http://127.0.0.1:9/u");
        EXPECT_EQ (log::loggedAddress (address), "http://127.0.0.1:9/u");

        const auto inThePath = "http://127.0.0.1:9/" + user;
        EXPECT_EQ (log::withoutUserInformation (inThePath), inThePath);

        const auto manySchemes = juce::String::repeatedString ("a:", length / 2) + "@";
        EXPECT_EQ (log::withoutUserInformation (manySchemes), manySchemes);
    }
}

TEST (Log, FilesLieInTheLogsFolderBesideTheSettings)
{
    testing_helpers::ScopedConfigHome home;

    EXPECT_EQ (log::logsFolder(), halvik::settings::folder().getChildFile ("logs"));
    EXPECT_EQ (log::logFile(), log::logsFolder().getChildFile ("brimel.log"));
    EXPECT_EQ (log::rotatedName (1), "brimel.1.log");
    EXPECT_EQ (log::rotatedName (2), "brimel.2.log");
}

TEST (Log, WriteAppendsOneWholeLineWithoutCarriageReturns)
{
    testing_helpers::ScopedConfigHome home;

    log::write ("a\r\nb");
    log::write ("second");

    juce::MemoryBlock bytes;
    ASSERT_TRUE (log::logFile().loadFileAsData (bytes));
    const auto text = bytes.toString();
    EXPECT_EQ (text.indexOfChar ('\r'), -1);

    const auto lines = juce::StringArray::fromTokens (text, "\n", "");
    ASSERT_EQ (lines.size(), 3); // two lines and the empty rest after the last line feed
    EXPECT_TRUE (std::regex_search (lines[0].toStdString(), timestamp));
    EXPECT_EQ (lines[0].substring (20), "a  b");
    EXPECT_EQ (lines[1].substring (20), "second");
    EXPECT_EQ (lines[2], "");
}

void fill (const juce::File& file, juce::int64 size, char c)
{
    juce::MemoryBlock block ((size_t) size);
    block.fillWith ((juce::uint8) c);
    ASSERT_TRUE (file.replaceWithData (block.getData(), block.getSize()));
}

TEST (Log, RotatesWhenTheLineWouldPassOneMebibyte)
{
    testing_helpers::ScopedConfigHome home;
    const auto folder = log::logsFolder();
    ASSERT_TRUE (folder.createDirectory());

    const auto current = log::logFile();
    const auto first = folder.getChildFile ("brimel.1.log");
    const auto second = folder.getChildFile ("brimel.2.log");

    // "YYYY-MM-DD hh:mm:ss x\n" is 22 bytes: filling up to exactly 1 MiB does not rotate.
    fill (current, log::maxLogBytes - 22, 'c');
    first.replaceWithText ("older");
    second.replaceWithText ("oldest");
    log::write ("x");
    EXPECT_EQ (current.getSize(), log::maxLogBytes);
    EXPECT_EQ (first.loadFileAsString(), "older");

    // One byte more would pass it: rotate first, then write.
    log::write ("x");
    EXPECT_EQ (current.getSize(), 22);
    EXPECT_EQ (first.getSize(), log::maxLogBytes);
    EXPECT_EQ (second.loadFileAsString(), "older");
    EXPECT_FALSE (folder.getChildFile ("brimel.3.log").exists());

    // With the predecessors missing, rotation moves only what exists.
    first.deleteFile();
    second.deleteFile();
    fill (current, 1048570, 'c');
    log::write ("0123456789");
    EXPECT_EQ (current.getSize(), 31);
    EXPECT_EQ (first.getSize(), 1048570);
    EXPECT_FALSE (second.exists());
}

TEST (Log, TwoProcessesWritingAtOnceLoseNoLine)
{
    testing_helpers::ScopedConfigHome home;
    constexpr int count = 400;

    juce::ChildProcess peer;
    ASSERT_TRUE (peer.start (juce::StringArray { BRIMEL_SETTINGS_PEER, "log", "peer ", juce::String (count) }, 0));

    // Keep writing until the peer is done, so the two processes' lines interleave.
    int ours = 0;
    while (peer.isRunning() || ours < count)
        log::write ("ours " + juce::String (++ours));
    EXPECT_EQ (peer.getExitCode(), 0u);

    juce::StringArray lines;
    log::logFile().readLines (lines);
    lines.removeEmptyStrings (false);
    ASSERT_EQ (lines.size(), count + ours);

    juce::StringArray messages;
    for (const auto& line : lines)
    {
        EXPECT_TRUE (std::regex_search (line.toStdString(), timestamp)) << line;
        messages.add (line.substring (20));
    }

    for (int i = 1; i <= count; ++i)
        EXPECT_TRUE (messages.contains ("peer " + juce::String (i))) << i;
    for (int i = 1; i <= ours; ++i)
        EXPECT_TRUE (messages.contains ("ours " + juce::String (i))) << i;
}

/** The log lines of one file as whole lines: each must carry its time stamp and end in a line feed. */
juce::StringArray wholeLines (const juce::File& file)
{
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.isEmpty() || text.endsWithChar ('\n')) << file.getFileName();

    auto lines = juce::StringArray::fromLines (text);
    lines.removeEmptyStrings (false);
    for (auto& line : lines)
    {
        EXPECT_TRUE (std::regex_search (line.toStdString(), timestamp)) << file.getFileName() << ": " << line;
        line = line.substring (20);
    }
    return lines;
}

TEST (Log, ThreeProcessesRotatingAtOnceKeepEveryLineAndEveryFileWhole)
{
    testing_helpers::ScopedConfigHome home;
    constexpr int processes = 3, count = 30000;

    // About 2.5 MB in all: two rotations, and every line still fits in the three files kept.
    juce::OwnedArray<juce::ChildProcess> peers;
    for (int p = 0; p < processes; ++p)
    {
        auto* peer = peers.add (new juce::ChildProcess());
        ASSERT_TRUE (peer->start (
            juce::StringArray{BRIMEL_SETTINGS_PEER, "log", "p" + juce::String (p) + " ", juce::String (count)}, 0));
    }

    for (auto* peer : peers)
    {
        ASSERT_TRUE (peer->waitForProcessToFinish (600000));
        EXPECT_EQ (peer->getExitCode(), 0u);
    }

    // A peer that could not get the lock as it ended handed its last lines over; a write brings
    // them in.
    log::write ("p0 " + juce::String (count + 1));

    const auto folder = log::logsFolder();
    const auto previous = folder.getChildFile (log::rotatedName (1));
    const auto oldest = folder.getChildFile (log::rotatedName (2));
    EXPECT_FALSE (folder.getChildFile (log::rotatedName (3)).exists());

    // Each rotated file was full: no line more would have fitted (the longest line is 29 bytes).
    for (const auto& rotated : {previous, oldest})
    {
        EXPECT_LE (rotated.getSize(), log::maxLogBytes) << rotated.getFileName();
        EXPECT_GT (rotated.getSize(), log::maxLogBytes - 29) << rotated.getFileName();
    }

    juce::StringArray all;
    for (const auto& file : {oldest, previous, log::logFile()})
        all.addArray (wholeLines (file));

    ASSERT_EQ (all.size(), processes * count + 1);

    // Every line once, and each process's lines in its own order across the three files.
    std::vector<int> next ((size_t) processes, 1);
    for (const auto& message : all)
    {
        const auto p = message.substring (1, 2).getIntValue();
        ASSERT_TRUE (juce::isPositiveAndBelow (p, processes)) << message;
        ASSERT_EQ (message, "p" + juce::String (p) + " " + juce::String (next[(size_t) p]++));
    }
}

TEST (Log, ProcessesLoggingForTheFirstTimeTogetherLoseNoLine)
{
    // Every writer makes the settings and logs folders at the same moment; each round starts from
    // a settings folder that is not there yet, to give the writers several chances to collide.
    constexpr int rounds = 10, processes = 8;

    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        testing_helpers::ScopedConfigHome home;
        const auto go = home.folder.getChildFile ("go");

        juce::OwnedArray<juce::ChildProcess> writers;
        for (int p = 0; p < processes; ++p)
        {
            auto* writer = writers.add (new juce::ChildProcess());
            ASSERT_TRUE (writer->start (juce::StringArray { BRIMEL_SETTINGS_PEER, "log", "p" + juce::String (p) + " ", "1",
                                                            go.getFullPathName() },
                                        0));
        }

        // They start together once every one of them waits for the signal.
        const auto giveUp = juce::Time::getMillisecondCounter() + 60000;
        while (home.folder.findChildFiles (juce::File::findFiles, false, "go.waiting-*").size() < processes
               && juce::Time::getMillisecondCounter() < giveUp)
            juce::Thread::sleep (1);
        ASSERT_TRUE (go.create());

        for (auto* writer : writers)
        {
            ASSERT_TRUE (writer->waitForProcessToFinish (60000));
            EXPECT_EQ (writer->getExitCode(), 0u);
        }

        // A writer that found the lock busy as it ended handed its line over; a write brings it in.
        log::write ("end");

        auto lines = wholeLines (log::logFile());
        ASSERT_EQ (lines.size(), processes + 1);
        EXPECT_EQ (lines[processes], "end");
        lines.remove (processes);
        lines.sort (false);

        juce::StringArray expected;
        for (int p = 0; p < processes; ++p)
            expected.add ("p" + juce::String (p) + " 1");
        EXPECT_EQ (lines, expected);
    }
}

/** Writes one line from a process of its own, so that a write that blocks fails the case rather
    than the test program; true when the process ended normally within a generous time. */
bool writeFromAnotherProcess (const juce::String& message)
{
    juce::ChildProcess peer;
    if (!peer.start (juce::StringArray{BRIMEL_SETTINGS_PEER, "log", message, "1"}, 0))
        return false;

    if (peer.waitForProcessToFinish (60000))
        return peer.getExitCode() == 0;

    peer.kill();
    return false;
}

bool makeFifo (const juce::File& file)
{
    return ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
}

bool isFifo (const juce::File& file)
{
    struct stat info
    {
    };
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode);
}

TEST (Log, AFifoOrFolderInTheLogsFolderBlocksNoWriterAndLosesNoLineThatHasAFile)
{
    const auto full = juce::String::repeatedString ("x", (int) log::maxLogBytes);

    struct Case
    {
        const char* name;
        const char* fifo;     // made a FIFO before the write
        bool logIsFull;       // a full log is there, so the write rotates
        const char* lineGoes; // the file the line lands in, or nothing when it has no file to go to
    };

    const Case cases[] = {
        {"a FIFO named like the log", "brimel.log", false, nullptr},
        {"a FIFO named like the log's lock", "brimel.log.lock", false, "brimel.log"},
        {"a FIFO named like the previous log, rotated", "brimel.1.log", true, "brimel.log"},
        {"a FIFO named like the oldest log, rotated away", "brimel.2.log", true, "brimel.log"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        testing_helpers::ScopedConfigHome home;
        const auto folder = log::logsFolder();
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (makeFifo (folder.getChildFile (c.fifo)));
        if (c.logIsFull)
        {
            ASSERT_TRUE (log::logFile().replaceWithText (full));
        }

        ASSERT_TRUE (writeFromAnotherProcess ("written"));

        if (c.lineGoes == nullptr)
        {
            EXPECT_TRUE (isFifo (folder.getChildFile (c.fifo))) << "left as it is";
            continue;
        }

        EXPECT_EQ (wholeLines (folder.getChildFile (c.lineGoes)), juce::StringArray ("written1"));

        if (c.logIsFull)
        {
            EXPECT_EQ (folder.getChildFile (log::rotatedName (1)).loadFileAsString(), full);
            EXPECT_EQ (isFifo (folder.getChildFile (log::rotatedName (2))), juce::String (c.fifo) == "brimel.1.log");
        }
    }
}

TEST (Log, AFolderThatCannotBeCreatedDropsTheLine)
{
    testing_helpers::ScopedConfigHome home;
    ASSERT_TRUE (halvik::settings::folder().createDirectory());
    ASSERT_TRUE (log::logsFolder().replaceWithText ("not a folder"));

    log::write ("lost");
    EXPECT_TRUE (log::logsFolder().existsAsFile());
    EXPECT_EQ (log::logsFolder().loadFileAsString(), "not a folder");
}

TEST (Log, ALockHeldByAnotherProcessHoldsAWriteOnlyBrieflyAndTheLineIsKept)
{
    testing_helpers::ScopedConfigHome home;
    ASSERT_TRUE (log::logsFolder().createDirectory());
    auto other = std::make_unique<halvik::CrossProcessLock> (log::logsFolder().getChildFile ("brimel.log.lock"), 0);
    ASSERT_TRUE (other->isHeld());

    const auto timed = [] (const char* line)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        log::write (line);
        return juce::Time::getMillisecondCounterHiRes() - start;
    };
    const auto whileHeld = timed ("while held");

    // The line waits, and lands before the next one once the lock is free.
    EXPECT_FALSE (log::logFile().exists());
    other.reset();
    const auto withTheLockFree = timed ("after");
    EXPECT_EQ (wholeLines (log::logFile()), juce::StringArray ({ "while held", "after" }));

    // A few tens of milliseconds at most. The write with the lock free, beside it in the same run,
    // carries the machine's load, so the bound holds at any load and still tells a wait of seconds.
    EXPECT_LT (whileHeld, withTheLockFree + 500.0);
}

TEST (Log, AProcessHoldingTheLockAgainAndAgainLosesNoLineAndLetsNoFilePassTheLimit)
{
    testing_helpers::ScopedConfigHome home;
    const auto folder = log::logsFolder();
    ASSERT_TRUE (folder.createDirectory());

    // Logs of whole earlier lines, the current one a line short of its limit, so that the
    // writers rotate while the lock is held and freed again and again.
    const auto earlier = juce::String ("2026-12-14 10:00:00 ") + juce::String::repeatedString ("e", 43) + "\n";
    const auto current = log::logFile(), previous = folder.getChildFile (log::rotatedName (1));
    ASSERT_TRUE (previous.replaceWithText (juce::String::repeatedString (earlier, (int) (log::maxLogBytes / 64)), false, false, "\n"));
    ASSERT_TRUE (current.replaceWithText (juce::String::repeatedString (earlier, (int) ((log::maxLogBytes - 40) / 64)), false, false, "\n"));

    // The writers start writing together while the lock is held, the log a line short of full.
    constexpr int processes = 3, count = 200;
    const auto ready = home.folder.getChildFile ("holding"), stop = home.folder.getChildFile ("stop"),
               go = home.folder.getChildFile ("go");
    juce::OwnedArray<juce::ChildProcess> writers;
    for (int p = 0; p < processes; ++p)
    {
        auto* writer = writers.add (new juce::ChildProcess());
        ASSERT_TRUE (writer->start (juce::StringArray { BRIMEL_SETTINGS_PEER, "log", "p" + juce::String (p) + " ",
                                                        juce::String (count), go.getFullPathName() },
                                    0));
    }

    juce::ChildProcess holder;
    ASSERT_TRUE (holder.start (juce::StringArray { BRIMEL_SETTINGS_PEER, "holdlog", ready.getFullPathName(), stop.getFullPathName() }, 0));
    while (! ready.exists() && holder.isRunning())
        juce::Thread::sleep (1);
    ASSERT_TRUE (ready.exists());
    ASSERT_TRUE (go.create());

    for (auto* writer : writers)
    {
        ASSERT_TRUE (writer->waitForProcessToFinish (600000));
        EXPECT_EQ (writer->getExitCode(), 0u);
    }

    ASSERT_TRUE (stop.create());
    ASSERT_TRUE (holder.waitForProcessToFinish (60000));
    EXPECT_EQ (holder.getExitCode(), 0u);

    // What a writer could not write before it ended was handed over; the next write brings it in.
    log::write ("end");
    EXPECT_TRUE (folder.findChildFiles (juce::File::findFiles, false, "brimel.pending-*.log").isEmpty());

    const auto oldest = folder.getChildFile (log::rotatedName (2));
    juce::StringArray all;
    for (const auto& file : { oldest, previous, current })
    {
        EXPECT_LE (file.getSize(), log::maxLogBytes) << file.getFileName();
        all.addArray (wholeLines (file));
    }

    all.removeString (earlier.substring (20).trimEnd());
    ASSERT_EQ (all.size(), processes * count + 1);
    EXPECT_EQ (all[all.size() - 1], "end");

    std::vector<int> next ((size_t) processes, 1);
    for (int i = 0; i + 1 < all.size(); ++i)
    {
        const auto p = all[i].substring (1, 2).getIntValue();
        ASSERT_TRUE (juce::isPositiveAndBelow (p, processes)) << all[i];
        ASSERT_EQ (all[i], "p" + juce::String (p) + " " + juce::String (next[(size_t) p]++));
    }
}

/** A hand-over log as a writer names it; a larger age is a later one. */
juce::File handOverLog (int age)
{
    return log::logsFolder().getChildFile ("brimel.pending-" + juce::String (1765000000000 + age).paddedLeft ('0', 15) +
                                           "-12345-" + juce::String (age) + ".log");
}

juce::Array<juce::File> filesNamed (const juce::String& pattern)
{
    return log::logsFolder().findChildFiles (juce::File::findFiles, false, pattern);
}

TEST (Log, HandOverLogsAreTakenInOldestFirstAtMostAsManyAsWritersLeave)
{
    testing_helpers::ScopedConfigHome home;
    ASSERT_TRUE (log::logsFolder().createDirectory());

    // Made newest first, so that no listing order gives the oldest first by chance.
    constexpr int planted = 40;
    for (int age = planted; --age >= 0;)
        ASSERT_TRUE (handOverLog (age).replaceWithText ("2026-12-14 10:00:00 handed " + juce::String (age) + "\n"));

    log::write ("first");
    juce::StringArray expected;
    for (int age = 0; age < log::maxHandedOverLogs; ++age)
        expected.add ("handed " + juce::String (age));
    expected.add ("first");
    EXPECT_EQ (wholeLines (log::logFile()), expected);
    EXPECT_EQ (filesNamed ("brimel.pending-*.log").size(), planted - log::maxHandedOverLogs);

    // The next write takes the next ones.
    log::write ("second");
    const auto lines = wholeLines (log::logFile());
    ASSERT_EQ (lines.size(), 2 * log::maxHandedOverLogs + 2);
    EXPECT_EQ (lines[log::maxHandedOverLogs + 1], "handed " + juce::String (log::maxHandedOverLogs));
    EXPECT_EQ (lines[lines.size() - 1], "second");
}

TEST (Log, HandOverLogsNoWriterCouldHaveLeftAreKeptAsideUnread)
{
    testing_helpers::ScopedConfigHome home;
    ASSERT_TRUE (log::logsFolder().createDirectory());

    // The largest a writer leaves is taken in; a byte more, or bytes that are no text, are not.
    const auto line = juce::String ("2026-12-14 10:00:00 ") + juce::String::repeatedString ("c", 43) + "\n";
    const auto atTheCap = juce::String::repeatedString (line, (int) (log::maxHandedOverLogBytes / line.length()));
    ASSERT_EQ (atTheCap.length(), log::maxHandedOverLogBytes);
    ASSERT_TRUE (handOverLog (0).replaceWithText (atTheCap + "x", false, false, "\n"));
    ASSERT_TRUE (handOverLog (1).replaceWithData ("\xff\xfe\n", 3));
    ASSERT_TRUE (handOverLog (2).replaceWithText (atTheCap, false, false, "\n"));

    log::write ("first");

    auto lines = wholeLines (log::logFile());
    ASSERT_EQ (lines.size(), atTheCap.length() / line.length() + 1);
    EXPECT_EQ (lines[lines.size() - 1], "first");
    lines.removeString (line.substring (20).trimEnd());
    EXPECT_EQ (lines, juce::StringArray ("first"));

    EXPECT_TRUE (filesNamed ("brimel.pending-*.log").isEmpty());
    const auto keptAside = [] (int age)
    { return handOverLog (age).getSiblingFile (handOverLog (age).getFileName().replace ("pending", "damaged")); };
    EXPECT_EQ (keptAside (0).loadFileAsString(), atTheCap + "x");
    EXPECT_EQ (keptAside (1).getSize(), 3);
    EXPECT_FALSE (keptAside (2).exists());
}

//==============================================================================
TEST (SupportLines, WrapperNames)
{
    using P = juce::AudioProcessor;
    const std::pair<P::WrapperType, const char*> cases[] = {
        { P::wrapperType_Undefined, "CLAP" }, { P::wrapperType_VST3, "VST3" },
        { P::wrapperType_Standalone, "Standalone" }, { P::wrapperType_LV2, "LV2" },
        { P::wrapperType_AudioUnit, "AU" },
    };

    for (const auto& [type, name] : cases)
    {
        P::setTypeOfNextNewPlugin (type);
        testing_helpers::LayoutProcessor processor;
        P::setTypeOfNextNewPlugin (P::wrapperType_Undefined);
        EXPECT_EQ (log::wrapperName (processor), name);
    }
}

TEST (SupportLines, CpuLineFormat)
{
    EXPECT_EQ (log::cpuLine ({ "Example CPU 3000", true, 8, 16, 32768 }),
               "CPU: Example CPU 3000, 8 cores / 16 threads, AVX2; RAM 32.0 GB");
    EXPECT_EQ (log::cpuLine ({ "Small", false, 2, 2, 3994 }), "CPU: Small, 2 cores / 2 threads; RAM 3.9 GB");

    const auto info = log::systemInfo();
    EXPECT_TRUE (info.cpuBrand.isNotEmpty());
    EXPECT_EQ (info.cpuBrand, info.cpuBrand.trim());
    EXPECT_GE (info.cores, 1);
    EXPECT_GE (info.threads, info.cores);
    EXPECT_GT (info.memoryMegabytes, 0);
}

TEST (SupportLines, DescribeProductHostSystemAudioAndLayout)
{
    using Buses = testing_helpers::LayoutProcessor::BusesProperties;
    testing_helpers::LayoutProcessor processor (Buses()
                                                    .withInput ("Input", juce::AudioChannelSet::stereo())
                                                    .withOutput ("Output", juce::AudioChannelSet::stereo())
                                                    .withInput ("Sidechain", juce::AudioChannelSet::mono(), false));

    auto lines = log::systemInfoLines (processor, 29);
    ASSERT_EQ (lines.size(), 6);
    EXPECT_EQ (lines[0], juce::String ("BRIMEL 1.0.2 (build 29, CLAP, 64-bit, built ") + __DATE__ + ")");
    EXPECT_TRUE (lines[1].startsWith ("Host: "));
    EXPECT_EQ (lines[2], "OS: " + juce::SystemStats::getOperatingSystemName() + " 64-bit");
    EXPECT_EQ (lines[3], log::cpuLine (log::systemInfo()));
    EXPECT_EQ (lines[4], "Audio: not playing, buffer 0, latency 0 samples");
    EXPECT_EQ (lines[5], "Layout: 2 in / 2 out, sidechain off");

    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.setLatencySamples (64);
    processor.setNonRealtime (true);
    ASSERT_TRUE (processor.getBus (true, 1)->enable());

    lines = log::systemInfoLines (processor, 29);
    EXPECT_EQ (lines[4], "Audio: 48000 Hz, buffer 256, latency 64 samples (1.33 ms), offline render");
    EXPECT_EQ (lines[5], "Layout: 2 in / 2 out, sidechain on");

    testing_helpers::LayoutProcessor busless;
    EXPECT_EQ (log::systemInfoLines (busless, 1)[5], "Layout: 0 in / 0 out, sidechain off");
}

TEST (SupportLines, PathsAreAbbreviatedWithoutTheUserName)
{
    testing_helpers::ScopedConfigHome config;
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName();
    const auto configPath = config.folder.getFullPathName();

    // The test's config folder lies outside home, so it keeps its variable name.
    EXPECT_EQ (log::pathLines(), juce::StringArray ({ "Settings: $XDG_CONFIG_HOME/Halvik DSP/BRIMEL",
                                                      "Log: $XDG_CONFIG_HOME/Halvik DSP/BRIMEL/logs/brimel.log" }));

    const std::pair<juce::String, juce::String> cases[] = {
        { configPath + "/a/b.xml", "$XDG_CONFIG_HOME/a/b.xml" },
        { configPath, "$XDG_CONFIG_HOME" },
        { documents + "/Halvik DSP/x.brimel", "~/" + juce::File (documents).getRelativePathFrom (juce::File (home)) + "/Halvik DSP/x.brimel" },
        { home + "/notes/x.txt", "~/notes/x.txt" },
        { home + "extra/x.txt", "x.txt" }, // a longer name is not inside home
        { "/opt/other/report.txt", "report.txt" },
        { "relative.txt", "relative.txt" },
    };

    for (const auto& [path, expected] : cases)
        EXPECT_EQ (log::abbreviatePath (path), expected) << path;

    // With the config folder inside home (the usual ~/.config), it is written from "~".
    setenv ("XDG_CONFIG_HOME", (home + "/.config").toRawUTF8(), 1);
    EXPECT_EQ (log::abbreviatePath (home + "/.config/Halvik DSP/BRIMEL"), "~/.config/Halvik DSP/BRIMEL");
}
} // namespace
