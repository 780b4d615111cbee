// The platform's host state: save and restore.

#include "platform/FactoryBank.h"
#include "platform/HostState.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/PresetLibrary.h"

#include <cmath>

namespace keldor
{

namespace
{
    constexpr double changeTolerance = 1.0e-6;

    /** The value a restored tree gives a parameter, normalised: its stored value, or the
        parameter's default when the tree has none (as the parameter tree itself would). */
    float restoredValue (juce::RangedAudioParameter& parameter, const juce::ValueTree& tree)
    {
        const auto child = tree.getChildWithProperty ("id", parameter.getParameterID());
        if (!child.hasProperty ("value"))
            return parameter.getDefaultValue();
        return parameter.convertTo0to1 ((float) child["value"]);
    }

    /** Sets every ranged parameter to the value the tree gives it, where it differs. */
    void setParametersFromTree (juce::AudioProcessor& processor, const juce::ValueTree& tree)
    {
        for (auto* p : processor.getParameters())
        {
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
            if (parameter == nullptr)
                continue;

            const auto target = restoredValue (*parameter, tree);
            if (std::abs ((double) target - (double) parameter->getValue()) > changeTolerance)
                parameter->setValueNotifyingHost (target);
        }
    }

    bool isParameterChild (const juce::ValueTree& child, juce::AudioProcessorValueTreeState& parameters)
    {
        return child.hasType ("PARAM") && parameters.getParameter (child["id"].toString()) != nullptr;
    }

    /** Gives the live parameter tree what the restored tree holds beyond the parameters (the
        values of parameters this version no longer has, say), leaving the parameters' own
        children bound as they are. */
    void takeExtraChildren (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& restored)
    {
        auto& live = parameters.state;
        for (int i = live.getNumChildren(); --i >= 0;)
            if (!isParameterChild (live.getChild (i), parameters))
                live.removeChild (i, nullptr);

        for (const auto& child : restored)
            if (!isParameterChild (child, parameters))
                live.appendChild (child.createCopy(), nullptr);
    }
} // namespace

//==============================================================================
void Platform::saveState (juce::MemoryBlock& destData)
{
    // A host reads the parameters, asks for the program and saves as three views of one thing: a
    // change that has not landed yet lands first, so that the state and every read after it agree.
    landWaitingChanges();

    // Should it still wait (no message thread would take it), a load asked for and not landed yet
    // is saved as landed: a host that selects a program and saves or renders at once keeps it.
    juce::ValueTree last;
    Identity id;
    std::vector<WaitingLoad> loads;
    {
        // The identity with the loads still to come, both before the values: a load landing
        // meanwhile is then either in the values or folded in, never only in the name.
        const juce::ScopedLock sl (lock);
        last = lastRestoredState;
        id = identity;
        loads = waitingLoads();
    }

    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    foldIn (loads, values, id);

    const auto scale = uiScale.load();
    const HostStateHeader header{id.name, bankText (id.bank), scale > 0.0f ? (double) scale : 0.0};
    const auto valueOf = [&values] (const juce::RangedAudioParameter& parameter)
    { return values[(size_t) parameter.getParameterIndex()]; };
    saveHostState (stateType, processor, header, last, midiLearn.writeState(), destData, valueOf);
}

bool Platform::hasWaitingChanges() const
{
    const juce::ScopedLock sl (lock);
    return pendingProgramIndex.load() >= 0 || !waiting.empty() || !deferred.empty();
}

void Platform::landWaitingChanges()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        settleWaitingChanges();
        return;
    }

    // From a host's thread the change lands on the message thread, where the parameters it sets
    // reach the host at once; the wrappers pass on changes made elsewhere only later. Should the
    // message thread not take it in time (stuck, or waiting for this very thread), the save goes on.
    if (!hasWaitingChanges() || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    auto landed = std::make_shared<juce::WaitableEvent>();
    std::weak_ptr<Platform*> weak = self;
    const auto posted = juce::MessageManager::callAsync (
        [weak, landed]
        {
            if (auto alive = weak.lock())
                (*alive)->settleWaitingChanges();
            landed->signal();
        });

    if (posted)
        landed->wait (handOverLimitMs);
}

