// The whole DSP core: robustness against corrupt input and a golden-output regression.
#include "DspTestSignals.h"
#include "engine/dsp/SettingsBuilder.h"
#include "engine/dsp/ToneStrip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

namespace
{
using namespace brimel;
using brimel::test::pi;

// One rate for all tests here; fillProgramme uses it to turn sample index into seconds.
constexpr double fs = 48000.0;

// A programme-like stereo test signal: two tones under a slow swell, with a sharp burst.
void fillProgramme (std::vector<float>& l, std::vector<float>& r, int samples)
{
    l.resize ((size_t) samples);
    r.resize ((size_t) samples);
    for (int i = 0; i < samples; ++i)
    {
        const auto t = i / fs;
        // 0.2 + 0.3 (1 - cos) swings the level between 0.2 and 0.8 with a period of 1 / 0.75,
        // about 1.33 s.
        const auto swell = 0.2 + 0.6 * 0.5 * (1.0 - std::cos (2.0 * pi * 0.75 * t));
        // Samples 30000 to 31199: 1200 samples, 25 ms at 48 kHz, roughly 0.63 s in.
        const auto burst = (i >= 30000 && i < 31200) ? 0.9 : 0.0;
        l[(size_t) i] = (float) (swell * std::sin (2.0 * pi * 220.0 * t) + burst * std::sin (2.0 * pi * 3100.0 * t));
        // The right channel gets a different tone and phase at 0.7 of the swell, and its burst is
        // a flat 0.5 step, not a tone.
        r[(size_t) i] = (float) (0.7 * swell * std::sin (2.0 * pi * 330.0 * t + 0.3) + 0.5 * burst);
    }
}

// One regression case: a name for traces, the control values, the drive passed to prepare and
// setColour, and the mid/side switch.
struct StripCase
{
    const char* name;
    ControlValues values;
    float drive;
    bool midSide;
};

// The order here is the row order of the golden table.
std::vector<StripCase> stripCases()
{
    StripCase defaults{"defaults", {}, 0.0f, false};

    StripCase heavy{"heavy", {}, 5.0f, false};
    heavy.values.peakReduction = 80.0f;
    heavy.values.mode = 1.0f;
    heavy.values.hf = 50.0f;
    heavy.values.cell = 2.0f;
    heavy.values.memory = 150.0f;
    heavy.values.recovery = 2.0f;
    heavy.values.headroom = 24.0f;
    heavy.values.linkAmt = 50.0f;
    heavy.values.scHpf = 100.0f;
    heavy.values.catchAmount = 60.0f;
    heavy.values.autoGain = 1.0f;

    StripCase vintage{"vintage M/S", {}, 10.0f, true};
    vintage.values.peakReduction = 65.0f;
    vintage.values.cell = 0.0f;
    vintage.values.stereoMode = 2.0f;
    vintage.values.unitSerial = 42.0f;
    vintage.values.tolerance = 2.0f;
    vintage.values.gain = 55.0f;
    vintage.values.headroom = 12.0f;

    return {defaults, heavy, vintage};
}

// RMS of each channel over four quarters of a second, and the final gain-reduction meter.
std::vector<double> fingerprint (const StripCase& c)
{
    ToneStrip strip;
    const auto settings = makeCompressorSettings (c.values);
    strip.prepare (fs, settings, c.values.headroom, c.drive);
    strip.midSide = c.midSide;

    std::vector<float> l, r;
    fillProgramme (l, r, 48000);
    // 100 blocks of 480 samples (10 ms each); before each one the settings are handed over again
    // through compressor.pending and the colour set, as in block-by-block running.
    for (int start = 0; start < 48000; start += 480)
    {
        float* channels[] = {l.data() + start, r.data() + start};
        strip.compressor.pending = settings;
        strip.setColour (c.values.headroom, c.drive);
        strip.process (channels, 2, 480);
    }

    // Ten values: left and right RMS for each 12000-sample quarter, then the gain-reduction meter
    // and the first cell's memory charge, matching each golden row.
    std::vector<double> result;
    for (int quarter = 0; quarter < 4; ++quarter)
    {
        result.push_back (brimel::test::rms (l.data() + quarter * 12000, 12000));
        result.push_back (brimel::test::rms (r.data() + quarter * 12000, 12000));
    }
    result.push_back (strip.compressor.meterGrDb);
    result.push_back (strip.compressor.cells[0].memoryCharge);
    return result;
}

TEST (ToneStrip, GoldenOutputAtFortyEightKilohertz)
{
    // Recorded from this model; libm may differ in the last bits across platforms, hence the tolerance.
    const std::vector<std::vector<double>> golden = {
        {0.148405371, 0.106638546, 0.184381892, 0.143185811, 0.191559704, 0.156994912, 0.180660425, 0.143139826,
         5.39447307, 0.0627462265},
        {0.0333383108, 0.0279550497, 0.0524795849, 0.0445954838, 0.0720069146, 0.0621907535, 0.0892535274, 0.0757153589,
         21.7854101, 0.117501033},
        {0.330971157, 0.230070132, 0.456794105, 0.314414677, 0.489078023, 0.332044348, 0.436518992, 0.300387463,
         5.14075225, 0.0636461646},
    };

    const auto cases = stripCases();
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (cases[i].name);
        const auto got = fingerprint (cases[i]);
        // With BRIMEL_PRINT_GOLDEN set, the values print in the table's own layout and nothing is
        // checked.
        if (std::getenv ("BRIMEL_PRINT_GOLDEN") != nullptr)
        {
            std::printf ("{ ");
            for (auto v : got)
                std::printf ("%.9g, ", v);
            std::printf ("},\n");
            continue;
        }
        ASSERT_EQ (got.size(), golden[i].size());
        for (size_t k = 0; k < got.size(); ++k)
            EXPECT_NEAR (got[k], golden[i][k], 1e-6 + 1e-5 * std::abs (golden[i][k])) << k;
    }
}

