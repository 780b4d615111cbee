// Cost of the DSP core per stereo sample at the rate it runs at, for typical and worst-case
// settings and for the silence that follows a loud passage (where denormals would appear).
#include "engine/dsp/SettingsBuilder.h"
#include "engine/dsp/ToneStrip.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct Setup
{
    brimel::ControlValues values;
    float drive = 0.0f;
    bool midSide = false;
};

Setup typical()
{
    return {};
}

Setup worstCase()
{
    Setup s;
    s.values.peakReduction = 80.0f;
    s.values.catchAmount = 100.0f;
    s.values.autoGain = 1.0f;
    s.values.scHpf = 120.0f;
    s.values.hf = 60.0f;
    s.values.stereoMode = 2.0f;
    s.values.linkAmt = 50.0f;
    s.values.unitSerial = 42.0f;
    s.values.tolerance = 2.0f;
    s.drive = 10.0f;
    s.midSide = true;
    return s;
}

std::vector<float> tone (double frequency, double amplitude, int samples)
{
    std::vector<float> out ((size_t) samples);
    for (int i = 0; i < samples; ++i)
        out[(size_t) i] = (float) (amplitude * std::sin (2.0 * 3.14159265358979 * frequency * i / rate));
    return out;
}

void prepareStrip (brimel::ToneStrip& strip, const Setup& setup)
{
    strip.prepare (rate, brimel::makeCompressorSettings (setup.values), setup.values.headroom, setup.drive);
    strip.midSide = setup.midSide;
}

// Runs blocks the way the processor does: settings and colour refreshed per block.
void runBlocks (benchmark::State& state, brimel::ToneStrip& strip, const Setup& setup, const std::vector<float>& left,
                const std::vector<float>& right)
{
    std::vector<float> l ((size_t) blockSize), r ((size_t) blockSize);
    const auto settings = brimel::makeCompressorSettings (setup.values);
    size_t position = 0;

    for (auto _ : state)
    {
        std::copy_n (left.begin() + (long) position, blockSize, l.begin());
        std::copy_n (right.begin() + (long) position, blockSize, r.begin());
        position = (position + blockSize) % (left.size() - blockSize);

        strip.compressor.pending = settings;
        strip.setColour (setup.values.headroom, setup.drive);
        float* channels[] = {l.data(), r.data()};
        strip.process (channels, 2, blockSize);
        benchmark::DoNotOptimize (l.data());
    }

    // Seconds per stereo sample, printed with an SI prefix (n for nanoseconds).
    state.counters["per_stereo_sample"] =
        benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void programme (benchmark::State& state, Setup setup)
{
    juce::ScopedNoDenormals noDenormals;
    brimel::ToneStrip strip;
    prepareStrip (strip, setup);
    runBlocks (state, strip, setup, tone (220.0, 0.5, 48000), tone (330.0, 0.4, 48000));
}

// A loud second, then silence: every decaying state heads for the denormal range.
void silenceAfterLoud (benchmark::State& state, bool flushToZero)
{
    std::unique_ptr<juce::ScopedNoDenormals> noDenormals;
    if (flushToZero)
        noDenormals = std::make_unique<juce::ScopedNoDenormals>();

    const auto setup = worstCase();
    brimel::ToneStrip strip;
    prepareStrip (strip, setup);

    auto loudL = tone (100.0, 0.9, 48000), loudR = tone (150.0, 0.9, 48000);
    float* channels[] = {loudL.data(), loudR.data()};
    strip.process (channels, 2, 48000);

    // A minute of silence takes the fast states to their smallest values.
    std::vector<float> silence ((size_t) (rate * 60), 0.0f), silenceR = silence;
    channels[0] = silence.data();
    channels[1] = silenceR.data();
    strip.process (channels, 2, (int) silence.size());

    std::vector<float> zeros (48000 + blockSize, 0.0f);
    runBlocks (state, strip, setup, zeros, zeros);
}
} // namespace

BENCHMARK_CAPTURE (programme, typical, typical());
BENCHMARK_CAPTURE (programme, worst_case, worstCase());
BENCHMARK_CAPTURE (silenceAfterLoud, flush_to_zero, true);
BENCHMARK_CAPTURE (silenceAfterLoud, without_flush_to_zero, false);

BENCHMARK_MAIN();
