#include "platform/Platform.h"

#include "platform/Clock.h"
#include "platform/FactoryBank.h"
#include "platform/PresetValues.h"

#include <algorithm>
#include <cmath>

namespace keldor
{

namespace
{
    // Whether a preset value asks a parameter to move, judged on normalised values.
    constexpr double changeTolerance = 1.0e-6;

    double normalisedTarget (juce::RangedAudioParameter& parameter, const juce::NamedValueSet& values)
    {
        return (double) parameter.convertTo0to1 (presets::valueFor (parameter, values));
    }

    /** What a parameter reads back once set to a normalised value: snapped to a legal value. */
    float landedValue (juce::RangedAudioParameter& parameter, double normalised)
    {
        return parameter.convertTo0to1 (parameter.convertFrom0to1 ((float) normalised));
    }

    bool wouldChange (juce::RangedAudioParameter& parameter, const juce::NamedValueSet& values)
    {
        return std::abs (normalisedTarget (parameter, values) - (double) parameter.getValue()) > changeTolerance;
    }

    template <typename Fn>
    void forEachPresetParameter (juce::AudioProcessor& processor, Fn&& fn)
    {
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                if (!presets::isSessionSetting (ranged->getParameterID()))
                    fn (*ranged);
    }

    thread_local int ownWriteDepth = 0;

    // Restores a flag on every way out of a scope.
    struct ScopedApplying
    {
        explicit ScopedApplying (std::atomic<bool>& f)
            : flag (f)
            , saved (f.exchange (true))
        {
        }
        ~ScopedApplying() { flag.store (saved); }

        std::atomic<bool>& flag;
        bool saved;
    };
} // namespace

//==============================================================================
/** The identity half of a preset transaction, so that undo and redo bring the name back. */
class Platform::IdentityAction : public juce::UndoableAction
{
public:
    IdentityAction (Platform& p, Identity beforeChange, Identity afterChange)
        : platform (p)
        , before (std::move (beforeChange))
        , after (std::move (afterChange))
    {
    }

    bool perform() override
    {
        platform.setIdentity (after, true);
        return true;
    }

    bool undo() override
    {
        platform.setIdentity (before, true);
        return true;
    }

    int getSizeInUnits() override { return 1; }

private:
    Platform& platform;
    Identity before, after;
};

//==============================================================================
Platform::Platform (juce::AudioProcessor& p, juce::AudioProcessorValueTreeState& tree, juce::UndoManager& undo)
    : processor (p)
    , parameters (tree)
    , undoManager (undo)
    , bypassValue (tree.getRawParameterValue ("bypass"))
{
    numCounters = processor.getParameters().size();
    changeCounters = std::make_unique<std::atomic<std::uint32_t>[]> ((size_t) juce::jmax (numCounters, 1));
    for (int i = 0; i < numCounters; ++i)
        changeCounters[(size_t) i].store (0);

    processor.addListener (this);
    undoManager.clearUndoHistory();
    startTimer (idleTimerMs);
}

Platform::~Platform()
{
    stopTimer();
    cancelPendingUpdate();
    processor.removeListener (this);
    undoManager.clearUndoHistory();
}

//==============================================================================
Platform::ScopedOwnWrites::ScopedOwnWrites()
{
    ++ownWriteDepth;
}
Platform::ScopedOwnWrites::~ScopedOwnWrites()
{
    --ownWriteDepth;
}
bool Platform::ScopedOwnWrites::active()
{
    return ownWriteDepth > 0;
}

void Platform::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float)
{
    // Any thread, the audio thread included: one relaxed increment.
    if (!ScopedOwnWrites::active() && parameterIndex >= 0 && parameterIndex < numCounters)
        changeCounters[(size_t) parameterIndex].fetch_add (1, std::memory_order_relaxed);
}

std::shared_ptr<const std::vector<std::uint32_t>> Platform::changeCounts() const
{
    auto counts = std::make_shared<std::vector<std::uint32_t>> ((size_t) numCounters);
    for (int i = 0; i < numCounters; ++i)
        (*counts)[(size_t) i] = changeCounters[(size_t) i].load (std::memory_order_relaxed);
    return counts;
}

