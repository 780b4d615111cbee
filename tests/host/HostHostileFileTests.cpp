// Damaged and hostile files in the settings folder while a host loads BRIMEL.vst3 and opens its
// editor: each case runs a probe host of its own (EditorProbe.cpp), so a hang or a crash fails the
// case. The editor reads the settings file when it is built and saves it once (the daily update
// check stores its time), so every case shows both what the plug-in reads and what it writes back.
#include "helpers/SanitizerReports.h"
#include "helpers/UniqueTempFolder.h"
#include "helpers/WorstCaseXml.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
const juce::String updateUrlValue = "<VALUE name=\"updateUrl\" val=\"http://127.0.0.1:9/updates/brimel.json\"/>";
const juce::String unreadableLine = "Settings could not be read: $XDG_CONFIG_HOME/Halvik DSP/BRIMEL/settings.xml";
const juce::String keptLine = "Settings file that could not be read kept as: "
                              "$XDG_CONFIG_HOME/Halvik DSP/BRIMEL/settings.damaged.xml";

juce::String settingsText (const juce::String& values)
{
    // Wraps the given VALUE lines in an XML declaration and a PROPERTIES root, the layout the
    // framework's PropertiesFile reads. For example, settingsText ("<VALUE name=\"a\"
    // val=\"1\"/>") gives the declaration, a blank line, "<PROPERTIES>", the value indented by two
    // spaces, and "</PROPERTIES>".
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  " + values + "\n</PROPERTIES>\n";
}

// Creates the parent folder first, because the log's "logs" folder may not exist yet. It returns
// false if either step fails, including when something already lies at the path. Its signature
// matches UnreadableCase::make, so it serves as a case directly.
bool makeFifo (const juce::File& file)
{
    return file.getParentDirectory().createDirectory() && ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
}

// Uses lstat, so a link that leads to a FIFO does not count as one; only a FIFO lying at the path
// itself does.
bool isFifo (const juce::File& file)
{
    struct stat info
    {
    };
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode);
}

/** A settings folder of its own for one run of the probe host. */
struct ProbeHome
{
    // The settings folder sits two levels below the unique temporary folder, and the destructor
    // removes that whole temporary folder again.
    ProbeHome() { settingsFolder().createDirectory(); }
    ~ProbeHome() { folder.deleteRecursively(); }

    // These paths lie under the folder that runProbe hands to the probe as XDG_CONFIG_HOME, so
    // they are where the plug-in looks for its settings and log.
    juce::File settingsFolder() const { return folder.getChildFile ("Halvik DSP/BRIMEL"); }
    juce::File settingsFile() const { return settingsFolder().getChildFile ("settings.xml"); }
    juce::File damagedCopy() const { return settingsFolder().getChildFile ("settings.damaged.xml"); }
    juce::File logFile() const { return settingsFolder().getChildFile ("logs/brimel.log"); }

    /** The log's messages without their time stamps; nothing while the log is no regular file. */
    juce::StringArray logMessages() const
    {
        // The first 20 characters of each line are taken as the time stamp and dropped.
        // removeEmptyStrings (false) removes only empty lines and keeps lines that are all blanks.
        juce::StringArray lines;
        // Opening a FIFO for reading blocks until a writer appears, so a FIFO at the log path
        // yields no lines.
        if (logFile().existsAsFile() && !isFifo (logFile()))
            logFile().readLines (lines);
        lines.removeEmptyStrings (false);
        for (auto& line : lines)
            line = line.substring (20);
        return lines;
    }

    /** The values of the settings file the plug-in wrote, as the framework reads them; nothing
        while the plug-in has not replaced what the case put there (the framework's reader would
        block on a FIFO and loop on some of the damaged files). */
    std::map<juce::String, juce::String> savedValues() const
    {
        // The FIFO check must come before loadFileAsString, which would otherwise block.
        // lastUpdateCheck is the key the plug-in's own save writes, so its absence means the
        // case's content is still in place.
        if (isFifo (settingsFile()) || !settingsFile().loadFileAsString().contains ("lastUpdateCheck"))
            return {};

        // Keys and values are read by the same index from the two parallel arrays of the
        // framework's StringPairArray.
        juce::PropertiesFile saved (settingsFile(), juce::PropertiesFile::Options());
        std::map<juce::String, juce::String> values;
        for (int i = 0; i < saved.getAllProperties().size(); ++i)
            values[saved.getAllProperties().getAllKeys()[i]] = saved.getAllProperties().getAllValues()[i];
        return values;
    }

    /** Runs the probe host in this folder: empty when it opened the editor and ended normally
        within a generous time, else what went wrong. It ends once the settings are saved, or,
        given a text, once the log holds one more line with it. */
    juce::String runProbe (const juce::String& untilLogHolds = {}) const
    {
        // XDG_CONFIG_HOME is set only around the start, so the child inherits the temporary
        // folder. It is then set back to the value captured in config, so later code in the test
        // process sees its usual folder.
        setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
        juce::ChildProcess probe;
        juce::StringArray command (BRIMEL_EDITOR_PROBE);
        // With --until-log the probe ends once the log gains a line holding the text, instead of
        // waiting for a save. Cases whose save is expected to fail need this.
        if (untilLogHolds.isNotEmpty())
            command.addArray ({ "--until-log", untilLogHolds });
        // Any sanitizer report that is collected fails the run, even when the exit code and the
        // output look fine.
        const testing_helpers::SanitizerReports reports;
        const auto started = reports.start (probe, command, juce::ChildProcess::wantStdOut);
        setenv ("XDG_CONFIG_HOME", config.toRawUTF8(), 1);

        if (!started)
            return "the probe did not start";

        // 120000 ms is two minutes. A probe that runs past that is killed, so it does not outlive
        // the case and its folder.
        if (!probe.waitForProcessToFinish (120000))
        {
            probe.kill();
            return "the host hung" + reports.text();
        }

        const auto output = probe.readAllProcessOutput();
        const auto code = probe.getExitCode();

        // A process killed by a signal reads as exit code 0 here; only the printed line proves
        // that the probe got to its end.
        if (code != 0 || !output.contains ("editor opened") || reports.text().isNotEmpty())
            return "the host ended without opening the editor (exit code " + juce::String (code) + "): " + output
                   + reports.text();

        return {};
    }

