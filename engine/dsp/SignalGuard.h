#pragma once

#include "engine/dsp/SimdLanes.h"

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
    // x - x is 0 exactly for finite x and NaN for infinities and NaN.
    for (int c = 0; c < numChannels; ++c)
    {
        auto* data = channels[c];
        int i = 0;
#if BRIMEL_SIMD_SSE2
        // Four samples at a time: the compiler's default optimisation would run this one by one.
        const auto low = _mm_set1_ps (-largestModelInput), high = _mm_set1_ps (largestModelInput);
        for (; i + 4 <= numSamples; i += 4)
        {
            const auto x = _mm_loadu_ps (data + i);
            const auto bounded = _mm_min_ps (_mm_max_ps (x, low), high);
            const auto finite = _mm_cmpeq_ps (_mm_sub_ps (x, x), _mm_setzero_ps());
            _mm_storeu_ps (data + i, _mm_and_ps (finite, bounded));
        }
#endif
        for (; i < numSamples; ++i)
        {
            const auto x = data[i];
            const auto bounded = std::min (std::max (x, -largestModelInput), largestModelInput);
            data[i] = x - x == 0.0f ? bounded : 0.0f;
        }
    }
}

} // namespace brimel
