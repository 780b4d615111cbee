/*
 * Translates between the processor's parameters and CLAP's parameter calls, and queues the
 * plug-in's own parameter changes for the host. The constructor builds one heap-allocated Slot per
 * parameter, holding its hashed id, its stepping and its pending-change state, then listens to the
 * processor. Host queries look a slot up by id, or by cookie, and convert between normalised
 * values and plain values. Listener callbacks record flags and the latest value atomically, and
 * sendPluginChanges later drains them into gesture and value events. The thread_local flag stops
 * changes that applyHostEvent makes from coming back as plug-in changes on the same thread.
 */
#include "wrappers/clap/ParameterBridge.h"

#include "engine/FloatParameter.h"

#include <cmath>
#include <cstring>

namespace brimel::clap
{

namespace
{
    // Set while the wrapper itself applies a host value, so the change is not echoed back.
    thread_local bool applyingHostValue = false;

    // Parameters that carry no string ID fall back to their index as text, so they still hash to
    // an id.
    juce::String identifierOf (juce::AudioProcessorParameter& parameter)
    {
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter))
            return withId->getParameterID();
        return juce::String (parameter.getParameterIndex());
    }

    void copyText (const juce::String& text, char* destination, size_t size)
    {
        if (size == 0)
            return;
        // The last byte is overwritten with a terminator in every case, so the buffer ends in a
        // zero however long the text is.
        text.copyToUTF8 (destination, size);
        destination[size - 1] = 0;
    }
} // namespace

ParameterBridge::ParameterBridge (juce::AudioProcessor& p)
    : processor (p)
{
    for (auto* parameter : processor.getParameters())
    {
        auto slot = std::make_unique<Slot>();
        slot->parameter = parameter;
        slot->id = idFor (identifierOf (*parameter));

        // Choices, switches and whole numbers are stepped in their own units; continuous
        // parameters keep the framework's normalised taper, exactly as VST3 hosts see them.
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto& range = ranged->getNormalisableRange();
            // A range with start 0 and interval 1 counts as whole steps; an interval of 0.5 or a
            // start of 0.5 does not, and that parameter stays continuous from 0 to 1.
            const bool wholeSteps = range.interval >= 1.0f && std::floor (range.start) == range.start;

            if (wholeSteps && (ranged->isDiscrete() || ranged->isBoolean() ||
                               dynamic_cast<juce::AudioParameterInt*> (ranged) != nullptr))
            {
                slot->stepped = true;
                slot->range = &range;
            }
        }

        // Seeds the pending value so that a first flush never reports a stale zero.
        slot->pendingValue.store (parameter->getValue());
        slots.push_back (std::move (slot));
    }

    processor.addListener (this);
}

ParameterBridge::~ParameterBridge()
{
    processor.removeListener (this);
}

clap_id ParameterBridge::idFor (const juce::String& parameterId)
{
    // Clearing the top bit keeps every id below 2^31, so no id can equal CLAP_INVALID_ID
    // (UINT32_MAX).
    return (clap_id) (parameterId.hashCode() & 0x7fffffff);
}

const ParameterBridge::Slot* ParameterBridge::find (clap_id id, const void* cookie) const
{
    // The cookie is a Slot pointer from getInfo. If it names a slot whose id disagrees, nothing is
    // found. If it names no slot, the search falls back to matching the id.
    if (cookie != nullptr)
        for (auto& slot : slots)
            if (slot.get() == cookie)
                return slot->id == id ? slot.get() : nullptr;

    for (auto& slot : slots)
        if (slot->id == id)
            return slot.get();

    return nullptr;
}

double ParameterBridge::toPlain (const Slot& slot, float normalised) const
{
    // For a linear range from 0 to 4 with interval 1, a normalised 0.6 becomes 2.4, which snaps to
    // 2.
    if (slot.stepped)
        return (double) slot.range->snapToLegalValue (
            slot.range->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised)));
    return (double) normalised;
}

float ParameterBridge::toNormalised (const Slot& slot, double plain) const
{
    // A NaN or infinite value keeps the current value, so applyHostEvent then finds nothing to
    // change.
    if (!std::isfinite (plain))
        return slot.parameter->getValue();

    if (slot.stepped)
    {
        const auto snapped = slot.range->snapToLegalValue ((float) plain);
        return juce::jlimit (0.0f, 1.0f, slot.range->convertTo0to1 (snapped));
    }

    return juce::jlimit (0.0f, 1.0f, (float) plain);
}

bool ParameterBridge::getInfo (uint32_t index, clap_param_info_t& info) const
{
    if (index >= slots.size())
        return false;

    const auto& slot = *slots[index];
    auto& parameter = *slot.parameter;

    std::memset (&info, 0, sizeof (info));
    info.id = slot.id;
    // The slot's address serves as the cookie, which lets find skip the id scan.
    info.cookie = const_cast<Slot*> (&slot);
    info.flags = 0;

    if (parameter.isAutomatable())
        info.flags |= CLAP_PARAM_IS_AUTOMATABLE;
    if (slot.stepped)
        info.flags |= CLAP_PARAM_IS_STEPPED;
    if (&parameter == processor.getBypassParameter())
        info.flags |= CLAP_PARAM_IS_BYPASS;

    copyText (parameter.getName (CLAP_NAME_SIZE - 1), info.name, sizeof (info.name));
    copyText ({}, info.module, sizeof (info.module));

    // Stepped parameters are reported in their own units; all others use 0 to 1.
    info.min_value = slot.stepped ? (double) slot.range->start : 0.0;
    info.max_value = slot.stepped ? (double) slot.range->end : 1.0;
    info.default_value = toPlain (slot, parameter.getDefaultValue());
    return true;
}

