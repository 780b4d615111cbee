#include "platform/Platform.h"

#include "platform/FactoryBank.h"
#include "platform/PresetLibrary.h"
#include "platform/PresetValues.h"

namespace keldor
{

presets::PresetRecord Platform::presetForSave()
{
    settleWaitingChanges();

    const auto id = currentIdentity();

    presets::PresetRecord record;
    record.name = (id.bank == PresetBank::factory && id.name == "Default") ? juce::String ("My preset") : id.name;

    if (id.bank == PresetBank::user)
    {
        if (const auto stored = presets::read (presets::userFile (id.name)))
            record.meta = stored->meta;
    }
    else if (id.bank == PresetBank::factory)
    {
        if (const auto index = presets::factoryIndexOf (id.name); index > 0)
        {
            const auto& entry = presets::factoryBank()[(size_t) index];
            record.meta.category = entry.category;
            record.meta.tags = entry.tags;
            record.meta.description = entry.description;
        }
    }

    record.values = presets::captureValues (parameters);
    return record;
}

bool Platform::writePresetFile (const juce::File& requested)
{
    // A deferred preset change must land before the file captures the values, never after.
    settleWaitingChanges();

    const auto file = requested.hasFileExtension (presets::presetExtension)
                          ? requested
                          : requested.withFileExtension (presets::presetExtension);

    auto record = presetForSave();
    record.name = file.getFileNameWithoutExtension();

    if (!presets::write (file, record))
        return false;

    if (presets::isUserFile (file))
        setIdentity ({record.name, PresetBank::user, currentSlot()}, true);
    else
        changes.sendChangeMessage();

    return true;
}

int Platform::saveUserPreset (const juce::String& name, const presets::PresetMeta& meta, bool overwrite)
{
    settleWaitingChanges();

    const presets::PresetRecord record{name, meta, presets::captureValues (parameters)};
    juce::String savedName;
    const auto result = presets::saveUser (record, overwrite, savedName);

    if (result == presets::saved)
        setIdentity ({savedName, PresetBank::user, currentSlot()}, true);

    return result;
}

int Platform::saveOverUserPreset()
{
    // The preset chosen last decides which file is written, even while its fade is running.
    settleWaitingChanges();

    const auto id = currentIdentity();

    if (id.bank != PresetBank::user)
        return presets::illegalName;

    const auto stored = presets::read (presets::userFile (id.name));

    if (!stored.has_value())
        return presets::illegalName;

    return saveUserPreset (id.name, stored->meta, true);
}

bool Platform::updateUserPresetMeta (const juce::String& name, const presets::PresetMeta& meta)
{
    // The library normalises the tags; values, identity and slots stay as they are.
    const auto ok = presets::updateMeta (name, meta);
    changes.sendChangeMessage();
    return ok;
}

bool Platform::deleteUserPreset (const juce::String& name)
{
    drainQueue();

    if (!presets::deleteUser (name))
        return false;

    // The name stays on screen while the preset is no longer in the library.
    auto id = currentIdentity();
    if (id.bank == PresetBank::user && id.name == name)
        id.bank = PresetBank::file;

    setIdentity (id, true);
    return true;
}

bool Platform::renameUserPreset (const juce::String& oldName, const juce::String& newName)
{
    drainQueue();

    const auto legal = presets::renameUser (oldName, newName);

    if (legal.isEmpty())
        return false;

    {
        // A slot captured under the renamed preset must still name a file that exists.
        const juce::ScopedLock sl (lock);
        for (auto& slot : slots)
            if (slot.valid && slot.bank == PresetBank::user && slot.name == oldName)
                slot.name = legal;
    }

    auto id = currentIdentity();
    if (id.bank == PresetBank::user && id.name == oldName)
        id.name = legal;

    setIdentity (id, true);
    return true;
}

} // namespace keldor
