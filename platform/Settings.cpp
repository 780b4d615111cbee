#include "platform/Settings.h"

#include "platform/CrossProcessLock.h"
#include "platform/Log.h"
#include "platform/SafeFileText.h"
#include "platform/SettingsFile.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvik::settings
{
namespace
{
    class Releaser;
    using Edit = std::function<void (juce::PropertiesFile&)>;

    /** How often the message thread tries the lock again while changes wait for it; each try
        takes the lock only when it is free at once. */
    constexpr int retryIntervalMs = 250;

    struct Shared
    {
        /** At module unload: what is still unsaved is saved, or handed over (see handOver). */
        ~Shared();

        /** Guards the file object's creation and release, and serialises this process's changes. */
        juce::CriticalSection lock;
        std::shared_ptr<juce::PropertiesFile> file;
        Releaser* releaser = nullptr;

        /** The changes not yet on disk, in the order they were made. Every attempt replays them
            over the freshest file (also into the next file object), so a change that waited for
            the lock is never lost and never writes back another process's stale values. */
        std::vector<Edit> queued;

        /** Changes wait for another process to leave the lock: the message thread's timer retries. */
        std::atomic<bool> retryWanted { false };

        /** A failed save has been logged and no save has succeeded since. */
        bool failing = false;

        /** An unreadable file has been logged and no read has succeeded since. */
        bool unreadable = false;

        /** Handed-over files this process could not take out of the way, each logged once. */
        std::set<juce::String> stuckHandOvers;
    };

    Shared& shared()
    {
        static Shared instance;
        return instance;
    }

    /** Deletes the shared file object when the framework's GUI support shuts down, and meanwhile
        saves changes that had to wait for another process's lock as soon as it is free. */
    class Releaser : public juce::DeletedAtShutdown, private juce::Timer
    {
    public:
        Releaser() { startTimer (retryIntervalMs); }
        ~Releaser() override;

    private:
        void timerCallback() override;
    };

    /** The values in memory. The object is tied to no file, so the framework never reads or
        writes the file itself (see SettingsFile.h), and it never saves by itself: changeLocked()
        saves after every change, after the re-read and under the lock. */
    std::shared_ptr<juce::PropertiesFile> newFileObject()
    {
        auto o = options();
        o.millisecondsBeforeSaving = -1;
        return std::make_shared<juce::PropertiesFile> (juce::File(), o);
    }

    /** One line when the file is found unreadable, and no other until it has been read again,
        so that changes over a file that stays unreadable do not fill the log. */
    void noteReadResult (Shared& s, bool readable)
    {
        if (readable != s.unreadable)
            return;

        s.unreadable = !readable;

        if (!readable)
            halvik::log::write ("Settings could not be read: " +
                                halvik::log::abbreviatePath (file().getFullPathName()));
    }

    /** Replaces the values in memory by the file's, keeping them when the file cannot be read. */
    StoredValues::Found reloadFromDisk (Shared& s, juce::PropertiesFile& f)
    {
        auto stored = readStoredValues (file());
        noteReadResult (s, stored.found != StoredValues::Found::unreadable);

        if (stored.found == StoredValues::Found::unreadable)
            return stored.found;

        const juce::ScopedLock sl (f.getLock());
        auto& values = f.getAllProperties();
        values.clear();
        values.addMap (stored.values);
        return stored.found;
    }

    /** Moves an unreadable file to the first free numbered name beside namedLike; the name it has
        now, or nothing when every name is taken (a file there is never replaced). */
    std::optional<juce::File> keepUnderFreeName (const juce::File& damaged, const juce::File& namedLike)
    {
        for (int n = 1; n <= maxDamagedCopies; ++n)
        {
            const auto copy = damagedCopyOf (namedLike, n);
            if (keldor::moveWithoutReplacing (damaged, copy))
                return copy;
            if (errno != EEXIST)
                return std::nullopt;
        }
        return std::nullopt;
    }

    /** A regular file that could not be read may still be the user's settings, damaged: it is
        renamed rather than overwritten (where a link leads, so the link stays), and only to a name
        that nothing has taken: while every one is taken, it stays and nothing is saved over it.
        Anything else in its place in the folder (a FIFO, a device) is replaced; where a link
        leads, it is never replaced (see keldor::replaceFileText). */
    juce::Result keepUnreadableFile()
    {
        const auto damaged = keldor::linkTarget (file());

        if (!keldor::isRegularFile (damaged))
            return juce::Result::ok();

        if (keldor::isReadOnly (damaged))
            return juce::Result::fail ("the file is read-only");

        const auto copy = keepUnderFreeName (damaged, damaged);

        if (!copy.has_value())
            return juce::Result::fail ("the unreadable file cannot be kept under a free name");

        halvik::log::write ("Settings file that could not be read kept as: " +
                            halvik::log::abbreviatePath (copy->getFullPathName()));
        return juce::Result::ok();
    }

    /** A handed-over file taken by a process is moved to a hidden name of its own, which no listing
        of handed-over files shows, so that no other process applies it too: "." + its name without
        ".xml" + this mark + a tail of the taker's own. */
    const juce::String takenMark = "~taken-";

    bool renameFile (const juce::File& from, const juce::File& to)
    {
        return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
    }

    /** The name a taken handed-over file had before it was taken. */
    juce::File handedOverNameOf (const juce::File& taken)
    {
        const auto name = taken.getFileName();
        return taken.getSiblingFile (name.substring (1, name.indexOf (takenMark)) + ".xml");
    }

    bool sameFile (const struct stat& a, const struct stat& b)
    {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    }

    /** Opens a regular file in the folder itself, never through a link, and never a device or
        FIFO, whose opening alone can block or act; -1 for anything else. */
    int openRegularFile (const juce::File& file)
    {
        const auto path = file.getFullPathName();
        struct stat named {}, opened {};
        if (::lstat (path.toRawUTF8(), &named) != 0 || ! S_ISREG (named.st_mode))
            return -1;

        const auto fd = ::open (path.toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0 && (::fstat (fd, &opened) != 0 || ! S_ISREG (opened.st_mode)))
        {
            ::close (fd);
            return -1;
        }
        return fd;
    }

    /** A taker holds a lock on the file for as long as it has it taken, and the system lets go of
        that lock when the taker ends in any way. A taken file nobody holds was left by a process
        that ended before it saved or handed on its values: it goes back under its own name. */
    void putBackWhatEndedProcessesTook()
    {
        for (const auto& taken : folder().findChildFiles (juce::File::findFiles, false,
                                                          ".settings.pending-*" + takenMark + "*.tmp"))
        {
            const auto path = taken.getFullPathName();
            const auto fd = openRegularFile (taken);
            if (fd < 0)
                continue;

            struct stat held {}, named {};
            if (::flock (fd, LOCK_EX | LOCK_NB) == 0 && ::fstat (fd, &held) == 0
                && ::lstat (path.toRawUTF8(), &named) == 0 && sameFile (held, named))
                renameFile (taken, handedOverNameOf (taken));

            ::close (fd);
        }
    }

    /** Changes a process could not save before it let go of the file (at GUI shutdown or module
        unload, while another process held the lock) lie beside the file until the next save under
        the lock, in any process, applies them (oldest first) and deletes them. */
    juce::Array<juce::File> handedOverFiles()
    {
        putBackWhatEndedProcessesTook();
        auto found = folder().findChildFiles (juce::File::findFiles, false, "settings.pending-*.xml");
        std::sort (found.begin(), found.end(),
                   [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });
        return found;
    }

    /** In a handed-over file, the value a key had on disk when the change was handed over is
        stored under this prefix (which no key of the product starts with), beside its new value.
        A key the file did not hold is marked under the second prefix instead: every text a value
        could be is one a settings file may hold, so no value can stand for "absent". */
    const juce::String baseValuePrefix = "base ";
    const juce::String absentBasePrefix = "absent ";

    bool isList (const juce::String& key)
    {
        return key == keys::recentPresets || key == keys::favourites || key == keys::hiddenPresets;
    }

    /** The change from base to changed, applied to a list that another process has changed since:
        its own entries stay, ours are removed and added (new recent presets at the front). */
    juce::String mergedList (const juce::String& key, const juce::String& current, const juce::String& base,
                             const juce::String& changed)
    {
        const auto before = splitList (base), after = splitList (changed);
        const std::unordered_set<juce::String> inBefore (before.begin(), before.end()), inAfter (after.begin(), after.end());

        juce::StringArray entries;
        std::unordered_set<juce::String> inEntries;
        for (const auto& entry : splitList (current))
        {
            if (inBefore.count (entry) > 0 && inAfter.count (entry) == 0)
                continue;
            entries.add (entry);
            inEntries.insert (entry);
        }

        const auto takeIfNew = [&] (const juce::String& entry)
        { return inBefore.count (entry) == 0 && inEntries.insert (entry).second; };

        if (key == keys::recentPresets)
        {
            juce::StringArray added;
            for (int i = after.size(); --i >= 0;)
                if (takeIfNew (after[i]))
                    added.add (after[i]);

            std::reverse (added.begin(), added.end());
            added.addArray (entries);
            return joinList (added);
        }

        for (const auto& entry : after)
            if (takeIfNew (entry))
                entries.add (entry);

        return joinList (entries);
    }

    using HandedOverValues = std::map<juce::String, juce::String>;

    /** One handed-over file's changes over the values in f: each key takes its new value, except a
        list another process changed since, which takes the change. */
    void applyHandedOver (juce::PropertiesFile& f, const HandedOverValues& values)
    {
        const juce::ScopedLock sl (f.getLock());
        auto& properties = f.getAllProperties();

        std::unordered_map<juce::String, juce::String> current;
        for (int i = 0; i < properties.size(); ++i)
            current.emplace (properties.getAllKeys()[i], properties.getAllValues()[i]);

        std::map<juce::String, juce::String> updates;

        for (const auto& [key, changed] : values)
        {
            if (key.startsWith (baseValuePrefix) || key.startsWith (absentBasePrefix))
                continue;

            const auto base = values.find (baseValuePrefix + key);
            const bool wasAbsent = values.count (absentBasePrefix + key) > 0;
            const auto now = current.find (key);
            const bool changedSince = now != current.end()
                                      && (wasAbsent || (base != values.end() && now->second != base->second));

            const auto value = changedSince && isList (key)
                                   ? mergedList (key, now->second, wasAbsent ? juce::String() : base->second, changed)
                                   : changed;

            if (now == current.end() || now->second != value)
                updates[key] = value;
        }

        if (updates.empty())
            return;

        properties.addMap (updates);
        f.setNeedsToBeSaved (true);
    }

    /** A handed-over file this process has taken and holds (see putBackWhatEndedProcessesTook).
        It is deleted only once its values are saved or handed over again, and otherwise goes back
        under its own name, so that no moment loses them. */
    class TakenHandOver
    {
    public:
        TakenHandOver (juce::File originalName, juce::File takenName, int heldFd, HandedOverValues readValues)
            : original (std::move (originalName)), taken (std::move (takenName)), values (std::move (readValues)), fd (heldFd)
        {
        }

        TakenHandOver (TakenHandOver&& other) noexcept
            : original (other.original), taken (other.taken), values (std::move (other.values)), fd (std::exchange (other.fd, -1))
        {
        }

        TakenHandOver& operator= (TakenHandOver&&) = delete;

        ~TakenHandOver() { putBack(); }

        /** Its values are saved or handed over again. Deleted while still held, so that no process
            ever takes it for one whose taker ended. */
        void finish()
        {
            if (fd < 0)
                return;
            taken.deleteFile();
            ::close (std::exchange (fd, -1));
        }

        void putBack()
        {
            if (fd < 0)
                return;
            renameFile (taken, original);
            ::close (std::exchange (fd, -1));
        }

        const HandedOverValues& changes() const { return values; }

    private:
        juce::File original, taken;
        HandedOverValues values;
        int fd;
    };

    /** One line per file and process for a handed-over file that stays where it is: it is not
        applied, so that it can never override a later change again and again. */
    void noteStuckHandOver (Shared& s, const juce::File& pending)
    {
        if (s.stuckHandOvers.insert (pending.getFileName()).second)
            halvik::log::write ("Settings changes handed over in " + halvik::log::abbreviatePath (pending.getFullPathName())
                                + " are not applied: the file cannot be removed");
    }

    /** A damaged handed-over file holds the user's change as much as a damaged settings file does:
        it is kept the same way, under a numbered name of its own, or left where it was while every
        such name is taken. */
    void keepDamagedHandOver (const juce::File& pending, const juce::File& taken)
    {
        auto kept = keepUnderFreeName (taken, folder().getChildFile ("settings.pending.xml"));

        if (! kept.has_value() && renameFile (taken, pending))
            kept = pending;

        halvik::log::write ("Settings changes that could not be read kept as: "
                            + halvik::log::abbreviatePath (kept.value_or (taken).getFullPathName()));
    }

    /** Takes a handed-over file out of the way, holds it and reads it; nothing when another process
        holds it or took it first, when it is no regular file of its own, when it cannot be moved
        (logged once) or when it cannot be read (kept and logged). */
    std::optional<TakenHandOver> takeHandedOver (Shared& s, const juce::File& pending)
    {
        const auto fd = openRegularFile (pending);
        if (fd < 0)
            return std::nullopt;

        if (::flock (fd, LOCK_EX | LOCK_NB) != 0)
        {
            ::close (fd);
            return std::nullopt; // not a file a process handed over, or another process holds it
        }

        static std::atomic<int> counter { 0 };
        const auto taken = folder().getChildFile ("." + pending.getFileNameWithoutExtension() + takenMark
                                                  + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30)) + "-"
                                                  + juce::String (counter++) + ".tmp");
        if (! renameFile (pending, taken))
        {
            if (errno != ENOENT)
                noteStuckHandOver (s, pending);
            ::close (fd);
            return std::nullopt;
        }

        auto stored = readStoredValues (taken);

        if (stored.found != StoredValues::Found::values)
        {
            keepDamagedHandOver (pending, taken);
            ::close (fd);
            return std::nullopt;
        }

        return TakenHandOver (pending, taken, fd, std::move (stored.values));
    }

    std::vector<TakenHandOver> takeHandedOver (Shared& s)
    {
        std::vector<TakenHandOver> taken;
        for (const auto& pending : handedOverFiles())
            if (auto t = takeHandedOver (s, pending))
                taken.push_back (std::move (*t));
        return taken;
    }

    /** Writes what the queued changes make of the file on disk now, key by key with the value each
        had before, into a new handed-over file, named by the time so that handed-over files apply
        in the order they were made. */
    void handOver (Shared& s)
    {
        const auto onDisk = readStoredValues (file()).values;
        auto scratch = newFileObject();
        scratch->getAllProperties().addMap (onDisk);

        // Older handed-over files go into the new one, so that they never pile up: at most one is
        // left by a line of sessions whose saves all fail, holding the newest value of each key.
        auto older = takeHandedOver (s);

        for (const auto& t : older)
            applyHandedOver (*scratch, t.changes());

        for (const auto& edit : s.queued)
            edit (*scratch);

        std::map<juce::String, juce::String> differing;
        const auto& values = scratch->getAllProperties();

        for (int i = 0; i < values.size(); ++i)
        {
            const auto& key = values.getAllKeys()[i];
            const auto& value = values.getAllValues()[i];
            const auto it = onDisk.find (key);

            if (it == onDisk.end() || it->second != value)
            {
                differing[key] = value;
                if (it == onDisk.end())
                    differing[absentBasePrefix + key] = "1";
                else
                    differing[baseValuePrefix + key] = it->second;
            }
        }

        const auto keepOlder = [&older] (bool merged)
        {
            for (auto& t : older)
                if (merged)
                    t.finish();
                else
                    t.putBack();
        };

        if (differing.empty())
        {
            keepOlder (true);
            return;
        }

        const auto name = "settings.pending-" + juce::String (juce::Time::currentTimeMillis()).paddedLeft ('0', 15)
                          + "-" + juce::Uuid().toString().substring (0, 8) + ".xml";
        const auto pending = folder().getChildFile (name);
        const auto where = halvik::log::abbreviatePath (pending.getFullPathName());

        juce::StringPairArray toWrite;
        toWrite.addMap (differing);
        const auto written = writeStoredValues (pending, toWrite).wasOk();
        keepOlder (written);

        if (written)
            halvik::log::write ("Settings changes left for the next save: " + where);
        else
            halvik::log::write ("Settings changes could not be kept: " + where + " cannot be written");
    }

    void changeLocked (Shared& s, juce::PropertiesFile& f, Edit edit, int waitMs);

    juce::PropertiesFile& fileObject (Shared& s)
    {
        if (s.file == nullptr)
        {
            s.file = newFileObject();
            reloadFromDisk (s, *s.file);

            for (const auto& edit : s.queued)
                edit (*s.file);

            // What an earlier process handed over is saved now, so that this one reads it too.
            if (! handedOverFiles().isEmpty())
                changeLocked (s, *s.file, nullptr, lockTimeoutMs);
        }

        // Registered from the message thread only: the framework's shutdown list may be cleared
        // there at any moment, unguarded, so a registration from the update job could be lost.
        // An object first built by the job is registered at the message thread's next use.
        if (s.releaser == nullptr && juce::MessageManager::existsAndIsCurrentThread())
            s.releaser = new Releaser(); // owned by the framework's shutdown list

        return *s.file;
    }

    /** One line when saving starts failing and one when it works again, so that a file that
        cannot be saved for a whole session does not fill the log. */
    void noteSaveResult (Shared& s, bool saved, const juce::String& why)
    {
        if (saved == ! s.failing)
            return;

        s.failing = ! saved;

        if (saved)
            halvik::log::write ("Settings saved again: " + halvik::log::abbreviatePath (file().getFullPathName()));
        else
            halvik::log::write ("Settings could not be saved (" + why + "): "
                                + halvik::log::abbreviatePath (file().getFullPathName())
                                + "; the changes are kept and saved with the next change");
    }

    /** Writes the values over the file; why that failed, or nothing when it worked. */
    juce::String save (juce::PropertiesFile& f, const CrossProcessLock& acrossProcesses,
                       StoredValues::Found found)
    {
        if (!acrossProcesses.isHeld())
            return acrossProcesses.failure();

        if (found == StoredValues::Found::unreadable)
            if (const auto kept = keepUnreadableFile(); kept.failed())
                return kept.getErrorMessage();

        return writeStoredValues (file(), f.getAllProperties()).getErrorMessage();
    }

    /** Brings the object up to date with the disk, applies what was handed over and the queued
        changes (edit last), and saves, under the locks. The cross-process lock is waited for at
        most waitMs; without it nothing is written and the changes stay queued. */
    void changeLocked (Shared& s, juce::PropertiesFile& f, Edit edit, int waitMs)
    {
        if (edit != nullptr)
            s.queued.push_back (std::move (edit));

        const auto handedOver = handedOverFiles();

        if (s.queued.empty() && handedOver.isEmpty())
            return;

        keldor::makeFolder (folder());
        const CrossProcessLock acrossProcesses (lockFile(), waitMs);
        const juce::ScopedLock valuesLock (f.getLock());

        // An unreadable file keeps the values in memory, where the queued changes already are.
        const auto found = reloadFromDisk (s, f);
        f.setNeedsToBeSaved (found == StoredValues::Found::unreadable);

        // Taken out of the way before they are applied, so that each applies once: they apply
        // oldest first, before this process's own changes, and are deleted only once saved.
        auto taken = acrossProcesses.isHeld() ? takeHandedOver (s) : std::vector<TakenHandOver>();

        for (const auto& t : taken)
            applyHandedOver (f, t.changes());

        for (const auto& queuedEdit : s.queued)
            queuedEdit (f);

        const auto saved = [&]
        {
            for (auto& t : taken)
                t.finish();
            s.queued.clear();
        };

        if (! f.needsToBeSaved())
        {
            // The file already holds every change.
            saved();
            s.retryWanted = false;
            return;
        }

        const auto why = save (f, acrossProcesses, found);

        if (why.isEmpty())
        {
            f.setNeedsToBeSaved (false);
            saved();
        }
        else
        {
            // Handed over as they were, for the next save or hand-over in any process.
            for (auto& t : taken)
                t.putBack();
        }

        noteSaveResult (s, why.isEmpty(), why);
        s.retryWanted = ! s.queued.empty() && ! acrossProcesses.isHeld();
    }

    /** Saves what is left unsaved and lets go of the object, which then never writes again. What
        still cannot be saved is handed over to the next save under the lock. */
    void releaseLocked (Shared& s)
    {
        if (s.file == nullptr)
            return;

        changeLocked (s, *s.file, nullptr, lockTimeoutMs);

        if (! s.queued.empty())
        {
            handOver (s);
            s.queued.clear();
            s.retryWanted = false;
        }

        s.file->setNeedsToBeSaved (false);
        s.file.reset();
    }

    Shared::~Shared()
    {
        const juce::ScopedLock sl (lock);
        releaseLocked (*this);
    }

    Releaser::~Releaser()
    {
        stopTimer();

        auto& s = shared();
        const juce::ScopedLock sl (s.lock);

        if (s.releaser == this)
            s.releaser = nullptr;

        release();
    }

    void Releaser::timerCallback()
    {
        // Log lines that had to wait for another process land even when nothing else is logged.
        halvik::log::writeWaitingLines();

        auto& s = shared();

        if (! s.retryWanted)
            return;

        const juce::ScopedLock sl (s.lock);

        if (s.file != nullptr)
            changeLocked (s, *s.file, nullptr, 0);
    }
} // namespace

