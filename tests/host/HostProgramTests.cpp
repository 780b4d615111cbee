// What a host sees of the plug-in's programs through the loaded VST3 module: the factory bank
// as 68 named programs, and a program change that loads the preset.
#include "helpers/HostedPlugin.h"

#include <gtest/gtest.h>

namespace
{
using brimel::test::findParameter;
using brimel::test::loadBrimel;
using brimel::test::pumpMessages;

juce::String vst3IdFor (const juce::String& id)
{
    return juce::String (id.hashCode() & 0x7fffffff);
}

TEST (HostPrograms, TheHostSeesTheFactoryBankAsSixtyEightNamedPrograms)
{
    auto plugin = loadBrimel();
    ASSERT_NE (plugin, nullptr);

    ASSERT_EQ (plugin->getNumPrograms(), 68);
    EXPECT_EQ (plugin->getProgramName (0), "Default");
    EXPECT_EQ (plugin->getProgramName (1), "Vocals - Vocal - Smooth Lead");

    juce::StringArray names;
    for (int i = 1; i < 68; ++i)
    {
        const auto name = plugin->getProgramName (i);
        EXPECT_TRUE (name.contains (" - ")) << name;
        names.addIfNotAlreadyThere (name);
    }
    EXPECT_EQ (names.size(), 67) << "every program has a name of its own";
    EXPECT_EQ (plugin->getCurrentProgram(), 0);

    // The wrapper's program selector is automatable; hostParameters() leaves it out, as hosts
    // show it as their program menu rather than among the parameters.
    int programSelectors = 0;
    for (auto* p : plugin->getParameters())
        programSelectors += (p->isAutomatable() && p->getName (100) == "Program") ? 1 : 0;
    EXPECT_EQ (programSelectors, 1);
    EXPECT_EQ (brimel::test::hostParameters (*plugin).size(), 24);
}

TEST (HostPrograms, AProgramChangeLoadsThePreset)
{
    auto plugin = loadBrimel();
    ASSERT_NE (plugin, nullptr);

    auto* gain = findParameter (*plugin, vst3IdFor ("gain"));
    auto* peakReduction = findParameter (*plugin, vst3IdFor ("peakReduction"));
    ASSERT_NE (gain, nullptr);
    ASSERT_NE (peakReduction, nullptr);
    const auto defaults = std::make_pair (gain->getValue(), peakReduction->getValue());

    plugin->setCurrentProgram (1);
    pumpMessages (100);

    EXPECT_EQ (plugin->getCurrentProgram(), 1);
    EXPECT_NE (std::make_pair (gain->getValue(), peakReduction->getValue()), defaults)
        << "the preset's values reached the host";

    plugin->setCurrentProgram (0);
    pumpMessages (100);
    EXPECT_EQ (plugin->getCurrentProgram(), 0);
    EXPECT_FLOAT_EQ (gain->getValue(), defaults.first);
    EXPECT_FLOAT_EQ (peakReduction->getValue(), defaults.second);
}

} // namespace
