// Saving while a chosen preset is still fading in, with audio running on a thread of its own:
// the save reads which preset is current, and its values, only after the change has landed.
#include "engine/BrimelProcessor.h"
#include "helpers/ResultAssertions.h"
#include "platform/PresetLibrary.h"
#include "tests/platform/PlatformProbe.h"
#include "tests/platform/PresetTestHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
namespace presets = keldor::presets;
using keldor::Platform;
using keldor::PresetBank;

constexpr double rate = 48000.0;
constexpr int blockSize = 256;

/** A host's audio thread calling the processor about as often as real time does. */
class RunningAudio
{
public:
    explicit RunningAudio (BrimelProcessor& p)
        : processor (p)
    {
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        thread = std::thread ([this] { run(); });
        while (blocks.load() < 4)
            std::this_thread::yield();
    }

    ~RunningAudio()
    {
        running = false;
        thread.join();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        while (running)
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (audio.getWritePointer (c), 0.25f, blockSize);
            processor.processBlock (audio, midi);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    BrimelProcessor& processor;
    std::atomic<bool> running{true};
    std::atomic<int> blocks{0};
    std::thread thread;
};

void writeUser (const juce::String& name, double gain, double peakReduction)
{
    presets::PresetRecord record;
    record.name = name;
    record.meta.category = "Mine";
    record.values.set ("gain", gain);
    record.values.set ("peakReduction", peakReduction);
    ASSERT_TRUE (brimel::test::succeeded (presets::write (presets::userFile (name), record)));
}

double stored (const juce::String& name, const char* id)
{
    const auto record = presets::read (presets::userFile (name));
    return record.has_value() ? (double) record->values[id] : -1.0;
}

float valueOf (BrimelProcessor& processor, const char* id)
{
    auto* parameter = processor.parameters.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

/** Runs the message loop until a condition holds (a generous deadline only guards a failure). */
template <typename Condition>
bool waitFor (Condition condition)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 10000.0;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
    return true;
}

TEST (PresetSaveDuringFade, TheSaveWritesThePresetTheUserChoseWithItsValues)
{
    struct Case
    {
        const char* description;
        bool chooseUserPreset; // else a factory preset
        int expectedResult;
    };
    const Case cases[] = {
        {"another user preset: saved over that preset", true, presets::saved},
        {"a factory preset: no user file to save over, the form opens", false, presets::illegalName},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        testing_helpers::PresetTestHome home;
        ASSERT_TRUE (brimel::test::succeeded (presets::userFolder().createDirectory())) << "the preset folder";
        writeUser ("Alpha", 30.0, 20.0);
        writeUser ("Beta", 70.0, 80.0);

        BrimelProcessor processor;
        auto& platform = processor.platform;
        keldor::PlatformProbe probe{platform};
        RunningAudio audio (processor);

        ASSERT_TRUE (platform.loadUserPreset ("Alpha"));
        ASSERT_TRUE (
            waitFor ([&] { return !probe.fadePending() && std::abs (valueOf (processor, "gain") - 30.0f) < 1.0e-3f; }));

        // Chosen while audio runs: the change waits for the fade.
        if (c.chooseUserPreset)
            ASSERT_TRUE (platform.loadUserPreset ("Beta"));
        else
            ASSERT_TRUE (platform.loadFactory (1, false));
        ASSERT_TRUE (probe.fadePending());
        ASSERT_EQ (platform.currentPresetName(), "Alpha") << "the fade has not ended yet";

        // Save at once, before the fade ends.
        EXPECT_EQ (platform.saveOverUserPreset(), c.expectedResult);

        EXPECT_EQ (stored ("Alpha", "gain"), 30.0) << "the previous preset keeps its own values";
        EXPECT_EQ (stored ("Alpha", "peakReduction"), 20.0);
        EXPECT_EQ (stored ("Beta", "gain"), 70.0);
        EXPECT_EQ (stored ("Beta", "peakReduction"), 80.0);
        EXPECT_NE (platform.currentPresetName(), "Alpha");

        // The save-as form is filled in after the change, too.
        EXPECT_EQ (platform.presetForSave().name, c.chooseUserPreset ? "Beta" : platform.currentPresetName());
        EXPECT_FLOAT_EQ ((float) platform.presetForSave().values["gain"], valueOf (processor, "gain"));
    }
}

} // namespace
