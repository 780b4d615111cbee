#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace brimel
{

/** Puts a parameter that was set to NaN back to its last finite value. The framework's VST3
    wrapper clamps a host's normalised value with comparisons that NaN passes, so without this a
    host's NaN would stay in the parameter, its stored state and everything that reads it.

    Registered before any other listener of the processor, it hears every change last: the
    correction is then the last value everyone hears, whichever thread made the change. */
class ParameterGuard : private juce::AudioProcessorListener
{
public:
    /** Call once the processor holds all its parameters, before anything else listens to it. */
    explicit ParameterGuard (juce::AudioProcessor& processor);
    ~ParameterGuard() override;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    const int numParameters;
    std::unique_ptr<std::atomic<float>[]> lastFinite;

    JUCE_DECLARE_NON_COPYABLE (ParameterGuard)
};

} // namespace brimel
