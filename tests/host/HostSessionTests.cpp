// A session saved by a host from one BRIMEL instance and loaded into another.
#include "ClapHost.h"
#include "helpers/HostedPlugin.h"

#include <gtest/gtest.h>

namespace
{
namespace clap = brimel::test::clap;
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

// One of our states as a host stores it, naming a user preset.
juce::MemoryBlock sessionWithUserPreset (const juce::String& name)
{
    juce::XmlElement root ("BRIMEL");
    root.setAttribute ("stateVersion", 1);
    root.setAttribute ("presetName", name);
    root.setAttribute ("presetBank", "user");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);
    return block;
}

// The identity one of our states holds: its preset name and bank text.
std::pair<juce::String, juce::String> identityIn (const void* data, size_t size)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) size);
    if (xml == nullptr)
        return {};
    return {xml->getStringAttribute ("presetName"), xml->getStringAttribute ("presetBank")};
}

// A user preset whose file name the library lists, however uncommon, comes back through either
// wrapper as that user preset, and the instance saves it again as one.
TEST (HostSession, AUserPresetWithAnUncommonNameComesBackAsThatUserPreset)
{
    clap::ClapModule clapModule (BRIMEL_CLAP_PATH);
    ASSERT_TRUE (clapModule.isLoaded());

    for (const juce::String name : {"~Lead", "~", " Lead", "#2", "..", "Say \"hi\" <R&B>"})
    {
        SCOPED_TRACE (("\"" + name + "\"").toStdString());
        const auto session = sessionWithUserPreset (name);
        const std::pair<juce::String, juce::String> expected{name, "user"};

        auto vst3 = loadBrimel();
        ASSERT_NE (vst3, nullptr);
        const auto hosted = asHostedState (session);
        vst3->setStateInformation (hosted.getData(), (int) hosted.getSize());
        brimel::test::pumpMessages (20);
        const auto fromVst3 = brimel::test::savedState (*vst3);
        EXPECT_EQ (identityIn (fromVst3.getData(), fromVst3.getSize()), expected) << "VST3";

        clap::HostedClap clapSide (clapModule, clap::brimelPluginId);
        ASSERT_TRUE (clapSide.init());
        const auto* bytes = static_cast<const uint8_t*> (session.getData());
        ASSERT_TRUE (clapSide.loadState ({bytes, bytes + session.getSize()}));
        const auto fromClap = clapSide.saveState();
        EXPECT_EQ (identityIn (fromClap.data(), fromClap.size()), expected) << "CLAP";
    }
}

} // namespace
