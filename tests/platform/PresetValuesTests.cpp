/*
 * Tests the shared rules for preset values, built on the parameter layout that LayoutProcessor
 * supplies. Session-setting IDs are kept out of presets, and a preset holds sixteen parameters in
 * host order. valueFor turns any stored var into a parameter value: out-of-range numbers are
 * clamped, while non-finite, missing or non-numeric values fall back to the default.
 * resolvedValues applies that rule to every preset parameter, and captureValues reads the current
 * values. The last test checks that capturing and then resolving gives back the same values.
 */
#include "platform/PresetValues.h"
#include "tests/helpers/LayoutProcessor.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using keldor::presets::valueFor;

// The order in which presetParameters, resolvedValues and captureValues are all expected to list
// the parameters.
const juce::StringArray presetIds { "gain",     "peakReduction", "mode",   "hf",   "cell",    "memory",
                                    "recovery", "catch",         "scHpf",  "stereoMode", "linkAmt", "drive",
                                    "mix",      "outTrim",       "autoGain", "headroom" };

TEST (SessionSettings, AreExactCaseSensitiveIdentifiers)
{
    for (const auto* id : { "bypass", "meter", "os", "tracking", "scListen", "delta", "unitSerial", "tolerance" })
        EXPECT_TRUE (keldor::presets::isSessionSetting (id)) << id;

    // The match is exact: a change of case, a trailing space or the empty string is refused, and
    // preset parameters such as gain are never session settings.
    for (const auto* id : { "Bypass", "gain", "", "bypass ", "unitserial", "headroom" })
        EXPECT_FALSE (keldor::presets::isSessionSetting (id)) << id;
}

TEST (PresetParameters, AreTheSixteenNonSessionParametersInHostOrder)
{
    testing_helpers::LayoutProcessor processor;
    juce::StringArray ids;

    for (auto* p : keldor::presets::presetParameters (processor))
        ids.add (p->getParameterID());

    EXPECT_EQ (ids, presetIds);
}

// One stored value, the parameter it is for, and the float that valueFor must return for it.
struct ValueCase
{
    const char* id;
    juce::var stored;
    float expected;
};

TEST (ValueFor, ResolvesStoredValuesByTheSharedRules)
{
    testing_helpers::LayoutProcessor processor;
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    juce::Array<juce::var> list;
    list.add (50);

    // Out-of-range numbers clamp to the nearest end, as with recovery 0.1 giving 0.25. 1.0e300
    // overflows a float, so it is treated as infinite and gives headroom's default of 18. Text
    // goes through var's own conversion, and cell 1.4 is returned unsnapped.
    const ValueCase cases[] = {
        { "mix", 150.0, 100.0f },            // above the range: its end
        { "mix", -3.0, 0.0f },               // below the range: its start
        { "outTrim", -30, -12.0f },          // integers count as numbers
        { "recovery", 0.5, 0.5f },           // inside a skewed range: unchanged
        { "recovery", 0.1, 0.25f },
        { "mix", nan, 100.0f },              // not finite: the default
        { "drive", inf, 0.0f },
        { "drive", -inf, 0.0f },
        { "headroom", 1.0e300, 18.0f },      // too large for a float: as infinite
        { "hf", "12.5", 12.5f },             // text converts like var does
        { "hf", "loud", 0.0f },
        { "autoGain", true, 1.0f },          // booleans count as numbers
        { "gain", juce::var(), 40.0f },      // void: the default
        { "gain", juce::var (list), 40.0f }, // any other kind: the default
        { "scHpf", 150.0, 150.0f },
        { "cell", 1.4, 1.4f },               // snapping to the choice happens when applied
    };

    for (const auto& c : cases)
    {
        juce::NamedValueSet values;
        // A fresh set for each case, so no value from an earlier case can be found.
        values.set (c.id, c.stored);
        EXPECT_EQ (valueFor (processor.parameter (c.id), values), c.expected) << c.id << " " << c.stored.toString();
    }
}

