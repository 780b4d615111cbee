#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace keldor
{

/** The host-state codec on its own: the binary XML envelope, the tree a save writes and the
    checks and cleaning a restore applies before anything reaches the parameters. */

/** The largest host state a restore reads, for every plug-in format alike (the wrappers call
    restoreState, and a wrapper that reads a host's stream in pieces stops there). Ours is a few
    kilobytes: a preset's values, the session settings, a MIDI map of at most 128 controllers and a
    name. A preset file has the same cap; anything larger is damage or an attack, and refusing it
    unread keeps a session load from holding the host's message thread. */
inline constexpr int maxHostStateBytes = 1024 * 1024;

/** The most element and attribute names a restored state may hold. A full state of ours has under
    five hundred (24 parameters and 128 MIDI bindings, three names each); the cap leaves room for
    the parameters of later versions, which a save carries over. */
inline constexpr int maxHostStateNames = 4096;

/** The normalised value a save writes for a parameter, when it is not the parameter's own. */
using ParameterValueSource = std::function<float (const juce::RangedAudioParameter&)>;

/** What a state holds beside the parameters: preset identity (bank as its text) and window scale. */
struct HostStateHeader
{
    juce::String presetName{"Default"};
    juce::String presetBank;
    double uiSize = 0.0; // 0 = unset
};

/** The tree a save writes: the header, one PARAM per ranged parameter in the processor's order
    with the normalised value valueOf gives it, else its own (keeping the last restored value text
    when the value has not moved), the last restored state's PARAM children for identifiers no
    parameter has, then the MIDI child. */
juce::ValueTree buildHostState (const juce::Identifier& type, const juce::AudioProcessor& processor,
                                const HostStateHeader& header, const juce::ValueTree& lastRestored,
                                const juce::ValueTree& midi, const ParameterValueSource& valueOf = {});

/** Replaces destData with the tree as the framework's binary XML envelope. */
void encodeHostState (const juce::ValueTree& state, juce::MemoryBlock& destData);

/** Builds and encodes the state a save writes (buildHostState, then encodeHostState), always one
    that decodeHostState reads: a state the next restore refused would lose the session, and a save
    can pass a limit its restored state kept to (the current parameters add names to those carried
    over, and texts grow on writing: a quote character in a value is written as an entity). Such a
    state is written again without anything carried over and with the preset name cut short. */
void saveHostState (const juce::Identifier& type, const juce::AudioProcessor& processor, const HostStateHeader& header,
                    const juce::ValueTree& lastRestored, const juce::ValueTree& midi, juce::MemoryBlock& destData,
                    const ParameterValueSource& valueOf = {});

/** The tree of a valid envelope whose root tag equals type ignoring case; an invalid tree for
    anything else (too short or above maxHostStateBytes, wrong magic, bad length, XML that does not
    parse, a document type declaration, nesting deeper or more names than any state of ours, an
    attribute twice in one element). Reading costs time in proportion to the size. */
juce::ValueTree decodeHostState (const void* data, int sizeInBytes, const juce::Identifier& type);

/** Reads the header and removes its attributes from the root. */
HostStateHeader takeHostStateHeader (juce::ValueTree& state);

/** Drops non-finite parameter values and clamps out-of-range ones to the range, so nothing a
    session file holds reaches a parameter unchecked. Numbers are read as a preset file's are; a
    text the framework's own conversion would read as another number is replaced by its number. */
void cleanParameterValues (juce::ValueTree& state, const juce::AudioProcessor& processor);

} // namespace keldor
