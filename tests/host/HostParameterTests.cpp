// What a host sees of the parameters: identifiers, names, order, defaults, texts and parsing,
// all through the loaded VST3 module.
#include "helpers/HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
using brimel::test::findParameter;
using brimel::test::hostedParameter;
using brimel::test::loadBrimel;
using brimel::test::vst3IdFor;

// The test's own model of a parameter's range, mapping plain values to the host's 0..1 normalised
// values and back, either linearly or logarithmically, so that expected defaults and texts can be
// written in plain units.
struct Range
{
    float min, max;
    bool logarithmic = false;

    // Linear case: gain 40 on 0..100 gives 0.4. Logarithmic case: recovery 1 on 0.25..4 gives
    // log(4)/log(16) = 0.5. Nothing is clamped, so a plain value outside the range maps outside
    // 0..1, and the logarithmic form needs min above zero.
    float toNormalised (float plain) const
    {
        if (logarithmic)
            return std::log (plain / min) / std::log (max / min);
        return (plain - min) / (max - min);
    }

    // This is the inverse of toNormalised. For scHpf (19..300, logarithmic), 0 gives 19 and 1
    // gives 300.
    float toPlain (float normalised) const
    {
        if (logarithmic)
            return min * std::pow (max / min, normalised);
        return min + normalised * (max - min);
    }
};

// One row per host parameter. A null defaultText marks a default that DefaultsAndTheirTexts does
// not check.
struct Expected
{
    const char* id;
    const char* name;
    Range range;
    float defaultValue; // plain
    const char* defaultText;
};

// The host order; "unitSerial" defaults to a random serial, so its default is checked apart.
const Expected layout[] = {
    {"gain", "Gain", {0, 100}, 40, "40.0"},
    {"peakReduction", "Peak Reduction", {0, 100}, 44, "44.0"},
    {"mode", "Mode", {0, 1}, 0, "Compress"},
    {"hf", "HF", {0, 100}, 0, "Flat"},
    {"meter", "Meter", {0, 2}, 0, "GR"},
    {"bypass", "Bypass", {0, 1}, 0, "Off"},
    {"cell", "Cell", {0, 2}, 1, "Classic"},
    {"memory", "Memory", {0, 200}, 100, "100 %"},
    {"recovery", "Recovery", {0.25f, 4, true}, 1, "1.00x"},
    {"catch", "Catch", {0, 100}, 0, "Off"},
    {"scHpf", "SC HPF", {19, 300, true}, 19, "Off"},
    {"scListen", "SC Listen", {0, 1}, 0, "Off"},
    {"stereoMode", "Stereo", {0, 2}, 0, "Link"},
    {"linkAmt", "Link", {0, 100}, 100, "100 %"},
    {"drive", "Drive", {0, 10}, 0, "0.0"},
    {"mix", "Mix", {0, 100}, 100, "100 %"},
    {"outTrim", "Output", {-12, 12}, 0, "0.0 dB"},
    {"delta", "Delta", {0, 1}, 0, "Off"},
    {"autoGain", "Auto-gain", {0, 1}, 0, "Off"},
    {"headroom", "Headroom", {12, 24}, 18, "0 dBFS = +18.0 dBu"},
    {"os", "Oversampling", {0, 3}, 1, "2x"},
    {"tracking", "Zero Latency", {0, 1}, 0, "Off"},
    {"unitSerial", "Unit Serial", {1, 9999}, -1, nullptr},
    {"tolerance", "Tolerance", {0, 2}, 1, "Light"},
};

// A linear search by id. An id missing from the layout throws out_of_range carrying that id, so a
// misspelt case stops the test instead of being checked against the wrong range.
const Expected& expectedFor (const juce::String& id)
{
    for (auto& e : layout)
        if (id == e.id)
            return e;
    throw std::out_of_range (id.toStdString());
}

// Each test gets a freshly loaded instance. A fatal failure in SetUp makes gtest skip the test
// body, so the body never dereferences a null plugin.
class HostParameters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = loadBrimel();
        ASSERT_NE (plugin, nullptr) << "could not load " << BRIMEL_VST3_PATH;
    }

    juce::AudioProcessorParameter& parameter (const char* id) { return hostedParameter (*plugin, id); }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

// Checks the count first, so the indexed loop stays inside layout. It then compares each
// position's VST3 id and name, which fixes both membership and host order.
TEST_F (HostParameters, ListsExactlyTheTwentyFourParametersInOrder)
{
    const auto params = brimel::test::hostParameters (*plugin);
    ASSERT_EQ (params.size(), (int) std::size (layout));

    for (int i = 0; i < params.size(); ++i)
    {
        SCOPED_TRACE (layout[i].id);
        EXPECT_EQ (brimel::test::parameterId (*params[i]), vst3IdFor (layout[i].id));
        EXPECT_EQ (params[i]->getName (64), juce::String (layout[i].name));
    }
}

// Both the declared default and the current value of a fresh instance must equal the layout
// default. For example, memory 100 on 0..200 is 0.5, and its text must read "100 %".
TEST_F (HostParameters, DefaultsAndTheirTexts)
{
    for (auto& e : layout)
    {
        // Skips unitSerial, whose default is random and is checked in its own test.
        if (e.defaultText == nullptr)
            continue;

        SCOPED_TRACE (e.id);
        auto& p = parameter (e.id);
        EXPECT_NEAR (p.getDefaultValue(), e.range.toNormalised (e.defaultValue), 1e-6);
        EXPECT_NEAR (p.getValue(), e.range.toNormalised (e.defaultValue), 1e-6);
        EXPECT_EQ (p.getText (p.getValue(), 128), juce::String (e.defaultText));
    }
}