TEST (ToneStrip, CorruptInputNeverPoisonsTheState)
{
    // Non-finite samples count as silence; absurd finite ones are bounded (+60 dBFS) and then
    // compress as hard as such a level would, so only the non-finite ones must recover quickly.
    const float corrupt[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 3.0e38f};

    for (auto bad : corrupt)
    {
        const bool finite = std::isfinite (bad);
        SCOPED_TRACE (bad);
        for (const auto& c : stripCases())
        {
            SCOPED_TRACE (c.name);
            ToneStrip strip;
            const auto settings = makeCompressorSettings (c.values);
            strip.prepare (fs, settings, c.values.headroom, c.drive);
            strip.midSide = c.midSide;

            // The left channel holds the bad value for a whole block while the right carries an
            // ordinary 0.25.
            std::vector<float> l (480, bad), r (480, 0.25f);
            float* channels[] = {l.data(), r.data()};
            strip.process (channels, 2, 480);

            // Once finite input returns, the output is finite and, soon, ordinary again.
            for (int block = 0; block < 200; ++block)
            {
                // A fresh 0.3 sine each block, 200 blocks or 2 s in all.
                auto a = brimel::test::sine (440.0, 0.3, fs, 480), b = a;
                float* next[] = {a.data(), b.data()};
                strip.process (next, 2, 480);
                for (size_t i = 0; i < a.size(); ++i)
                    ASSERT_TRUE (std::isfinite (a[i]) && std::isfinite (b[i])) << block << ":" << i;
                // The level check is for non-finite input only; 3e38 is bounded and compresses
                // hard, so it may still hold the output down. A 0.3 sine has an RMS of about 0.21,
                // so 0.01 only rules out a muted strip.
                if (block == 199 && !finite)
                {
                    EXPECT_GT (brimel::test::rms (a.data(), 480), 0.01);
                }
            }
            // The meter and the first cell's memory charge must stay finite as well as the audio.
            EXPECT_TRUE (std::isfinite (strip.compressor.meterGrDb));
            EXPECT_TRUE (std::isfinite (strip.compressor.cells[0].memoryCharge));
        }
    }
}

TEST (ToneStrip, SilenceAfterLoudDecaysToSilence)
{
    ToneStrip strip;
    strip.prepare (fs, makeCompressorSettings ({}), 18.0, 0.0);
    // One second of a loud 100 Hz tone to charge the compressor before 10 s of silence.
    auto loud = brimel::test::sine (100.0, 0.9, fs, 48000);
    float* channels[] = {loud.data()};
    strip.process (channels, 1, 48000);

    std::vector<float> silence (10 * 48000, 0.0f);
    channels[0] = silence.data();
    strip.process (channels, 1, (int) silence.size());
    // The last output sample must fall below 1e-6 and the first cell's slow state must stay
    // finite.
    EXPECT_LT (std::abs (silence.back()), 1e-6f);
    EXPECT_TRUE (std::isfinite (strip.compressor.cells[0].slow));
}
} // namespace
