/*
 * Builds the product's factory preset bank: one "Init" entry, then one preset per row of a fixed
 * table, each expanded into named parameter values. Rows supply only the controls that vary
 * between presets. makeFactoryPreset fills in the rest from FactoryControls and derives gain with
 * automaticGain whenever no gain is given. factoryBank builds the list once, on first use, and
 * every lookup here reads that single list. Tags and categories are read from the same bank, and
 * factoryIndexOf positions count the Init entry as index 0.
 */
#include "platform/FactoryBank.h"

#include <array>
#include <cmath>

namespace keldor::presets
{
namespace
{
    /** Typical gain reduction in dB at peak reductions 0, 10, 20, ... 100. */
    constexpr std::array<float, 11> typicalReduction { 0.0f,  0.0f,  0.01f, 0.06f, 0.32f, 0.99f,
                                                       1.45f, 2.7f,  4.77f, 9.16f, 11.52f };

    /** One musical preset as the controls that differ between presets; gain is automatic,
        the output trim 0 dB and the headroom 18 dBu in every row. */
    struct Row
    {
        // Matches one of the names in factoryCategories.
        const char* category;
        const char* name;
        // On the 0 to 100 scale that automaticGain reads; it is stored as "peakReduction" and also
        // decides the automatic gain.
        float peakReduction;
        // Nonzero turns the preset's mode on; it is stored as 1 or 0.
        int mode;
        float hf;
        // An integer choice, stored as a float under "cell".
        int cell;
        float memory;
        float recovery;
        // Stored under the parameter ID "catch".
        float catchAmount;
        float scHpf;
        // An integer choice (the rows use 0, 1 and 2), stored as a float.
        int stereoMode;
        float linkAmt;
        float drive;
        float mix;
        // Nonzero turns auto gain on, and only 0 and 1 appear in the rows.
        int autoGain;
        const char* description;
        // Space-separated words that the preset's constructor lowercases and splits into tags.
        const char* tagText;
    };

