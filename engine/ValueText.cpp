/*
 * Number and text helpers for the parameters' display and entry: round-to-even with saturation,
 * float reading that keeps non-finite results, and exact fixed-point printing of a scaled integer.
 */
#include "ValueText.h"

#include <cmath>
#include <limits>

namespace brimel
{

long long nearest (double value) noexcept
{
    if (! std::isfinite (value))
        return 0;

    // 2^62 keeps llrint inside its defined range; no parameter comes near it.
    constexpr double limit = 4.611686018427387904e18;
    if (value >= limit)
        return (long long) limit;
    if (value <= -limit)
        return -(long long) limit;

    return std::llrint (value);
}

float readNumber (const juce::String& text) noexcept
{
    const auto value = text.getDoubleValue();
    if (! std::isfinite (value))
        return (float) value;

    // Text such as "1e39" reads as the largest float rather than as infinity.
    constexpr auto largest = (double) std::numeric_limits<float>::max();
    return (float) juce::jlimit (-largest, largest, value);
}

juce::String formatFixed (long long n, int decimals, bool withSign)
{
    // -(n + 1) + 1 negates without overflow even for the most negative n; n = -5 gives 4 + 1 = 5.
    const auto magnitude = (unsigned long long) (n < 0 ? -(n + 1) + 1ULL : (unsigned long long) n);
    juce::String text;

    if (decimals > 0)
    {
        unsigned long long scale = 1;
        for (int i = 0; i < decimals; ++i)
            scale *= 10;

        // 1234 with two decimals prints "12.34"; 5 prints "0.05" because of the zero padding.
        text << juce::String ((juce::uint64) (magnitude / scale)) << "."
             << juce::String ((juce::uint64) (magnitude % scale)).paddedLeft ('0', decimals);
    }
    else
    {
        text << juce::String ((juce::uint64) magnitude);
    }

    if (n < 0)
        return "-" + text;
    // Zero never carries a sign.
    if (withSign && n != 0)
        return "+" + text;
    return text;
}

} // namespace brimel