TEST (ValueFor, MissingValuesGiveTheDefaultAndKeysCompareExactly)
{
    testing_helpers::LayoutProcessor processor;
    juce::NamedValueSet values;
    // Neither "Mix" nor "mix " matches the ID "mix", so the default of 100 comes back.
    values.set ("Mix", 20.0);
    values.set ("mix ", 20.0);

    EXPECT_EQ (valueFor (processor.parameter ("mix"), values), 100.0f);
    EXPECT_EQ (valueFor (processor.parameter ("recovery"), {}), 1.0f);
    EXPECT_EQ (valueFor (processor.parameter ("scHpf"), {}), 19.0f);
}

TEST (ResolvedValues, OfNothingAreTheDefaultsAndNeverSessionSettings)
{
    testing_helpers::LayoutProcessor processor;
    // The current value of 77 must not show up: resolving nothing gives gain its default of 40.
    processor.set ("gain", 77.0f); // the current value must not leak into a resolution

    juce::NamedValueSet stored;
    // Session settings in the stored set must be dropped, which leaves exactly sixteen resolved
    // entries.
    stored.set ("bypass", 1.0);
    stored.set ("os", 3.0);
    stored.set ("unitSerial", 42.0);

    const auto resolved = keldor::presets::resolvedValues (processor.state, stored);

    const std::pair<const char*, double> defaults[] = {
        { "gain", 40 },       { "peakReduction", 44 }, { "mode", 0 },      { "hf", 0 },
        { "cell", 1 },        { "memory", 100 },       { "recovery", 1 },  { "catch", 0 },
        { "scHpf", 19 },      { "stereoMode", 0 },     { "linkAmt", 100 }, { "drive", 0 },
        { "mix", 100 },       { "outTrim", 0 },        { "autoGain", 0 },  { "headroom", 18 },
    };

    ASSERT_EQ (resolved.size(), 16);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (resolved.getName (i).toString(), juce::String (defaults[i].first));
        EXPECT_EQ ((double) resolved.getValueAt (i), defaults[i].second) << defaults[i].first;
    }
}

TEST (CaptureValues, TakesEveryPresetParameterInItsUnitsAndNoSessionSetting)
{
    testing_helpers::LayoutProcessor processor;
    processor.set ("mix", 35.0f);
    processor.set ("recovery", 2.0f);
    processor.set ("stereoMode", 2.0f);
    processor.set ("outTrim", -6.5f);
    // bypass and os are session settings, so they are set here only to show that capture leaves
    // them out.
    processor.set ("bypass", 1.0f);
    processor.set ("os", 3.0f);

    const auto captured = keldor::presets::captureValues (processor.state);

    ASSERT_EQ (captured.size(), presetIds.size());
    for (int i = 0; i < presetIds.size(); ++i)
        EXPECT_EQ (captured.getName (i).toString(), presetIds[i]);

    EXPECT_NEAR ((double) captured["mix"], 35.0, 1e-4);
    EXPECT_NEAR ((double) captured["recovery"], 2.0, 1e-4);
    EXPECT_EQ ((double) captured["stereoMode"], 2.0);
    EXPECT_NEAR ((double) captured["outTrim"], -6.5, 1e-4);
    // cell was never set, so its default of 1 is captured.
    EXPECT_EQ ((double) captured["cell"], 1.0);
    EXPECT_FALSE (captured.contains ("bypass"));
    EXPECT_FALSE (captured.contains ("os"));

    // Capturing and resolving again is a fixed point: a saved preset loads what was captured.
    const auto again = keldor::presets::resolvedValues (processor.state, captured);
    // Resolving the captured set must give back every captured value exactly, entry by entry in
    // the same order.
    for (int i = 0; i < captured.size(); ++i)
        EXPECT_EQ ((double) again.getValueAt (i), (double) captured.getValueAt (i)) << presetIds[i];
}
} // namespace
