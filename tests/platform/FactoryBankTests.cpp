#include "platform/FactoryBank.h"
#include "platform/PresetValues.h"
#include "tests/helpers/LayoutProcessor.h"
#include "tests/platform/FactoryBankGolden.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace
{
using namespace keldor::presets;

TEST (FactoryBank, MatchesTheGoldenTableEntryByEntry)
{
    testing_helpers::LayoutProcessor processor;
    const auto& bank = factoryBank();
    ASSERT_EQ (bank.size(), golden::factoryBank.size());
    ASSERT_EQ (bank.size(), 68u);

    for (size_t i = 0; i < bank.size(); ++i)
    {
        const auto& entry = bank[i];
        const auto& expected = golden::factoryBank[i];
        SCOPED_TRACE (testing::Message() << "entry " << i << " " << expected.name);

        EXPECT_EQ (entry.category, juce::String (expected.category));
        EXPECT_EQ (entry.name, juce::String (expected.name));
        EXPECT_EQ (entry.description, juce::String (expected.description));

        juce::StringArray tags;
        for (const auto* tag : expected.tags)
            tags.add (tag);
        EXPECT_EQ (entry.tags, tags);

        const auto resolved = resolvedValues (processor.state, factoryValues (entry));
        ASSERT_EQ (resolved.size(), 16);
        for (int p = 0; p < 16; ++p)
        {
            EXPECT_EQ (resolved.getName (p).toString(), juce::String (golden::presetParameterIds[(size_t) p]));
            EXPECT_EQ ((double) resolved.getValueAt (p), expected.values[(size_t) p])
                << golden::presetParameterIds[(size_t) p];
        }
    }
}

TEST (FactoryBank, AutomaticGainInSinglePrecisionForEveryPeakReductionUsed)
{
    for (const auto& [peak, gain] : golden::autoGain)
        EXPECT_EQ ((double) automaticGain (peak), gain) << peak;

    const std::pair<float, float> examples[] = { { 67.0f, 45.8125f }, { 44.0f, 41.47f }, { 100.0f, 68.8f },
                                                 { 0.0f, 40.0f },     { 150.0f, 68.8f },  { -20.0f, 40.0f } };
    for (const auto& [peak, gain] : examples)
        EXPECT_FLOAT_EQ (automaticGain (peak), gain) << peak;
}

TEST (MakeFactoryPreset, StoresTheSixteenControlsWithTheAutomaticGainWhenAsked)
{
    FactoryControls controls (150.0f);
    controls.mode = true;
    controls.cell = 2;
    controls.stereoMode = 1;
    controls.catchAmount = 12.0f;
    controls.autoGain = true;
    controls.outTrim = -3.0f;

    const auto entry = makeFactoryPreset ("Creative", "X", controls, "d", "a b");
    const auto values = factoryValues (entry);

    const std::pair<const char*, double> expected[] = {
        { "gain", (double) 68.8f }, { "peakReduction", 150 }, { "mode", 1 },      { "hf", 0 },
        { "cell", 2 },              { "memory", 100 },        { "recovery", 1 },  { "catch", 12 },
        { "scHpf", 19 },            { "stereoMode", 1 },      { "linkAmt", 100 }, { "drive", 0 },
        { "mix", 100 },             { "outTrim", -3 },        { "autoGain", 1 },  { "headroom", 18 },
    };

    ASSERT_EQ (values.size(), 16);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (values.getName (i).toString(), juce::String (expected[i].first));
        EXPECT_EQ ((double) values.getValueAt (i), expected[i].second) << expected[i].first;
    }

    // A given gain of 0 or more is kept; a negative or NaN gain means automatic.
    for (const auto& [given, stored] : { std::pair<float, float> { 0.0f, 0.0f }, { 55.0f, 55.0f }, { -0.5f, 68.8f },
                                         { std::numeric_limits<float>::quiet_NaN(), 68.8f } })
    {
        FactoryControls c (100.0f);
        c.gain = given;
        EXPECT_FLOAT_EQ (makeFactoryPreset ("c", "n", c, "", "").values.front().second, stored) << given;
    }
}

TEST (FactoryPreset, TagTextIsLowerCasedAndSplitAtSingleSpaces)
{
    const FactoryPreset entry ("c", "n", {}, "d", "Warm  warm TUBE ");
    EXPECT_EQ (entry.tags, juce::StringArray ({ "warm", "warm", "tube" }));

    EXPECT_EQ (factoryBank()[4].tags, juce::StringArray ({ "vocal", "sibilance", "de-ess", "bright" }));
}

TEST (FactoryIndexOf, FindsExactNamesOnly)
{
    const std::pair<const char*, int> cases[] = {
        { "Default", 0 },  { "Vocal - Smooth Lead", 1 }, { "FX - Tape Crush", 67 }, { "Keys - Synth Pad", 44 },
        { "default", -1 }, { "FX - Tape Crush ", -1 },   { "", -1 },                { "Vocal - smooth lead", -1 },
    };

    for (const auto& [name, index] : cases)
        EXPECT_EQ (factoryIndexOf (name), index) << name;
}

TEST (FactoryValues, AreEmptyForDefaultAndTheSixteenControlsOtherwise)
{
    EXPECT_EQ (factoryValues (factoryBank()[0]).size(), 0);

    const auto first = factoryValues (factoryBank()[1]);
    ASSERT_EQ (first.size(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (first.getName (i).toString(), juce::String (golden::presetParameterIds[(size_t) i]));
    EXPECT_EQ ((double) first["gain"], 45.8125);
    EXPECT_EQ ((double) first["hf"], 15.0);
}

TEST (FactoryCategories, GroupTheBankInOrderWithTheExpectedCounts)
{
    const auto& categories = factoryCategories();
    EXPECT_EQ (categories,
               juce::StringArray ({ "Vocals", "Drums", "Bass", "Guitar & Keys", "Mix Bus", "Mastering", "Creative" }));

    const auto& bank = factoryBank();
    EXPECT_EQ (bank[0].category, "Init");

    // Contiguous runs, in category order, with these lengths.
    std::vector<std::pair<juce::String, int>> runs;
    for (size_t i = 1; i < bank.size(); ++i)
    {
        if (runs.empty() || runs.back().first != bank[i].category)
            runs.emplace_back (bank[i].category, 0);
        ++runs.back().second;
    }

    const int counts[] = { 16, 11, 8, 11, 9, 6, 6 };
    ASSERT_EQ (runs.size(), 7u);
    for (size_t c = 0; c < runs.size(); ++c)
    {
        EXPECT_EQ (runs[c].first, categories[(int) c]);
        EXPECT_EQ (runs[c].second, counts[c]) << runs[c].first;
    }

    std::set<juce::String> names;
    for (const auto& entry : bank)
        EXPECT_TRUE (names.insert (entry.name).second) << entry.name;
}

TEST (FactoryTags, ListEveryTagOnceSortedIgnoringCase)
{
    const auto tags = factoryTags();
    EXPECT_EQ (tags.size(), 109);
    EXPECT_EQ (tags[0], "acoustic");
    EXPECT_EQ (tags[tags.size() - 1], "wide");
    EXPECT_TRUE (tags.contains ("default"));
    EXPECT_TRUE (tags.contains ("init"));

    for (int i = 1; i < tags.size(); ++i)
        EXPECT_LT (tags[i - 1].compareIgnoreCase (tags[i]), 0) << tags[i - 1] << " / " << tags[i];

    for (const auto& entry : factoryBank())
        for (const auto& tag : entry.tags)
            EXPECT_TRUE (tags.contains (tag)) << tag;
}
} // namespace
