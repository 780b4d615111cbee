// The platform's A/B slots and its undo and redo entry points.

#include "platform/ApproximatelyEqual.h"
#include "platform/Platform.h"
#include "platform/PresetValues.h"

namespace keldor
{

// Handles A/B slot switching and copying, and the undo and redo entry points, each through
// runOrDefer so they run in order with other deferred changes. A switch captures the slot being
// left under the lock, fills an empty target with a copy of it, and installs the target with
// applyValues under an "A/B: " undo name. Undo or redo of a step named that way, or a preset load,
// fades. After an undo or redo, the tree is rewritten from the parameters' snapped values.
bool isPresetTransaction (const juce::String& undoName)
{
    return undoName.startsWith ("Preset: ") || undoName.startsWith ("A/B: ");
}

//==============================================================================
Platform::Slot Platform::captureSlot() const
{
    const auto id = currentIdentity();
    return {true, presets::captureValues (parameters), id.name, id.bank};
}

void Platform::selectSlot (int slot)
{
    // Out-of-range requests clamp: 5 selects B, -1 selects A.
    const auto b = juce::jlimit (0, 1, slot);

    bool withFade = false;
    {
        const juce::ScopedLock sl (lock);
        // An empty target receives a copy of the current state, so nothing audible changes and no
        // fade is needed.
        withFade = slots[b].valid && b != identity.slot;
    }

    runOrDefer ([this, b] { switchToSlot (b); }, withFade);
}

void Platform::switchToSlot (int b)
{
    Slot target;
    {
        const juce::ScopedLock sl (lock);
        const auto a = identity.slot;
        // Checked again when the change runs, since a switch queued earlier may already have
        // landed on this slot.
        if (a == b)
            return;

        slots[a] = captureSlot();
        if (!slots[b].valid)
            slots[b] = slots[a];
        target = slots[b];
    }

    applyValues (target.values, {target.name, target.bank, b}, juce::String ("A/B: ") + (b == 0 ? "A" : "B"));
}

void Platform::copySlotToOther()
{
    runOrDefer (
        [this]
        {
            const juce::ScopedLock sl (lock);
            const auto a = identity.slot;
            slots[a] = captureSlot();
            slots[1 - a] = slots[a];
        },
        false);
}

juce::String Platform::copyLabel() const
{
    return juce::String (juce::CharPointer_UTF8 (currentSlot() == 0 ? "A \xe2\x86\x92 B" : "B \xe2\x86\x92 A"));
}

//==============================================================================
void Platform::undo()
{
    runUndoStep (false);
}
void Platform::redo()
{
    runUndoStep (true);
}

void Platform::runUndoStep (bool redoing)
{
    // A gesture still being recorded becomes its own step first.
    commitUndoPoint();

    // The description is read now, so the fade decision follows the step that is current when
    // asked.
    const auto name = redoing ? undoManager.getRedoDescription() : undoManager.getUndoDescription();
    runOrDefer (
        [this, redoing]
        {
            // Marks these writes as the platform's own, so the per-parameter change counters are
            // not raised.
            const ScopedOwnWrites ownWrites;
            if (redoing ? undoManager.redo() : undoManager.undo())
                syncTreeFromParameters();
        },
        isPresetTransaction (name));
}

bool Platform::canUndo() const
{
    return undoManager.canUndo();
}
bool Platform::canRedo() const
{
    return undoManager.canRedo();
}

void Platform::syncTreeFromParameters()
{
    for (auto* p : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (parameter == nullptr)
            continue;

        auto child = parameters.state.getChildWithProperty ("id", parameter->getParameterID());
        if (!child.hasProperty ("value"))
            continue;

        const auto v = parameter->convertFrom0to1 (parameter->getValue());
        // Written without an undo manager, so no new undo step is recorded.
        if (!approximatelyEqual ((float) child["value"], v))
            child.setProperty ("value", (double) v, nullptr);
    }
}

} // namespace keldor
