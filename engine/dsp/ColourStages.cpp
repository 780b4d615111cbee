/*
 * Prepares and runs the analogue colouration of each channel. prepareOutputStage sets the
 * rate-dependent coefficients and clears the states, and setColour sets the headroom and the
 * drive-dependent shaper curves. colourLanes folds one channel, or two with one per SIMD lane,
 * into the flat form the per-sample templates use; its reciprocals and flags let those templates
 * skip work. storeColourState writes back only the states, so the scalar wrappers rebuild the
 * lanes on every sample.
 */
#include "ColourStages.h"

#include <algorithm>
#include <cmath>

namespace brimel
{

namespace
{
    constexpr double pi = 3.14159265358979323846;

    void setSplit (SaturationStage& stage, double fs, double splitHz, double dcHz, double drive) noexcept
    {
        // splitCoef is a one-pole coefficient at the split frequency. At 48 kHz a 90 Hz split
        // gives 1 - e^(-2 pi 90/48000), about 0.0117.
        stage.splitCoef = 1.0 - std::exp (-2.0 * pi * splitHz / fs);
        stage.dcPole = std::exp (-2.0 * pi * dcHz / fs);
        stage.drive = drive;
        stage.lowBand = stage.lastU = stage.lastY = 0.0;
    }

    // The output low-pass only matters once the rate leaves room above the audio band.
    void setLowPass (ColourChannel::LowPass& lp, double fs) noexcept
    {
        // The reset restores the pass-through defaults and clears the state. With 0.45 x fs at or
        // below 34000 (fs up to about 75.5 kHz), the filter stays pass-through and colourLanes
        // skips it. At 96 kHz, 43200 exceeds the limit, so the filter is built.
        lp = {};

        if (0.45 * fs <= 34000.0)
            return;

        // This is a bilinear second-order low-pass at 34 kHz with Q 0.61. Its DC gain is 1,
        // because b0+b1+b2 and 1+a1+a2 both equal 4k^2 n.
        const auto k = std::tan (pi * 34000.0 / fs);
        const auto q = 0.61;
        const auto n = 1.0 / (1.0 + k / q + k * k);
        lp.b0 = k * k * n;
        lp.b1 = 2.0 * k * k * n;
        lp.b2 = k * k * n;
        lp.a1 = 2.0 * (k * k - 1.0) * n;
        lp.a2 = (1.0 - k / q + k * k) * n;
    }
} // namespace

void prepareOutputStage (ColourChannel& channel, double fs) noexcept
{
    channel.sampleRate = fs;
    setSplit (channel.inputStage, fs, 90.0, 4.0, 0.55);
    setSplit (channel.outputStage, fs, 60.0, 3.0, 0.75);
    setLowPass (channel.lowPass, fs);
    // Sets the final DC blocker's pole for about 2 Hz and clears its states.
    channel.dcBlock = {std::exp (-2.0 * pi * 2.0 / fs), 0.0, 0.0};
}

void setColour (ColourChannel& channel, double headroom, double drive) noexcept
{
    // Headroom is measured in dB relative to 18. A headroom of 18 gives a gain of exactly 1, which
    // lets all scaling be skipped; 24 gives about 2.0.
    channel.headroomGain = std::pow (10.0, (headroom - 18.0) / 20.0);

    // Drive is clamped to 0..10. At 10, shaper1 gets second 0.058, third 0.036 and an input gain
    // of 10^(14/20), about 5.0.
    const auto d = std::min (std::max (drive, 0.0), 10.0);
    channel.shaper1 = {0.018 + 0.004 * d, 0.006 + 0.003 * d, std::pow (10.0, 1.4 * d / 20.0)};
    channel.shaper2 = {0.004, 0.004 + 0.0015 * d, 1.0};
}

namespace
{
    SaturationLanes<double> saturationLanes (const SaturationStage& s) noexcept
    {
        // A drive of 0 makes the reciprocal infinite, but saturating is then false and the
        // template passes the band through without using it.
        return {s.splitCoef, s.lowBand, s.dcPole, s.lastU, s.lastY, s.drive, 1.0 / s.drive, s.drive > 0.0};
    }

