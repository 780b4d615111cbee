// The per-block settings: knob laws, unit variation and the switches' meaning.
#include "engine/dsp/SettingsBuilder.h"

#include <gtest/gtest.h>

namespace
{
using brimel::ControlValues;
using brimel::makeCompressorSettings;

// The table pins the curve's ends and bends: 0.4 and below give -60 dB, 100 and above hold at
// 19.55 dB, and 44 gives -3.858 dB, the drive the defaults test expects.
TEST (SettingsBuilder, PeakReductionFollowsTheDriveCurve)
{
    const struct
    {
        float peakReduction;
        double driveDb;
    } cases[] = {
        {0.0f, -60.0},  {0.4f, -60.0}, {0.5f, -25.4},  {39.9f, -5.7},  {40.0f, -5.65},  {44.0f, -3.858}, {45.0f, -3.41},
        {50.0f, -1.15}, {62.5f, 1.29}, {95.0f, 18.09}, {97.5f, 18.82}, {100.0f, 19.55}, {120.0f, 19.55},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.peakReduction);
        EXPECT_NEAR (brimel::peakReductionDriveDb (c.peakReduction), c.driveDb, 1e-5);
    }
}

// unitVariation takes a serial and an index 1 to 3; these are recorded values for four serials,
// kept to 5e-7.
TEST (SettingsBuilder, UnitVariationMatchesItsReferenceVectors)
{
    const struct
    {
        int serial;
        double k1, k2, k3;
    } cases[] = {
        {1, -0.641165, -0.060819, 0.441726},
        {2, 0.383083, 0.220423, -0.189338},
        {42, 0.418726, -0.190021, -0.511002},
        {9999, -0.899487, 0.551935, -0.412637},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.serial);
        EXPECT_NEAR (brimel::unitVariation (c.serial, 1), c.k1, 5e-7);
        EXPECT_NEAR (brimel::unitVariation (c.serial, 2), c.k2, 5e-7);
        EXPECT_NEAR (brimel::unitVariation (c.serial, 3), c.k3, 5e-7);
    }
}

// Sweeps all 9999 serials and all three indices; the upper bound sits a hair above 1 so rounding
// at the top end still passes.
TEST (SettingsBuilder, UnitVariationStaysInItsRangeForEverySerial)
{
    for (int serial = 1; serial <= 9999; ++serial)
        for (int k = 1; k <= 3; ++k)
        {
            const auto v = brimel::unitVariation (serial, k);
            ASSERT_GE (v, -1.0);
            ASSERT_LE (v, 1.0000002);
        }
}

// The offsets grow linearly with tolerance: serial 42 at tolerance 2 gets its first variation,
// 0.418726 dB, and at tolerance 1 exactly half, 0.209363, with the time scale and depth moving by
// half as much too (0.971497 to 0.985748, 38.467 to 39.2335); tolerance 0 and serial 1 both give
// the neutral 0 dB, 1.0 and 40 dB.
TEST (SettingsBuilder, ToleranceScalesTheUnitOffsets)
{
    const struct
    {
        float serial, tolerance;
        double offsetDb, timeScale, depthDb;
    } cases[] = {
        {42.0f, 2.0f, 0.418726, 0.971497, 38.467},  // Vintage
        {42.0f, 1.0f, 0.209363, 0.985748, 39.2335}, // Light
        {42.0f, 0.0f, 0.0, 1.0, 40.0},              // Off
        {1.0f, 2.0f, 0.0, 1.0, 40.0},               // the reference unit never varies
        {9999.0f, 2.0f, -0.899487, 1.0827902, 38.762088},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.serial) + " / " + std::to_string (c.tolerance));
        ControlValues values;
        values.unitSerial = c.serial;
        values.tolerance = c.tolerance;
        const auto s = makeCompressorSettings (values);
        EXPECT_NEAR (s.unitOffsetDb, c.offsetDb, 1e-5);
        EXPECT_NEAR (s.unitTimeScale, c.timeScale, 1e-5);
        EXPECT_NEAR (s.unitDepthDb, c.depthDb, 1e-3);
    }

    // Exact equality here: serial 1 must give the neutral values themselves, not only close ones.
    ControlValues reference;
    reference.unitSerial = 1.0f;
    reference.tolerance = 2.0f;
    const auto s = makeCompressorSettings (reference);
    EXPECT_EQ (s.unitOffsetDb, 0.0);
    EXPECT_EQ (s.unitTimeScale, 1.0);
    EXPECT_EQ (s.unitDepthDb, 40.0);
}

