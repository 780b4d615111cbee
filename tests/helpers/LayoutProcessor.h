#pragma once

#include "engine/ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace testing_helpers
{

/** A bare processor holding BRIMEL's parameter tree and nothing else, for tests of code
    that works on parameters without the audio path, timers or the platform. */
struct LayoutProcessor : juce::AudioProcessor
{
    using juce::AudioProcessor::BusesProperties;

    explicit LayoutProcessor (int unitSerial = 1234)
        : state (*this, nullptr, "BRIMEL", brimel::createParameterLayout (unitSerial))
    {
    }

    LayoutProcessor (const BusesProperties& buses, int unitSerial = 1234)
        : juce::AudioProcessor (buses), state (*this, nullptr, "BRIMEL", brimel::createParameterLayout (unitSerial))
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
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState state;
};

} // namespace testing_helpers
