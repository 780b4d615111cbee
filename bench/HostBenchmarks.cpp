// The full processBlock as a host calls it, per stereo host sample at 48 kHz and block 512:
// BRIMEL at each oversampling factor, and a peer compressor module for comparison, both
// loaded as VST3 through the same JUCE host in one run.
#include "helpers/HostedPlugin.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>
#include <string>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

using brimel::test::setNormalised;

void run (benchmark::State& state, juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> source (2, 48000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample (c, i, 0.5f * (float) std::sin (i * 0.02 * (c + 1)));

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, source, c, position, blockSize);
        position = (position + blockSize) % (source.getNumSamples() - blockSize);
        plugin.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    // Seconds per stereo sample (printed with an SI prefix), and audio seconds per CPU second.
    state.counters["per_stereo_sample"] =
        benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] =
        benchmark::Counter (blockSize / rate, benchmark::Counter::kIsIterationInvariantRate);
}

/** BRIMEL at the oversampling factor of the benchmark's argument, compressing, with the dry
    blend given (or the default when none is). */
void runBrimel (benchmark::State& state, std::optional<float> mix, const std::string& label)
{
    auto plugin = brimel::test::loadBrimel (rate, blockSize);
    if (plugin == nullptr)
    {
        state.SkipWithError ("BRIMEL.vst3 did not load");
        return;
    }

    plugin->releaseResources();
    setNormalised (*plugin, "os", (float) state.range (0) / 3.0f);
    setNormalised (*plugin, "peakReduction", 0.7f);
    if (mix.has_value())
        setNormalised (*plugin, "mix", *mix);
    plugin->prepareToPlay (rate, blockSize);
    state.SetLabel (std::to_string (1 << state.range (0)) + "x" + label);
    run (state, *plugin);
    plugin->releaseResources();
}

void brimelProcessBlock (benchmark::State& state)
{
    runBrimel (state, std::nullopt, "");
}

// The same with a parallel blend, where the dry signal runs through its own up and down filters.
void brimelParallelMix (benchmark::State& state)
{
    runBrimel (state, 0.5f, ", mix 50 %");
}

void peerProcessBlock (benchmark::State& state)
{
    auto plugin = brimel::test::loadVst3 (ZAM_VST3_PATH, rate, blockSize);
    if (plugin == nullptr)
    {
        state.SkipWithError ("ZamCompX2.vst3 is not installed");
        return;
    }

    plugin->prepareToPlay (rate, blockSize);
    state.SetLabel ("ZamCompX2");
    run (state, *plugin);
    plugin->releaseResources();
}
} // namespace

BENCHMARK (brimelProcessBlock)->DenseRange (0, 3)->Unit (benchmark::kMicrosecond);
BENCHMARK (brimelParallelMix)->DenseRange (0, 3)->Unit (benchmark::kMicrosecond);
BENCHMARK (peerProcessBlock)->Unit (benchmark::kMicrosecond);
