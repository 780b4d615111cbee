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

/** The number at the start of the text, read as the framework's getFloatValue reads it. A finite
    number beyond the float range saturates at the largest float, so it clamps like any large
    value; text that names no finite number ("nan", "inf", "1e999") stays non-finite, so that
    the parameter can refuse it. */
float readNumber (const juce::String& text) noexcept;

} // namespace brimel
