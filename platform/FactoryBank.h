#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace keldor::presets
{

/** One entry of the built-in, read-only factory bank: its category, name, the values it
    stores (in parameter units), a one-sentence description and lower-case tags. */
struct FactoryPreset
{
    using Values = std::vector<std::pair<const char*, float>>;

    /** The tag text is lower-cased and split at single spaces; empty pieces are dropped,
        repeated words are kept. */
    FactoryPreset (juce::String category, juce::String name, Values values, juce::String description,
                   const juce::String& tagText);

    juce::String category;
    juce::String name;
    Values values;
    juce::String description;
    juce::StringArray tags;
};

/** The musical controls a factory preset is written from; every field but the peak
    reduction starts at its default. A negative gain asks for the automatic gain. */
struct FactoryControls
{
    explicit FactoryControls (float peakReductionToUse) : peakReduction (peakReductionToUse) {}

    float peakReduction;
    float gain = -1.0f;
    bool mode = false;
    float hf = 0.0f;
    int cell = 1;
    float memory = 100.0f;
    float recovery = 1.0f;
    float catchAmount = 0.0f;
    float scHpf = 19.0f;
    int stereoMode = 0;
    float linkAmt = 100.0f;
    float drive = 0.0f;
    float mix = 100.0f;
    float outTrim = 0.0f;
    bool autoGain = false;
    float headroom = 18.0f;
};

/** The makeup "gain" that offsets the typical gain reduction at this peak reduction,
    interpolated in single precision from the automatic gain table. */
float automaticGain (float peakReduction);

/** An entry holding the 16 values the controls stand for, with the automatic gain filled in. */
FactoryPreset makeFactoryPreset (const juce::String& category, const juce::String& name,
                                 const FactoryControls& controls, const juce::String& description,
                                 const juce::String& tagText);

/** The 68 entries in bank order: "Default" first, then the musical presets by category.
    Built on first use from any thread; read-only afterwards. */
const std::vector<FactoryPreset>& factoryBank();

/** The seven categories of the musical presets, in bank order ("Init" is not one). */
const juce::StringArray& factoryCategories();

/** Every tag the bank uses, each once, sorted ignoring case. */
juce::StringArray factoryTags();

/** Index of the first entry named exactly (case-sensitively) name, or -1. */
int factoryIndexOf (const juce::String& name);

/** The entry's stored values by parameter identifier; empty for "Default". */
juce::NamedValueSet factoryValues (const FactoryPreset& entry);

} // namespace keldor::presets