juce::String criticalShownKey (const juce::String& version)
{
    return keys::criticalShownPrefix + version;
}

juce::var defaultValue (const juce::String& key)
{
    if (key == keys::tooltips || key == keys::checkForUpdates)
        return true;
    if (key == keys::showHiddenPresets || key == keys::presetKeepOpen || key.startsWith (keys::criticalShownPrefix))
        return false;
    if (key == keys::recentPresets || key == keys::favourites || key == keys::hiddenPresets)
        return juce::String();
    if (key == keys::lastUpdateCheck)
        return "0";
    if (key == keys::updateUrl)
        return defaultUpdateUrl;
    return {};
}

juce::PropertiesFile::Options options()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "settings";
    o.filenameSuffix = ".xml";
    o.folderName = "Halvik DSP/BRIMEL";
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    o.millisecondsBeforeSaving = 0;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.processLock = nullptr;
    return o;
}

juce::File applicationDataFolder()
{
    // The framework's Linux lookup ignores $XDG_CONFIG_HOME; honour it as the XDG rules say.
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});

    if (juce::File::isAbsolutePath (xdg))
        return juce::File (xdg);

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::File folder()
{
    return applicationDataFolder().getChildFile ("Halvik DSP").getChildFile ("BRIMEL");
}

juce::File file()
{
    const auto o = options();
    return folder().getChildFile (o.applicationName + o.filenameSuffix);
}

