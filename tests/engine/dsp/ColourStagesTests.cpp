// The colour stages: saturation and shaper curves, their harmonics, the low-pass and the strip.
#include "DspTestSignals.h"
#include "engine/dsp/ColourStages.h"
#include "engine/dsp/ToneStrip.h"

#include <gtest/gtest.h>

namespace
{
using namespace brimel;
using brimel::test::pi;

// With a split coefficient of 1 the low band is the input itself, and a fresh DC blocker
// passes its first sample: one call shows the saturation curve.
double saturationCurve (double drive, double x)
{
    SaturationStage stage;
    stage.splitCoef = 1.0;
    stage.drive = drive;
    return applyLowBandSaturation (stage, x);
}

TEST (ColourStages, LowBandSaturationCurve)
{
    const struct
    {
        double drive, x, y;
    } cases[] = {
        {0.55, 0.1, 0.0999104606558757},
        {0.55, 0.5, 0.48907177854546274},
        {0.55, 1.0, 0.9185802001850449},
        {0.55, 2.0, 1.4890472420163632},
        {0.55, 5.0, 1.8178829717291254},
        {0.55, 6.0, 1.0 / 0.55},
        {0.55, -6.0, -1.0 / 0.55},
        {0.75, 0.1, 0.09983364524849242},
        {0.75, 1.0, 0.8596491228070176},
        {0.75, 2.0, 1.2380952380952381},
        {0.75, 4.0, 1.0 / 0.75},
        {0.75, -4.0001, -1.0 / 0.75},
        {0.0, 7.0, 7.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.drive) + " " + std::to_string (c.x));
        EXPECT_NEAR (saturationCurve (c.drive, c.x), c.y, 1e-12);
    }

    // The approximation meets its limit at +-3 without a step.
    EXPECT_NEAR (saturationCurve (0.75, 3.0 / 0.75 - 1e-9), 1.0 / 0.75, 1e-8);
}

TEST (ColourStages, LowBandSaturationLeavesHighFrequenciesAndRemovesDc)
{
    const double fs = 48000.0;
    ColourChannel channel;
    prepareOutputStage (channel, fs);

    // A loud 5 kHz tone sits far above the 90 Hz split: it passes nearly untouched.
    std::vector<double> out;
    for (int i = 0; i < 48000; ++i)
        out.push_back (applyLowBandSaturation (channel.inputStage, 2.0 * std::sin (2.0 * pi * 5000.0 * i / fs)));
    std::vector<double> tail (out.end() - 24000, out.end());
    EXPECT_NEAR (brimel::test::amplitudeAt (tail, 5000.0, fs), 2.0, 0.01);

    // A constant input decays away through the stage's own 4 Hz DC blocker.
    prepareOutputStage (channel, fs);
    double y = 0.0;
    for (int i = 0; i < 96000; ++i)
        y = applyLowBandSaturation (channel.inputStage, 0.5);
    EXPECT_LT (std::abs (y), 1e-6);
}

TEST (ColourStages, HarmonicShaperCurve)
{
    const HarmonicShaper atDriveZero{0.018, 0.006, 1.0};
    const HarmonicShaper atDriveTen{0.058, 0.036, std::pow (10.0, 14.0 / 20.0)};

    const struct
    {
        const HarmonicShaper* shaper;
        double x, y;
    } cases[] = {
        {&atDriveZero, 0.1, 0.10016396730674952},   {&atDriveZero, 0.5, 0.5024878897500664},
        {&atDriveZero, 1.0, 1.0019727057340297},    {&atDriveZero, -1.0, -0.9666784129240298},
        {&atDriveZero, 1.9999, 1.9486113278178472}, {&atDriveZero, 2.0, 1.94840087735878},
        {&atDriveZero, 3.0, 2.772628016322489},     {&atDriveTen, 0.1, 0.10174460601479107},
        {&atDriveTen, 0.5, 0.44118925671391},       {&atDriveTen, -0.5, -0.3120625411948832},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        EXPECT_NEAR (shapeHarmonics (*c.shaper, c.x), c.y, 1e-12);
    }
}