// Loads four instances and checks that each serial prints as exactly four digits, at least 1.
TEST_F (HostParameters, RandomUnitSerialDefaultLiesInRangeAndDiffersBetweenInstances)
{
    std::set<juce::String> serials;

    for (int i = 0; i < 4; ++i)
    {
        // The first pass takes the fixture's instance; the other three are new loads. The
        // fixture's pointer is null after the move and is not touched again.
        auto instance = i == 0 ? std::move (plugin) : loadBrimel();
        auto* p = findParameter (*instance, vst3IdFor ("unitSerial"));
        ASSERT_NE (p, nullptr);
        const auto text = p->getText (p->getValue(), 128);
        EXPECT_EQ (text.length(), 4) << text;
        EXPECT_TRUE (text.containsOnly ("0123456789")) << text;
        EXPECT_GE (text.getIntValue(), 1);
        serials.insert (text);
    }

    // Four random draws from 9999 colliding into one value is practically impossible.
    EXPECT_GT (serials.size(), 1u);
}

struct TextCase
{
    const char* id;
    float plain;
    const char* text;
};

// The cases sit near display thresholds. hf 0.04 still shows Flat. scHpf 19.9995 is no longer Off
// and rounds to "20 Hz". outTrim -0.04 shows "0.0 dB" with no minus sign.
TEST_F (HostParameters, ValueTexts)
{
    const TextCase cases[] = {
        {"hf", 0.0f, "Flat"},
        {"hf", 0.04f, "Flat"},
        {"hf", 12.34f, "12.3"},
        {"recovery", 1.0f, "1.00x"},
        {"recovery", 0.25f, "0.25x"},
        {"recovery", 4.0f, "4.00x"},
        {"catch", 0.4f, "Off"},
        {"catch", 50.0f, "50 %"},
        {"scHpf", 19.0f, "Off"},
        {"scHpf", 19.9995f, "20 Hz"},
        {"scHpf", 299.6f, "300 Hz"},
        {"outTrim", 1.5f, "+1.5 dB"},
        {"outTrim", -3.0f, "-3.0 dB"},
        {"outTrim", -0.04f, "0.0 dB"},
        {"headroom", 18.0f, "0 dBFS = +18.0 dBu"},
        {"headroom", 12.0f, "0 dBFS = +12.0 dBu"},
        {"unitSerial", 42.0f, "0042"},
        {"unitSerial", 9999.0f, "9999"},
        {"memory", 100.0f, "100 %"},
        {"linkAmt", 85.0f, "85 %"},
        {"mix", 0.0f, "0 %"},
        {"drive", 2.5f, "2.5"},
        {"gain", 66.66f, "66.7"},
        {"mode", 1.0f, "Limit"},
        {"meter", 2.0f, "+10"},
        {"cell", 0.0f, "Aged"},
        {"stereoMode", 2.0f, "M/S"},
        {"os", 3.0f, "8x"},
        {"tolerance", 2.0f, "Vintage"},
        {"bypass", 1.0f, "On"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " at " + juce::String (c.plain));
        auto& p = parameter (c.id);
        // The text is asked for at the normalised value computed from the test's own Range. A
        // range or log mapping that differs from the plug-in's therefore also shows up as a wrong
        // text.
        EXPECT_EQ (p.getText (expectedFor (c.id).range.toNormalised (c.plain), 128), juce::String (c.text));
    }
}

// Parsing must tolerate case, spaces, units and prefixes ("SN-0042", "0 dBFS = 30"). Out-of-range
// or garbage input must land on a range value: mix "150" gives 100, drive "11" gives 10, "abc"
// gives serial 1, and "loud" gives gain 0.
TEST_F (HostParameters, TypedTextsParseToValues)
{
    const TextCase cases[] = {
        {"hf", 0.0f, " FLAT"},
        {"hf", 7.0f, "7"},
        {"catch", 0.0f, "Off"},
        {"catch", 35.0f, "35 %"},
        {"scHpf", 19.0f, "off"},
        {"scHpf", 120.0f, "120 Hz"},
        {"headroom", 18.0f, "0 dBFS = +18.0 dBu"},
        {"headroom", 21.0f, "21"},
        {"headroom", 24.0f, "0 dBFS = 30"},
        {"unitSerial", 42.0f, "SN-0042"},
        {"unitSerial", 1.0f, "abc"},
        {"memory", 85.0f, "85"},
        {"linkAmt", 85.0f, "85 %"},
        {"mix", 100.0f, "150"},
        {"mix", 0.0f, "-20"},
        {"recovery", 2.0f, "2.00x"},
        {"recovery", 0.25f, "0"},
        {"recovery", 0.25f, "-1"},
        {"scHpf", 19.0f, "-5"},
        {"outTrim", -3.0f, "-3.0 dB"},
        {"gain", 0.0f, "loud"},
        {"drive", 10.0f, "11"},
        {"mode", 1.0f, "Limit"},
        {"os", 2.0f, "4x"},
        {"tolerance", 0.0f, "Off"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " from '" + c.text + "'");
        auto& p = parameter (c.id);
        const auto normalised = p.getValueForText (c.text);
        // Rejects a NaN or infinity before it is mapped back to plain units.
        ASSERT_TRUE (std::isfinite (normalised));
        const auto& range = expectedFor (c.id).range;
        // The tolerance is relative above 1: 120 Hz allows 0.12 Hz of error, while 0 allows 0.001.
        EXPECT_NEAR (range.toPlain (normalised), c.plain, 1e-3f * juce::jmax (1.0f, std::abs (c.plain)));
    }
}
} // namespace
