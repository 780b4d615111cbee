/*
 * Keeps a controller-to-parameter map in lock-free atomic arrays indexed by controller number,
 * where each slot holds a parameter index or -1. On the audio thread, captureMidi completes a
 * pending learn and stores each bound controller's latest normalised value with a pending flag. On
 * the message thread, applyPending turns those flags into host-notified parameter changes and
 * broadcasts map edits the audio thread made. The other editing calls broadcast directly, and
 * writeState and readState carry the map in the host state.
 */
#include "platform/MidiLearn.h"

#include "platform/ApproximatelyEqual.h"
#include "platform/NumberText.h"

#include <cmath>

namespace keldor
{

const juce::Identifier MidiLearn::stateType{"MIDI"};

namespace
{
    const juce::Identifier ccType{"CC"};
    const juce::Identifier ccProperty{"cc"};
    const juce::Identifier paramProperty{"param"};

    bool isBindable (int cc) noexcept
    {
        // Controllers 120 to 127 are channel mode messages, so cc 119 passes and cc 121 is
        // rejected.
        return cc >= 0 && cc < MidiLearn::firstModeController;
    }

    /** The child's controller number, -1 when absent; read through a double so that a huge or
        non-finite number in a hand-edited state never reaches an int conversion. */
    int controllerNumber (const juce::ValueTree& child)
    {
        if (!child.hasProperty (ccProperty))
            return -1;

        const auto number = numberFromVar (child[ccProperty]);
        // Truncates toward zero, so 5.9 gives 5, while 128, NaN or an infinity gives -1.
        return (std::isfinite (number) && number > -1.0 && number < (double) MidiLearn::numControllers)
                   ? static_cast<int> (number)
                   : -1;
    }
} // namespace

MidiLearn::MidiLearn (juce::AudioProcessor& owner)
    : processor (owner)
{
    // The arrays are declared without initialisers, so each slot is set here: unbound, value 0,
    // nothing pending.
    for (auto& p : ccToParam)
        p.store (-1);
    for (auto& v : ccValue)
        v.store (0.0f);
    for (auto& f : ccPending)
        f.store (0);
}

int MidiLearn::parameterCount() const noexcept
{
    return processor.getParameters().size();
}

juce::String MidiLearn::paramIdAt (int index) const
{
    // Rejects both the -1 unbound marker and a stored index past the end of the list, so callers
    // can pass raw map slots.
    if (index < 0 || index >= parameterCount())
        return {};

    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]))
        return withId->paramID;
    return {};
}

int MidiLearn::indexOf (const juce::String& id) const
{
    // paramIdAt returns an empty id for parameters without one, so an empty query would otherwise
    // match such a parameter.
    if (id.isEmpty())
        return -1;

    const auto count = parameterCount();
    for (int i = 0; i < count; ++i)
        if (paramIdAt (i) == id)
            return i;
    return -1;
}

std::vector<std::pair<int, juce::String>> MidiLearn::mappings() const
{
    std::vector<std::pair<int, juce::String>> result;
    for (int cc = 0; cc < numControllers; ++cc)
    {
        // An unbound slot's -1 becomes an empty id here, which the check below drops.
        auto id = paramIdAt (ccToParam[(size_t) cc].load (std::memory_order_acquire));
        if (id.isNotEmpty())
            result.emplace_back (cc, std::move (id));
    }
    return result;
}

int MidiLearn::ccFor (const juce::String& id) const
{
    const auto index = indexOf (id);
    if (index < 0)
        return -1;

    for (int cc = 0; cc < numControllers; ++cc)
        if (ccToParam[(size_t) cc].load (std::memory_order_acquire) == index)
            return cc;
    return -1;
}

juce::String MidiLearn::learningParamId() const
{
    return paramIdAt (learnParam.load (std::memory_order_acquire));
}

//==============================================================================
void MidiLearn::startLearn (const juce::String& id)
{
    const auto index = indexOf (id);
    if (index < 0)
        return;

    // Replaces any parameter already learning; captureMidi claims this slot with an acquire
    // exchange.
    learnParam.store (index, std::memory_order_release);
    sendChangeMessage();
}

void MidiLearn::cancelLearn()
{
    // Broadcasts only when a learn was actually pending, so cancelling twice sends one message.
    if (learnParam.exchange (-1, std::memory_order_acq_rel) >= 0)
        sendChangeMessage();
}

void MidiLearn::forget (const juce::String& id)
{
    const auto index = indexOf (id);
    if (index < 0)
        return;

    for (auto& binding : ccToParam)
    {
        // Reset for each slot, because a failed compare-exchange overwrites it with the slot's
        // current value.
        auto expected = index;
        // A compare-and-swap, so a controller the audio thread rebinds meanwhile stays bound.
        if (binding.compare_exchange_strong (expected, -1, std::memory_order_acq_rel))
        {
            sendChangeMessage();
            // Stops at the first match, relying on captureMidi and readState unbinding a parameter
            // before each new binding.
            return;
        }
    }
}

