// Every way a value reaches BRIMEL from outside, through the built modules, fed text and numbers
// that name no finite value: the editor's value box typed into with real keys, a host's text entry
// (VST3 and CLAP), host parameter values (VST3) and events (CLAP), and stored state (both). No
// parameter may ever become non-finite, text entry changes nothing, and the next second of audio
// through either module is finite.
#include "ClapInstance.h"
#include "HostedEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

namespace
{
using namespace brimel::test;

// "1e300" is finite text, which the number rule takes (and clamps): it is fed only as a number.
const char* const values[] = {"nan", "-nan", "inf", "-inf", "1e999", "NaN dB", "1e300"};
bool isFiniteText (const juce::String& text)
{
    return text == "1e300";
}

// The parameters whose text is read as a number; the others read names, switch words and digits.
const char* const numberParameters[] = {"gain",  "peakReduction", "hf",    "memory", "recovery", "catch",
                                        "scHpf", "linkAmt",       "drive", "mix",    "outTrim",  "headroom"};

const juce::Point<float> gainKnob{318.0f, 192.0f};

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** Every value one parameter takes, as the host hears it, and the gestures around them. */
struct ValueEar : juce::AudioProcessorListener
{
    explicit ValueEar (int parameterIndex)
        : index (parameterIndex)
    {
    }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float value) override
    {
        if (i == index)
            heard.push_back (value);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { begins += i == index; }

    int index;
    std::vector<float> heard;
    int begins = 0;
};

/** A second of a quarter-scale sine on both channels. */
juce::AudioBuffer<float> secondOfSine()
{
    juce::AudioBuffer<float> audio (2, (int) rate);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (c, i, 0.25f * std::sin (0.03f * (float) i + (float) c));
    return audio;
}

int nonFiniteSamples (const float* const* channels, int numChannels, int numSamples)
{
    int count = 0;
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            count += std::isfinite (channels[c][i]) ? 0 : 1;
    return count;
}

/** Our state with every parameter's stored value replaced by the text. */
juce::MemoryBlock withEveryValue (const juce::MemoryBlock& ours, const juce::String& text)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (ours.getData(), (int) ours.getSize());
    if (xml == nullptr)
        return {};
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        child->setAttribute ("value", text);

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

class HostNonFinite : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "no display";
        vst3 = loadBrimel (rate, blockSize);
        ASSERT_NE (vst3, nullptr);
        ASSERT_NE (clapSide.hosted, nullptr);
        ASSERT_TRUE (clapSide.hosted->activate (rate, 1, blockSize));
    }

    void TearDown() override
    {
        window.reset();
        pumpMessages (20);
    }

    clap::HostedClap& clapHost() { return *clapSide.hosted; }

    clap_param_info_t clapInfo (const char* id)
    {
        for (auto& info : clapHost().parameterInfos())
            if (info.id == (clap_id) parameterNumberFor (id))
                return info;
        ADD_FAILURE() << "no CLAP parameter " << id;
        return {};
    }

    /** Both modules' parameter values, as each module's own state holds them. */
    std::map<juce::String, double> vst3Values() { return savedValues (savedState (*vst3)); }
    std::map<juce::String, double> clapValues()
    {
        const auto bytes = clapHost().saveState();
        return savedValues (juce::MemoryBlock (bytes.data(), bytes.size()));
    }

    void expectEveryParameterFinite()
    {
        // The VST3 side as the plug-in holds it: the JUCE host keeps whatever it sent itself.
        for (const auto& [id, value] : vst3Values())
            EXPECT_TRUE (std::isfinite (value)) << "VST3 " << id << " = " << value;

        for (const auto& [id, value] : clapValues())
            EXPECT_TRUE (std::isfinite (value)) << "CLAP " << id << " = " << value;
        for (auto& info : clapHost().parameterInfos())
            EXPECT_TRUE (std::isfinite (clapHost().parameterValue (info.id))) << "CLAP host view of " << info.name;
    }

    void expectFiniteSecondOfAudio()
    {
        auto viaVst3 = secondOfSine();
        processInBlocks (*vst3, viaVst3, {blockSize});
        EXPECT_EQ (nonFiniteSamples (viaVst3.getArrayOfReadPointers(), 2, viaVst3.getNumSamples()), 0) << "VST3";

        const auto input = secondOfSine();
        std::vector<std::vector<float>> viaClap (2);
        for (int c = 0; c < 2; ++c)
            viaClap[(size_t) c].assign (input.getReadPointer (c), input.getReadPointer (c) + input.getNumSamples());
        clapHost().processInBlocks (viaClap, {blockSize});
        const float* channels[] = {viaClap[0].data(), viaClap[1].data()};
        EXPECT_EQ (nonFiniteSamples (channels, 2, input.getNumSamples()), 0) << "CLAP";
    }

    //==============================================================================
    // The entry points.

    /** Ctrl-click on Gain, the text typed with real keys, Return: the host hears nothing and the
        box closes over the knob as it was. After it, the knob's own text typed the same way is
        heard, which shows that the keys reach the box at all. */
    void valueBox (const juce::String& text)
    {
        auto& gain = hostedParameter (*vst3, "gain");
        const auto centre = window->screenPoint (gainKnob);
        const auto boxArea = knobArea();

        ValueEar ear (gain.getParameterIndex());
        vst3->addListener (&ear);
        typeIntoValueBox (centre, text);
        const bool closed = pumpUntil ([&] { return samePixels (grabScreen (boxArea), knobPicture); }, 20000);
        const auto heardBeforeControl = ear.heard;
        const auto gesturesBeforeControl = ear.begins;

        // The value the box opens with, typed back: a host hears it even though it did not change.
        typeIntoValueBox (centre, gain.getCurrentValueAsText());
        const bool controlHeard = pumpUntil ([&] { return ear.begins > gesturesBeforeControl; }, 20000);
        vst3->removeListener (&ear);
        pumpUntil ([&] { return samePixels (grabScreen (boxArea), knobPicture); }, 20000);

        EXPECT_TRUE (closed) << "the box closes over the knob as it was";
        if (!closed)
            savePng (grabScreen (boxArea), "value-box-after-" + text);
        EXPECT_TRUE (heardBeforeControl.empty()) << "the host heard " << heardBeforeControl.front();
        // A gesture alone is not counted: under load a Ctrl-click's modifier can reach the knob late,
        // as a plain click that begins and ends a gesture without moving the value.
        EXPECT_TRUE (controlHeard) << "typed keys reach the box";
        for (auto value : ear.heard)
            EXPECT_TRUE (std::isfinite (value));
    }

    /** Where the value box opens over Gain, on the screen. */
    juce::Rectangle<int> knobArea() const
    {
        return juce::Rectangle<int> (110, 40).withCentre (window->screenPoint (gainKnob));
    }

    /** Opens the editor, points at Gain and keeps a picture of the knob as it is. */
    void openEditor()
    {
        window = std::make_unique<HostWindow> (*vst3);
        ASSERT_TRUE (window->waitForSize (1000, 346));
        const auto centre = window->screenPoint (gainKnob);
        ASSERT_TRUE (runXdotool ({"mousemove", juce::String (centre.x), juce::String (centre.y)}));

        // Settled: the same picture three times over a few of the panel's repaint periods.
        int sameInARow = 0;
        auto previous = grabScreen (knobArea());
        ASSERT_TRUE (pumpUntil (
            [&]
            {
                pumpMessages (100);
                auto current = grabScreen (knobArea());
                sameInARow = samePixels (current, previous) ? sameInARow + 1 : 0;
                previous = current;
                return sameInARow >= 3;
            },
            20000));
        knobPicture = previous;
        savePng (knobPicture, "value-box-knob");
    }

    void typeIntoValueBox (juce::Point<int> knob, const juce::String& text)
    {
        ASSERT_TRUE (runXdotool ({"mousemove", juce::String (knob.x), juce::String (knob.y), "keydown", "ctrl", "click",
                                  "1", "keyup", "ctrl"}));
        ASSERT_TRUE (window->type (text));
        ASSERT_TRUE (window->key ("Return"));
    }

    /** A host's own text field: it asks the plug-in for the value and sets it. */
    void vst3Text (const juce::String& text)
    {
        for (auto* id : numberParameters)
        {
            auto& parameter = hostedParameter (*vst3, id);
            const auto current = parameter.getValue();
            const auto value = parameter.getValueForText (text);
            EXPECT_EQ (value, current) << id << ": refused text gives the current value";
            if (std::isfinite (value))
                automate (parameter, value);
        }
    }

    void clapText (const juce::String& text)
    {
        for (auto* id : numberParameters)
        {
            double value = 0.25;
            EXPECT_FALSE (clapHost().params->text_to_value (clapHost().plugin, (clap_id) parameterNumberFor (id),
                                                            text.toRawUTF8(), &value))
                << id;
        }
    }

    void vst3Normalised (double number)
    {
        for (auto* parameter : hostParameters (*vst3))
            automate (*parameter, (float) number);
    }

    /** Every parameter on every sample of a second, as one event list per block. */
    void clapEvents (double number)
    {
        clap::EventList events;
        for (uint32_t i = 0; i < (uint32_t) blockSize; ++i)
            for (auto& info : clapHost().parameterInfos())
                events.addParamValue (i, info.id, number);

        auto audio = secondOfSine();
        std::vector<float> left (blockSize), right (blockSize);
        for (int start = 0; start + blockSize <= audio.getNumSamples(); start += blockSize)
            clapHost().process ({audio.getWritePointer (0, start), audio.getWritePointer (1, start)},
                                {left.data(), right.data()}, (uint32_t) blockSize, &events);
    }

    void storedState (const juce::String& text)
    {
        const auto vst3State = withEveryValue (savedState (*vst3), text);
        ASSERT_FALSE (vst3State.isEmpty());
        const auto hosted = asHostedState (vst3State);
        vst3->setStateInformation (hosted.getData(), (int) hosted.getSize());

        const auto saved = clapHost().saveState();
        const auto clapState = withEveryValue (juce::MemoryBlock (saved.data(), saved.size()), text);
        clapHost().loadState (std::vector<uint8_t> ((const uint8_t*) clapState.getData(),
                                                    (const uint8_t*) clapState.getData() + clapState.getSize()));
        pumpMessages (20);
        clapHost().pumpMainThread (20);
    }

    std::unique_ptr<juce::AudioPluginInstance> vst3;
    ClapInstance clapSide;
    std::unique_ptr<HostWindow> window;
    juce::Image knobPicture;
};