    juce::File folder = testing_helpers::uniqueTempFolder ("brimel-hostile-");
    juce::String config = std::getenv ("XDG_CONFIG_HOME") != nullptr ? std::getenv ("XDG_CONFIG_HOME") : "";
};

// Each level adds "<a>" and "</a>", which is 7 bytes, and the root tags add 25 bytes. For a depth
// of 30000 that is 210,025 bytes, which fits within the 210,032 reserved up front.
juce::String nestedElements (int depth)
{
    juce::String text ("<PROPERTIES>");
    text.preallocateBytes ((size_t) depth * 7 + 32);
    for (int i = 0; i < depth; ++i)
        text << "<a>";
    for (int i = 0; i < depth; ++i)
        text << "</a>";
    return text + "</PROPERTIES>";
}

// The file holds one VALUE line per key, named key0 to key(count-1). Each line is 42 bytes plus
// twice the digits of its index; index 7, for example, gives 44 bytes.
juce::String manyKeys (int count)
{
    juce::MemoryOutputStream text;
    text << "<PROPERTIES>\n";
    for (int i = 0; i < count; ++i)
        text << "  <VALUE name=\"key" << i << "\" val=\"value number " << i << "\"/>\n";
    text << "</PROPERTIES>\n";
    return text.toString();
}

// Pairs a trace label with a function that creates the settings file; a false result means the
// case could not be set up.
struct UnreadableCase
{
    const char* name;
    std::function<bool (const juce::File&)> make;
};

// Writes UTF-8 without a byte-order mark and with "\n" line endings, so the file holds exactly the
// text the case spelled out.
bool writeText (const juce::File& file, const juce::String& text)
{
    return file.replaceWithText (text, false, false, "\n");
}

TEST (HostHostileFiles, ADamagedSettingsFileReadsAsUnreadableOpensTheEditorAndIsKept)
{
    // The probe opens an editor window, which needs an X display; without one, this test and every
    // other here is skipped.
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";

    // Each entry here is content the plug-in is expected to treat as unreadable, log once, set
    // aside and then replace with its own save.
    const UnreadableCase cases[] = {
        {"a processing instruction inside the root",
         [] (const juce::File& f) { return writeText (f, "<PROPERTIES><?x?>b</PROPERTIES>"); }},
        {"30,000 nested elements", [] (const juce::File& f) { return writeText (f, nestedElements (30000)); }},
        {"1.5 MB of 50,000 keys", [] (const juce::File& f) { return writeText (f, manyKeys (50000)); }},
        {"a document type that pulls in a device",
         [] (const juce::File& f)
         {
             // The entity names a device that never ends, so following it would read without end;
             // the case expects the file to be reported as unreadable instead.
             return writeText (f, "<!DOCTYPE PROPERTIES [<!ENTITY z SYSTEM \"/dev/zero\">]>\n"
                                  "<PROPERTIES><VALUE name=\"a\" val=\"&z;\"/></PROPERTIES>");
         }},
        {"a reference cut off by the end of the file",
         [] (const juce::File& f) { return writeText (f, "<PROPERTIES><VALUE name=\"a\" val=\"&#x"); }},
        {"bytes that are not UTF-8",
         [] (const juce::File& f)
         {
             static constexpr char latin1[] = "<PROPERTIES><VALUE name=\"a\" val=\"caf\xe9\"/></PROPERTIES>";
             // Subtracting one leaves out the array's terminating zero, so the file ends with the
             // closing tag.
             return f.replaceWithData (latin1, sizeof (latin1) - 1);
         }},
        {"another document", [] (const juce::File& f) { return writeText (f, "<PRESET name=\"x\"/>"); }},
        {"a FIFO", makeFifo},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets a fresh home, so a kept copy or a log line left by one case cannot
        // satisfy the next.
        ProbeHome home;
        ASSERT_TRUE (c.make (home.settingsFile()));
        // The original bytes are read only when the file is not a FIFO, since reading a FIFO would
        // block until a writer appeared.
        const auto wasFifo = isFifo (home.settingsFile());
        juce::MemoryBlock original;
        if (!wasFifo)
        {
            ASSERT_TRUE (home.settingsFile().loadFileAsData (original));
        }

        // An empty result means the editor opened, nothing hung or crashed, and no sanitizer
        // report appeared.
        EXPECT_EQ (home.runProbe(), "");

        // Read as unreadable (once), and kept byte for byte when the save replaced it; a FIFO
        // holds no settings and is simply replaced.
        auto expectedLines = juce::StringArray (unreadableLine);
        if (!wasFifo)
            expectedLines.add (keptLine);
        juce::StringArray lines;
        // Only lines that begin with "Settings" are compared, so the plug-in's other log lines do
        // not matter. Because the whole list must match, the unreadable line also has to appear
        // exactly once.
        for (const auto& line : home.logMessages())
            if (line.startsWith ("Settings"))
                lines.add (line);
        EXPECT_EQ (lines, expectedLines);

        juce::MemoryBlock kept;
        // loadFileAsData returns whether the read succeeded, so a kept copy must exist exactly
        // when the file was not a FIFO. In the FIFO case, both blocks stay empty and have size
        // zero.
        EXPECT_EQ (home.damagedCopy().loadFileAsData (kept), !wasFifo);
        // Compared by hand when empty: the framework's comparison hands a null block to memcmp.
        EXPECT_TRUE (kept.getSize() == original.getSize() && (kept.getSize() == 0 || kept == original));
        // Finding lastUpdateCheck proves that the plug-in's own save replaced the damaged file.
        EXPECT_EQ (home.savedValues().count ("lastUpdateCheck"), 1u);
    }
}