    // clang-format off
    const Row rows[] = {
        { "Vocals", "Vocal - Smooth Lead", 67, 0, 15, 1, 100, 1, 0, 19, 0, 100, 0, 100, 0,
          "The classic leveller on a lead vocal: steady, smooth, nothing grabbed.",
          "vocal lead smooth" },
        { "Vocals", "Vocal - Upfront Pop", 81, 0, 25, 1, 100, 1, 30, 19, 0, 100, 0, 100, 0,
          "Firm levelling with a quick catch for a modern, forward pop vocal.",
          "vocal pop upfront" },
        { "Vocals", "Vocal - Gentle Ride", 42, 0, 0, 1, 100, 1, 0, 19, 0, 100, 0, 100, 0,
          "Light, slow riding that keeps a dynamic performance natural.",
          "vocal gentle natural" },
        { "Vocals", "Vocal - Sibilance Tamer", 70, 0, 70, 1, 100, 1, 0, 19, 0, 100, 0, 100, 0,
          "HF emphasis lets the cell lean on esses and harsh peaks.",
          "vocal sibilance de-ess bright" },
        { "Vocals", "Vocal - Rap Front", 100, 1, 0, 2, 100, 1, 45, 19, 0, 100, 0, 100, 0,
          "Limit and a fast cell pin a rap vocal to the front of the beat.",
          "vocal rap limit punch" },
        { "Vocals", "Vocal - Ballad Air", 58, 0, 10, 0, 100, 1.4, 0, 19, 0, 100, 0, 100, 0,
          "Slow, forgiving leveling for a breathy ballad.",
          "vocal ballad slow soft" },
        { "Vocals", "Vocal - Backing Bed", 100, 1, 20, 1, 100, 1, 0, 19, 0, 100, 0, 100, 0,
          "Flattens backing vocals so they sit as one bed.",
          "vocal backing bed even" },
        { "Vocals", "Vocal - Parallel Lift", 95, 0, 0, 1, 100, 1, 0, 19, 0, 100, 2, 45, 0,
          "Heavy cell blended under the dry vocal for density without squash.",
          "vocal parallel density" },
        { "Vocals", "Vocal - Podcast Voice", 78, 0, 20, 1, 100, 1, 0, 100, 0, 100, 0, 100, 1,
          "Even speech level with auto gain; the HPF ignores plosives.",
          "voice podcast speech spoken" },
        { "Vocals", "Vocal - Warm Tube", 64, 0, 0, 0, 100, 1, 0, 19, 0, 100, 4, 100, 0,
          "Gentle levelling with the tubes pushed for warmth.",
          "vocal warm tube drive" },
        { "Vocals", "Vocal - Rock Grit", 100, 1, 0, 1, 100, 1, 35, 19, 0, 100, 5, 100, 0,
          "Limit, drive and catch for a gritty rock lead.",
          "vocal rock grit drive" },
        { "Vocals", "Vocal - Choir Glue", 50, 0, 0, 1, 140, 1.6, 0, 19, 0, 100, 0, 100, 0,
          "Long, slow release that glues a choir or stacked harmonies.",
          "vocal choir stack glue" },
        { "Vocals", "Vocal - Close Mic", 71, 0, 0, 1, 100, 1, 0, 150, 0, 100, 0, 100, 0,
          "The sidechain HPF stops proximity boom from pumping the vocal.",
          "vocal close proximity" },
        { "Vocals", "Vocal - Breath Control", 76, 0, 0, 1, 60, 1, 20, 19, 0, 100, 0, 100, 0,
          "Less memory so the release stays quick between phrases.",
          "vocal breath fast" },
        { "Vocals", "Vocal - Broadcast", 100, 1, 30, 1, 100, 1, 0, 19, 0, 100, 0, 100, 1,
          "Dense, even broadcast voice with auto gain.",
          "voice broadcast radio dense" },
        { "Vocals", "Vocal - Telephone Pin", 100, 1, 0, 1, 100, 1, 0, 300, 0, 100, 6, 100, 0,
          "Hard-pinned, driven vocal for effect lines.",
          "vocal effect hard" },
        { "Drums", "Drums - Bus Smooth", 50, 0, 0, 1, 100, 1, 25, 60, 0, 100, 0, 100, 0,
          "Rounds a drum bus without killing the hits.",
          "drums bus smooth" },
        { "Drums", "Drums - Room Squash", 100, 1, 0, 2, 100, 1, 0, 19, 0, 100, 4, 100, 0,
          "Crushes room mics into a breathing ambience.",
          "drums room squash" },
        { "Drums", "Drums - Parallel Smash", 100, 1, 0, 1, 100, 1, 0, 19, 0, 100, 5, 35, 0,
          "Smashed cell under the dry kit for weight and sustain.",
          "drums parallel smash" },
        { "Drums", "Drums - Snare Body", 78, 0, 0, 1, 100, 1, 40, 19, 0, 100, 0, 100, 0,
          "Lifts snare body and tail, catch trims the crack.",
          "drums snare body" },
        { "Drums", "Drums - Kick Round", 70, 0, 0, 2, 100, 1, 0, 40, 0, 100, 0, 100, 0,
          "Evens out a kick and rounds its low end.",
          "drums kick round" },
        { "Drums", "Drums - Overheads Glue", 47, 0, 25, 1, 100, 1, 0, 19, 0, 100, 0, 100, 0,
          "Soft glue on overheads; HF keeps cymbals in check.",
          "drums overheads cymbals" },
        { "Drums", "Drums - Toms Sustain", 85, 0, 0, 1, 100, 0.7, 0, 19, 0, 100, 0, 100, 0,
          "Brings up tom sustain with a quicker release.",
          "drums toms sustain" },
        { "Drums", "Drums - Breakbeat", 100, 1, 0, 2, 100, 1, 0, 19, 0, 100, 3, 100, 0,
          "Pumping, driven breakbeat character.",
          "drums break pump" },
        { "Drums", "Drums - Percussion Even", 73, 0, 0, 1, 100, 1, 50, 19, 0, 100, 0, 100, 0,
          "Evens hand percussion and shakers.",
          "drums percussion even" },
        { "Drums", "Drums - Lo-Fi Kit", 100, 1, 0, 0, 100, 1, 0, 19, 0, 100, 8, 100, 0,
          "Driven, slow and dark: a dusty, sampled kit.",
          "drums lofi dusty" },
        { "Drums", "Drums - Gentle Bus", 38, 0, 0, 1, 100, 1, 0, 19, 0, 100, 0, 100, 0,
          "A touch of levelling on the full kit.",
          "drums bus gentle" },
        { "Bass", "Bass - DI Level", 76, 0, 0, 1, 100, 1, 0, 19, 0, 100, 0, 100, 0,
          "Holds a DI bass to one steady level.",
          "bass di level" },
        { "Bass", "Bass - Round Fingers", 67, 0, 0, 0, 100, 1, 0, 19, 0, 100, 2, 100, 0,
          "Round, warm levelling for fingerstyle bass.",
          "bass fingers round warm" },
        { "Bass", "Bass - Pick Control", 84, 0, 0, 2, 100, 1, 45, 19, 0, 100, 0, 100, 0,
          "Catches pick attacks, the cell holds the sustain.",
          "bass pick attack" },
        { "Bass", "Bass - Synth Glue", 71, 0, 0, 1, 100, 1, 0, 30, 0, 100, 0, 100, 0,
          "Smooths a synth bass line without pumping.",
          "bass synth smooth" },
        { "Bass", "Bass - Upright", 53, 0, 0, 0, 100, 1.3, 0, 19, 0, 100, 0, 100, 0,
          "Gentle, slow levelling for upright bass.",
          "bass upright acoustic" },
        { "Bass", "Bass - Tube Push", 81, 0, 0, 1, 100, 1, 0, 19, 0, 100, 6, 100, 0,
          "Drive adds tube harmonics that cut through.",
          "bass drive tube" },
        { "Bass", "Bass - Flat Line", 100, 1, 0, 1, 100, 1, 0, 19, 0, 100, 0, 100, 0,
          "Limit for an almost flat, consistent bass line.",
          "bass limit flat" },
        { "Bass", "Bass - Parallel Weight", 100, 0, 0, 1, 100, 1, 0, 19, 0, 100, 3, 50, 0,
          "Heavy cell blended in for weight under the dry bass.",
          "bass parallel weight" },
        { "Guitar & Keys", "Guitar - Acoustic Level", 64, 0, 20, 1, 100, 1, 0, 19, 0, 100, 0, 100, 0,
          "Even strumming without losing the sparkle.",
          "guitar acoustic strum" },
        { "Guitar & Keys", "Guitar - Clean Sustain", 81, 0, 0, 1, 100, 1, 20, 19, 0, 100, 0, 100, 0,
          "Longer sustain for clean electric parts.",
          "guitar clean sustain" },
        { "Guitar & Keys", "Guitar - Crunch Tame", 50, 0, 0, 1, 100, 1, 0, 100, 0, 100, 0, 100, 0,
          "Tames crunchy rhythm guitar dynamics.",
          "guitar crunch rhythm" },
        { "Guitar & Keys", "Guitar - Fingerpick", 70, 0, 0, 2, 100, 1, 35, 19, 0, 100, 0, 100, 0,
          "Controls fingerpicked peaks, keeps the body.",
          "guitar fingerpick" },
        { "Guitar & Keys", "Guitar - Wide Doubles", 64, 0, 0, 1, 100, 1, 0, 19, 1, 100, 0, 100, 0,
          "Dual cells keep double-tracked guitars wide.",
          "guitar wide double stereo" },
        { "Guitar & Keys", "Keys - Piano Even", 49, 0, 0, 0, 100, 1, 0, 19, 0, 100, 0, 100, 0,
          "Gentle, slow levelling for piano.",
          "keys piano gentle" },
        { "Guitar & Keys", "Keys - Rhodes Warm", 67, 0, 0, 1, 100, 1, 0, 19, 0, 100, 3, 100, 0,
          "Warm tube push on electric piano.",
          "keys rhodes warm" },
        { "Guitar & Keys", "Keys - Organ Glue", 58, 0, 0, 1, 100, 1.5, 0, 19, 0, 100, 0, 100, 0,
          "Slow glue that keeps an organ steady.",
          "keys organ glue" },
        { "Guitar & Keys", "Keys - Synth Pad", 44, 0, 0, 1, 100, 1, 0, 19, 2, 50, 0, 100, 0,
          "Mid / side levelling that keeps a pad wide.",
          "keys pad synth wide" },
        { "Guitar & Keys", "Keys - Strings Smooth", 47, 0, 15, 0, 100, 1, 0, 19, 0, 100, 0, 100, 0,
          "Smooths string sections and swells.",
          "keys strings smooth" },
        { "Guitar & Keys", "Keys - Plucks Tight", 76, 0, 0, 2, 100, 1, 30, 19, 0, 100, 0, 100, 0,
          "Tight control for plucked synths.",
          "keys pluck tight" },
        { "Mix Bus", "Mix - Opto Glue", 39, 0, 0, 1, 100, 1, 0, 60, 0, 100, 0, 100, 0,
          "One or two dB of slow opto glue on the mix.",
          "mix bus glue" },
        { "Mix Bus", "Mix - Warm Glue", 39, 0, 0, 0, 100, 1, 0, 60, 0, 100, 2, 100, 0,
          "Glue with a little tube warmth.",
          "mix bus warm" },
        { "Mix Bus", "Mix - Mid Focus", 42, 0, 0, 1, 100, 1, 0, 80, 2, 0, 0, 100, 0,
          "Levels the mid on its own and leaves the sides open.",
          "mix bus mid side" },
        { "Mix Bus", "Mix - Parallel Density", 85, 0, 0, 1, 100, 1, 0, 80, 0, 100, 0, 30, 0,
          "Dense cell blended under the mix.",
          "mix bus parallel" },
        { "Mix Bus", "Mix - Gentle Peak Catch", 36, 0, 0, 1, 100, 1, 30, 60, 0, 100, 0, 100, 0,
          "Light glue, catch rounds the loudest hits.",
          "mix bus catch" },
        { "Mix Bus", "Mix - Stems Even", 49, 0, 0, 1, 100, 1, 0, 100, 0, 100, 0, 100, 0,
          "Evens out a group or stem.",
          "mix stems group" },
        { "Mix Bus", "Mix - Vintage Bus", 44, 0, 0, 0, 100, 1.3, 0, 19, 0, 100, 3, 100, 0,
          "Slow aged cell and tubes for a vintage bus.",
          "mix bus vintage" },
        { "Mix Bus", "Mix - Rough Mix Leveler", 64, 0, 0, 1, 100, 1, 0, 80, 0, 100, 0, 100, 1,
          "Auto-gained levelling for a quick rough mix.",
          "mix rough level" },
        { "Mix Bus", "Mix - Wide Dual", 40, 0, 0, 1, 100, 1, 0, 60, 1, 100, 0, 100, 0,
          "Dual cells for a wide mix that must not collapse.",
          "mix bus wide dual" },
        { "Mastering", "Master - Touch", 33, 0, 0, 1, 100, 1, 0, 80, 0, 100, 0, 100, 0,
          "Barely moving the needle: half a dB of opto smoothing.",
          "master touch gentle" },
        { "Mastering", "Master - Smooth Level", 38, 0, 0, 1, 100, 1.3, 0, 100, 0, 100, 0, 100, 0,
          "Slow, smooth leveling for the master.",
          "master smooth" },
        { "Mastering", "Master - Mid Hold", 36, 0, 0, 1, 100, 1, 0, 100, 2, 30, 0, 100, 0,
          "Levels the mid a little more than the sides.",
          "master mid side" },
        { "Mastering", "Master - Parallel Lift", 76, 0, 0, 1, 100, 1, 0, 100, 0, 100, 0, 20, 0,
          "A little dense cell under the master.",
          "master parallel" },
        { "Mastering", "Master - Warmth", 34, 0, 0, 1, 100, 1, 0, 80, 0, 100, 2, 100, 0,
          "Tubes and a touch of opto for warmth.",
          "master warm tube" },
        { "Mastering", "Master - Peak Rounder", 34, 0, 0, 1, 100, 1, 40, 80, 0, 100, 0, 100, 0,
          "Rounds the loudest peaks with CATCH.",
          "master peaks catch" },
        { "Creative", "FX - Breathing Pad", 100, 0, 0, 2, 0, 0.5, 0, 19, 0, 100, 0, 100, 0,
          "Fast cell and short release: the pad breathes with the beat.",
          "creative breathing pump" },
        { "Creative", "FX - Infinite Sustain", 100, 1, 0, 1, 100, 3, 0, 19, 0, 100, 0, 100, 0,
          "Everything brought up to one long sustain.",
          "creative sustain infinite" },
        { "Creative", "FX - Dusty Radio", 100, 1, 0, 0, 100, 1, 0, 300, 0, 100, 9, 100, 0,
          "Driven, squashed, thin: an old radio.",
          "creative lofi radio" },
        { "Creative", "FX - Swell", 95, 0, 0, 0, 200, 2.5, 0, 19, 0, 100, 0, 100, 0,
          "Long memory: loud parts duck the next ones into swells.",
          "creative swell memory" },
        { "Creative", "FX - Side Bloom", 85, 0, 0, 1, 100, 1, 0, 19, 2, 0, 0, 60, 0,
          "Squashes mid and side apart for a blooming width.",
          "creative wide bloom" },
        { "Creative", "FX - Tape Crush", 100, 1, 0, 1, 100, 1, 0, 19, 0, 100, 10, 55, 0,
          "Crushed and driven, blended back in.",
          "creative crush drive" },
    };
    // clang-format on