bool Platform::changedSince (const juce::AudioProcessorParameter& parameter,
                             const std::vector<std::uint32_t>& counts) const
{
    const auto index = parameter.getParameterIndex();
    return index >= 0 && index < numCounters && (size_t) index < counts.size() &&
           changeCounters[(size_t) index].load (std::memory_order_relaxed) != counts[(size_t) index];
}

//==============================================================================
Platform::Identity Platform::currentIdentity() const
{
    const juce::ScopedLock sl (lock);
    return identity;
}

juce::String Platform::currentPresetName() const
{
    const juce::ScopedLock sl (lock);
    return identity.name;
}

int Platform::currentBank() const
{
    const juce::ScopedLock sl (lock);
    return identity.bank;
}

int Platform::currentSlot() const
{
    const juce::ScopedLock sl (lock);
    return identity.slot;
}

void Platform::setIdentity (const Identity& id, bool notifyHost)
{
    {
        const juce::ScopedLock sl (lock);
        identity = id;
    }

    const auto program = id.bank == PresetBank::factory ? juce::jmax (presets::factoryIndexOf (id.name), 0) : 0;
    const auto previousProgram = currentProgramIndex.exchange (program);

    changes.sendChangeMessage();

    if (notifyHost && program != previousProgram)
        processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
}

//==============================================================================
void Platform::load (const Target& target)
{
    load (target, restoreGeneration.load());
}

void Platform::load (const Target& target, std::uint32_t sessionGeneration)
{
    std::uint64_t ticket = 0;
    {
        const juce::ScopedLock sl (lock);
        ticket = announceLoad (target, sessionGeneration);
    }
    queueLoad (target, sessionGeneration, ticket);
}

std::uint64_t Platform::announceLoad (const Target& target, std::uint32_t generation)
{
    waiting.push_back ({target, generation, ++lastLoadTicket});
    waitingProgramIndex.store (programOf (target));
    return lastLoadTicket;
}

void Platform::queueLoad (const Target& target, std::uint32_t sessionGeneration, std::uint64_t ticket)
{
    int changed = 0;
    forEachPresetParameter (processor,
                            [&] (juce::RangedAudioParameter& parameter)
                            {
                                const auto keep = target.changesAtRequest != nullptr &&
                                                  changedSince (parameter, *target.changesAtRequest);
                                if (!keep && wouldChange (parameter, target.values))
                                    ++changed;
                            });

    runOrDefer (
        [this, target, sessionGeneration, ticket]
        {
            auto newIdentity = currentIdentity();
            newIdentity.name = target.name;
            newIdentity.bank = target.bank;
            applyValues (target.values, newIdentity, "Preset: " + target.name, target.changesAtRequest.get(),
                         sessionGeneration);
            loadLanded (ticket);
        },
        changed > 0);
}

void Platform::loadLanded (std::uint64_t ticket)
{
    const juce::ScopedLock sl (lock);
    waiting.erase (
        std::remove_if (waiting.begin(), waiting.end(), [ticket] (const WaitingLoad& w) { return w.ticket == ticket; }),
        waiting.end());
    waitingProgramIndex.store (waiting.empty() ? -1 : programOf (waiting.back().target));
}

std::vector<Platform::WaitingLoad> Platform::waitingLoads() const
{
    const auto generation = restoreGeneration.load();
    std::vector<WaitingLoad> result;

    for (const auto& w : waiting)
        if (w.generation == generation)
            result.push_back (w);

    // A host program change not taken yet lands after everything queued.
    const auto pending = pendingProgramIndex.load();
    if (pending >= 0 && pending < numPrograms() && pending != headingProgram())
    {
        const auto& entry = presets::factoryBank()[(size_t) pending];
        result.push_back (
            {{presets::factoryValues (entry), entry.name, PresetBank::factory, pendingProgramChanges}, generation, 0});
    }

    return result;
}

void Platform::foldIn (const std::vector<WaitingLoad>& loads, std::vector<float>& normalised, Identity& id) const
{
    for (const auto& w : loads)
    {
        // The same rule as the load's own when it lands: a change made since it was asked for stands.
        forEachPresetParameter (
            processor,
            [&] (juce::RangedAudioParameter& parameter)
            {
                const auto index = (size_t) parameter.getParameterIndex();
                const auto& counts = w.target.changesAtRequest;
                if (index < normalised.size() && !(counts != nullptr && changedSince (parameter, *counts)))
                    normalised[index] = landedValue (parameter, normalisedTarget (parameter, w.target.values));
            });
        id.name = w.target.name;
        id.bank = w.target.bank;
    }
}