TEST (HostHostileFiles, AReadableSettingsFileKeepsEveryValueAsText)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";

    // Values that parse as XML: the framework's writer stores them as elements after parsing them
    // again, and its parser loops for ever on the first; they are saved as the text they are.
    const std::map<juce::String, juce::String> values{
        {"favourites", "U:a\nF:Vocal - Smooth Lead"},
        {"tooltips", "0"},
        {"looksLikeXml", "<a><?x?>b</a>"},
        {"storedAsElement", "<a b=\"1\"/>"},
        {"updateUrl", "http://127.0.0.1:9/updates/brimel.json"},
    };

    ProbeHome home;
    // The newline is written as &#10; and the angle brackets as entities. storedAsElement is given
    // as a child element, the form described above, and it is expected back as plain text.
    ASSERT_TRUE (writeText (home.settingsFile(),
                            settingsText ("<VALUE name=\"favourites\" val=\"U:a&#10;F:Vocal - Smooth Lead\"/>\n"
                                          "  <VALUE name=\"tooltips\" val=\"0\"/>\n"
                                          "  <VALUE name=\"looksLikeXml\" val=\"&lt;a&gt;&lt;?x?&gt;b&lt;/a&gt;\"/>\n"
                                          "  <VALUE name=\"storedAsElement\"><a b=\"1\"/></VALUE>\n  " +
                                          updateUrlValue)));

    EXPECT_EQ (home.runProbe(), "");

    auto saved = home.savedValues();
    // erase returns the number of entries removed, so 1 proves the save took place. It also leaves
    // the remaining values to be compared exactly with the expected ones.
    EXPECT_EQ (saved.erase ("lastUpdateCheck"), 1u);
    EXPECT_EQ (saved, values);
    // A readable file must not be set aside, and it must cause no "Settings" log line.
    EXPECT_FALSE (home.damagedCopy().exists());
    for (const auto& line : home.logMessages())
        EXPECT_FALSE (line.startsWith ("Settings")) << line;
}

TEST (HostHostileFiles, AFifoNamedLikeTheLogBlocksNeitherTheProcessorNorItsEditor)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";

    ProbeHome home;
    // The update address points at port 9 on the local machine, and the tests expect the log to
    // report "no answer from" it, so the check fails without reaching the network.
    ASSERT_TRUE (writeText (home.settingsFile(), settingsText (updateUrlValue)));
    // Opening a FIFO for writing blocks until a reader appears. A plain open of the log would
    // therefore stall the processor, and runProbe would report a hang.
    ASSERT_TRUE (makeFifo (home.logFile()));

    // Every instance writes its start line from the processor's constructor.
    EXPECT_EQ (home.runProbe(), "");

    // The lines had nowhere to go; the FIFO is left as it is.
    EXPECT_TRUE (isFifo (home.logFile()));
}

TEST (HostHostileFiles, AWellFormedSettingsFileIsReadWithEveryValue)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";

    const juce::String declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // &amp; and &#10; must come back as "&" and a newline, which gives the first expected value
    // below.
    const juce::String values = "<VALUE name=\"favourites\" val=\"U:R&amp;D&#10;F:Vocal - Smooth Lead\"/>\n"
                                "  <VALUE name=\"tooltips\" val=\"0\"/>\n  " + updateUrlValue;
    // Each case wraps the same values in something the reader has to step over: a comment, CDATA,
    // leading blank space, or a second processing instruction.
    const std::pair<const char*, juce::String> cases[] = {
        {"a comment holding an ampersand", declaration + "<!-- R&D -->\n<PROPERTIES>\n  " + values + "\n</PROPERTIES>\n"},
        {"CDATA holding an ampersand",
         declaration + "<PROPERTIES>\n  <![CDATA[ R&D ]]>\n  " + values + "\n</PROPERTIES>\n"},
        {"a blank line before the declaration", "\n" + settingsText (values)},
        {"spaces before the declaration", "  " + settingsText (values)},
        {"a style sheet instruction",
         declaration + "<?xml-stylesheet type=\"text/xsl\" href=\"settings.xsl\"?>\n<PROPERTIES>\n  " + values +
             "\n</PROPERTIES>\n"},
    };
    const std::map<juce::String, juce::String> expected{
        {"favourites", "U:R&D\nF:Vocal - Smooth Lead"},
        {"tooltips", "0"},
        {"updateUrl", "http://127.0.0.1:9/updates/brimel.json"},
    };

    for (const auto& [what, text] : cases)
    {
        SCOPED_TRACE (what);
        ProbeHome home;
        ASSERT_TRUE (writeText (home.settingsFile(), text));

        EXPECT_EQ (home.runProbe(), "");

        auto saved = home.savedValues();
        EXPECT_EQ (saved.erase ("lastUpdateCheck"), 1u);
        EXPECT_EQ (saved, expected);
        EXPECT_FALSE (home.damagedCopy().exists());
        for (const auto& line : home.logMessages())
            EXPECT_FALSE (line.startsWith ("Settings")) << line;
    }
}

