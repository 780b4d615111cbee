// A session saved by a host from one BRIMEL instance and loaded into another.
#include "helpers/HostedPlugin.h"

#include <gtest/gtest.h>

namespace
{
using brimel::test::asHostedState;
using brimel::test::loadBrimel;

juce::MemoryBlock saved (juce::AudioPluginInstance& plugin)
{
    brimel::test::pumpMessages (50);
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    return block;
}

TEST (HostSession, RestoresParametersIdentityAndMidiMapInAnotherInstance)
{
    auto first = loadBrimel();
    auto second = loadBrimel();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    // An identity and a MIDI map (drive on CC 7, mix on CC 64) from a hand-written session.
    juce::MemoryBlock golden;
    ASSERT_TRUE (juce::File (BRIMEL_STATE_DIR).getChildFile ("handwritten.bin").loadFileAsData (golden));
    const auto session = asHostedState (golden);
    first->setStateInformation (session.getData(), (int) session.getSize());
    brimel::test::pumpMessages (100);

    juce::Random random (7);
    for (auto* p : brimel::test::hostParameters (*first))
        if (p->getName (64) != "Drive" && p->getName (64) != "Mix")
            brimel::test::automate (*p, random.nextFloat());

    const auto state = saved (*first);
    second->setStateInformation (state.getData(), (int) state.getSize());
    brimel::test::pumpMessages (100);

    EXPECT_EQ (saved (*second), state) << "parameters, identity and MIDI map all travel";

    EXPECT_EQ (brimel::test::parameterTexts (*second), brimel::test::parameterTexts (*first));
}

} // namespace
