#pragma once

#include <juce_core/juce_core.h>

namespace brimel
{

/** Rounds to the nearest integer with ties to even, in double precision.
    Non-finite input gives 0 and huge input saturates, so callers never hit the
    undefined behaviour of converting NaN or infinity to an integer. */
long long nearest (double value) noexcept;

/** Exact decimal text of n / 10^decimals. Going through an integer keeps a value
    that rounds to zero from ever showing "-0.0". */
juce::String formatFixed (long long n, int decimals, bool withSign);

} // namespace brimel
