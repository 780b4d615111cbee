#pragma once

// The support text the main menu copies: the log's system lines, the current setup and the paths.

#include <juce_audio_processors/juce_audio_processors.h>

/** The current value text of the processor's parameter `paramId`, "?" when it has none. */
juce::String paramValueText (const juce::AudioProcessor& processor, const juce::String& paramId);

/** System lines, one "Setup: ..." line, then the settings and log paths, joined by newlines. */
juce::String diagnosticsText (const juce::AudioProcessor& processor);