void MidiLearn::clearAll()
{
    // Learning stops before the bindings clear, so a controller arriving in between cannot rebind
    // the old learn target afterwards.
    learnParam.store (-1, std::memory_order_release);
    for (auto& binding : ccToParam)
        binding.store (-1, std::memory_order_release);
    sendChangeMessage();
}

void MidiLearn::unbindParameter (int parameterIndex) noexcept
{
    for (auto& binding : ccToParam)
    {
        auto expected = parameterIndex;
        binding.compare_exchange_strong (expected, -1, std::memory_order_acq_rel);
    }
}

//==============================================================================
void MidiLearn::captureMidi (const juce::MidiBuffer& midi) noexcept
{
    for (const auto event : midi)
    {
        // Accepts a three-byte control change on any channel: the high nibble 0xb0 marks it, and
        // the channel is ignored.
        if (event.numBytes < 3 || (event.data[0] & 0xf0) != 0xb0)
            continue;

        const int cc = event.data[1] & 0x7f;
        if (!isBindable (cc))
            continue;

        // A relaxed peek keeps the usual no-learn path free of read-modify-writes; the exchange
        // then lets only one event complete the learn.
        if (learnParam.load (std::memory_order_relaxed) >= 0)
        {
            const auto p = learnParam.exchange (-1, std::memory_order_acq_rel);
            if (p >= 0)
            {
                // A parameter learned on cc 7 and relearned on cc 11 ends up bound only to 11.
                unbindParameter (p);
                ccToParam[(size_t) cc].exchange (p, std::memory_order_acq_rel);
                // The audio thread does not broadcast itself; applyPending sends the change
                // message for this flag.
                mappingChanged.store (1, std::memory_order_release);
            }
        }

        // Also runs for the learning event, so its value already moves the newly bound parameter;
        // data byte 64 stores 64/127, about 0.504.
        if (ccToParam[(size_t) cc].load (std::memory_order_acquire) >= 0)
        {
            // The value first, then its flag: the message thread reads the value after the flag.
            ccValue[(size_t) cc].store ((float) (event.data[2] & 0x7f) / 127.0f, std::memory_order_relaxed);
            ccPending[(size_t) cc].store (1, std::memory_order_release);
        }
    }
}

int MidiLearn::applyPending()
{
    const auto& parameters = processor.getParameters();
    int changed = 0;

    for (int cc = 0; cc < numControllers; ++cc)
    {
        // Several events between calls collapse into the last value stored, since each overwrote
        // ccValue.
        if (ccPending[(size_t) cc].exchange (0, std::memory_order_acquire) == 0)
            continue;

        const auto index = ccToParam[(size_t) cc].load (std::memory_order_acquire);
        // Re-checks the binding, which forget or readState may have cleared since the value was
        // captured.
        if (index < 0 || index >= parameters.size())
            continue;

        auto* parameter = parameters[index];
        const auto value = ccValue[(size_t) cc].load (std::memory_order_relaxed);

        // Through the parameter's own units and back, so choices and switches move in whole steps.
        auto target = value;
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            target = ranged->convertTo0to1 (ranged->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, value)));

        // Skips the gesture and host notification when a repeated value lands on the parameter's
        // current step.
        if (approximatelyEqual (parameter->getValue(), target))
            continue;

        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (target);
        parameter->endChangeGesture();
        ++changed;
    }

    // Sends one broadcast however many learns completed since the last call.
    if (mappingChanged.exchange (0, std::memory_order_acq_rel) != 0)
        sendChangeMessage();

    return changed;
}

//==============================================================================
juce::ValueTree MidiLearn::writeState() const
{
    juce::ValueTree midi (stateType);
    // Bindings are saved by parameter identifier, not index, and readState resolves them again
    // with indexOf.
    for (const auto& [cc, id] : mappings())
    {
        juce::ValueTree binding (ccType);
        binding.setProperty (ccProperty, cc, nullptr);
        binding.setProperty (paramProperty, id, nullptr);
        midi.appendChild (binding, nullptr);
    }
    return midi;
}

void MidiLearn::readState (const juce::ValueTree& midi)
{
    // Clears everything first, so an empty or invalid tree leaves nothing bound.
    learnParam.store (-1, std::memory_order_release);
    for (auto& binding : ccToParam)
        binding.store (-1, std::memory_order_release);

    for (const auto& child : midi)
    {
        const int cc = controllerNumber (child);
        // A missing param property reads as an empty string, which indexOf rejects.
        const auto index = indexOf (child[paramProperty].toString());
        if (!isBindable (cc) || index < 0)
            continue;

        // When several children name one parameter, only the last binding survives.
        unbindParameter (index);
        ccToParam[(size_t) cc].store (index, std::memory_order_release);
    }

    // One broadcast for the whole replacement, even when no child was usable.
    sendChangeMessage();
}

} // namespace keldor
