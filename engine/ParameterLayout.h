#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace brimel
{

/** The 24 host parameters of one instance, in the order the host lists them.
    defaultSerial becomes the default of "unitSerial", clamped to 1..9999. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (int defaultSerial);

/** Text-to-value rule of "unitSerial": every non-digit dropped, the rest read as
    a decimal number (saturating, so a long run of digits cannot overflow). */
int parseSerialDigits (const juce::String& text);

} // namespace brimel