TEST (HostHostileFiles, EveryDamagedSettingsFileIsKeptUnderANameOfItsOwn)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";

    ProbeHome home;
    const juce::String damaged[] = {"<PROPERTIES><VALUE name=\"first\"", "<PROPERTIES><VALUE name=\"second\""};
    // The second copy gets a numbered name, so the first round's copy must not be overwritten.
    const juce::File copies[] = {home.damagedCopy(), home.settingsFolder().getChildFile ("settings.damaged.2.xml")};

    // Damaged twice, each time found by a session that opens the editor.
    juce::StringArray keptLines;
    // Both rounds use the same home, so the first copy is still there when the second round keeps
    // its own.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        ASSERT_TRUE (writeText (home.settingsFile(), damaged[round]));
        EXPECT_EQ (home.runProbe(), "");
        keptLines.add ("Settings file that could not be read kept as: $XDG_CONFIG_HOME/Halvik DSP/BRIMEL/" +
                       copies[round].getFileName());
    }

    // Each copy must hold exactly its own round's text.
    for (int round = 0; round < 2; ++round)
        EXPECT_EQ (copies[round].loadFileAsString(), damaged[round]) << round;

    juce::StringArray lines;
    for (const auto& line : home.logMessages())
        if (line.startsWith ("Settings file that could not be read kept as: "))
            lines.add (line);
    // Exactly these two lines are expected, in order, one for each round.
    EXPECT_EQ (lines, keptLines);
}

TEST (HostHostileFiles, ALinkedSettingsFileIsSavedWhereItLeadsAndKeepsItsMode)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";

    // A dotfile manager's link to a file only its owner may read.
    ProbeHome home;
    // The target lies outside the settings folder but inside the temporary folder, so the home's
    // destructor removes it too.
    const auto target = home.folder.getChildFile ("dotfiles/brimel.xml");
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    ASSERT_TRUE (writeText (target, settingsText (updateUrlValue + "<VALUE name=\"tooltips\" val=\"0\"/>")));
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0600), 0);
    // createSymbolicLink is called on the target and makes settings.xml the link that leads to it.
    ASSERT_TRUE (target.createSymbolicLink (home.settingsFile(), false));

    EXPECT_EQ (home.runProbe(), "");

    // The link must still be a link, so the save wrote through it rather than putting a new file
    // in its place.
    EXPECT_TRUE (home.settingsFile().isSymbolicLink());
    EXPECT_EQ (home.savedValues().count ("tooltips"), 1u);
    EXPECT_TRUE (target.loadFileAsString().contains ("lastUpdateCheck"));
    struct stat info
    {
    };
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
    // The mask 07777 keeps the permission bits and drops the file type, so the save must have kept
    // owner-only access.
    EXPECT_EQ (info.st_mode & 07777, 0600u);
    // The target must be the only entry in its folder, which shows the save left nothing behind
    // there.
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
        << "no temporary file left beside it";
}


//==============================================================================
// Where settings.xml leads, the hand-over files that failed saves leave beside it, and the update
// address in the log.

const juce::String folderInLog = "$XDG_CONFIG_HOME/Halvik DSP/BRIMEL/";
// The log prefix of a failed save; tests pass it to runProbe so the probe ends as soon as a save
// fails.
const juce::String saveFailedText = "Settings could not be saved (";

