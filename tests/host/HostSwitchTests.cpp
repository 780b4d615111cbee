// Switches changed while a sine plays, through the loaded CLAP module, whose wrapper splits a
// block at every parameter event so that a change lands on its own sample: none of them may
// click, and once a change has settled the output is what the new setting always gives.
#include "ClapHost.h"
#include "helpers/HostedPlugin.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <iostream>

namespace
{
namespace clap = brimel::test::clap;

constexpr double rate = 48000.0;
constexpr double toneHz = 220.0;
constexpr int blockSize = 512;

// CLAP carries stepped parameters in their own units and continuous ones normalised; the
// continuous ones used here have linear ranges.
double clapValue (const char* id, double plain)
{
    const struct
    {
        const char* id;
        double low, high;
    } continuous[] = {{"peakReduction", 0, 100}, {"headroom", 12, 24}, {"drive", 0, 10}, {"mix", 0, 100}};

    for (const auto& range : continuous)
        if (std::string (id) == range.id)
            return (plain - range.low) / (range.high - range.low);
    return plain;
}

void addChange (clap::EventList& events, uint32_t time, const char* id, double plain)
{
    events.addParamValue (time, (clap_id) brimel::test::parameterNumberFor (id), clapValue (id, plain));
}

struct Change
{
    const char* id;
    double from, to;
    int osIndex;
};

// What clicked: each change both ways, at the factors where it was heard.
const Change changes[] = {
    {"delta", 0, 1, 0},
    {"delta", 1, 0, 0},
    {"delta", 0, 1, 1},
    {"delta", 1, 0, 1},
    {"delta", 0, 1, 3},
    {"delta", 1, 0, 3},
    {"headroom", 12, 24, 1},
    {"headroom", 24, 12, 1},
    {"headroom", 12, 24, 0},
    {"scListen", 0, 1, 1},
    {"scListen", 1, 0, 1},
    {"scListen", 0, 1, 3},
    {"scListen", 1, 0, 3},
    {"stereoMode", 0, 2, 1},
    {"stereoMode", 2, 0, 1},
    {"stereoMode", 1, 2, 0},
    {"drive", 0, 10, 1},
    {"drive", 10, 0, 1},
    {"drive", 0, 10, 3},
    // Moves that were already smooth and must stay so: Mix to and from 0, and bypass.
    {"mix", 100, 0, 1},
    {"mix", 0, 100, 1},
    {"mix", 0, 50, 3},
    {"mix", 50, 0, 3},
    {"bypass", 0, 1, 1},
    {"bypass", 1, 0, 2},
};

std::string describe (const Change& change)
{
    return std::string (change.id) + " " + juce::String (change.from).toStdString() + " -> " +
           juce::String (change.to).toStdString() + " at " + std::to_string (1 << change.osIndex) + "x";
}

// The first sample at or after `from` where the left input sine peaks.
int peakAtOrAfter (int from)
{
    const auto period = rate / toneHz;
    const auto k = std::ceil ((from - 0.25 * period) / period);
    return (int) std::lround ((k + 0.25) * period);
}

struct Run
{
    std::vector<std::vector<float>> input, output;
    int changeAt = 0;
};

// Plays a stereo sine, changes one setting at a peak of the left channel (at the start of a
// block, or at that sample inside a block) and keeps playing for a second.
Run play (const Change& change, bool insideBlock, float peakReduction, double amplitude, bool switchAtAll = true)
{
    clap::ClapModule module (BRIMEL_CLAP_PATH);
    Run run;
    if (!module.isLoaded())
        return run;

    clap::HostedClap plugin (module, clap::brimelPluginId);
    if (!plugin.init())
        return run;

    clap::EventList setup;
    addChange (setup, 0, "unitSerial", 1.0);
    addChange (setup, 0, "peakReduction", peakReduction);
    addChange (setup, 0, "os", change.osIndex);
    addChange (setup, 0, change.id, switchAtAll ? change.from : change.to);
    plugin.flush (setup);
    if (!plugin.activate (rate, 1, blockSize))
        return run;

    run.changeAt = peakAtOrAfter (24000); // half a second in, 502 samples into a block of 512

    const int total = run.changeAt + (int) rate;
    run.input.assign (2, std::vector<float> ((size_t) total));
    for (int i = 0; i < total; ++i)
    {
        const auto phase = 2.0 * juce::MathConstants<double>::pi * toneHz * i / rate;
        run.input[0][(size_t) i] = (float) (amplitude * std::sin (phase));
        run.input[1][(size_t) i] = (float) (0.7 * amplitude * std::sin (phase + 0.7));
    }
    run.output = run.input;

    // Blocks of 512; for a change at a block start, the block before it ends at the change.
    for (int start = 0; start < total;)
    {
        auto length = std::min (blockSize, total - start);
        if (!insideBlock && start < run.changeAt)
            length = std::min (length, run.changeAt - start);

        clap::EventList events;
        if (switchAtAll && run.changeAt >= start && run.changeAt < start + length)
            addChange (events, (uint32_t) (run.changeAt - start), change.id, change.to);

        std::vector<float*> channels{run.output[0].data() + start, run.output[1].data() + start};
        plugin.process (channels, channels, (uint32_t) length, &events);
        start += length;
    }

    plugin.deactivate();
    return run;
}

float largestStep (const std::vector<float>& audio, int from, int to)
{
    float largest = 0.0f;
    for (int i = std::max (from, 1); i < to; ++i)
        largest = std::max (largest, std::abs (audio[(size_t) i] - audio[(size_t) i - 1]));
    return largest;
}

TEST (HostSwitches, NoChangeStepsMoreThanTwoAndAHalfTimesTheSineItself)
{
    // A loud sine through the idle compressor drives the colour stages hard; a moderate one at
    // the default peak reduction keeps the compressor working.
    const struct
    {
        float peakReduction;
        double amplitude;
    } levels[] = {{0.0f, 0.9}, {44.0f, 0.5}};

    std::cout << "change                          timing        PR  step ratio (left, right)\n";
    for (const auto& level : levels)
        for (const auto& change : changes)
            for (const bool insideBlock : {false, true})
            {
                SCOPED_TRACE (describe (change) + (insideBlock ? ", inside a block" : ", at a block start") +
                              ", peak reduction " + std::to_string ((int) level.peakReduction));
                const auto run = play (change, insideBlock, level.peakReduction, level.amplitude);
                ASSERT_FALSE (run.output.empty());

                float ratios[2] = {};
                for (size_t c = 0; c < 2; ++c)
                {
                    // The signal's own steps, settled before the change and long after it.
                    const auto& out = run.output[c];
                    const auto own = std::max (largestStep (out, run.changeAt - 9600, run.changeAt - 50),
                                               largestStep (out, (int) out.size() - 9600, (int) out.size()));
                    ASSERT_GT (own, 1.0e-4f);
                    ratios[c] = largestStep (out, run.changeAt - 50, (int) out.size()) / own;
                }

                std::cout << std::left << std::setw (32) << describe (change)
                          << (insideBlock ? "inside block  " : "block start   ") << std::setw (4)
                          << (int) level.peakReduction << std::fixed << std::setprecision (2) << ratios[0] << "  "
                          << ratios[1] << std::endl;
                EXPECT_LT (ratios[0], 2.5f);
                EXPECT_LT (ratios[1], 2.5f);
            }
}

TEST (HostSwitches, SettledOutputIsWhatTheNewSettingAlwaysGives)
{
    // With the compressor idle the only memory is the colour stages', which forget within a
    // second; then the switched instance must match one that had the new setting all along.
    for (const auto& change : changes)
    {
        SCOPED_TRACE (describe (change));
        const auto switched = play (change, true, 0.0f, 0.5);
        const auto reference = play (change, true, 0.0f, 0.5, false);
        ASSERT_FALSE (switched.output.empty());
        ASSERT_FALSE (reference.output.empty());

        float largest = 0.0f;
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = switched.output[c].size() - 4800; i < switched.output[c].size(); ++i)
                largest = std::max (largest, std::abs (switched.output[c][i] - reference.output[c][i]));
        EXPECT_LT (largest, 1.0e-4f);
    }
}
} // namespace
