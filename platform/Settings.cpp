#include "platform/Settings.h"

#include "platform/CrossProcessLock.h"
#include "platform/Log.h"
#include "platform/SafeFileText.h"
#include "platform/SettingsFile.h"

#include <juce_events/juce_events.h>

namespace halvik::settings
{
namespace
{
    class Releaser;

    struct Shared
    {
        /** At module unload: what a failed save left in memory still goes through the re-read. */
        ~Shared();

        /** Guards the file object's creation and release, and serialises this process's changes. */
        juce::CriticalSection lock;
        std::shared_ptr<juce::PropertiesFile> file;
        Releaser* releaser = nullptr;

        /** Values whose save failed: they are put back over every re-read (also into the next
            file object) until a save succeeds, so they are not lost. */
        juce::StringPairArray unsaved { false };
        juce::StringArray unsavedRemovals;

        /** A failed save has been logged and no save has succeeded since. */
        bool failing = false;

        /** An unreadable file has been logged and no read has succeeded since. */
        bool unreadable = false;
    };

    Shared& shared()
    {
        static Shared instance;
        return instance;
    }

    /** Deletes the shared file object when the framework's GUI support shuts down. */
    class Releaser : public juce::DeletedAtShutdown
    {
    public:
        ~Releaser() override
        {
            auto& s = shared();
            const juce::ScopedLock sl (s.lock);

            if (s.releaser == this)
                s.releaser = nullptr;

            release();
        }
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

    /** Where an unreadable file is kept: the first free numbered name, or once every one is taken,
        the last (so the oldest copies stay). */
    juce::File freeDamagedCopyName (const juce::File& damaged)
    {
        for (int n = 1; n < maxDamagedCopies; ++n)
            if (!damagedCopyOf (damaged, n).exists() && !damagedCopyOf (damaged, n).isSymbolicLink())
                return damagedCopyOf (damaged, n);

        return damagedCopyOf (damaged, maxDamagedCopies);
    }

    /** A regular file that could not be read may still be the user's settings, damaged: it is
        renamed rather than overwritten (where a link leads, so the link stays). Anything else in its
        place (a FIFO, a device) is replaced. */
    juce::Result keepUnreadableFile()
    {
        const auto damaged = keldor::linkTarget (file());

        if (!keldor::isRegularFile (damaged))
            return juce::Result::ok();

        if (keldor::isReadOnly (damaged))
            return juce::Result::fail ("the file is read-only");

        const auto copy = freeDamagedCopyName (damaged);

        if (!keldor::replaceByRenaming (damaged, copy))
            return juce::Result::fail ("the unreadable file cannot be kept");

        halvik::log::write ("Settings file that could not be read kept as: " +
                            halvik::log::abbreviatePath (copy.getFullPathName()));
        return juce::Result::ok();
    }

    void restoreUnsaved (juce::PropertiesFile& f, const Shared& s)
    {
        if (s.unsaved.size() == 0 && s.unsavedRemovals.isEmpty())
            return;

        const juce::ScopedLock sl (f.getLock());
        auto& values = f.getAllProperties();

        for (const auto& key : s.unsavedRemovals)
            values.remove (juce::StringRef (key));
        for (int i = 0; i < s.unsaved.size(); ++i)
            values.set (s.unsaved.getAllKeys()[i], s.unsaved.getAllValues()[i]);

        f.setNeedsToBeSaved (true);
    }

    /** Remembers what differs from the file on disk when saving failed. */
    void rememberUnsaved (Shared& s, const juce::StringPairArray& onDisk, const juce::StringPairArray& inMemory)
    {
        s.unsaved.clear();
        s.unsavedRemovals.clear();

        for (int i = 0; i < inMemory.size(); ++i)
        {
            const auto& key = inMemory.getAllKeys()[i];
            const auto& value = inMemory.getAllValues()[i];
            if (! onDisk.containsKey (key) || onDisk[key] != value)
                s.unsaved.set (key, value);
        }

        for (const auto& key : onDisk.getAllKeys())
            if (! inMemory.containsKey (key))
                s.unsavedRemovals.add (key);
    }

    juce::PropertiesFile& fileObject (Shared& s)
    {
        if (s.file == nullptr)
        {
            s.file = newFileObject();
            reloadFromDisk (s, *s.file);
            restoreUnsaved (*s.file, s);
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

    /** Brings the object up to date with the disk, applies edit and saves, all under the locks.
        Without the cross-process lock nothing is written: the change stays in memory. */
    void changeLocked (Shared& s, juce::PropertiesFile& f, const std::function<void (juce::PropertiesFile&)>& edit)
    {
        folder().createDirectory();
        const CrossProcessLock acrossProcesses (lockFile(), lockTimeoutMs);
        const juce::ScopedLock valuesLock (f.getLock());

        // When the file cannot be read, nothing in memory is known to be on disk.
        const auto found = reloadFromDisk (s, f);
        const auto onDisk = found != StoredValues::Found::unreadable ? f.getAllProperties() : juce::StringPairArray();
        restoreUnsaved (f, s);

        if (edit != nullptr)
            edit (f);

        if (! f.needsToBeSaved())
            return;

        const auto why = save (f, acrossProcesses, found);

        if (why.isEmpty())
        {
            f.setNeedsToBeSaved (false);
            s.unsaved.clear();
            s.unsavedRemovals.clear();
            noteSaveResult (s, true, {});
        }
        else
        {
            rememberUnsaved (s, onDisk, f.getAllProperties());
            noteSaveResult (s, false, why);
        }
    }

    /** Saves what is left unsaved and lets go of the object, which then never writes again. */
    void releaseLocked (Shared& s)
    {
        if (s.file == nullptr)
            return;

        if (s.file->needsToBeSaved())
            changeLocked (s, *s.file, nullptr);

        s.file->setNeedsToBeSaved (false);
        s.file.reset();
    }

    Shared::~Shared()
    {
        const juce::ScopedLock sl (lock);

        if (file == nullptr && (unsaved.size() > 0 || ! unsavedRemovals.isEmpty()))
        {
            file = newFileObject();
            reloadFromDisk (*this, *file);
            restoreUnsaved (*file, *this);
        }

        releaseLocked (*this);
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

void change (const std::function<void (juce::PropertiesFile&)>& edit)
{
    auto& s = shared();
    const juce::ScopedLock sl (s.lock);
    changeLocked (s, fileObject (s), edit);
}

void setValue (const juce::String& key, const juce::var& value)
{
    change ([&] (juce::PropertiesFile& f) { f.setValue (key, value); });
}

void setList (const juce::String& key, const juce::StringArray& entries)
{
    setValue (key, joinList (entries));
}

void editList (const juce::String& key, const std::function<void (juce::StringArray&)>& edit)
{
    change (
        [&] (juce::PropertiesFile& f)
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
