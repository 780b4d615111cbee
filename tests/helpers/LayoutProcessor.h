#pragma once

#include "StubProcessor.h"
#include "engine/ParameterLayout.h"

namespace testing_helpers
{

/** A bare processor holding BRIMEL's parameter tree and nothing else, for tests of code
    that works on parameters without the audio path, timers or the platform. */
struct LayoutProcessor : StubProcessor
{
    using juce::AudioProcessor::BusesProperties;

    explicit LayoutProcessor (int unitSerial = 1234)
        : state (*this, nullptr, "BRIMEL", brimel::createParameterLayout (unitSerial))
    {
    }

    LayoutProcessor (const BusesProperties& buses, int unitSerial = 1234)
        : StubProcessor (buses)
        , state (*this, nullptr, "BRIMEL", brimel::createParameterLayout (unitSerial))
    {
    }

    /** The parameter with this identifier; the tests only ask for ones that exist. */
    juce::RangedAudioParameter& parameter (const juce::String& id) { return *state.getParameter (id); }

    /** Sets a parameter in its own units, as a host would (through the normalised value). */
    void set (const juce::String& id, float value)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    const juce::String getName() const override { return "LayoutProcessor"; }

    juce::AudioProcessorValueTreeState state;
};

} // namespace testing_helpers
