/*
 * Decides which processor parameters a preset covers and turns stored values, in each parameter's
 * real units, into the values to install. presetParameters leaves out non-ranged parameters and
 * the session settings. captureValues records the current values, and resolvedValues fills every
 * preset parameter through valueFor, using the default for whatever is missing or unusable.
 */
#include "platform/PresetValues.h"

#include <cmath>
#include <limits>
#include <optional>

namespace keldor::presets
{
namespace
{
    float defaultOf (const juce::RangedAudioParameter& parameter)
    {
        const auto& range = parameter.getNormalisableRange();
        // The normalised default is clamped to 0..1 before conversion, and the result is snapped
        // to a legal value of the range.
        const auto normalised = juce::jlimit (0.0f, 1.0f, parameter.getDefaultValue());
        return range.snapToLegalValue (range.convertFrom0to1 (normalised));
    }

    float currentOf (const juce::RangedAudioParameter& parameter)
    {
        const auto& range = parameter.getNormalisableRange();
        const auto normalised = juce::jlimit (0.0f, 1.0f, parameter.getValue());
        return range.snapToLegalValue (range.convertFrom0to1 (normalised));
    }

    bool holdsNumber (const juce::var& value)
    {
        // Booleans and strings pass too, and valueFor reads them through juce::var's conversion to
        // double.
        return value.isInt() || value.isInt64() || value.isDouble() || value.isBool() || value.isString();
    }

    /** A double as float, or nothing when it is not finite or too large for a float: narrowing such
        a value would give infinity (or be undefined), which counts as "not finite". */
    std::optional<float> narrowed (double value)
    {
        // For example, 1e300 is finite but above the float maximum, so valueFor falls back to the
        // default.
        if (! std::isfinite (value) || std::abs (value) > (double) std::numeric_limits<float>::max())
            return std::nullopt;
        return (float) value;
    }
} // namespace

const juce::StringArray& sessionSettings()
{
    static const juce::StringArray ids { "bypass",  "meter", "os",         "tracking",
                                         "scListen", "delta", "unitSerial", "tolerance" };
    return ids;
}

bool isSessionSetting (const juce::String& parameterID)
{
    // Passing false makes the comparison case-sensitive, so "Bypass" is not a session setting.
    return sessionSettings().contains (parameterID, false);
}

float valueFor (const juce::RangedAudioParameter& parameter, const juce::NamedValueSet& values)
{
    const auto fallback = defaultOf (parameter);
    const auto* stored = values.getVarPointer (juce::Identifier (parameter.getParameterID()));

    if (stored == nullptr || ! holdsNumber (*stored))
        return fallback;

    const auto value = narrowed ((double) *stored).value_or (fallback);
    const auto& range = parameter.getNormalisableRange();
    // Clamped to the range but not snapped: with a 0..10 range, 12.5 gives 10, while NaN gives the
    // default.
    return juce::jlimit (range.start, range.end, value);
}

juce::Array<juce::RangedAudioParameter*> presetParameters (const juce::AudioProcessor& processor)
{
    juce::Array<juce::RangedAudioParameter*> result;

    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (! isSessionSetting (ranged->getParameterID()))
                result.add (ranged);

    return result;
}

juce::NamedValueSet captureValues (const juce::AudioProcessorValueTreeState& tree)
{
    juce::NamedValueSet result;

    for (auto* parameter : presetParameters (tree.processor))
        result.set (juce::Identifier (parameter->getParameterID()), (double) currentOf (*parameter));

    return result;
}

juce::NamedValueSet resolvedValues (const juce::AudioProcessorValueTreeState& tree,
                                    const juce::NamedValueSet& values)
{
    juce::NamedValueSet result;

    for (auto* parameter : presetParameters (tree.processor))
        result.set (juce::Identifier (parameter->getParameterID()), (double) valueFor (*parameter, values));

    return result;
}

} // namespace keldor::presets