TEST (ColourStages, ShaperCrossesIntoItsSoftLimitWithoutAnAudibleStep)
{
    // The polynomial and the square-root limit meet at |a| = 2 within 0.0003 of each other.
    const HarmonicShaper shaper{0.0, 0.0, 1.0};
    const auto below = shapeHarmonics (shaper, std::nextafter (2.0, 0.0));
    const auto at = shapeHarmonics (shaper, 2.0);
    EXPECT_NEAR (below, 1.9248, 1e-9);
    EXPECT_NEAR (at, 2.0 / std::sqrt (1.08), 1e-12);
    EXPECT_LT (std::abs (below - at), 3.1e-4);
    EXPECT_NEAR (shapeHarmonics (shaper, -2.0), -at, 1e-15);

    // On either side the curve keeps rising.
    for (double x = 1.5; x < 3.0; x += 1e-3)
    {
        if (x < 2.0 && x + 1e-3 >= 2.0)
            continue;
        ASSERT_GT (shapeHarmonics (shaper, x + 1e-3), shapeHarmonics (shaper, x)) << x;
    }
}

TEST (ColourStages, ShaperAddsTheHarmonicsItsCoefficientsPredict)
{
    // y = a + k2 a^2 - k3 a^3 for a small sine of amplitude A has a second harmonic of k2 A^2 / 2
    // and a third of k3 A^3 / 4 (the soft-limit term adds a little third harmonic of its own).
    const double fs = 48000.0, f = 1000.0, amplitude = 0.1;
    const HarmonicShaper shaper{0.018, 0.006, 1.0};
    std::vector<double> y;
    for (int i = 0; i < 4800; ++i)
        y.push_back (shapeHarmonics (shaper, amplitude * std::sin (2.0 * pi * f * i / fs)));

    EXPECT_NEAR (brimel::test::amplitudeAt (y, 2.0 * f, fs), 0.018 * amplitude * amplitude / 2.0, 1e-7);
    const auto third = (0.006 + 0.01) * amplitude * amplitude * amplitude / 4.0;
    EXPECT_NEAR (brimel::test::amplitudeAt (y, 3.0 * f, fs), third, 0.02 * third);
}

TEST (ColourStages, DriveSetsTheShapersAndClampsToItsRange)
{
    ColourChannel channel;
    setColour (channel, 18.0, 0.0);
    EXPECT_EQ (channel.headroomGain, 1.0);
    EXPECT_DOUBLE_EQ (channel.shaper1.second, 0.018);
    EXPECT_DOUBLE_EQ (channel.shaper1.third, 0.006);
    EXPECT_EQ (channel.shaper1.inputGain, 1.0);
    EXPECT_DOUBLE_EQ (channel.shaper2.second, 0.004);
    EXPECT_DOUBLE_EQ (channel.shaper2.third, 0.004);

    setColour (channel, 24.0, 10.0);
    EXPECT_NEAR (channel.headroomGain, 1.9952623, 1e-7);
    EXPECT_DOUBLE_EQ (channel.shaper1.second, 0.058);
    EXPECT_DOUBLE_EQ (channel.shaper1.third, 0.036);
    EXPECT_NEAR (channel.shaper1.inputGain, 5.0118723, 1e-7);
    EXPECT_DOUBLE_EQ (channel.shaper2.third, 0.019);

    ColourChannel clamped;
    setColour (clamped, 24.0, 25.0);
    EXPECT_EQ (clamped.shaper1.inputGain, channel.shaper1.inputGain);
    setColour (clamped, 18.0, -3.0);
    EXPECT_EQ (clamped.shaper1.inputGain, 1.0);
}

// Magnitude of the channel's biquad low-pass at a frequency.
double lowPassGain (const ColourChannel::LowPass& lp, double frequency, double fs)
{
    const auto z = std::polar (1.0, -2.0 * pi * frequency / fs);
    return std::abs ((lp.b0 + lp.b1 * z + lp.b2 * z * z) / (1.0 + lp.a1 * z + lp.a2 * z * z));
}

TEST (ColourStages, OutputLowPassWorksOnlyAboveSeventyFiveKilohertz)
{
    for (double fs : {44100.0, 48000.0, 75555.0, 75555.5})
    {
        SCOPED_TRACE (fs);
        ColourChannel channel;
        prepareOutputStage (channel, fs);
        EXPECT_EQ (channel.lowPass.b0, 1.0);
        EXPECT_EQ (channel.lowPass.b1, 0.0);
        EXPECT_EQ (channel.lowPass.a1, 0.0);
        EXPECT_EQ (channel.lowPass.a2, 0.0);
    }

    for (double fs : {96000.0, 192000.0, 384000.0})
    {
        SCOPED_TRACE (fs);
        ColourChannel channel;
        prepareOutputStage (channel, fs);
        // Pre-warped bilinear second order: gain Q at the corner, unity at DC.
        EXPECT_NEAR (lowPassGain (channel.lowPass, 34000.0, fs), 0.61, 1e-9);
        EXPECT_NEAR (lowPassGain (channel.lowPass, 0.0, fs), 1.0, 1e-12);
        EXPECT_NEAR (lowPassGain (channel.lowPass, 1000.0, fs), 1.0, 1e-3);
    }
}