juce::StringArray handOverFiles (const ProbeHome& home)
{
    juce::StringArray names;
    // Only the settings folder itself is searched, not its subfolders. Sorting makes the list the
    // same from one call to the next.
    for (const auto& f : home.settingsFolder().findChildFiles (juce::File::findFiles, false, "settings.pending-*.xml"))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

/** A hand-over file as a session whose save failed leaves it: each key's new value, and a mark
    that the settings file did not hold it. */
bool writeHandOver (const juce::File& file, const std::map<juce::String, juce::String>& values)
{
    // Each key adds two entries: its value, and an "absent <key>" entry set to 1. For {tooltips:
    // 1} that is tooltips=1 and "absent tooltips"=1. Values are inserted unescaped, so they must
    // hold no quote, "<" or "&".
    juce::String elements;
    for (const auto& [key, value] : values)
        elements << "<VALUE name=\"" << key << "\" val=\"" << value << "\"/>\n  <VALUE name=\"absent " << key
                 << "\" val=\"1\"/>\n  ";
    // trimEnd removes the line break and indent left after the last pair.
    return writeText (file, settingsText (elements.trimEnd()));
}

juce::File handOverNamed (const ProbeHome& home, const juce::String& tail)
{
    // The millisecond count is padded to 15 digits, so names order by time as strings; 42, for
    // example, becomes 000000000000042. The tail makes names written within the same millisecond
    // differ.
    return home.settingsFolder().getChildFile (
        "settings.pending-" + juce::String (juce::Time::currentTimeMillis()).paddedLeft ('0', 15) + "-" + tail + ".xml");
}

/** What lies at a path itself: its kind and, for a device, its number. */
std::pair<mode_t, dev_t> kindOf (const juce::File& file)
{
    struct stat info
    {
    };
    // A missing path gives {0, 0}. Because lstat does not follow links, a link reports itself.
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return { 0, 0 };
    // Comparing both the kind and the device number detects a node that was replaced, or a device
    // that was swapped for another.
    return { info.st_mode & S_IFMT, info.st_rdev };
}

bool makeSocket (const juce::File& file)
{
    const auto fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
    // The address starts zeroed, so copying the path without its terminating zero still leaves it
    // terminated; this is why the length check requires room for one more byte.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto path = file.getFullPathName().toStdString();
    if (fd < 0 || path.size() >= sizeof (address.sun_path))
        return false;
    path.copy (address.sun_path, path.size());
    // Binding creates the socket file at the path, and the file stays there after the descriptor
    // is closed.
    const auto bound = ::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
    ::close (fd);
    return bound;
}

TEST (HostHostileFiles, ALinkToADeviceAFifoOrASocketOutsideTheFolderIsLeftAsItWasAndTheChangeHandedOver)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";

    struct Case
    {
        const char* what;
        std::function<bool (const juce::File&)> make;
    };
    // Each case puts something other than a regular file at the link's far end, where writing it,
    // opening it or replacing it would be wrong.
    const Case cases[] = {
        { "a character device",
          [] (const juce::File& f) { return ::mknod (f.getFullPathName().toRawUTF8(), S_IFCHR | 0600, makedev (1, 3)) == 0; } },
        { "a FIFO", makeFifo },
        { "a socket", makeSocket },
        { "a folder", [] (const juce::File& f) { return f.createDirectory().wasOk(); } },
        { "a link that leads back to itself",
          [] (const juce::File& f) { return ::symlink (f.getFullPathName().toRawUTF8(), f.getFullPathName().toRawUTF8()) == 0; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ProbeHome home;
        const auto target = home.folder.getChildFile ("elsewhere/node");
        ASSERT_TRUE (target.getParentDirectory().createDirectory());

        // Only a lack of privilege (EPERM) counts as a reason to skip a case; any other failure to
        // create the node fails the test.
        if (!c.make (target))
        {
            ASSERT_EQ (errno, EPERM) << c.what << " could not be made";
            std::cout << "[  SKIPPED ] " << c.what << ": making one needs privileges this user lacks\n";
            continue;
        }

        // settings.xml becomes a link to the node, so the plug-in finds no readable settings and
        // its save has to go through the link.
        ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), home.settingsFile().getFullPathName().toRawUTF8()), 0);
        const auto before = kindOf (target);
        // The folder's entries are counted before the run, so any file a failed save leaves beside
        // the node shows up afterwards.
        const auto besideBefore = target.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false).size();

        // The editor's update check changes a value, and its save fails.
        EXPECT_EQ (home.runProbe (saveFailedText), "");

        EXPECT_EQ (kindOf (target), before) << "left as it was";
        EXPECT_TRUE (home.settingsFile().isSymbolicLink());
        EXPECT_EQ (target.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false).size(), besideBefore)
            << "nothing left beside it";

        juce::StringArray saveLines;
        for (const auto& line : home.logMessages())
            if (line.startsWith (saveFailedText))
                saveLines.add (line);
        // Exactly one failed save is expected; the whole log is printed otherwise.
        ASSERT_EQ (saveLines.size(), 1) << home.logMessages().joinIntoString ("\n");

        // The change is not lost: it is handed over to the next save.
        const auto handedOver = handOverFiles (home);
        // The update check's new value must survive in exactly one hand-over file.
        ASSERT_EQ (handedOver.size(), 1);
        EXPECT_TRUE (home.settingsFolder().getChildFile (handedOver[0]).loadFileAsString().contains ("lastUpdateCheck"));
    }
}

/** Makes a folder read-only also for root (whom permissions do not stop): immutable while this
    lives. */
struct ReadOnlyFolder
{
    // Root is not stopped by permission bits, so it needs the immutable flag instead. Setting that
    // flag needs the privilege and a file system that supports it, and made stays false where
    // either is missing.
    explicit ReadOnlyFolder (const juce::File& f)
        : folder (f)
    {
        if (::geteuid() != 0)
        {
            made = ::chmod (folder.getFullPathName().toRawUTF8(), 0555) == 0;
            return;
        }
        made = setImmutable (true);
    }

    // The mode is set back to 0755 so the home's destructor can delete the folder. The immutable
    // flag is cleared only if it was set.
    ~ReadOnlyFolder()
    {
        if (::geteuid() != 0)
            ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
        else if (made)
            setImmutable (false);
    }

    bool setImmutable (bool on) const
    {
        const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        // The comma expression computes the new flags and then sets them. Because of
        // short-circuiting, the flags are set only after they were read successfully.
        const auto done = fd >= 0 && ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0
                          && (flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL), ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0);
        if (fd >= 0)
            ::close (fd);
        return done;
    }

    juce::File folder;
    bool made = false;
};

