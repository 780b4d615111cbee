/*
 * Builds the preset browser's rows. It walks the factory bank and then the user preset files, and
 * turns each into a PresetEntry whose values are resolved against the processor's parameter tree.
 * Each entry then becomes a browser item with a one-line settings summary and a cell chip. Both
 * lists are read afresh on every gatherPresets call; only the starter list is kept between calls.
 */
#include "browser/BrowserItems.h"

#include "platform/FactoryBank.h"
#include "platform/PresetLibrary.h"
#include "platform/PresetLists.h"
#include "platform/PresetValues.h"

namespace keldor::ui
{
namespace
{
    // Linear search over the starter list: "Bass - DI Level" gives 1, and any name not listed
    // gives -1, which marks a row outside Quick Start.
    int quickStartIndexOf (const juce::String& name)
    {
        const auto& starters = starterPresets();

        for (size_t i = 0; i < starters.size(); ++i)
            if (starters[i].presetName == name)
                return (int) i;

        return -1;
    }

    // Rounds to the nearest whole number before printing, so 66.6 shows as "67".
    juce::String integer (float value)
    {
        return juce::String (juce::roundToInt (value));
    }
} // namespace

// Looks the parameter up by identifier and converts the stored var through double to float; only a
// missing key, not a zero value, yields the fallback.
float PresetEntry::valueOf (const juce::String& parameterID, float fallback) const
{
    if (const auto* value = values.getVarPointer (juce::Identifier (parameterID)))
        return (float) static_cast<double> (*value);

    return fallback;
}

const std::vector<StarterPreset>& starterPresets()
{
    // Built once on the first call as a function-local static, so the returned reference stays
    // valid for the rest of the program.
    static const std::vector<StarterPreset> starters{
        {"Vocal - Smooth Lead", "Lead vocal", "smooth, steady levelling"},
        {"Bass - DI Level", "Bass DI", "one steady level"},
        {"Drums - Bus Smooth", "Drum bus", "round the kit, keep the hits"},
        {"Mix - Opto Glue", "Mix bus", "slow opto glue"},
    };
    return starters;
}

std::vector<PresetEntry> gatherPresets (const juce::AudioProcessorValueTreeState& tree)
{
    const auto hiddenNames = presets::hidden();
    const auto showHidden = presets::showHidden();
    const auto& bank = presets::factoryBank();

    std::vector<PresetEntry> entries;
    entries.reserve (bank.size());

    // A factory entry's index is its bank position, so the indices skip over hidden presets
    // whenever those are left out.
    for (size_t i = 0; i < bank.size(); ++i)
    {
        const auto& preset = bank[i];
        const auto hidden = hiddenNames.contains (preset.name);

        if (hidden && !showHidden)
            continue;

        entries.push_back ({false, (int) i, preset.name, preset.category, preset.description, preset.tags, hidden,
                            quickStartIndexOf (preset.name),
                            presets::resolvedValues (tree, presets::factoryValues (preset))});
    }

    const auto files = presets::listUserFiles();

    // User indices are positions in the listing, so a file that fails to read leaves a gap in them
    // rather than shifting later entries.
    for (int k = 0; k < files.size(); ++k)
    {
        const auto record = presets::read (files.getReference (k));

        if (!record.has_value())
            continue;

        // The file name, not the name stored inside, so rows, keys and the library agree.
        entries.push_back ({true, k, files.getReference (k).getFileNameWithoutExtension(), record->meta.category,
                            record->meta.description, record->meta.tags, false, -1,
                            presets::resolvedValues (tree, record->values)});
    }

    return entries;
}

halvik::PresetBrowserModel::Item makeItem (const PresetEntry& entry)
{
    halvik::PresetBrowserModel::Item item;
    item.isUser = entry.isUser;
    item.index = entry.index;
    item.name = entry.name;
    item.category = entry.category;
    item.description = entry.description;
    item.tags = entry.tags;
    item.hidden = entry.hidden;
    item.quickStartIndex = entry.quickStartIndex;
    item.summary = settingsSummary (entry);
    item.chipText = cellLabel (entry);
    return item;
}

std::vector<halvik::PresetBrowserModel::Item> toBrowserItems (const std::vector<PresetEntry>& entries)
{
    std::vector<halvik::PresetBrowserModel::Item> result;
    result.reserve (entries.size());

    for (const auto& entry : entries)
        result.push_back (makeItem (entry));

    return result;
}

juce::String settingsSummary (const PresetEntry& entry)
{
    juce::StringArray pieces;
    // PEAK falls back to 30 when absent, and mode is rounded, so 0.6 counts as LIMIT. HF and CATCH
    // appear only above 0.5, and MIX only below 99.5, the points where their rounded numbers would
    // read 0 and 100. A mix of 40 adds "MIX 40 %".
    pieces.add ("PEAK " + integer (entry.valueOf ("peakReduction", 30.0f)));
    pieces.add (juce::roundToInt (entry.valueOf ("mode", 0.0f)) == 1 ? "LIMIT" : "COMP");

    if (const auto hf = entry.valueOf ("hf", 0.0f); hf > 0.5f)
        pieces.add ("HF " + integer (hf));

    if (const auto catchAmount = entry.valueOf ("catch", 0.0f); catchAmount > 0.5f)
        pieces.add ("CATCH " + integer (catchAmount));

    if (const auto mix = entry.valueOf ("mix", 100.0f); mix < 99.5f)
        pieces.add ("MIX " + integer (mix) + " %");

    return pieces.joinIntoString (juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")));
}

juce::String cellLabel (const PresetEntry& entry)
{
    // The rounded cell is clamped to 0..2 and defaults to 1, so -3 reads AGED, 5 reads SWIFT and a
    // missing value reads CLASSIC.
    switch (juce::jlimit (0, 2, juce::roundToInt (entry.valueOf ("cell", 1.0f))))
    {
        case 0:
            return "AGED";
        case 2:
            return "SWIFT";
        default:
            return "CLASSIC";
    }
}
} // namespace keldor::ui