    FactoryPreset presetFrom (const Row& row)
    {
        // Only peakReduction goes to the constructor. gain, outTrim and headroom keep whatever
        // FactoryControls sets, so makeFactoryPreset chooses the automatic gain whenever that gain
        // is negative.
        FactoryControls controls (row.peakReduction);
        // The int fields turn into bool by testing for nonzero, so any nonzero row value gives the
        // same result as 1.
        controls.mode = row.mode != 0;
        controls.hf = row.hf;
        controls.cell = row.cell;
        controls.memory = row.memory;
        controls.recovery = row.recovery;
        controls.catchAmount = row.catchAmount;
        controls.scHpf = row.scHpf;
        controls.stereoMode = row.stereoMode;
        controls.linkAmt = row.linkAmt;
        controls.drive = row.drive;
        controls.mix = row.mix;
        controls.autoGain = row.autoGain != 0;
        // The row's strings pass through unchanged, and all value expansion happens in
        // makeFactoryPreset.
        return makeFactoryPreset (row.category, row.name, controls, row.description, row.tagText);
    }

    // Init comes first, so every table row sits one place later in the bank than in rows.
    std::vector<FactoryPreset> buildBank()
    {
        std::vector<FactoryPreset> bank;
        // Room for Init plus every row, so the vector never reallocates while it is filled.
        bank.reserve (1 + std::size (rows));
        // A default-constructed Values holds no entries, so factoryValues returns an empty set for
        // Init.
        bank.emplace_back ("Init", "Default", FactoryPreset::Values {},
                           "Every control at its default: gentle Compress, Classic cell.", "default init");

        for (const auto& row : rows)
            bank.push_back (presetFrom (row));

        return bank;
    }
} // namespace

// Takes the strings by value and moves them in; only tagText is read in place to build tags.
FactoryPreset::FactoryPreset (juce::String categoryToUse, juce::String nameToUse, Values valuesToUse,
                              juce::String descriptionToUse, const juce::String& tagText)
    : category (std::move (categoryToUse)),
      name (std::move (nameToUse)),
      values (std::move (valuesToUse)),
      description (std::move (descriptionToUse))
{
    // Splits on single spaces with no quote characters, after lowercasing, so "Vocal Pop" gives
    // "vocal" and "pop".
    tags.addTokens (tagText.toLowerCase(), " ", "");
    // Drops the empty tokens that doubled, leading or trailing spaces would leave; whitespace-only
    // tokens are kept.
    tags.removeEmptyStrings (false);
}

// Maps peak reduction 0 to 100 onto the gain that cancels the typical reduction at that setting,
// by linear interpolation in typicalReduction.
float automaticGain (float peakReduction)
{
    // A NaN peak reduction has no place in the table: treat it as the table's start.
    const auto p = std::isnan (peakReduction) ? 0.0f : juce::jlimit (0.0f, 100.0f, peakReduction);
    // The table has one entry per 10 units of peak reduction, so x is the fractional table
    // position.
    const auto x = p / 10.0f;
    // Capping at 9 keeps i + 1 inside the eleven entries. At 100, x is 10 and i is 9, so the
    // result is entry 9 plus the full step to entry 10, which gives 11.52. At 67, i is 6 and the
    // reduction is 1.45 + 1.25 × 0.7 = 2.325 dB, which gives a gain of 5.8125 + 40 = 45.8125. The
    // table never decreases, so the gain stays between 40 and 68.8.
    const auto i = juce::jmin ((int) x, 9);
    const auto reduction = typicalReduction[(size_t) i]
                           + (typicalReduction[(size_t) i + 1] - typicalReduction[(size_t) i]) * (x - (float) i);

    // The engine's makeup is 0.4 * gain - 16 dB, so this gain makes up exactly the typical reduction.
    return juce::jlimit (0.0f, 100.0f, reduction / 0.4f + 40.0f);
}

// Turns the controls into the sixteen named values a preset stores, under the engine's parameter
// IDs.
FactoryPreset makeFactoryPreset (const juce::String& category, const juce::String& name,
                                 const FactoryControls& controls, const juce::String& description,
                                 const juce::String& tagText)
{
    // A gain of zero or above is used as given. A negative or NaN gain fails the test, so the gain
    // comes from the peak reduction instead.
    const auto gain = controls.gain >= 0.0f ? controls.gain : automaticGain (controls.peakReduction);

    // Bools become 1 or 0 and ints become floats, so every value has a single float type.
    FactoryPreset::Values values {
        { "gain", gain },
        { "peakReduction", controls.peakReduction },
        { "mode", controls.mode ? 1.0f : 0.0f },
        { "hf", controls.hf },
        { "cell", (float) controls.cell },
        { "memory", controls.memory },
        { "recovery", controls.recovery },
        { "catch", controls.catchAmount },
        { "scHpf", controls.scHpf },
        { "stereoMode", (float) controls.stereoMode },
        { "linkAmt", controls.linkAmt },
        { "drive", controls.drive },
        { "mix", controls.mix },
        { "outTrim", controls.outTrim },
        { "autoGain", controls.autoGain ? 1.0f : 0.0f },
        { "headroom", controls.headroom },
    };

    // Goes through the constructor, so the preset's tags are parsed the same way as Init's.
    return { category, name, std::move (values), description, tagText };
}

// Returns a reference to one list that lives for the rest of the process; callers must not expect
// it to change.
const std::vector<FactoryPreset>& factoryBank()
{
    // Thread-safe static initialisation: a host may ask for program names from any thread first.
    static const std::vector<FactoryPreset> bank = buildBank();
    return bank;
}

const juce::StringArray& factoryCategories()
{
    // The fixed display order of categories. Every row's category is in this list; the Init
    // entry's category is not.
    static const juce::StringArray categories { "Vocals",   "Drums",     "Bass",    "Guitar & Keys",
                                                "Mix Bus", "Mastering", "Creative" };
    return categories;
}

// Builds the list fresh on every call by walking the whole bank, so callers that need it often
// should keep the result.
juce::StringArray factoryTags()
{
    juce::StringArray tags;

    // A word shared by many presets, such as "vocal", is kept once. Init adds "default" and
    // "init".
    for (const auto& entry : factoryBank())
        for (const auto& tag : entry.tags)
            tags.addIfNotAlreadyThere (tag, false);

    // Sorted without regard to letter case; all tags are lowercase already, so the order is plain
    // alphabetical.
    tags.sort (true);
    return tags;
}

// Returns the bank position of the first preset whose name matches exactly, letter case included,
// or -1 when none does. Index 0 is "Default".
int factoryIndexOf (const juce::String& name)
{
    const auto& bank = factoryBank();

    for (size_t i = 0; i < bank.size(); ++i)
        if (bank[i].name == name)
            return (int) i;

    return -1;
}

// Converts the stored floats to doubles in a NamedValueSet. If an ID appeared twice, set would
// keep the later value.
juce::NamedValueSet factoryValues (const FactoryPreset& entry)
{
    juce::NamedValueSet values;

    for (const auto& [id, value] : entry.values)
        values.set (id, (double) value);

    return values;
}

} // namespace keldor::presets