juce::File lockFile()
{
    return folder().getChildFile ("settings.lock");
}

std::shared_ptr<const juce::PropertiesFile> properties()
{
    auto& s = shared();
    const juce::ScopedLock sl (s.lock);
    fileObject (s);
    return s.file;
}

void release()
{
    auto& s = shared();
    const juce::ScopedLock sl (s.lock);
    releaseLocked (s);
}

bool getBool (const juce::String& key)
{
    auto& s = shared();
    const juce::ScopedLock sl (s.lock);
    return fileObject (s).getBoolValue (key, (bool) defaultValue (key));
}

juce::String getText (const juce::String& key)
{
    auto& s = shared();
    const juce::ScopedLock sl (s.lock);
    return fileObject (s).getValue (key, defaultValue (key).toString());
}

juce::StringArray getList (const juce::String& key)
{
    return splitList (getText (key));
}

void change (std::function<void (juce::PropertiesFile&)> edit)
{
    auto& s = shared();
    const juce::ScopedLock sl (s.lock);
    changeLocked (s, fileObject (s), std::move (edit), lockTimeoutMs);
}

void setValue (const juce::String& key, const juce::var& value)
{
    change ([key, value] (juce::PropertiesFile& f) { f.setValue (key, value); });
}

void setList (const juce::String& key, const juce::StringArray& entries)
{
    setValue (key, joinList (entries));
}

void editList (const juce::String& key, std::function<void (juce::StringArray&)> edit)
{
    change (
        [key, edit = std::move (edit)] (juce::PropertiesFile& f)
        {
            auto entries = splitList (f.getValue (key, defaultValue (key).toString()));
            edit (entries);
            f.setValue (key, joinList (entries));
        });
}

juce::StringArray splitList (const juce::String& text)
{
    auto entries = juce::StringArray::fromLines (text);
    entries.removeEmptyStrings (true);
    return entries;
}

juce::String joinList (const juce::StringArray& entries)
{
    auto kept = entries;
    kept.removeEmptyStrings (true);
    return kept.joinIntoString ("\n");
}

} // namespace halvik::settings
