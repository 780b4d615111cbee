#include "platform/Settings.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace halvik::settings
{
namespace
{
    class Releaser;

    /** Names the cross-process lock per user, so two users of one machine never share it. */
    juce::String processLockName()
    {
        return "com.halvikdsp.brimel.settings." + juce::File::createLegalFileName (juce::SystemStats::getLogonName());
    }

    struct Shared
    {
        /** Guards the file object's creation and deletion, and serialises this process's changes. */
        juce::CriticalSection lock;
        juce::InterProcessLock processLock { processLockName() };
        std::unique_ptr<juce::PropertiesFile> file;
        Releaser* releaser = nullptr;

        /** Values whose save failed: they are put back over the next re-read so they are not lost. */
        juce::StringPairArray unsaved { false };
        juce::StringArray unsavedRemovals;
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

    /** Replaces the values in memory by the file's, keeping them when the file cannot be read. */
    bool reloadFromDisk (juce::PropertiesFile& f)
    {
        const juce::ScopedLock sl (f.getLock());
        auto& values = f.getAllProperties();
        const auto kept = values;

        values.clear();
        if (f.reload())
            return true;

        values = kept;
        return false;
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
            s.file = std::make_unique<juce::PropertiesFile> (file(), options());

        if (s.releaser == nullptr && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            s.releaser = new Releaser(); // owned by the framework's shutdown list

        return *s.file;
    }

    /** Brings the object up to date with the disk, applies edit and saves, all under the locks. */
    void changeLocked (Shared& s, juce::PropertiesFile& f, const std::function<void (juce::PropertiesFile&)>& edit)
    {
        const juce::InterProcessLock::ScopedLockType acrossProcesses (s.processLock);
        const juce::ScopedLock valuesLock (f.getLock());

        // When the file cannot be read, nothing in memory is known to be on disk.
        const auto onDisk = reloadFromDisk (f) ? f.getAllProperties() : juce::StringPairArray();
        restoreUnsaved (f, s);

        if (edit != nullptr)
            edit (f);

        if (f.saveIfNeeded())
        {
            s.unsaved.clear();
            s.unsavedRemovals.clear();
        }
        else
        {
            rememberUnsaved (s, onDisk, f.getAllProperties());
        }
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
    o.processLock = &shared().processLock;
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

juce::PropertiesFile* properties()
{
    auto& s = shared();
    const juce::ScopedLock sl (s.lock);
    return &fileObject (s);
}

void release()
{
    auto& s = shared();
    const juce::ScopedLock sl (s.lock);

    if (s.file == nullptr)
        return;

    // Save through the re-reading path: the destructor's own save would write back stale values.
    if (s.file->needsToBeSaved())
        changeLocked (s, *s.file, nullptr);

    s.file->setNeedsToBeSaved (false);
    s.file.reset();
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