TEST (HostHostileFiles, AHandOverThatCannotBeRemovedIsNeverAppliedAndTheLaterChoiceStands)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";

    // A dotfile manager's link from a folder the user may not change, and a hand-over of
    // tooltips=1 that a session before left there.
    ProbeHome home;
    const auto target = home.folder.getChildFile ("dotfiles/brimel.xml");
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    ASSERT_TRUE (writeText (target, settingsText (updateUrlValue)));
    ASSERT_TRUE (target.createSymbolicLink (home.settingsFile(), false));
    // The logs folder and the lock file are created before the settings folder turns read-only,
    // since nothing can be created in it afterwards. The logs folder itself stays writable.
    ASSERT_TRUE (home.logFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (home.settingsFolder().getChildFile ("settings.lock").create());
    const auto handOver = handOverNamed (home, "0000aaaa");
    ASSERT_TRUE (writeHandOver (handOver, { { "tooltips", "1" } }));

    // readOnly is declared after home, so it is destroyed first. This makes the folder writable
    // again before home deletes it.
    const ReadOnlyFolder readOnly (home.settingsFolder());
    if (!readOnly.made)
        GTEST_SKIP() << "the settings folder cannot be made read-only here (no chmod, or no immutable flag as root)";
    // Confirms that creating a file really fails, rather than trusting the mode or the flag.
    ASSERT_FALSE (home.settingsFolder().getChildFile ("probe").create()) << "the folder is read-only";

    const auto stuckLine = "Settings changes handed over in " + folderInLog + handOver.getFileName()
                           + " are not applied: the file cannot be removed";

    for (int session = 1; session <= 3; ++session)
    {
        SCOPED_TRACE ("session " + juce::String (session));
        EXPECT_EQ (home.runProbe(), "");
        // The hand-over must still be there after every session, because the folder forbids
        // removing it.
        EXPECT_TRUE (handOver.existsAsFile());

        // From the second session on, the target holds tooltips=0 from the end of the previous
        // session, and it must win over the stuck hand-over's 1.
        if (session > 1)
        {
            EXPECT_EQ (home.savedValues()["tooltips"], "0") << "the user's later choice stands";
        }

        // The user turns tooltips off (and the daily check is due again, so the next session saves).
        ASSERT_TRUE (writeText (target, settingsText (updateUrlValue + "<VALUE name=\"tooltips\" val=\"0\"/>")));

        // The log grows across sessions, so after session n exactly n matching lines are expected.
        int stuckLines = 0;
        for (const auto& line : home.logMessages())
            stuckLines += line == stuckLine ? 1 : 0;
        EXPECT_EQ (stuckLines, session) << "once in each session:\n" << home.logMessages().joinIntoString ("\n");
    }
}

TEST (HostHostileFiles, ADamagedHandOverIsKeptUnderANameOfItsOwn)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";

    ProbeHome home;
    ASSERT_TRUE (writeText (home.settingsFile(), settingsText (updateUrlValue)));
    const juce::String damaged = "<PROPERTIES><VALUE name=\"tooltips\" val=\"0\"";
    const auto handOver = handOverNamed (home, "0000bbbb");
    ASSERT_TRUE (writeText (handOver, damaged));

    EXPECT_EQ (home.runProbe(), "");

    // The damaged hand-over must be gone from its pending name and kept under the fixed name
    // checked next.
    EXPECT_FALSE (handOver.exists());
    EXPECT_EQ (home.settingsFolder().getChildFile ("settings.pending.damaged.xml").loadFileAsString(), damaged);
    EXPECT_TRUE (home.logMessages().contains ("Settings changes that could not be read kept as: " + folderInLog
                                              + "settings.pending.damaged.xml"))
        << home.logMessages().joinIntoString ("\n");
    // The plug-in's save still goes ahead despite the damaged hand-over.
    EXPECT_EQ (home.savedValues().count ("lastUpdateCheck"), 1u);
}

/** Holds the settings file's cross-process lock, as a process that keeps it would. */
struct HeldSettingsLock
{
    // The lock file is created if missing. held stays false when another holder already has the
    // exclusive lock, because LOCK_NB makes the call fail instead of waiting.
    explicit HeldSettingsLock (const juce::File& lockFile)
        : fd (::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        held = fd >= 0 && ::flock (fd, LOCK_EX | LOCK_NB) == 0;
    }
    ~HeldSettingsLock() { release(); }
    // Closing the descriptor drops the flock. Resetting fd to -1 makes a second call, such as the
    // destructor's after an explicit release, do nothing.
    void release()
    {
        if (fd >= 0)
            ::close (fd);
        fd = -1;
    }

    int fd;
    bool held = false;
};

TEST (HostHostileFiles, FiftySessionsWhoseSavesAllFailLeaveOneHandOverAndLoseNoChange)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";

    ProbeHome home;
    ASSERT_TRUE (writeText (home.settingsFile(), settingsText (updateUrlValue)));
    // The lock is held before any session starts, so every save fails and runProbe waits for the
    // failure line.
    HeldSettingsLock lock (home.settingsFolder().getChildFile ("settings.lock"));
    ASSERT_TRUE (lock.held);

    // Before every session, another process hands a change over too: a key of its own, and the
    // newest value of one they all change.
    constexpr int sessions = 50;
    for (int i = 1; i <= sessions; ++i)
    {
        SCOPED_TRACE ("session " + juce::String (i));
        // A new hand-over is written before each session, with its own key and the newest value of
        // "shared". Its tail "other" + i keeps the names distinct.
        ASSERT_TRUE (writeHandOver (handOverNamed (home, "other" + juce::String (i)),
                                    { { "key" + juce::String (i), "v" + juce::String (i) }, { "shared", juce::String (i) } }));

        ASSERT_EQ (home.runProbe (saveFailedText), "");
        // After each session exactly one hand-over is left, so the sessions must merge the files
        // rather than pile them up.
        ASSERT_EQ (handOverFiles (home).size(), 1) << handOverFiles (home).joinIntoString (", ");
    }

    // Once the lock is free, the next session saves everything that was handed over.
    lock.release();
    EXPECT_EQ (home.runProbe(), "");
    EXPECT_TRUE (handOverFiles (home).isEmpty()) << handOverFiles (home).joinIntoString (", ");

    const auto saved = home.savedValues();
    // A missing key compares as an empty string, so the failure message names the expected value.
    for (int i = 1; i <= sessions; ++i)
        EXPECT_EQ (saved.count ("key" + juce::String (i)) == 1 ? saved.at ("key" + juce::String (i)) : juce::String(),
                   "v" + juce::String (i));
    // The value from the last session, 50, must win over all the earlier ones.
    EXPECT_EQ (saved.count ("shared") == 1 ? saved.at ("shared") : juce::String(), juce::String (sessions));
    EXPECT_EQ (saved.count ("lastUpdateCheck"), 1u);
    // The bookkeeping keys of hand-overs must not leak into the saved settings.
    for (const auto& [key, value] : saved)
        EXPECT_FALSE (key.startsWith ("absent ") || key.startsWith ("base ")) << key;
}

