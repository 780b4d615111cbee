// The whole audio path against outputs recorded from an earlier, slower build of the same model:
// every oversampling factor and the zero-latency mode, several settings and both channel layouts.
// Rewrites of the DSP for speed must keep every recorded sample within 1e-6.
//
// To record anew (only when the sound is meant to change), run this program with
// BRIMEL_RECORD_OUTPUTS=1; it rewrites the fixture in the source tree instead of comparing.
#include "engine/BrimelProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
constexpr int runLength = 9600;   // 0.2 s: attack, a burst and the start of the release
constexpr int recordedStride = 8; // every eighth output sample goes into the fixture
constexpr float tolerance = 1.0e-6f;

struct Setting
{
    const char* name;
    std::vector<std::pair<const char*, float>> values; // plain parameter values
    bool mono = false;
};

// The golden ToneStrip settings, the stereo modes, the listening modes and a mono layout. Mix
// stays at 100 % and nothing changes while a run plays.
std::vector<Setting> settings()
{
    return {
        {"defaults", {}},
        {"heavy",
         {{"peakReduction", 80.0f},
          {"mode", 1.0f},
          {"hf", 50.0f},
          {"cell", 2.0f},
          {"memory", 150.0f},
          {"recovery", 2.0f},
          {"headroom", 24.0f},
          {"linkAmt", 50.0f},
          {"scHpf", 100.0f},
          {"catch", 60.0f},
          {"autoGain", 1.0f},
          {"drive", 5.0f}}},
        {"vintage M/S",
         {{"peakReduction", 65.0f},
          {"cell", 0.0f},
          {"stereoMode", 2.0f},
          {"unitSerial", 42.0f},
          {"tolerance", 2.0f},
          {"gain", 55.0f},
          {"headroom", 12.0f},
          {"drive", 10.0f}}},
        {"dual, full catch",
         {{"peakReduction", 85.0f},
          {"stereoMode", 1.0f},
          {"hf", 100.0f},
          {"catch", 100.0f},
          {"scHpf", 120.0f},
          {"recovery", 0.25f},
          {"drive", 2.5f},
          {"outTrim", -3.0f}}},
        {"half link, limit",
         {{"peakReduction", 75.0f},
          {"mode", 1.0f},
          {"linkAmt", 50.0f},
          {"catch", 30.0f},
          {"memory", 200.0f},
          {"autoGain", 1.0f},
          {"cell", 0.0f},
          {"recovery", 4.0f}}},
        {"delta", {{"peakReduction", 80.0f}, {"delta", 1.0f}, {"drive", 6.0f}}},
        {"side-chain listen", {{"peakReduction", 70.0f}, {"scListen", 1.0f}, {"hf", 40.0f}, {"scHpf", 300.0f}}},
        {"mono", {{"peakReduction", 78.0f}, {"catch", 50.0f}, {"drive", 4.0f}, {"hf", 30.0f}}, true},
    };
}

struct Mode
{
    const char* name;
    float os;
    bool zeroLatency;
    bool goldenSettingsOnly;
};

const Mode modes[] = {
    {"1x", 0.0f, false, false}, {"2x", 1.0f, false, false},         {"4x", 2.0f, false, false},
    {"8x", 3.0f, false, false}, {"zero latency", 3.0f, true, true},
};

constexpr size_t goldenSettings = 3;