TEST_F (HostNonFinite, NoEntryPointLetsANonFiniteValueIn)
{
    struct EntryPoint
    {
        const char* name;
        bool isText;               // text entry, which must change nothing
        const char* setsOnPurpose; // a parameter the entry itself sets afterwards, as a control
        std::function<void (const juce::String&)> enter;
    };

    const auto asNumber = [] (const juce::String& text) { return std::strtod (text.toRawUTF8(), nullptr); };
    const EntryPoint entryPoints[] = {
        {"value box", true, "gain", [this] (const juce::String& text) { valueBox (text); }},
        {"VST3 text", true, nullptr, [this] (const juce::String& text) { vst3Text (text); }},
        {"CLAP text_to_value", true, nullptr, [this] (const juce::String& text) { clapText (text); }},
        {"VST3 normalised value", false, nullptr, [&] (const juce::String& text) { vst3Normalised (asNumber (text)); }},
        {"CLAP parameter events", false, nullptr, [&] (const juce::String& text) { clapEvents (asNumber (text)); }},
        {"stored state", false, nullptr, [this] (const juce::String& text) { storedState (text); }},
    };

    openEditor();
    ASSERT_FALSE (HasFatalFailure());
    for (const auto& entry : entryPoints)
        for (const juce::String text : values)
        {
            if (entry.isText && isFiniteText (text))
                continue;
            SCOPED_TRACE (juce::String (entry.name) + " <- \"" + text + "\"");

            auto vst3Before = vst3Values();
            const auto clapBefore = clapValues();
            entry.enter (text);

            expectEveryParameterFinite();
            if (entry.isText)
            {
                auto vst3After = vst3Values();
                if (entry.setsOnPurpose != nullptr)
                {
                    vst3Before.erase (entry.setsOnPurpose);
                    vst3After.erase (entry.setsOnPurpose);
                }
                EXPECT_EQ (vst3After, vst3Before) << "text entry changes nothing";
                EXPECT_EQ (clapValues(), clapBefore) << "text entry changes nothing";
            }
            expectFiniteSecondOfAudio();
        }
}

} // namespace
