#include "platform/Platform.h"

#include "platform/Clock.h"

#include "platform/FactoryBank.h"
#include "platform/Log.h"
#include "platform/PresetLibrary.h"
#include "platform/PresetLists.h"

namespace keldor
{

//==============================================================================
int Platform::numPrograms() const
{
    return (int) presets::factoryBank().size();
}

juce::String Platform::programName (int index) const
{
    const auto& bank = presets::factoryBank();

    if (index < 0 || index >= (int) bank.size())
        return {};

    const auto& entry = bank[(size_t) index];
    return index == 0 ? entry.name : entry.category + " - " + entry.name;
}

int Platform::currentProgram() const
{
    // A host program change still waiting for its turn, or a load still waiting behind its fade,
    // is the host's program already: what a save made now holds, and a change back before it
    // lands is not taken for "nothing to do".
    const auto pending = pendingProgramIndex.load();
    return pending >= 0 ? pending : headingProgram();
}

int Platform::headingProgram() const
{
    const auto waitingProgram = waitingProgramIndex.load();
    return waitingProgram >= 0 ? waitingProgram : currentProgramIndex.load();
}

int Platform::programOf (const Target& target)
{
    return target.bank == PresetBank::factory ? juce::jmax (presets::factoryIndexOf (target.name), 0) : 0;
}

void Platform::setCurrentProgram (int index)
{
    if (index < 0 || index >= numPrograms())
        return;

    // What every parameter's change count was when the host asked: changes the host makes after
    // this call stand, however late the program's values land.
    auto counts = changeCounts();
    programRequestMs.store (nowMs());
    programRequestBlock.store (blockCount.load());
    programRequestPrepare.store (prepareCount.load());
    {
        // The index and its counts together, so that a save on another thread folds in both or neither.
        const juce::ScopedLock sl (lock);
        pendingProgramChanges = std::move (counts);
        pendingProgramIndex.store (index);
    }

    if (juce::MessageManager::existsAndIsCurrentThread())
        applyPendingProgram();

    // Otherwise the platform's timer applies it once it is due.
}

void Platform::discardPendingProgram()
{
    pendingProgramIndex.store (-1);
}

void Platform::hostPrepared() noexcept
{
    prepareCount.fetch_add (1);
}

/** A host program change from a host thread lands in the host's order. A host calls on, without
    waiting for the plug-in's message thread, and what it does next (prepare, automation, audio)
    must not be overtaken: when the host prepares or plays, the change waits for its next audio
    block; when it does neither, until it has been quiet as long as audio counts as running. */
bool Platform::pendingProgramIsDue() const
{
    if (blockCount.load() != programRequestBlock.load())
        return true;

    const auto waited = nowMs() - programRequestMs.load();

    // Prepared since the request, or playing: the next block comes, unless the host stalls.
    if (prepareCount.load() != programRequestPrepare.load() || audioRunning())
        return waited > stalledHostMs;

    return waited >= quietHostMs;
}

void Platform::handleAsyncUpdate()
{
    applyPendingProgram();
}

void Platform::applyPendingProgram()
{
    // Read before the index is taken: a restore that drops the change after this point still
    // keeps the late load from landing.
    const auto generation = restoreGeneration.load();
    std::optional<Target> target;
    std::uint64_t ticket = 0;

    {
        // The change moves from pending to waiting in one step, so that a save on another thread
        // always sees it in one of the two.
        const juce::ScopedLock sl (lock);
        const auto index = pendingProgramIndex.exchange (-1);
        auto counts = std::move (pendingProgramChanges);
        pendingProgramChanges.reset();

        // Compared with where the platform is heading, so that a change back to the program that
        // a waiting load is leaving is not lost behind it.
        if (index < 0 || index >= numPrograms() || index == headingProgram())
            return;

        const auto& entry = presets::factoryBank()[(size_t) index];
        target = Target{presets::factoryValues (entry), entry.name, PresetBank::factory, std::move (counts)};
        ticket = announceLoad (*target, generation);
    }

    // Host program changes never count as the user's own choice: no recent entry.
    queueLoad (*target, generation, ticket);
}

void Platform::settleWaitingChanges()
{
    if (pendingProgramIndex.load() >= 0)
        applyPendingProgram();

    drainQueue();
}

//==============================================================================
bool Platform::loadFactory (int index, bool addToRecent)
{
    const auto& bank = presets::factoryBank();

    if (index < 0 || index >= (int) bank.size())
        return false;

    const auto& entry = bank[(size_t) index];
    load ({presets::factoryValues (entry), entry.name, PresetBank::factory, {}});

    // At once, even when the load itself waits behind a fade.
    if (addToRecent && index > 0)
        presets::addRecent (false, entry.name);

    return true;
}

bool Platform::loadFactoryByName (const juce::String& name)
{
    const auto index = presets::factoryIndexOf (name);
    return index >= 0 && loadFactory (index, true);
}

bool Platform::loadUserPreset (const juce::String& name)
{
    return name.isNotEmpty() && loadFile (presets::userFile (name));
}

bool Platform::loadFile (const juce::File& file)
{
    const auto record = presets::read (file);

    if (!record.has_value())
    {
        halvik::log::write ("Preset file refused: "
                            + (file == juce::File() ? juce::String ("a name outside the preset folder")
                                                    : halvik::log::abbreviatePath (file.getFullPathName())));
        return false;
    }

    const auto isUser = presets::isUserFile (file);
    auto name = file.getFileNameWithoutExtension();

    if (!isUser && record->name.trim().isNotEmpty())
        name = record->name.trim();

    load ({record->values, name, isUser ? PresetBank::user : PresetBank::file, {}});

    if (isUser)
        presets::addRecent (true, name);

    return true;
}

bool Platform::loadInit()
{
    return loadFactory (0, false);
}

//==============================================================================
void Platform::step (int delta)
{
    // The target is decided when the change runs, so steps queued behind a fade move on
    // from where the previous step landed.
    runOrDefer (
        [this, delta]
        {
            const auto target = stepTarget (delta);

            if (!target.has_value())
                return;

            apply (*target);

            if (!(target->bank == PresetBank::factory && target->name == "Default"))
                presets::addRecent (target->bank == PresetBank::user, target->name);
        },
        true);
}

std::optional<Platform::Target> Platform::stepTarget (int delta) const
{
    struct Entry
    {
        int bank;
        juce::String name;
    };

    std::vector<Entry> visible;
    const auto hidden = presets::hidden();
    const auto showHidden = presets::showHidden();

    for (const auto& entry : presets::factoryBank())
        if (showHidden || !hidden.contains (entry.name))
            visible.push_back ({PresetBank::factory, entry.name});

    for (const auto& file : presets::listUserFiles())
        visible.push_back ({PresetBank::user, file.getFileNameWithoutExtension()});

    const auto n = (int) visible.size();

    if (n == 0 || delta == 0)
        return std::nullopt;

    const auto current = currentIdentity();
    const auto currentKind = current.bank == PresetBank::user ? PresetBank::user : PresetBank::factory;
    auto i = delta > 0 ? -1 : 0;

    for (int k = n; --k >= 0;)
    {
        if (visible[(size_t) k].bank == currentKind && visible[(size_t) k].name == current.name)
        {
            i = k;
            break;
        }
    }

    // A user file that cannot be read is passed over in the same direction, so that one bad
    // file never stops the arrows; each entry is tried at most once.
    const auto direction = delta > 0 ? 1 : -1;
    auto position = i + delta;

    for (int tries = 0; tries < n; ++tries, position += direction)
    {
        const auto k = (n + position % n) % n;
        const auto& entry = visible[(size_t) k];

        if (entry.bank == PresetBank::user)
        {
            if (const auto record = presets::read (presets::userFile (entry.name)))
                return Target{record->values, entry.name, PresetBank::user, {}};

            halvik::log::write ("Preset file refused: "
                                + halvik::log::abbreviatePath (presets::userFile (entry.name).getFullPathName()));
            continue;
        }

        const auto index = presets::factoryIndexOf (entry.name);
        return Target{
            presets::factoryValues (presets::factoryBank()[(size_t) index]), entry.name, PresetBank::factory, {}};
    }

    return std::nullopt;
}

} // namespace keldor