bool Platform::restoreState (const void* data, int sizeInBytes)
{
    // A host program change not applied yet belongs to the session being replaced.
    discardPendingProgram();

    auto tree = decodeHostState (data, sizeInBytes, stateType);
    if (!tree.isValid())
    {
        halvik::log::write ("Host state refused: " + juce::String (juce::jmax (0, sizeInBytes))
                            + " bytes that hold no " + stateType.toString() + " state");
        return false;
    }

    const auto header = takeHostStateHeader (tree);
    auto bank = bankFromText (header.presetBank);
    // The same rule as the library's, so every preset it lists ("~Lead", " Lead", "Vox #2") is that
    // user preset again after a restore. A name it refuses is shown as it was saved, but never
    // taken for a file in the user folder: later saves, renames and deletes would leave the folder.
    if (bank == PresetBank::user && !presets::isUserPresetName (header.presetName))
        bank = PresetBank::file;

    if (header.uiSize > 0.0)
        setUiScale ((float) header.uiSize);

    const auto midi = tree.getChildWithName (MidiLearn::stateType);
    midiLearn.readState (midi);
    tree.removeChild (midi, nullptr);

    cleanParameterValues (tree, processor);

    // Anything still running or queued from before (a preset load, a host program change)
    // belongs to the session being replaced and must never land after this restore.
    std::uint32_t generation = 0;
    {
        const juce::ScopedLock session (sessionLock);
        generation = ++restoreGeneration;
        {
            const juce::ScopedLock sl (lock);
            deferred.clear();
            waiting.clear();
            waitingProgramIndex.store (-1);
            slots[0] = {};
            slots[1] = {};
            lastRestoredState = tree.createCopy();
        }

        // Every parameter final when this returns, on any thread.
        const ScopedOwnWrites ownWrites;
        setParametersFromTree (processor, tree);
    }

    {
        const juce::ScopedLock sl (lock);
        identity = {header.presetName, bank, 0};
    }
    const auto program = bank == PresetBank::factory ? juce::jmax (presets::factoryIndexOf (header.presetName), 0) : 0;
    const auto previousProgram = currentProgramIndex.exchange (program);
    changes.sendChangeMessage();

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        installRestoredTree (tree);

        // Only a real change of program is news to the host; a restore that keeps it asks the
        // host for nothing.
        if (program != previousProgram)
            processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
    }
    else
    {
        // The parameter tree and the undo history belong to the message thread. What runs there
        // later sets no parameter, so a change made after this restore stands. The host that restored from its own thread reads the program
        // back itself; a request from here would reach it later, possibly after this instance.
        std::weak_ptr<Platform*> weak = self;
        juce::MessageManager::callAsync (
            [weak, generation, tree]
            {
                if (auto alive = weak.lock())
                    if ((*alive)->restoreGeneration.load() == generation)
                        (*alive)->installRestoredTree (tree);
            });
    }

    return true;
}

void Platform::installRestoredTree (juce::ValueTree tree)
{
    jassert (juce::MessageManager::existsAndIsCurrentThread());

    // The parameters already hold the restored values. Rebinding them to a new tree would push
    // that tree's values into them once more, undoing any change a host made on another thread
    // between reading the values and the rebinding; so the live tree is only brought level with
    // the parameters, which moves none of them.
    const ScopedOwnWrites ownWrites;
    parameters.copyState(); // flushes the parameter values into the tree
    takeExtraChildren (parameters, tree);
    undoManager.clearUndoHistory();
    releasePendingFade();
}

void Platform::releasePendingFade()
{
    if (!fadePending)
        return;

    fader.release.store (fadeWaitId, std::memory_order_release);
    fadePending = false;
    startTimer (idleTimerMs);
}

} // namespace keldor
