#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace keldor
{

/** The host-state codec on its own: the binary XML envelope, the tree a save writes and the
    checks and cleaning a restore applies before anything reaches the parameters. */

/** What a state holds beside the parameters: preset identity (bank as its text) and window scale. */
struct HostStateHeader
{
    juce::String presetName{"Default"};
    juce::String presetBank;
    double uiSize = 0.0; // 0 = unset
};

/** The tree a save writes: the header, one PARAM per ranged parameter in the processor's order
    with the normalised value valueOf gives it, else its own (keeping the last restored value text when the
    value has not moved), the last restored state's PARAM children for identifiers no parameter
    has, then the MIDI child. */
juce::ValueTree buildHostState (const juce::Identifier& type, const juce::AudioProcessor& processor,
                                const HostStateHeader& header, const juce::ValueTree& lastRestored,
                                const juce::ValueTree& midi,
                                const std::function<float (const juce::RangedAudioParameter&)>& valueOf = {});

/** Replaces destData with the tree as the framework's binary XML envelope. */
void encodeHostState (const juce::ValueTree& state, juce::MemoryBlock& destData);

/** The tree of a valid envelope whose root tag equals type ignoring case; an invalid tree for
    anything else (too short, wrong magic, bad length, XML that does not parse, a document type
    declaration, nesting deeper than any state of ours). */
juce::ValueTree decodeHostState (const void* data, int sizeInBytes, const juce::Identifier& type);

/** Reads the header and removes its attributes from the root. */
HostStateHeader takeHostStateHeader (juce::ValueTree& state);

/** Drops non-finite parameter values and clamps out-of-range ones to the range, so nothing a
    session file holds reaches a parameter unchecked. */
void cleanParameterValues (juce::ValueTree& state, const juce::AudioProcessor& processor);

} // namespace keldor
