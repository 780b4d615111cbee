#pragma once

// The rows of the preset browser: the factory bank and the user's preset files gathered
// afresh at each call, with the short settings summary and cell chip of every row.

#include "browser/PresetBrowserModel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace keldor::ui
{
/** One gathered preset, factory or user, with all of its preset values resolved. */
struct PresetEntry
{
    bool isUser = false;
    int index = -1; // factory: bank index; user: position in the library listing
    juce::String name;
    juce::String category;
    juce::String description;
    juce::StringArray tags;
    bool hidden = false;
    int quickStartIndex = -1;
    juce::NamedValueSet values;

    /** The stored value of a parameter as float, or fallback when there is none. */
    float valueOf (const juce::String& parameterID, float fallback) const;
};

/** One row of the "Quick Start" category, with a title and hint the browser does not show. */
struct StarterPreset
{
    juce::String presetName;
    juce::String title;
    juce::String hint;
};

/** The starter presets in Quick Start order. */
const std::vector<StarterPreset>& starterPresets();

/** Factory presets in bank order (hidden ones only while they are shown), then every readable
    user preset file in library order; each one's values resolved over the tree's parameters. */
std::vector<PresetEntry> gatherPresets (const juce::AudioProcessorValueTreeState& tree);

halvik::PresetBrowserModel::Item makeItem (const PresetEntry& entry);
std::vector<halvik::PresetBrowserModel::Item> toBrowserItems (const std::vector<PresetEntry>& entries);

/** For example "PEAK 67 · COMP · HF 15". */
juce::String settingsSummary (const PresetEntry& entry);

/** "AGED", "CLASSIC" or "SWIFT" from the entry's cell. */
juce::String cellLabel (const PresetEntry& entry);
} // namespace keldor::ui
