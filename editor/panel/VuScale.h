#pragma once

// The VU meter's needle law: where a reading in VU decibels sits on the scale. The art generator
// prints the scale with it and the panel moves the needle with it, so the two always agree.

#include <algorithm>
#include <cmath>

namespace brimel::ui
{
/** Scale position 0..1 of a reading in VU dB: linear in amplitude from -20 VU (0) to +3 VU (1). */
inline float vuScalePosition (float vuDb) noexcept
{
    const float n = (std::pow (10.0f, vuDb / 20.0f) - 0.1f) / (std::pow (10.0f, 0.15f) - 0.1f);
    return std::clamp (n, 0.0f, 1.0f);
}

/** Needle angle in radians, clockwise from straight up, for a reading in VU dB. */
inline float vuNeedleAngle (float vuDb, float angle0Degrees, float angleSpanDegrees) noexcept
{
    return (angle0Degrees + angleSpanDegrees * vuScalePosition (vuDb)) * 0.017453292f;
}
} // namespace brimel::ui
