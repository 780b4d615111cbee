// A session saved by a host from one BRIMEL instance and loaded into another.
#include "helpers/HostedPlugin.h"

#include <gtest/gtest.h>

namespace
{
using brimel::test::loadBrimel;

/** Our own state as a hosted VST3's component state, in the form JUCE's host keeps it. */
juce::MemoryBlock asHostedState (const juce::MemoryBlock& ours)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (ours.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}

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

    const auto a = brimel::test::hostParameters (*first);
    const auto b = brimel::test::hostParameters (*second);
    ASSERT_EQ (a.size(), b.size());
    for (int i = 0; i < a.size(); ++i)
        EXPECT_EQ (a[i]->getText (a[i]->getValue(), 128), b[i]->getText (b[i]->getValue(), 128)) << a[i]->getName (64);
}

} // namespace
