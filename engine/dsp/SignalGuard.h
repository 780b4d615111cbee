#pragma once

#include <algorithm>

namespace brimel
{

/** Largest magnitude the model's states ever see: +60 dBFS, far above any real signal
    but small enough that no stage can overflow on its way through the chain. */
inline constexpr float largestModelInput = 1000.0f;

/** Replaces non-finite samples by silence and bounds the rest, so one corrupt host block
    cannot leave NaN or infinity in a filter state that outlives it. */
inline void guardSignal (float* const* channels, int numChannels, int numSamples) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        auto* data = channels[c];
        // Written without branches so that the loop runs several samples at a time:
        // x - x is 0 exactly for finite x and NaN for infinities and NaN.
        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = data[i];
            const auto bounded = std::min (std::max (x, -largestModelInput), largestModelInput);
            data[i] = x - x == 0.0f ? bounded : 0.0f;
        }
    }
}

} // namespace brimel