void set (BrimelProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// Programme-like stereo input: two tones under a swell, a sharp burst and a low rumble.
juce::AudioBuffer<float> programme (int channels)
{
    juce::AudioBuffer<float> audio (channels, runLength);
    constexpr double pi = juce::MathConstants<double>::pi;
    for (int i = 0; i < runLength; ++i)
    {
        const auto t = i / fs;
        const auto swell = 0.25 + 0.5 * 0.5 * (1.0 - std::cos (2.0 * pi * 4.0 * t));
        const auto burst = (i >= 5000 && i < 5600) ? 0.9 : 0.0;
        const auto rumble = 0.2 * std::sin (2.0 * pi * 45.0 * t);
        audio.setSample (
            0, i,
            (float) (swell * std::sin (2.0 * pi * 220.0 * t) + burst * std::sin (2.0 * pi * 3100.0 * t) + rumble));
        if (channels > 1)
            audio.setSample (1, i,
                             (float) (0.7 * swell * std::sin (2.0 * pi * 330.0 * t + 0.3) + 0.5 * burst - rumble));
    }
    return audio;
}

// Host blocks of uneven lengths, so odd chunk ends and single samples run through every path.
std::vector<float> render (const Setting& setting, const Mode& mode)
{
    BrimelProcessor processor;
    if (setting.mono)
    {
        EXPECT_TRUE (processor.setBusesLayout ({{juce::AudioChannelSet::mono()}, {juce::AudioChannelSet::mono()}}));
    }

    set (processor, "unitSerial", 1.0f);
    set (processor, "os", mode.os);
    set (processor, "tracking", mode.zeroLatency ? 1.0f : 0.0f);
    for (const auto& [id, value] : setting.values)
        set (processor, id, value);
    processor.prepareToPlay (fs, 512);

    auto audio = programme (setting.mono ? 1 : 2);
    juce::MidiBuffer midi;
    const int sizes[] = {512, 97, 300, 1, 511};
    for (int start = 0, k = 0; start < runLength; k = (k + 1) % 5)
    {
        const auto length = juce::jmin (sizes[k], runLength - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
        processor.processBlock (block, midi);
        start += length;
    }

    std::vector<float> recorded;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < runLength; i += recordedStride)
            recorded.push_back (audio.getSample (c, i));
    return recorded;
}

juce::File fixture()
{
    return juce::File (BRIMEL_RECORDED_OUTPUTS);
}

// Every case's samples, one after the other, as little-endian 32-bit floats.
std::vector<float> readFixture()
{
    juce::MemoryBlock data;
    fixture().loadFileAsData (data);
    std::vector<float> values (data.getSize() / sizeof (float));
    std::memcpy (values.data(), data.getData(), values.size() * sizeof (float));
    return values;
}

TEST (RecordedOutputs, EveryFactorAndZeroLatencyStayWithinAMillionthOfTheRecording)
{
    const bool recording = std::getenv ("BRIMEL_RECORD_OUTPUTS") != nullptr;
    const auto expected = recording ? std::vector<float>() : readFixture();
    std::vector<float> rendered;
    size_t position = 0;
    float largestDifference = 0.0f;

    const auto cases = settings();
    for (const auto& mode : modes)
    {
        for (size_t s = 0; s < (mode.goldenSettingsOnly ? goldenSettings : cases.size()); ++s)
        {
            SCOPED_TRACE (std::string (mode.name) + ", " + cases[s].name);
            const auto got = render (cases[s], mode);
            rendered.insert (rendered.end(), got.begin(), got.end());
            if (recording)
                continue;

            ASSERT_LE (position + got.size(), expected.size()) << "the fixture is shorter than the case table";
            float worst = 0.0f;
            size_t worstIndex = 0;
            for (size_t k = 0; k < got.size(); ++k)
            {
                const auto difference = std::abs (got[k] - expected[position + k]);
                if (!(difference <= worst)) // NaN counts as the worst
                {
                    worst = difference;
                    worstIndex = k;
                }
            }
            largestDifference = std::max (largestDifference, worst);
            EXPECT_LE (worst, tolerance) << "recorded sample " << worstIndex << ": got " << got[worstIndex]
                                         << ", recorded " << expected[position + worstIndex];
            position += got.size();
        }
    }

    if (recording)
    {
        ASSERT_TRUE (fixture().replaceWithData (rendered.data(), rendered.size() * sizeof (float)));
        GTEST_SKIP() << "recorded " << rendered.size() << " samples into " << fixture().getFullPathName();
    }
    EXPECT_EQ (position, expected.size()) << "the fixture is longer than the case table";
    // Zero means the recording is reproduced bit for bit.
    std::cout << "largest difference from the recording: " << largestDifference << std::endl;
}
} // namespace
