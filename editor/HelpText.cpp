/*
 * Maps a parameter identifier to a single help line of the form "TITLE · sentence". A fixed table
 * of rows is turned into a map once, on first use, and every later lookup reads that map. An
 * identifier that is not in the table yields an empty string.
 */
#include "editor/HelpText.h"

#include <map>

namespace
{
const std::map<juce::String, juce::String>& helpTable()
{
    // The function-local static is initialised once by the immediately invoked lambda. The
    // language makes that first initialisation thread-safe.
    static const std::map<juce::String, juce::String> table = []
    {
        // Each row holds the identifier, the displayed title and the sentence, in that order.
        const char* const rows[][3] = {
            {"gain", "GAIN", "Make-up after the cell. 40 is unity; it does not change how much the cell compresses."},
            {"peakReduction", "PEAK REDUCTION",
             "How hard the panel lights the cell: more = more gain reduction. 0 is off."},
            {"mode", "LIMIT / COMPRESS", "Compress is the soft ~3:1 leveller; Limit is firmer and catches more."},
            {"hf", "HF", "Makes the sidechain more sensitive to the top end: tames sibilance and bright peaks."},
            {"meter", "METER", "GR shows the gain reduction; +4 and +10 show the output level (0 VU = +4 / +10 dBu)."},
            {"bypass", "POWER", "Off passes the audio through, latency-aligned."},
            {"cell", "CELL", "Aged is slow and gentle, Classic the reference, Swift a faster, tighter cell."},
            {"memory", "MEMORY",
             "How much long, loud passages slow the release (the cell's light history). 0 removes it."},
            {"recovery", "RECOVERY", "Scales both release stages: below 1x faster, above 1x slower."},
            {"catch", "CATCH", "A fast pre-catch for peaks the slow cell lets through. Off keeps the pure cell."},
            {"scHpf", "SC HPF", "Keeps the low end out of the sidechain so bass does not pump the leveller."},
            {"scListen", "LISTEN", "Plays what the panel hears (the filtered sidechain)."},
            {"stereoMode", "STEREO",
             "Link: one cell for both sides; Dual: one per side; M/S: mid and side, linked by LINK."},
            {"linkAmt", "LINK", "How much each side follows the louder one. 100 % = one shared cell."},
            {"drive", "DRIVE", "Pushes the tubes and transformers for more colour; the gain reduction stays the same."},
            {"mix", "MIX", "Blends in the dry signal, latency-aligned, for parallel compression."},
            {"outTrim", "OUTPUT", "Final level trim, -12 to +12 dB."},
            {"delta", "DELTA", "Plays only what the cell takes away."},
            {"autoGain", "AUTO GAIN", "Slowly adds back the average gain reduction."},
            {"headroom", "HEADROOM", "dBu at 0 dBFS: higher drives the unit harder at the same DAW level."},
            {"os", "OVERSAMPLING",
             "Runs the cell, tubes and transformers at 1x to 8x: cleaner, more CPU. 2x is the default."},
            {"tracking", "ZERO LATENCY", "1x and no added delay, for tracking."},
            {"unitSerial", "UNIT", "The serial plate: each unit differs a little. 0001 is the matched reference unit."},
            {"tolerance", "TOLERANCE", "How far units differ: Off, Light or Vintage."},
        };

        // Title, a middle dot between spaces, the sentence.
        const auto separator = juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));

        std::map<juce::String, juce::String> built;
        // Emplace does not overwrite an existing key, so if an identifier were listed twice, its
        // first row would be kept. For example, "gain" becomes "GAIN", then the separator, then
        // its sentence.
        for (const auto& row : rows)
            built.emplace (row[0], juce::String (row[1]) + separator + juce::String (row[2]));
        return built;
    }();
    return table;
}
} // namespace

juce::String helpText (const juce::String& paramId)
{
    const auto& table = helpTable();
    // The lookup needs an exact match on the identifier string.
    if (const auto found = table.find (paramId); found != table.end())
        return found->second;
    // An identifier with no row, or an empty one, returns an empty string, not a placeholder.
    return {};
}