TEST (ColourStages, StripAtHeadroomEighteenAndNoCompressionIsNearlyTransparent)
{
    const double fs = 48000.0;
    ToneStrip strip;
    strip.prepare (fs, CompressorSettings{}, 18.0, 0.0);

    auto signal = brimel::test::sine (1000.0, 0.1, fs, 48000);
    float* channels[] = {signal.data()};
    strip.process (channels, 1, (int) signal.size());

    std::vector<double> tail (signal.end() - 24000, signal.end());
    EXPECT_NEAR (brimel::test::amplitudeAt (tail, 1000.0, fs), 0.1, 0.002);
    const auto second = brimel::test::amplitudeAt (tail, 2000.0, fs);
    EXPECT_GT (second, 1e-5); // the output stage still colours a little
    EXPECT_LT (second, 1e-3);
}

TEST (ColourStages, HigherHeadroomDrivesTheStagesHarder)
{
    const double fs = 48000.0;
    auto secondHarmonic = [&] (double headroom)
    {
        ToneStrip strip;
        strip.prepare (fs, CompressorSettings{}, headroom, 0.0);
        auto signal = brimel::test::sine (1000.0, 0.25, fs, 48000);
        float* channels[] = {signal.data()};
        strip.process (channels, 1, (int) signal.size());
        return brimel::test::amplitudeAt (std::vector<double> (signal.end() - 24000, signal.end()), 2000.0, fs);
    };

    // The second harmonic grows with the square of the level inside the model, scaled back once.
    const auto ratio = secondHarmonic (24.0) / secondHarmonic (18.0);
    EXPECT_NEAR (ratio, std::pow (10.0, 6.0 / 20.0), 0.1);
}

TEST (ColourStages, ListenSkipsTheOutputColour)
{
    const double fs = 48000.0;
    CompressorSettings settings;
    settings.sidechainListen = true;

    ToneStrip strip;
    strip.prepare (fs, settings, 18.0, 10.0);
    strip.listen = true;
    auto signal = brimel::test::sine (1000.0, 0.5, fs, 24000);
    float* channels[] = {signal.data()};
    strip.process (channels, 1, (int) signal.size());

    // Only the input stage and the flat side chain remain: no drive-10 harmonics.
    std::vector<double> tail (signal.end() - 12000, signal.end());
    EXPECT_LT (brimel::test::amplitudeAt (tail, 2000.0, fs), 1e-4);
}

TEST (ColourStages, MidSideNeedsTwoChannelsAndGivesNoSideForMono)
{
    const double fs = 48000.0;
    ToneStrip encoded, plain;
    encoded.prepare (fs, CompressorSettings{}, 18.0, 0.0);
    plain.prepare (fs, CompressorSettings{}, 18.0, 0.0);
    encoded.midSide = true;

    // A centred (mono) pair: the side channel is zero, so mid/side gives the plain result.
    auto l1 = brimel::test::sine (440.0, 0.3, fs, 4800), r1 = l1, l2 = l1, r2 = l1;
    float* a[] = {l1.data(), r1.data()};
    float* b[] = {l2.data(), r2.data()};
    encoded.process (a, 2, 4800);
    plain.process (b, 2, 4800);
    for (size_t i = 0; i < l1.size(); ++i)
    {
        ASSERT_EQ (l1[i], r1[i]);
        ASSERT_NEAR (l1[i], l2[i], 1e-6);
    }

    // One channel: the matrix does nothing.
    ToneStrip single;
    single.prepare (fs, CompressorSettings{}, 18.0, 0.0);
    single.midSide = true;
    auto m1 = brimel::test::sine (440.0, 0.3, fs, 4800), m2 = m1;
    float* c[] = {m1.data()};
    float* d[] = {m2.data()};
    single.process (c, 1, 4800);
    ToneStrip singlePlain;
    singlePlain.prepare (fs, CompressorSettings{}, 18.0, 0.0);
    singlePlain.process (d, 1, 4800);
    EXPECT_EQ (m1, m2);
}
} // namespace