void Platform::apply (const Target& target)
{
    auto newIdentity = currentIdentity();
    newIdentity.name = target.name;
    newIdentity.bank = target.bank;

    applyValues (target.values, newIdentity, "Preset: " + target.name, target.changesAtRequest.get());
}

void Platform::applyValues (const juce::NamedValueSet& values, const Identity& newIdentity,
                            const juce::String& undoName, const std::vector<std::uint32_t>* keepChangedSince,
                            std::optional<std::uint32_t> sessionGeneration)
{
    const auto generation = sessionGeneration.value_or (restoreGeneration.load());

    // Asked for in a session that a restore has replaced since: nothing of it may land.
    if (restoreGeneration.load() != generation)
        return;

    commitUndoPoint();
    undoManager.beginNewTransaction (undoName);

    {
        const ScopedApplying scope (applying);
        const ScopedOwnWrites ownWrites;

        if (const auto current = currentIdentity(); current != newIdentity)
            undoManager.perform (new IdentityAction (*this, current, newIdentity));

        // Each change inside its own gesture, so hosts record it like a user's move.
        forEachPresetParameter (processor,
                                [&] (juce::RangedAudioParameter& parameter)
                                {
                                    // A restore from a host thread replaced the session meanwhile:
                                    // nothing of the older change may land over it.
                                    const juce::ScopedLock session (sessionLock);
                                    if (restoreGeneration.load() != generation)
                                        return;

                                    // A change made after the load was asked for stands.
                                    if (keepChangedSince != nullptr && changedSince (parameter, *keepChangedSince))
                                        return;

                                    const auto target = normalisedTarget (parameter, values);

                                    if (std::abs (target - (double) parameter.getValue()) <= changeTolerance)
                                        return;

                                    parameter.beginChangeGesture();
                                    parameter.setValueNotifyingHost ((float) target);
                                    parameter.endChangeGesture();
                                });
    }

    // Pushes the new values into the transaction named above, and starts a fresh one.
    commitUndoPoint();
}

void Platform::commitUndoPoint()
{
    if (!juce::MessageManager::existsAndIsCurrentThread())
        return;

    recordPendingValues();
    undoManager.beginNewTransaction();
}

void Platform::recordPendingValues()
{
    if (!juce::MessageManager::existsAndIsCurrentThread())
        return;

    // copyState() flushes every parameter's pending value into the tree, which records each
    // change in the undo manager's current transaction; the copy itself is not needed.
    parameters.copyState();
}

void Platform::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int)
{
    gestureDepth.fetch_add (1);

    if (!applying.load (std::memory_order_relaxed))
        commitUndoPoint();
}

void Platform::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int)
{
    auto depth = gestureDepth.load();
    while (depth > 0 && !gestureDepth.compare_exchange_weak (depth, depth - 1))
    {
    }

    // The gesture's values go into its step, which stays open until the next cut (the next gesture,
    // a preset, an A/B switch, undo or redo). A host hands the values a gesture sent back to the
    // processor on its own time, some after the gesture's end and an older one possibly over a newer:
    // cut here, and a late one would become a step of its own, splitting one move into two undos.
    if (!applying.load (std::memory_order_relaxed))
        recordPendingValues();
}

//==============================================================================
void Platform::setUiScale (float scale)
{
    uiScale.store (scale > 0.0f ? juce::jlimit (0.75f, 2.0f, scale) : 0.0f);
}

float Platform::getUiScale() const
{
    return uiScale.load();
}

//==============================================================================
void Platform::runOrDefer (std::function<void()> change, bool withFade)
{
    bool queued = false;

    {
        const juce::ScopedLock sl (lock);

        if (!deferred.empty() || (withFade && audioRunning()))
        {
            deferred.push_back (std::move (change));
            queued = true;
        }
    }

    if (!queued)
    {
        change();
        return;
    }

    if (fadePending)
        return;

    if (audioRunning())
    {
        fadeWaitId = fader.request.fetch_add (1, std::memory_order_acq_rel) + 1;
        fadePending = true;
        fadeStartMs = nowMs();
        startTimer (waitingTimerMs);
    }
    else
    {
        drainQueue();
    }
}

