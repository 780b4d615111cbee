#pragma once

#include "engine/dsp/SimdLanes.h"

namespace brimel
{

/** A transformer-like low-band saturation: the band below the split is replaced by a softly
    saturated copy, the rest passes untouched, and a DC blocker follows. */
struct SaturationStage
{
    double splitCoef = 0.0; // one-pole coefficient of the low band
    double lowBand = 0.0;   // state
    double dcPole = 0.9999; // R of the stage's DC blocker
    double lastU = 0.0;     // state
    double lastY = 0.0;     // state
    double drive = 0.0;     // saturation drive; 0 switches saturation off
};

/** A static curve that adds second and third harmonics and limits softly. */
struct HarmonicShaper
{
    double second = 0.0;
    double third = 0.0;
    double inputGain = 1.0;
};

/** The analogue colouration of one audio channel: the input stage before the compressor and
    the shapers, low-band saturation, low-pass and DC blocker after it. */
struct ColourChannel
{
    struct LowPass
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0, z1 = 0.0, z2 = 0.0;
    };

    struct DcBlocker
    {
        double r = 0.9999, x1 = 0.0, y1 = 0.0;
    };

    double sampleRate = 48000.0;
    double headroomGain = 1.0;
    SaturationStage inputStage;
    SaturationStage outputStage;
    HarmonicShaper shaper1;
    HarmonicShaper shaper2;
    LowPass lowPass;
    DcBlocker dcBlock;
};

/** Sets the rate-dependent coefficients of a colour channel and clears its states. */
void prepareOutputStage (ColourChannel& channel, double sampleRate) noexcept;

/** Sets the headroom scaling and the drive-dependent shaper curves. */
void setColour (ColourChannel& channel, double headroom, double drive) noexcept;

/** One sample through a low-band saturation stage. */
double applyLowBandSaturation (SaturationStage& stage, double x) noexcept;

/** One sample through a harmonic shaper. */
double shapeHarmonics (const HarmonicShaper& shaper, double x) noexcept;

/** One sample through the output chain after the compressor: both shapers, the output
    saturation, the low-pass and the final DC blocker, at the model's level scale. */
double processOutputColour (ColourChannel& channel, double x) noexcept;

//==============================================================================
/** A saturation stage for one channel (T = double) or two side by side (T = simd::Double2). */
template <typename T>
struct SaturationLanes
{
    T splitCoef, lowBand, dcPole, lastU, lastY, drive;
    T inverseDrive;  // the saturated level: 1 / drive
    bool saturating; // drive above 0 (in every lane)
};

/** A harmonic shaper's curve, with the reciprocal of its input gain. */
template <typename T>
struct ShaperLanes
{
    T second, third, inputGain, inverseInputGain;
    bool unityGain; // an input gain of 1 (in every lane) needs no scaling back
};

/** The states of the output's low-pass and DC blocker. */
template <typename T>
struct OutputFilterState
{
    T lpZ1, lpZ2, dcX1, dcY1;
};

/** A colour channel for one channel or two side by side, in the form the per-sample
    functions below run on. */
template <typename T>
struct ColourLanes
{
    T headroomGain, inverseHeadroomGain;
    bool unityHeadroom; // a headroom gain of 1 (in every lane): no scaling at all
    SaturationLanes<T> inputStage, outputStage;
    ShaperLanes<T> shaper1, shaper2;
    T lpB0, lpB1, lpB2, lpA1, lpA2;
    bool lowPassActive; // a pass-through low-pass is skipped
    T dcR;
    OutputFilterState<T> filters;
};

ColourLanes<double> colourLanes (const ColourChannel& channel) noexcept;

/** Channel a in lane 0, channel b in lane 1. */
ColourLanes<simd::Double2> colourLanes (const ColourChannel& a, const ColourChannel& b) noexcept;