bool ParameterBridge::getValue (clap_id id, double& value) const
{
    if (auto* slot = find (id))
    {
        value = toPlain (*slot, slot->parameter->getValue());
        return true;
    }
    return false;
}

bool ParameterBridge::valueToText (clap_id id, double value, char* text, uint32_t size) const
{
    auto* slot = find (id);
    if (slot == nullptr || text == nullptr || size == 0)
        return false;

    copyText (slot->parameter->getText (toNormalised (*slot, value), (int) size - 1), text, size);
    return true;
}

bool ParameterBridge::textToValue (clap_id id, const char* text, double& value) const
{
    auto* slot = find (id);
    if (slot == nullptr || text == nullptr)
        return false;

    // Text that names no finite number is refused rather than turned into some value.
    const auto normalised = normalisedValueForText (*slot->parameter, juce::String::fromUTF8 (text));
    if (!normalised.has_value())
        return false;

    value = toPlain (*slot, *normalised);
    return true;
}

void ParameterBridge::applyHostEvent (const clap_event_param_value_t& event)
{
    auto* slot = find (event.param_id, event.cookie);
    if (slot == nullptr)
        return;

    const auto normalised = toNormalised (*slot, event.value);
    auto& parameter = *slot->parameter;

    // Returns early when the value is equal, so listeners are not notified of a change that did
    // not happen.
    if (parameter.getValue() == normalised)
        return;

    parameter.setValue (normalised);

    // The flag is set only around the notification. audioProcessorParameterChanged and markPending
    // on this thread then return early, so nothing is queued back to the host.
    const juce::ScopedValueSetter<bool> applying (applyingHostValue, true);
    parameter.sendValueChangedMessageToListeners (normalised);
}

void ParameterBridge::markPending (int index, uint32_t what)
{
    if (applyingHostValue || index < 0 || (size_t) index >= slots.size())
        return;

    // fetch_or merges flags from several changes made before the next drain; only the newest value
    // survives in pendingValue.
    slots[(size_t) index]->pending.fetch_or (what);

    if (onPluginChange != nullptr)
        onPluginChange();
}

void ParameterBridge::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
{
    if (applyingHostValue || index < 0 || (size_t) index >= slots.size())
        return;

    slots[(size_t) index]->pendingValue.store (newValue);
    // The value is stored before the flag is set, so a consumer that sees the flag reads this
    // value or a newer one.
    markPending (index, pendingValue);
}

void ParameterBridge::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    markPending (index, pendingBegin);
}

void ParameterBridge::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    markPending (index, pendingEnd);
}

void ParameterBridge::sendPluginChanges (const clap_output_events_t& out)
{
    const auto pushGesture = [&out] (const Slot& slot, uint16_t type)
    {
        clap_event_param_gesture_t event{};
        // Time 0 places the event at the start of the block, and the flags are 0.
        event.header = {sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, type, 0};
        event.param_id = slot.id;
        out.try_push (&out, &event.header);
    };

    const auto pushValue = [this, &out] (const Slot& slot)
    {
        clap_event_param_value_t event{};
        event.header = {sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        event.param_id = slot.id;
        event.cookie = const_cast<Slot*> (&slot);
        // A value of -1 in these four fields means the change applies to the parameter as a whole,
        // not to a note, port, channel or key.
        event.note_id = -1;
        event.port_index = -1;
        event.channel = -1;
        event.key = -1;
        event.value = toPlain (slot, slot.pendingValue.load());
        out.try_push (&out, &event.header);
    };

    for (auto& slotPointer : slots)
    {
        auto& slot = *slotPointer;
        // Takes all flags at once. A change that arrives after the exchange waits for the next
        // call.
        const auto what = slot.pending.exchange (0);

        if (what == 0)
            continue;

        // A gesture that ended and a new one that began between two calls: close the old one
        // with its last value, then open the new one.
        if (slot.gestureOpen && (what & pendingEnd) != 0)
        {
            if ((what & pendingValue) != 0)
                pushValue (slot);
            pushGesture (slot, CLAP_EVENT_PARAM_GESTURE_END);
            slot.gestureOpen = false;

            if ((what & pendingBegin) != 0)
            {
                pushGesture (slot, CLAP_EVENT_PARAM_GESTURE_BEGIN);
                slot.gestureOpen = true;
            }
            continue;
        }

        // A begin that arrives while a gesture is already open is dropped, so begins are never
        // nested.
        if ((what & pendingBegin) != 0 && !slot.gestureOpen)
        {
            pushGesture (slot, CLAP_EVENT_PARAM_GESTURE_BEGIN);
            slot.gestureOpen = true;
        }

        if ((what & pendingValue) != 0)
            pushValue (slot);

        if ((what & pendingEnd) != 0 && slot.gestureOpen)
        {
            pushGesture (slot, CLAP_EVENT_PARAM_GESTURE_END);
            slot.gestureOpen = false;
        }
    }
}

} // namespace brimel::clap