TEST (HostHostileFiles, TheUserNameAndPasswordOfTheUpdateAddressNeverReachTheLog)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";

    // Passwords holding the characters at which one parser or another ends them, and user parts
    // so long that a filter of quadratic cost would hold the host for minutes.
    const auto path = juce::String ("@127.0.0.1:9/updates/brimel.json");
    const juce::String addresses[] = {
        "http://agent7:s3cr3t" + path,
        "http://agent7:s3c r3t" + path,
        "http://agent7:s3c/r3t" + path,
        "http://agent7:s3c?r3t" + path,
        "http://agent7:s3c#r3t" + path,
        "http:/\\agent7:s3cr3t" + path,
        "http://agent7" + juce::String::repeatedString ("a", 100000) + path,
        "http://agent7" + juce::String::repeatedString ("a", 300000) + path,
    };

    for (const auto& address : addresses)
    {
        // Only the first 40 characters go into the trace, since the long addresses run to hundreds
        // of thousands of characters.
        SCOPED_TRACE (address.substring (0, 40));
        ProbeHome home;
        ASSERT_TRUE (
            writeText (home.settingsFile(), settingsText ("<VALUE name=\"updateUrl\" val=\"" + address + "\"/>")));

        // The probe ends once the failed update check is logged.
        EXPECT_EQ (home.runProbe ("Update check failed"), "");

        const auto log = home.logFile().loadFileAsString();
        // The address must be logged with its user part removed, in every case.
        EXPECT_TRUE (
            home.logMessages().contains ("Update check failed: no answer from http://127.0.0.1:9/updates/brimel.json"))
            << log;
        // The raw log file is searched, time stamps included, so no part of the user name or
        // password may appear anywhere in it.
        for (const auto* part : {"agent7", "s3c", "r3t"})
            EXPECT_FALSE (log.contains (part)) << part << " in\n" << log;
    }
}
TEST (HostHostileFiles, ASettingsFileWhoseValueGrowsOnWritingIsSavedAndReadAgainAlike)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";

    // Legal XML that the writer escapes to four times its size.
    const auto arrows = juce::String::repeatedString (">", 300000);
    ProbeHome home;
    ASSERT_TRUE (writeText (home.settingsFile(), settingsText ("<VALUE name=\"notes\" val=\"" + arrows + "\"/>\n  " + updateUrlValue)));

    // The first session reads the hand-written file, and the second reads what the first saved;
    // both must give back the identical value.
    for (int session = 1; session <= 2; ++session)
    {
        SCOPED_TRACE (session);
        EXPECT_EQ (home.runProbe(), "");

        const auto saved = home.savedValues();
        EXPECT_TRUE (saved.count ("notes") == 1 && saved.at ("notes") == arrows);
        EXPECT_EQ (saved.count ("lastUpdateCheck"), 1u);
        EXPECT_FALSE (home.damagedCopy().exists());
        for (const auto& line : home.logMessages())
            EXPECT_FALSE (line.startsWith ("Settings")) << line;
    }
}

TEST (HostHostileFiles, KeepingAnUnreadableFileAsideNeverOverwritesAFileOfTheUsers)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";

    // The settings file is a link to the user's notes, beside every name a kept copy could take.
    ProbeHome home;
    const auto docs = home.folder.getChildFile ("docs");
    ASSERT_TRUE (docs.createDirectory());
    std::map<juce::String, juce::String> before{ { "notes.txt", "my notes, not XML" } };
    // These names follow the pattern a kept copy could take if the naming were applied to the
    // link's target; each holds text of the user's own.
    for (const auto* name : { "notes.damaged.txt", "notes.damaged.2.txt", "notes.damaged.3.txt", "notes.damaged.4.txt",
                              "notes.damaged.5.txt" })
        before[name] = juce::String ("mine: ") + name;
    for (const auto& [name, text] : before)
        ASSERT_TRUE (writeText (docs.getChildFile (name), text));
    // Passing true lets this call replace anything already at settings.xml.
    ASSERT_TRUE (docs.getChildFile ("notes.txt").createSymbolicLink (home.settingsFile(), true));

    EXPECT_EQ (home.runProbe (saveFailedText), "");

    std::map<juce::String, juce::String> after;
    for (const auto& f : docs.findChildFiles (juce::File::findFiles, false))
        after[f.getFileName()] = f.loadFileAsString();
    // Comparing the maps checks both names and contents, so a changed file or a new one in the
    // folder fails alike.
    EXPECT_EQ (after, before);
    EXPECT_TRUE (home.settingsFile().isSymbolicLink());
}