/** Writes the states (not the coefficients) back; b is left alone when null. */
void storeColourState (const ColourLanes<double>& lanes, ColourChannel& channel) noexcept;
void storeColourState (const ColourLanes<simd::Double2>& lanes, ColourChannel& a, ColourChannel* b) noexcept;

template <typename T>
BRIMEL_INLINE T applyLowBandSaturation (SaturationLanes<T>& s, T x) noexcept
{
    s.lowBand = s.lowBand + (x - s.lowBand) * s.splitCoef;

    // A Pade approximation of tanh, exact at +-3 where it meets its limit, and scaled back so
    // that small signals pass at unity; a drive of 0 passes the band unchanged.
    // At +-3 the curve is exactly +-1, so clamping there gives exactly +-1 / drive beyond.
    const T d = simd::min (simd::max (s.lowBand * s.drive, T (-3.0)), T (3.0));
    const T saturated = s.saturating ? d * (27.0 + d * d) / (27.0 + 9.0 * d * d) * s.inverseDrive : s.lowBand;

    const T u = x - s.lowBand + saturated;
    const T y = u - s.lastU + s.dcPole * s.lastY;
    s.lastU = u;
    s.lastY = y;
    return y;
}

template <typename T>
BRIMEL_INLINE T shapeHarmonics (const ShaperLanes<T>& shaper, T x) noexcept
{
    T a = shaper.unityGain ? x : shaper.inputGain * x; // 1 x is x exactly
    const T b = a * a;

    // Polynomial below |a| = 2; the square-root soft limit above is rare, so it is only
    // computed when a lane needs it.
    const auto gentle = b < 4.0;
    T shapedA = (1.0 - (0.01 - 0.00015 * b) * b) * a;
    if (!simd::allLanes (gentle))
        shapedA = simd::select (gentle, shapedA, a / simd::sqrt (1.0 + 0.02 * b));
    a = shapedA;

    const T aa = a * a;
    const T shaped = aa * shaper.second + a - aa * a * shaper.third;
    return shaper.unityGain ? shaped : shaped * shaper.inverseInputGain;
}

/** The input stage: low-band saturation at the model's level scale. The stage's state may be
    a copy of c.inputStage (a loop's own copy is small enough to stay in registers). */
template <typename T>
BRIMEL_INLINE T processInputColour (const ColourLanes<T>& c, SaturationLanes<T>& stage, T x) noexcept
{
    if (c.unityHeadroom)
        return applyLowBandSaturation (stage, x);
    return applyLowBandSaturation (stage, x * c.headroomGain) * c.inverseHeadroomGain;
}

template <typename T>
BRIMEL_INLINE T processInputColour (ColourLanes<T>& c, T x) noexcept
{
    return processInputColour (c, c.inputStage, x);
}

/** The output chain; the states may be copies of c.outputStage and c.filters. */
template <typename T>
BRIMEL_INLINE T processOutputColour (const ColourLanes<T>& c, SaturationLanes<T>& stage, OutputFilterState<T>& f,
                                     T x) noexcept
{
    auto v = c.unityHeadroom ? x : x * c.headroomGain;
    v = shapeHarmonics (c.shaper1, v);
    v = shapeHarmonics (c.shaper2, v);
    v = applyLowBandSaturation (stage, v);

    if (c.lowPassActive)
    {
        const T y = c.lpB0 * v + f.lpZ1;
        f.lpZ1 = c.lpB1 * v - c.lpA1 * y + f.lpZ2;
        f.lpZ2 = c.lpB2 * v - c.lpA2 * y;
        v = y;
    }

    const T out = v - f.dcX1 + c.dcR * f.dcY1;
    f.dcX1 = v;
    f.dcY1 = out;
    return c.unityHeadroom ? out : out * c.inverseHeadroomGain;
}

template <typename T>
BRIMEL_INLINE T processOutputColour (ColourLanes<T>& c, T x) noexcept
{
    return processOutputColour (c, c.outputStage, c.filters, x);
}

} // namespace brimel