TEST (SettingsBuilder, DefaultsGiveTheModelsDefaultControls)
{
    // Default ControlValues must give a drive of -3.858 dB, the first test's value at a peak
    // reduction of 44.
    const auto s = makeCompressorSettings (ControlValues{});
    EXPECT_DOUBLE_EQ (s.makeupDb, 0.0);
    EXPECT_NEAR (s.driveDb, -3.858, 1e-9);
    EXPECT_FALSE (s.limit);
    EXPECT_EQ (s.hf, 0.0);
    EXPECT_EQ (s.cell, 1);
    EXPECT_DOUBLE_EQ (s.memory, 1.0);
    EXPECT_EQ (s.recovery, 1.0);
    EXPECT_EQ (s.headroom, 18.0);
    EXPECT_TRUE (s.linked);
    EXPECT_DOUBLE_EQ (s.linkAmount, 1.0);
    EXPECT_EQ (s.sidechainHpfHz, 0.0);
    EXPECT_FALSE (s.sidechainListen || s.delta || s.autoGain);
    EXPECT_EQ (s.catchAmount, 0.0);
}

// One control set moved off its defaults, each checked in model units: hf 50 gives 0.5, memory 200
// gives 2.0, link 25 gives 0.25 and catch 30 gives 0.3.
TEST (SettingsBuilder, MapsEachControlToModelUnits)
{
    ControlValues v;
    v.gain = 100.0f;
    v.mode = 1.0f;
    v.hf = 50.0f;
    v.cell = 2.0f;
    v.memory = 200.0f;
    v.recovery = 4.0f;
    v.headroom = 24.0f;
    v.stereoMode = 1.0f;
    v.linkAmt = 25.0f;
    v.scHpf = 120.0f;
    v.scListen = 1.0f;
    v.catchAmount = 30.0f;
    v.delta = 1.0f;
    v.autoGain = 1.0f;

    const auto s = makeCompressorSettings (v);
    // Gain 100 maps to +24 dB of makeup; gain 0 further down maps to -16 dB.
    EXPECT_DOUBLE_EQ (s.makeupDb, 24.0);
    EXPECT_TRUE (s.limit);
    EXPECT_DOUBLE_EQ (s.hf, 0.5);
    EXPECT_EQ (s.cell, 2);
    EXPECT_DOUBLE_EQ (s.memory, 2.0);
    EXPECT_EQ (s.recovery, 4.0);
    EXPECT_EQ (s.headroom, 24.0);
    EXPECT_FALSE (s.linked); // "Dual"
    EXPECT_DOUBLE_EQ (s.linkAmount, 0.25);
    EXPECT_EQ (s.sidechainHpfHz, 120.0);
    EXPECT_TRUE (s.sidechainListen && s.delta && s.autoGain);
    EXPECT_NEAR (s.catchAmount, 0.3, 1e-7);

    // Stereo mode 1 unlinks the channels; mode 2 keeps them linked.
    v.stereoMode = 2.0f; // "M/S" stays linked: mid and side are linked like left and right
    EXPECT_TRUE (makeCompressorSettings (v).linked);
    v.gain = 0.0f;
    EXPECT_DOUBLE_EQ (makeCompressorSettings (v).makeupDb, -16.0);
}

// Below the threshold the side-chain filter reads 0 Hz (off); from 19.999 up the float value
// passes through unchanged, as its double.
TEST (SettingsBuilder, SidechainHighPassStartsWhereItsTextReadsTwentyHertz)
{
    ControlValues v;
    v.scHpf = 19.998f;
    EXPECT_EQ (makeCompressorSettings (v).sidechainHpfHz, 0.0);
    v.scHpf = 19.999f;
    EXPECT_EQ (makeCompressorSettings (v).sidechainHpfHz, (double) 19.999f);
    v.scHpf = 19.0f;
    EXPECT_EQ (makeCompressorSettings (v).sidechainHpfHz, 0.0);
}

TEST (SettingsBuilder, SwitchesAndChoicesRoundToTheNearestStep)
{
    ControlValues v;
    // Choices round half to even, so 0.5 gives 0 and the limit stays off; 0.4 picks cell 0.
    v.mode = 0.5f; // ties go to even: "Compress"
    v.cell = 0.4f;
    // Switches turn on only above one half: 0.5 stays off, 0.51 turns on.
    v.delta = 0.5f; // a switch needs more than one half
    v.autoGain = 0.51f;
    const auto s = makeCompressorSettings (v);
    EXPECT_FALSE (s.limit);
    EXPECT_EQ (s.cell, 0);
    EXPECT_FALSE (s.delta);
    EXPECT_TRUE (s.autoGain);
}
} // namespace
