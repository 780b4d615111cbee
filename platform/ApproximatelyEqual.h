#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace keldor
{

/** Equality within one unit of relative floating-point precision (or the smallest normal
    number in absolute terms), the same for negative numbers; non-finite numbers compare exactly.
    JUCE 7.0.5's juce::approximatelyEqual compares negatives exactly, so every caller uses this. */
template <typename Type>
constexpr bool approximatelyEqual (Type a, Type b) noexcept
{
    if (!(std::isfinite (a) && std::isfinite (b)))
        return a == b;

    const auto diff = std::abs (a - b);
    return diff <= std::numeric_limits<Type>::min() ||
           diff <= std::numeric_limits<Type>::epsilon() * std::max (std::abs (a), std::abs (b));
}

} // namespace keldor
