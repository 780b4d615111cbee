#pragma once

#include <cmath>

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
        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = data[i];
            if (!std::isfinite (x))
                data[i] = 0.0f;
            else if (x > largestModelInput)
                data[i] = largestModelInput;
            else if (x < -largestModelInput)
                data[i] = -largestModelInput;
        }
    }
}

} // namespace brimel
