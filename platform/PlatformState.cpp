// The platform's host state: save and restore.

#include "platform/FactoryBank.h"
#include "platform/HostState.h"
#include "platform/Log.h"
#include "platform/Platform.h"

#include <cmath>

namespace keldor
{

namespace
{
    constexpr double changeTolerance = 1.0e-6;

    /** Whether a name from a session file can stand for a file in the user preset folder: one
        plain file-name component. Anything else would steer later preset operations (save,
        rename, delete, stepping) outside that folder. */
    bool isPlainFileName (const juce::String& name)
    {
        if (name.trim().isEmpty() || name == "." || name == ".." || name.startsWithChar ('~'))
            return false;

        for (auto c : name)
            if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
                return false;
        return true;
    }

    /** Sets every ranged parameter that the tree gives a value and that differs from it. */
    void setParametersFromTree (juce::AudioProcessor& processor, const juce::ValueTree& tree)
    {
        for (auto* p : processor.getParameters())
        {
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
            if (parameter == nullptr)
                continue;

            const auto child = tree.getChildWithProperty ("id", parameter->getParameterID());
            if (!child.hasProperty ("value"))
                continue;

            const auto target = parameter->convertTo0to1 ((float) child["value"]);
            if (std::abs ((double) target - (double) parameter->getValue()) > changeTolerance)
                parameter->setValueNotifyingHost (target);
        }
    }
} // namespace

//==============================================================================
void Platform::saveState (juce::MemoryBlock& destData) const
{
    juce::ValueTree last;
    Identity id;
    {
        const juce::ScopedLock sl (lock);
        last = lastRestoredState;
        id = identity;
    }

    const auto scale = uiScale.load();
    const HostStateHeader header{id.name, bankText (id.bank), scale > 0.0f ? (double) scale : 0.0};
    encodeHostState (buildHostState (stateType, processor, header, last, midiLearn.writeState()), destData);
}

void Platform::restoreState (const void* data, int sizeInBytes)
{
    // A host program change not applied yet belongs to the session being replaced.
    discardPendingProgram();

    auto tree = decodeHostState (data, sizeInBytes, stateType);
    if (!tree.isValid())
    {
        halvik::log::write ("Host state refused: " + juce::String (juce::jmax (0, sizeInBytes))
                            + " bytes that hold no " + stateType.toString() + " state");
        return;
    }

    const auto header = takeHostStateHeader (tree);
    auto bank = bankFromText (header.presetBank);
    if (bank == PresetBank::user && !isPlainFileName (header.presetName))
        bank = PresetBank::file; // shown as it was saved, but never taken for a file in the user folder

    if (header.uiSize > 0.0)
        setUiScale ((float) header.uiSize);

    const auto midi = tree.getChildWithName (MidiLearn::stateType);
    midiLearn.readState (midi);
    tree.removeChild (midi, nullptr);

    cleanParameterValues (tree, processor);

    {
        const juce::ScopedLock sl (lock);
        deferred.clear();
        slots[0] = {};
        slots[1] = {};
        lastRestoredState = tree.createCopy();
    }

    const auto generation = ++restoreGeneration;

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        installRestoredTree (tree);
    }
    else
    {
        // The parameter tree and the undo history belong to the message thread, so the tree is
        // installed there; the parameters take the values now, so that audio and a save right
        // after this call see the restored session.
        setParametersFromTree (processor, tree);

        std::weak_ptr<Platform*> weak = self;
        juce::MessageManager::callAsync (
            [weak, generation, tree]
            {
                if (auto alive = weak.lock())
                    if ((*alive)->restoreGeneration.load() == generation)
                        (*alive)->installRestoredTree (tree);
            });
    }

    {
        const juce::ScopedLock sl (lock);
        identity = {header.presetName, bank, 0};
    }
    currentProgramIndex.store (bank == PresetBank::factory ? juce::jmax (presets::factoryIndexOf (header.presetName), 0)
                                                           : 0);
    changes.sendChangeMessage();

    processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
}

void Platform::installRestoredTree (juce::ValueTree tree)
{
    jassert (juce::MessageManager::existsAndIsCurrentThread());

    parameters.replaceState (tree);
    setParametersFromTree (processor, tree);

    parameters.copyState(); // flushes the parameter values into the tree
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
