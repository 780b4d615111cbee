#include "ToneStrip.h"

#include "engine/dsp/SignalGuard.h"

#include <juce_audio_basics/juce_audio_basics.h>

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

// The whole chain runs sample by sample with both channels side by side: the compressor's
// feedback makes each sample wait for the one before, and the colour stages of neighbouring
// samples fill that wait. Every stage boundary rounds to float, as the block buffers did.
BRIMEL_AUDIO_LOOP void ToneStrip::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numChannels < 1)
        return;

    // Every decaying state heads for the denormal range in the silence after a loud passage,
    // where each operation would cost many times its usual time: flushed to zero here, whoever
    // the caller is.
    juce::ScopedNoDenormals noDenormals;

    using simd::Double2;
    const int n = std::min (numChannels, 2);
    guardSignal (channels, n, numSamples);

    const bool matrix = midSide && n == 2;
    const bool colourOut = !listen;
    auto* left = channels[0];
    auto* right = channels[n - 1];

    // The colour's constants, and working copies of its states small enough for the compiler to
    // keep in registers rather than in memory between samples.
    auto c = colourLanes (colour[0], colour[n - 1]);
    auto inputStage = c.inputStage;
    auto lanes = compressor.beginBlock (n, numSamples);

    // The input colour first, as a pass of its own: its result is ready before the compressor's
    // feedback asks for it, and the loop below carries less.
    for (int i = 0; i < numSamples; ++i)
    {
        auto l = left[i], r = right[i];
        if (matrix)
        {
            const auto m = (l + r) * 0.5f, s = (l - r) * 0.5f;
            l = m;
            r = s;
        }

        const auto x = processInputColour (c, inputStage, Double2 ((double) l, (double) r));
        left[i] = (float) x.lane0();
        if (n == 2)
            right[i] = (float) x.lane1();
    }

    // The output colour of each sample runs while the compressor works on the next one: it
    // starts from the compressor's result already in the buffer (rounded to float), so it never
    // waits for the feedback to finish.
    auto outputStage = c.outputStage;
    auto filters = c.filters;
    auto finishSample = [&c, &outputStage, &filters, left, right, matrix, colourOut, n] (int i) BRIMEL_INLINE_LAMBDA
    {
        auto l = left[i], r = right[i];
        if (colourOut)
        {
            const auto x = processOutputColour (c, outputStage, filters, Double2 ((double) l, (double) r));
            l = (float) x.lane0();
            r = (float) x.lane1();
        }

        if (matrix)
        {
            const auto m = l, s = r;
            l = m + s;
            r = m - s;
        }

        left[i] = l;
        if (n == 2)
            right[i] = r;
    };

    lanes.run (
        numSamples, [left, right] (int i) BRIMEL_INLINE_LAMBDA { return Double2 ((double) left[i], (double) right[i]); },
        [left, right, n, &finishSample] (int i, Double2 y) BRIMEL_INLINE_LAMBDA
        {
            left[i] = (float) y.lane0();
            if (n == 2)
                right[i] = (float) y.lane1();
            if (i > 0)
                finishSample (i - 1);
        });
    if (numSamples > 0)
        finishSample (numSamples - 1);

    compressor.endBlock (lanes);
    c.inputStage = inputStage;
    c.outputStage = outputStage;
    c.filters = filters;
    storeColourState (c, colour[0], n == 2 ? &colour[1] : nullptr);
}

} // namespace brimel
