#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace keldor::presets
{

/** The value rules every kind of preset shares: which parameters a preset may hold and
    how stored values (in parameter units) turn into parameter values and back. */

/** True for the eight per-session parameters that no preset stores or changes
    (exact, case-sensitive identifiers). */
bool isSessionSetting (const juce::String& parameterID);

/** The identifiers of the session settings, in a fixed order. */
const juce::StringArray& sessionSettings();

/** The value, in the parameter's own units, that a preset with these stored values asks of
    the parameter: the stored number clamped into the range, or the parameter's default when
    the value is missing, not a number, a boolean or a text, or not finite. */
float valueFor (const juce::RangedAudioParameter& parameter, const juce::NamedValueSet& values);

/** The current value of every preset parameter of the tree's processor, in parameter units. */
juce::NamedValueSet captureValues (const juce::AudioProcessorValueTreeState& tree);

/** valueFor() of every preset parameter of the tree's processor: what a preset load installs. */
juce::NamedValueSet resolvedValues (const juce::AudioProcessorValueTreeState& tree,
                                    const juce::NamedValueSet& values);

/** The processor's ranged parameters that are not session settings, in the processor's order. */
juce::Array<juce::RangedAudioParameter*> presetParameters (const juce::AudioProcessor& processor);

} // namespace keldor::presets
