#pragma once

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

} // namespace brimel