TEST (HostHostileFiles, ASettingsOrHandOverFilePastALimitIsKeptAsideAndThePluginOpensWithDefaults)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";

    // Each within the mebibyte the files may be.
    const auto namesFile = settingsText (testing_helpers::manyElementNames (172000));
    const auto keysFile = testing_helpers::settingsFileOfKeys (31000);
    const auto longList = settingsText ("<VALUE name=\"favourites\" val=\"" + testing_helpers::escapedListOf (45000, "t") + "\"/>");
    const auto mergeOverIt = settingsText ("<VALUE name=\"favourites\" val=\"U:ours\"/>\n  <VALUE name=\"base favourites\" val=\""
                                           + testing_helpers::escapedListOf (45000, "b") + "\"/>");
    // A small settings file whose values are expected to survive when only the hand-over is too
    // big.
    const auto small = settingsText ("<VALUE name=\"favourites\" val=\"U:theirs\"/>\n  " + updateUrlValue);
    const std::map<juce::String, juce::String> smallValues{ { "favourites", "U:theirs" },
                                                            { "updateUrl", "http://127.0.0.1:9/updates/brimel.json" } };
    struct Case
    {
        const char* what;
        juce::String settings, handOver;
    };
    // The first two cases make the settings file too big. The next two make the hand-over too big.
    // The last one combines a long list with a hand-over whose base is just as long.
    const Case cases[] = {
        { "172,000 names as the settings file", namesFile, {} },
        { "31,000 keys as the settings file", keysFile, {} },
        { "172,000 names handed over", small, namesFile },
        { "31,000 keys handed over", small, keysFile },
        { "a list of 45,000 entries and a change handed over from another of 45,000", longList, mergeOverIt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ProbeHome home;
        ASSERT_TRUE (writeText (home.settingsFile(), c.settings));
        // The hand-over path is computed even when nothing is written there, so the check below
        // can show it is absent afterwards.
        const auto handOver = handOverNamed (home, "0000aaaa");
        if (c.handOver.isNotEmpty())
        {
            ASSERT_TRUE (writeText (handOver, c.handOver));
        }

        EXPECT_EQ (home.runProbe(), "");

        const auto keptSettings = home.damagedCopy().loadFileAsString();
        const auto keptHandOver = home.settingsFolder().getChildFile ("settings.pending.damaged.xml").loadFileAsString();
        // When the settings file was the small one, no copy is expected; otherwise the copy must
        // equal the original text.
        EXPECT_TRUE (c.settings == small ? keptSettings.isEmpty() : keptSettings == c.settings);
        // loadFileAsString gives an empty string for a missing file, which matches the cases that
        // wrote no hand-over.
        EXPECT_TRUE (keptHandOver == c.handOver);
        EXPECT_FALSE (handOver.exists());

        auto saved = home.savedValues();
        EXPECT_EQ (saved.erase ("lastUpdateCheck"), 1u);
        // Oversized settings leave the plug-in on defaults, an empty map here. An oversized
        // hand-over is dropped, and the small file's values stand.
        const auto defaults = c.settings == small ? smallValues : std::map<juce::String, juce::String>();
        EXPECT_EQ (saved, defaults);
    }
}

TEST (HostHostileFiles, AHostKilledWhileAHandOverWaitsForItsSaveLosesNoChange)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";

    ProbeHome home;
    ASSERT_TRUE (writeText (home.settingsFile(), settingsText (updateUrlValue)));
    ASSERT_TRUE (writeHandOver (handOverNamed (home, "0000aaaa"), { { "tooltips", "0" } }));

    // The plug-in takes the handed-over change and cannot save it; the host is killed then.
    ASSERT_EQ (::chmod (home.settingsFile().getFullPathName().toRawUTF8(), 0444), 0);
    setenv ("XDG_CONFIG_HOME", home.folder.getFullPathName().toRawUTF8(), 1);
    juce::ChildProcess probe;
    // The probe is started directly instead of through runProbe, because it has to be killed while
    // it runs; no output is captured.
    const auto started = probe.start (juce::StringArray (BRIMEL_EDITOR_PROBE), 0);
    setenv ("XDG_CONFIG_HOME", home.config.toRawUTF8(), 1);
    ASSERT_TRUE (started);

    const auto saveFailed = [&]
    {
        for (const auto& line : home.logMessages())
            if (line.startsWith (saveFailedText))
                return true;
        return false;
    };
    // Polls every 5 ms for up to two minutes, and stops early if the probe exits by itself.
    const auto giveUp = juce::Time::getMillisecondCounter() + 120000;
    while (!saveFailed() && probe.isRunning() && juce::Time::getMillisecondCounter() < giveUp)
        juce::Thread::sleep (5);
    // The failure must be logged before the kill, so the kill hits a session that holds the
    // unsaved change.
    ASSERT_TRUE (saveFailed()) << home.logMessages().joinIntoString ("\n");
    ASSERT_TRUE (probe.kill());
    // A timeout of -1 waits without limit, so the killed process is gone before the next session
    // starts.
    probe.waitForProcessToFinish (-1);

    // The next session saves it.
    ASSERT_EQ (::chmod (home.settingsFile().getFullPathName().toRawUTF8(), 0644), 0);
    // With the file writable again, the next session must apply the hand-over that is still there
    // and then remove it.
    EXPECT_EQ (home.runProbe(), "");
    const auto saved = home.savedValues();
    EXPECT_TRUE (saved.count ("tooltips") == 1 && saved.at ("tooltips") == "0") << home.logMessages().joinIntoString ("\n");
    EXPECT_TRUE (handOverFiles (home).isEmpty()) << handOverFiles (home).joinIntoString (", ");
}
} // namespace