    ShaperLanes<double> shaperLanes (const HarmonicShaper& s) noexcept
    {
        return {s.second, s.third, s.inputGain, 1.0 / s.inputGain, s.inputGain == 1.0};
    }

    void storeSaturationState (const SaturationLanes<double>& lanes, SaturationStage& s) noexcept
    {
        s.lowBand = lanes.lowBand;
        s.lastU = lanes.lastU;
        s.lastY = lanes.lastY;
    }

    simd::Double2 pair (double a, double b) noexcept
    {
        return {a, b};
    }

    SaturationLanes<simd::Double2> pair (const SaturationLanes<double>& a, const SaturationLanes<double>& b) noexcept
    {
        return {pair (a.splitCoef, b.splitCoef),
                pair (a.lowBand, b.lowBand),
                pair (a.dcPole, b.dcPole),
                pair (a.lastU, b.lastU),
                pair (a.lastY, b.lastY),
                pair (a.drive, b.drive),
                pair (a.inverseDrive, b.inverseDrive),
                a.saturating && b.saturating};
    }

    ShaperLanes<simd::Double2> pair (const ShaperLanes<double>& a, const ShaperLanes<double>& b) noexcept
    {
        return {pair (a.second, b.second), pair (a.third, b.third), pair (a.inputGain, b.inputGain),
                pair (a.inverseInputGain, b.inverseInputGain), a.unityGain && b.unityGain};
    }

