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
        stage.splitCoef = 1.0 - std::exp (-2.0 * pi * splitHz / fs);
        stage.dcPole = std::exp (-2.0 * pi * dcHz / fs);
        stage.drive = drive;
        stage.lowBand = stage.lastU = stage.lastY = 0.0;
    }

    // The output low-pass only matters once the rate leaves room above the audio band.
    void setLowPass (ColourChannel::LowPass& lp, double fs) noexcept
    {
        lp = {};

        if (0.45 * fs <= 34000.0)
            return;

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
    channel.dcBlock = {std::exp (-2.0 * pi * 2.0 / fs), 0.0, 0.0};
}

void setColour (ColourChannel& channel, double headroom, double drive) noexcept
{
    channel.headroomGain = std::pow (10.0, (headroom - 18.0) / 20.0);

    const auto d = std::min (std::max (drive, 0.0), 10.0);
    channel.shaper1 = {0.018 + 0.004 * d, 0.006 + 0.003 * d, std::pow (10.0, 1.4 * d / 20.0)};
    channel.shaper2 = {0.004, 0.004 + 0.0015 * d, 1.0};
}

double applyLowBandSaturation (SaturationStage& s, double x) noexcept
{
    s.lowBand += (x - s.lowBand) * s.splitCoef;

    double saturated = s.lowBand;
    if (s.drive > 0.0)
    {
        // A Pade approximation of tanh, exact at +-3 where it meets its limit, and scaled
        // back so that small signals pass at unity.
        const auto d = s.lowBand * s.drive;
        if (d > 3.0)
            saturated = 1.0 / s.drive;
        else if (d < -3.0)
            saturated = -1.0 / s.drive;
        else
            saturated = d * (27.0 + d * d) / ((27.0 + 9.0 * d * d) * s.drive);
    }

    const auto u = x - s.lowBand + saturated;
    const auto y = u - s.lastU + s.dcPole * s.lastY;
    s.lastU = u;
    s.lastY = y;
    return y;
}

double shapeHarmonics (const HarmonicShaper& shaper, double x) noexcept
{
    auto a = shaper.inputGain * x;
    const auto b = a * a;

    if (b < 4.0)
        a = (1.0 - (0.01 - 0.00015 * b) * b) * a;
    else
        a = a / std::sqrt (1.0 + 0.02 * b);

    const auto shaped = shaper.second * a * a + a - shaper.third * a * a * a;
    return shaper.inputGain == 1.0 ? shaped : shaped / shaper.inputGain;
}

double processOutputColour (ColourChannel& c, double x) noexcept
{
    const auto t = c.headroomGain;
    auto v = x * t;
    v = shapeHarmonics (c.shaper1, v);
    v = shapeHarmonics (c.shaper2, v);
    v = applyLowBandSaturation (c.outputStage, v);

    auto& lp = c.lowPass;
    const auto y = lp.b0 * v + lp.z1;
    lp.z1 = lp.b1 * v - lp.a1 * y + lp.z2;
    lp.z2 = lp.b2 * v - lp.a2 * y;

    auto& dc = c.dcBlock;
    const auto out = y - dc.x1 + dc.r * dc.y1;
    dc.x1 = y;
    dc.y1 = out;

    return t == 1.0 ? out : out / t;
}

} // namespace brimel
