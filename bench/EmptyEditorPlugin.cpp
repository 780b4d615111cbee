// The editor benchmark's baseline: a plug-in that passes audio through and whose editor is the
// framework's plain editor at BRIMEL's size, filled once with one colour. What it costs in a host
// is what any editor of this framework costs there before it draws anything of its own.

#include "tests/helpers/StubProcessor.h"

namespace
{
class EmptyEditor : public juce::AudioProcessorEditor
{
public:
    explicit EmptyEditor (juce::AudioProcessor& owner)
        : juce::AudioProcessorEditor (owner)
    {
        setOpaque (true);
        setSize (1000, 346);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
};

class EmptyEditorProcessor : public testing_helpers::StubProcessor
{
public:
    EmptyEditorProcessor()
        : StubProcessor (BusesProperties()
                             .withInput ("Input", juce::AudioChannelSet::stereo())
                             .withOutput ("Output", juce::AudioChannelSet::stereo()))
    {
    }

    const juce::String getName() const override { return "EmptyEditor"; }
    juce::AudioProcessorEditor* createEditor() override { return new EmptyEditor (*this); }
    bool hasEditor() const override { return true; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmptyEditorProcessor)
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new EmptyEditorProcessor();
}
