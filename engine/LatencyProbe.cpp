/*
 * Finds an oversampler's round-trip delay by sending a quarter-second 150 Hz tone up and down
 * through it in host-sized blocks, then picking the lag at which the output best lines up with the
 * input. One template serves both oversampler types. It resets the oversampler before the probe
 * and again after it, so no filter state from the probe carries into audio.
 */
#include "LatencyProbe.h"

#include <vector>

namespace brimel
{

int bestAlignmentLag (const float* in, const float* out, int n) noexcept
{
    // Comparing only the second half skips the filters' start-up transient and keeps j - k at zero
    // or above. At 48 kHz, n = 12000 compares samples 6000..11999 at lags 0..63; with n = 20 only
    // lags 0..10 are tried.
    const int firstCompared = n / 2;
    const int largestLag = std::min (63, firstCompared);
    int best = 0;
    double bestError = 1.0e30;

    for (int k = 0; k <= largestLag; ++k)
    {
        double error = 0.0;
        for (int j = firstCompared; j < n; ++j)
        {
            const float difference = out[j] - in[j - k];
            error += (double) (difference * difference);
        }

        // A strict comparison keeps the smaller lag on a tie.
        if (error < bestError)
        {
            bestError = error;
            best = k;
        }
    }

    return best;
}

namespace
{
    template <typename Oversampler>
    int measureLatency (Oversampler& oversampler, double sampleRate, int blockSize)
    {
        // A block size of zero would never advance `done` and the loop would not end.
        blockSize = std::max (blockSize, 1);
        oversampler.reset();

        const int n = (int) (sampleRate * 0.25);
        std::vector<float> in ((size_t) std::max (n, 0)), out (in.size(), 0.0f);

        // A 150 Hz tone at a quarter of full scale: low enough to pass both filters unchanged.
        constexpr double twoPi = 6.283185307179586476925;
        for (int i = 0; i < n; ++i)
            in[(size_t) i] = (float) std::sin (i * twoPi * 150.0 / sampleRate) * 0.25f;

        // Both channels carry the same tone, and only channel 0 is read back.
        juce::AudioBuffer<float> scratch (2, std::max (blockSize, 1));
        for (int done = 0; done < n; done += blockSize)
        {
            const int m = std::min (n - done, blockSize);
            for (int c = 0; c < 2; ++c)
                scratch.copyFrom (c, 0, in.data() + done, m);

            // The last block may be shorter than blockSize, so the block is given its true length
            // m.
            juce::dsp::AudioBlock<float> block (scratch.getArrayOfWritePointers(), 2, (size_t) m);
            oversampler.processSamplesUp (block);
            oversampler.processSamplesDown (block);
            std::copy_n (scratch.getReadPointer (0), m, out.data() + done);
        }

        const auto lag = bestAlignmentLag (in.data(), out.data(), n);
        oversampler.reset();
        return lag;
    }
} // namespace

int measureOversamplingLatency (juce::dsp::Oversampling<float>& oversampler, double sampleRate, int blockSize)
{
    return measureLatency (oversampler, sampleRate, blockSize);
}

int measureOversamplingLatency (HalfBandOversampler& oversampler, double sampleRate, int blockSize)
{
    return measureLatency (oversampler, sampleRate, blockSize);
}

} // namespace brimel
