#include "ToneStrip.h"

#include "engine/dsp/SignalGuard.h"

#include <algorithm>

namespace brimel
{

ToneStrip::ToneStrip() noexcept
{
    prepare (48000.0, CompressorSettings{}, 18.0, 0.0);
}

void ToneStrip::prepare (double rate, const CompressorSettings& settings, double headroom, double drive) noexcept
{
    compressor.prepare (rate, settings);

    for (auto& channel : colour)
        prepareOutputStage (channel, rate);

    setColour (headroom, drive);
}

void ToneStrip::setSampleRate (double rate, double headroom, double drive) noexcept
{
    compressor.setSampleRate (rate);

    for (auto& channel : colour)
        prepareOutputStage (channel, rate);

    setColour (headroom, drive);
}

void ToneStrip::setColour (double headroom, double drive) noexcept
{
    for (auto& channel : colour)
        brimel::setColour (channel, headroom, drive);
}

void ToneStrip::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numChannels < 1)
        return;

    const int n = std::min (numChannels, 2);
    guardSignal (channels, n, numSamples);

    const bool matrix = midSide && n == 2;
    auto* left = channels[0];
    auto* right = channels[n - 1];

    if (matrix)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto l = left[i], r = right[i];
            left[i] = (l + r) * 0.5f;
            right[i] = (l - r) * 0.5f;
        }
    }

    for (int c = 0; c < n; ++c)
    {
        auto& ch = colour[c];
        const auto t = ch.headroomGain;
        auto* data = channels[c];
        for (int i = 0; i < numSamples; ++i)
            data[i] = (float) (t == 1.0 ? applyLowBandSaturation (ch.inputStage, data[i])
                                        : applyLowBandSaturation (ch.inputStage, data[i] * t) / t);
    }

    compressor.process (channels, n, numSamples);

    if (!listen)
    {
        for (int c = 0; c < n; ++c)
        {
            auto& ch = colour[c];
            auto* data = channels[c];
            for (int i = 0; i < numSamples; ++i)
                data[i] = (float) processOutputColour (ch, data[i]);
        }
    }

    if (matrix)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto m = left[i], s = right[i];
            left[i] = m + s;
            right[i] = m - s;
        }
    }
}

} // namespace brimel
