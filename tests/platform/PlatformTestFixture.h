#pragma once

#include "engine/BrimelProcessor.h"
#include "platform/Clock.h"
#include "tests/platform/PlatformProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace keldor::test
{

/** Runs the message loop until `done` holds (or a deadline that only guards against a hang
    passes); returns `done()`. */
template <typename Condition>
bool runMessagesUntil (Condition done)
{
    for (int turn = 0; turn < 1000 && !done(); ++turn)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return done();
}

/** A prepared processor at 48 kHz in blocks of 512 on a clock that only moves when told to,
    so that "audio is running" is decided by the test, not by the machine's speed. */
class PlatformTest : public ::testing::Test
{
public:
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;
    static constexpr double blockDurationMs = blockSize * 1000.0 / rate;

    PlatformTest()
    {
        now = 1.0e6;
        setClockForTesting (&fakeClock);
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
    }

    ~PlatformTest() override { setClockForTesting (nullptr); }

    static void advanceMs (double ms) { now = now.load() + ms; }

    /** One block of a constant signal through the processor; returns its last output sample. */
    float audioBlock()
    {
        juce::AudioBuffer<float> audio (2, blockSize);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (audio.getWritePointer (c), 0.5f, blockSize);
        juce::MidiBuffer midi;
        processor.processBlock (audio, midi);
        advanceMs (blockDurationMs);
        return audio.getSample (0, blockSize - 1);
    }

    /** A parameter's value in its own units, rounded to 1e-4 so that values which went through
        the normalised range compare equal to what was asked for. */
    float value (const char* id)
    {
        const auto v = processor.parameters.getParameter (id)->convertFrom0to1 (normalised (id));
        return std::round (v * 1.0e4f) / 1.0e4f;
    }
    float normalised (const char* id) { return processor.parameters.getParameter (id)->getValue(); }

    void setValue (const char* id, float valueInUnits)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (valueInUnits));
    }

    static Platform::Target target (const juce::String& name,
                                    std::initializer_list<juce::NamedValueSet::NamedValue> values,
                                    int bank = PresetBank::user)
    {
        Platform::Target t;
        t.name = name;
        t.bank = bank;
        for (const auto& v : values)
            t.values.set (v.name, v.value);
        return t;
    }

    BrimelProcessor processor;
    Platform& platform{processor.platform};
    PlatformProbe probe{processor.platform};

private:
    static inline std::atomic<double> now{0.0};
    static double fakeClock() { return now.load(); }
};

} // namespace keldor::test