    // The check compares exactly against the defaults. The states are included so that any
    // leftover state is still flushed through the filter.
    bool isPassThrough (const ColourChannel::LowPass& lp) noexcept
    {
        return lp.b0 == 1.0 && lp.b1 == 0.0 && lp.b2 == 0.0 && lp.a1 == 0.0 && lp.a2 == 0.0 && lp.z1 == 0.0 &&
               lp.z2 == 0.0;
    }
} // namespace

double applyLowBandSaturation (SaturationStage& s, double x) noexcept
{
    auto lanes = saturationLanes (s);
    const auto y = applyLowBandSaturation (lanes, x);
    storeSaturationState (lanes, s);
    return y;
}

double shapeHarmonics (const HarmonicShaper& shaper, double x) noexcept
{
    return shapeHarmonics (shaperLanes (shaper), x);
}

ColourLanes<double> colourLanes (const ColourChannel& c) noexcept
{
    ColourLanes<double> lanes;
    lanes.headroomGain = c.headroomGain;
    lanes.inverseHeadroomGain = 1.0 / c.headroomGain;
    lanes.unityHeadroom = c.headroomGain == 1.0;
    lanes.inputStage = saturationLanes (c.inputStage);
    lanes.outputStage = saturationLanes (c.outputStage);
    lanes.shaper1 = shaperLanes (c.shaper1);
    lanes.shaper2 = shaperLanes (c.shaper2);
    lanes.lpB0 = c.lowPass.b0;
    lanes.lpB1 = c.lowPass.b1;
    lanes.lpB2 = c.lowPass.b2;
    lanes.lpA1 = c.lowPass.a1;
    lanes.lpA2 = c.lowPass.a2;
    lanes.filters.lpZ1 = c.lowPass.z1;
    lanes.filters.lpZ2 = c.lowPass.z2;
    lanes.lowPassActive = !isPassThrough (c.lowPass);
    lanes.dcR = c.dcBlock.r;
    lanes.filters.dcX1 = c.dcBlock.x1;
    lanes.filters.dcY1 = c.dcBlock.y1;
    return lanes;
}

ColourLanes<simd::Double2> colourLanes (const ColourChannel& a, const ColourChannel& b) noexcept
{
    const auto l = colourLanes (a), r = colourLanes (b);
    ColourLanes<simd::Double2> lanes;
    lanes.headroomGain = pair (l.headroomGain, r.headroomGain);
    lanes.inverseHeadroomGain = pair (l.inverseHeadroomGain, r.inverseHeadroomGain);
    // When either lane's gain differs from 1, both lanes are scaled, and a lane with gain 1 still
    // comes out as x x 1 x 1/1.
    lanes.unityHeadroom = l.unityHeadroom && r.unityHeadroom;
    lanes.inputStage = pair (l.inputStage, r.inputStage);
    lanes.outputStage = pair (l.outputStage, r.outputStage);
    lanes.shaper1 = pair (l.shaper1, r.shaper1);
    lanes.shaper2 = pair (l.shaper2, r.shaper2);
    lanes.lpB0 = pair (l.lpB0, r.lpB0);
    lanes.lpB1 = pair (l.lpB1, r.lpB1);
    lanes.lpB2 = pair (l.lpB2, r.lpB2);
    lanes.lpA1 = pair (l.lpA1, r.lpA1);
    lanes.lpA2 = pair (l.lpA2, r.lpA2);
    lanes.filters.lpZ1 = pair (l.filters.lpZ1, r.filters.lpZ1);
    lanes.filters.lpZ2 = pair (l.filters.lpZ2, r.filters.lpZ2);
    // A pass-through lane run through the filter in a pair still returns its input once its state
    // is zero, since b0 is 1 and the other coefficients are 0.
    lanes.lowPassActive = l.lowPassActive || r.lowPassActive;
    lanes.dcR = pair (l.dcR, r.dcR);
    lanes.filters.dcX1 = pair (l.filters.dcX1, r.filters.dcX1);
    lanes.filters.dcY1 = pair (l.filters.dcY1, r.filters.dcY1);
    return lanes;
}

void storeColourState (const ColourLanes<double>& lanes, ColourChannel& c) noexcept
{
    storeSaturationState (lanes.inputStage, c.inputStage);
    storeSaturationState (lanes.outputStage, c.outputStage);
    c.lowPass.z1 = lanes.filters.lpZ1;
    c.lowPass.z2 = lanes.filters.lpZ2;
    c.dcBlock.x1 = lanes.filters.dcX1;
    c.dcBlock.y1 = lanes.filters.dcY1;
}

void storeColourState (const ColourLanes<simd::Double2>& lanes, ColourChannel& a, ColourChannel* b) noexcept
{
    auto laneOf = [] (simd::Double2 v, int lane) { return lane == 0 ? v.lane0() : v.lane1(); };

    for (int lane = 0; lane < (b != nullptr ? 2 : 1); ++lane)
    {
        auto& c = lane == 0 ? a : *b;
        c.inputStage.lowBand = laneOf (lanes.inputStage.lowBand, lane);
        c.inputStage.lastU = laneOf (lanes.inputStage.lastU, lane);
        c.inputStage.lastY = laneOf (lanes.inputStage.lastY, lane);
        c.outputStage.lowBand = laneOf (lanes.outputStage.lowBand, lane);
        c.outputStage.lastU = laneOf (lanes.outputStage.lastU, lane);
        c.outputStage.lastY = laneOf (lanes.outputStage.lastY, lane);
        c.lowPass.z1 = laneOf (lanes.filters.lpZ1, lane);
        c.lowPass.z2 = laneOf (lanes.filters.lpZ2, lane);
        c.dcBlock.x1 = laneOf (lanes.filters.dcX1, lane);
        c.dcBlock.y1 = laneOf (lanes.filters.dcY1, lane);
    }
}

double processOutputColour (ColourChannel& c, double x) noexcept
{
    // Because the lanes are rebuilt on each call, changes from setColour apply from the next
    // sample.
    auto lanes = colourLanes (c);
    const auto y = processOutputColour (lanes, x);
    storeColourState (lanes, c);
    return y;
}

} // namespace brimel
