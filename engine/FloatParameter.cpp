/*
 * Text entry for continuous parameters turns text into a plain value with the attributes' parser,
 * or a plain float reading when there is none, and refuses any non-finite result. Refused text has
 * two outcomes: the host-facing getValueForText keeps the current value, while
 * normalisedValueForText returns nothing. Parameters of other types go through their own
 * getValueForText, with the result checked for finiteness and clamped the same way.
 */
#include "FloatParameter.h"

#include <cmath>

namespace brimel
{

FloatParameter::FloatParameter (const juce::ParameterID& parameterId, const juce::String& parameterName,
                                juce::NormalisableRange<float> valueRange, float defaultValue,
                                const juce::AudioParameterFloatAttributes& attributes)
    : juce::AudioParameterFloat (parameterId, parameterName, valueRange, defaultValue, attributes)
    , valueFromText (attributes.getValueFromStringFunction())
{
    // Without a parser from the attributes, the text is read directly as a float so that
    // plainValueForText always has a function to call.
    if (valueFromText == nullptr)
        valueFromText = [] (const juce::String& text) { return text.getFloatValue(); };
}

std::optional<float> FloatParameter::plainValueForText (const juce::String& text) const
{
    const auto plain = valueFromText (text);
    if (!std::isfinite (plain))
        return std::nullopt;
    return plain;
}

float FloatParameter::getValueForText (const juce::String& text) const
{
    if (const auto plain = plainValueForText (text))
        return convertTo0to1 (*plain);
    // The current plain value, converted back, leaves the parameter unchanged.
    return convertTo0to1 (get());
}

std::optional<float> normalisedValueForText (const juce::AudioProcessorParameter& parameter, const juce::String& text)
{
    if (auto* ours = dynamic_cast<const FloatParameter*> (&parameter))
    {
        const auto plain = ours->plainValueForText (text);
        if (!plain.has_value())
            return std::nullopt;
        // The clamp keeps the normalised result in 0..1 whatever the conversion gives for a typed
        // value outside the range.
        return juce::jlimit (0.0f, 1.0f, ours->convertTo0to1 (*plain));
    }

    // Choices, switches and whole numbers read names and digits, which are always finite; any
    // other parameter is held to the same rule by its normalised result.
    const auto normalised = parameter.getValueForText (text);
    if (!std::isfinite (normalised))
        return std::nullopt;
    return juce::jlimit (0.0f, 1.0f, normalised);
}

} // namespace brimel