void Platform::drainQueue()
{
    for (;;)
    {
        std::function<void()> change;

        {
            const juce::ScopedLock sl (lock);

            if (deferred.empty())
                break;

            change = std::move (deferred.front());
            deferred.pop_front();
        }

        if (change)
            change();
    }

    if (fadePending)
    {
        fader.release.store (fadeWaitId, std::memory_order_release);
        fadePending = false;
        startTimer (idleTimerMs);
    }
}

bool Platform::audioRunning() const
{
    if (processor.isNonRealtime() || hostBypassed.load (std::memory_order_relaxed))
        return false;

    if (bypassValue != nullptr && bypassValue->load (std::memory_order_relaxed) >= 0.5f)
        return false;

    const auto block = blockMs.load (std::memory_order_relaxed);
    return nowMs() - lastBlockMs.load (std::memory_order_relaxed) < juce::jmax (4.0 * block, 100.0);
}

void Platform::timerCallback()
{
    doIdleWork();
    followActivity();
}

void Platform::followActivity()
{
    // What the idle beat looks for comes out of audio blocks (controller moves, the fade's answer)
    // or waits for its turn (a host's program change): with neither, it can beat slowly, and the
    // process sleeps. A fade keeps its own quick beat.
    const auto blocks = blockCount.load();
    const bool busy = blocks != blocksAtLastBeat || pendingProgramIndex.load() >= 0;
    blocksAtLastBeat = blocks;
    if (fadePending)
        return;
    const int beat = busy ? idleTimerMs : restingTimerMs;
    if (getTimerInterval() != beat)
        startTimer (beat);
}

void Platform::doIdleWork()
{
    if (pendingProgramIndex.load() >= 0 && pendingProgramIsDue())
        applyPendingProgram();

    {
        // Controller moves are the platform's own writes: their gestures cut no undo points.
        const ScopedApplying scope (applying);
        midiLearn.applyPending();
    }

    if (gestureDepth.load() == 0 && !fadePending)
    {
        // Long runs of changes without gestures (automation recorded into the tree, MIDI
        // control) would otherwise pile up into one huge undo step.
        if (undoManager.getNumActionsInCurrentTransaction() > 255)
            commitUndoPoint();
        return;
    }

    if (!fadePending)
        return;

    const auto notYetAcknowledged = (std::int32_t) (fader.ack.load (std::memory_order_acquire) - fadeWaitId) < 0;
    const auto waitLimitMs = juce::jmax (3.0 * blockMs.load (std::memory_order_relaxed) + 5.0, 200.0);

    if (notYetAcknowledged && audioRunning() && nowMs() - fadeStartMs <= waitLimitMs)
        return;

    drainQueue();
}

//==============================================================================
void Platform::onAudioBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed) noexcept
{
    midiLearn.captureMidi (midi);
    blockCount.fetch_add (1, std::memory_order_relaxed);

    hostBypassed.store (bypassed, std::memory_order_relaxed);
    blockBypassed.store (bypassed, std::memory_order_relaxed);

    const auto rate = processor.getSampleRate();
    blockMs.store (rate > 0.0 ? buffer.getNumSamples() * 1000.0 / rate : 0.0, std::memory_order_relaxed);
    lastBlockMs.store (nowMs(), std::memory_order_relaxed);

    if (bypassed)
        fader.skipBlock();
    else
        fader.takeSnapshot();
}

void Platform::processFade (juce::AudioBuffer<float>& buffer, int latencySamples, double holdMs) noexcept
{
    if (blockBypassed.load (std::memory_order_relaxed))
        return;

    const auto* outputBus = processor.getBus (false, 0);
    const auto busChannels = outputBus != nullptr ? outputBus->getNumberOfChannels() : 0;
    const auto numChannels = juce::jmin (busChannels, buffer.getNumChannels());

    if (numChannels < 1)
        return;

    fader.process (buffer.getArrayOfWritePointers(), numChannels, buffer.getNumSamples(), processor.getSampleRate(),
                   latencySamples, holdMs);
}

} // namespace keldor
