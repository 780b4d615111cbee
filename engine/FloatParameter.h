#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace brimel
{

/** A continuous host parameter whose text entry never yields a non-finite value: text that reads
    as NaN or infinity ("nan", "inf", "1e999") is refused, whoever typed it. */
class FloatParameter : public juce::AudioParameterFloat
{
public:
    FloatParameter (const juce::ParameterID& parameterId, const juce::String& parameterName,
                    juce::NormalisableRange<float> valueRange, float defaultValue,
                    const juce::AudioParameterFloatAttributes& attributes);

    /** The plain value the text stands for; nothing when it stands for no finite number. */
    std::optional<float> plainValueForText (const juce::String& text) const;

    /** A host's text entry cannot say "refused": refused text gives the current value, so the
        parameter stays where it is. */
    float getValueForText (const juce::String& text) const override;

private:
    std::function<float (const juce::String&)> valueFromText;
};

/** The normalised value (0..1) typed text gives a parameter, or nothing when the text is refused.
    Every text entry of the plug-in goes through here: the editor's value box and the wrappers. */
std::optional<float> normalisedValueForText (const juce::AudioProcessorParameter& parameter, const juce::String& text);

} // namespace brimel
