#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

namespace keldor
{

/** The per-instance MIDI controller map: controllers captured on the audio thread without locks
    or allocation, applied to the parameters later on the message thread, saved in the host state. */
class MidiLearn : public juce::ChangeBroadcaster
{
public:
    static constexpr int numControllers = 128;
    /** Controllers from here on are channel mode messages and are never bound. */
    static constexpr int firstModeController = 120;

    explicit MidiLearn (juce::AudioProcessor& processor);

    //==============================================================================
    // The map (any thread)

    /** Identifier of the processor parameter at index; "" outside the parameter list. */
    juce::String paramIdAt (int index) const;

    /** Index of the first parameter with exactly this identifier, -1 when none. */
    int indexOf (const juce::String& id) const;

    /** (controller, identifier) of every binding, in increasing controller order. */
    std::vector<std::pair<int, juce::String>> mappings() const;

    /** The lowest controller bound to that parameter, -1 when none. */
    int ccFor (const juce::String& id) const;

    /** The parameter waiting for a controller, "" when not learning. */
    juce::String learningParamId() const;

    //==============================================================================
    // Editing the map (message thread)

    /** The next controller that moves will be bound to this parameter. */
    void startLearn (const juce::String& id);
    void cancelLearn();
    /** Unbinds the controller driving this parameter. */
    void forget (const juce::String& id);
    /** Unbinds every controller and stops learning. */
    void clearAll();

    //==============================================================================
    /** Audio thread: records the block's controller values and completes a pending learn. */
    void captureMidi (const juce::MidiBuffer& midi) noexcept;

    /** Message thread: moves every parameter whose controller sent a value since the last call
        to that controller's last value. Returns how many parameters changed. */
    int applyPending();

    //==============================================================================
    // The host-state child "MIDI"

    juce::ValueTree writeState() const;
    /** Replaces the map (and stops learning); an invalid tree clears it. */
    void readState (const juce::ValueTree& midi);

    static const juce::Identifier stateType;

private:
    void unbindParameter (int parameterIndex) noexcept;
    int parameterCount() const noexcept;

    juce::AudioProcessor& processor;

    std::array<std::atomic<int>, numControllers> ccToParam;
    std::array<std::atomic<float>, numControllers> ccValue;
    std::array<std::atomic<std::uint8_t>, numControllers> ccPending;
    std::atomic<int> learnParam{-1};
    std::atomic<std::uint8_t> mappingChanged{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearn)
};

} // namespace keldor
