#pragma once

#include "wrappers/clap/ClapHeaders.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace brimel::clap
{

/** The processor's parameters as CLAP sees them: stable ids, plain-value ranges, texts, and the
    changes made inside the plug-in (editor, presets, MIDI learn) waiting to be sent to the host. */
class ParameterBridge : private juce::AudioProcessorListener
{
public:
    explicit ParameterBridge (juce::AudioProcessor& processor);
    ~ParameterBridge() override;

    /** The CLAP id of a parameter identifier: the same hash the VST3 wrapper uses, so automation
        lanes and controller maps line up across both formats. */
    static clap_id idFor (const juce::String& parameterId);

    uint32_t count() const { return (uint32_t) slots.size(); }
    bool getInfo (uint32_t index, clap_param_info_t& info) const;
    bool getValue (clap_id id, double& value) const;
    bool valueToText (clap_id id, double value, char* text, uint32_t size) const;
    bool textToValue (clap_id id, const char* text, double& value) const;

    /** Applies one parameter-value event from the host; any thread the host is allowed to use. */
    void applyHostEvent (const clap_event_param_value_t& event);

    /** Sends every change the plug-in made since the last call as gesture and value events. Runs
        on the audio thread from process, or on the main thread from flush; never both at once. */
    void sendPluginChanges (const clap_output_events_t& out);

    /** Called on any thread when the plug-in changed a parameter itself; the wrapper asks the host
        for a flush when it is allowed to. */
    std::function<void()> onPluginChange;

private:
    struct Slot
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        const juce::NormalisableRange<float>* range = nullptr; // only for stepped parameters
        clap_id id = CLAP_INVALID_ID;
        bool stepped = false;

        // Plug-in side changes, written by any thread, taken by the one consumer.
        std::atomic<uint32_t> pending{0};
        std::atomic<float> pendingValue{0.0f};
        bool gestureOpen = false; // consumer side only
    };

    enum : uint32_t
    {
        pendingBegin = 1u << 0,
        pendingValue = 1u << 1,
        pendingEnd = 1u << 2,
    };

    const Slot* find (clap_id id, const void* cookie = nullptr) const;
    double toPlain (const Slot&, float normalised) const;
    float toNormalised (const Slot&, double plain) const;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void markPending (int index, uint32_t what);

    juce::AudioProcessor& processor;
    std::vector<std::unique_ptr<Slot>> slots;
};

} // namespace brimel::clap
