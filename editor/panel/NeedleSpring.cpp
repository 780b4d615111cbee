#include "editor/panel/NeedleSpring.h"

#include <algorithm>
#include <cmath>

namespace brimel::ui
{
int NeedleSpring::advance (float target, float dt) noexcept
{
    if (!(dt > 0.0f))
        return 0;

    int steps = 0;
    float elapsed = 0.0f;
    do
    {
        elapsed += stepSeconds;
        velocity += ((target - position) * stiffness - velocity * damping) * stepSeconds;
        position += velocity * stepSeconds;
        ++steps;
    } while (elapsed < dt);

    return steps;
}

bool NeedleSpring::isSettledAt (float target) const noexcept
{
    // A thousandth of a VU dB is a hundredth of a pixel at the needle's tip, and at a hundredth of a
    // dB per second a step moves it by far less. A swing turns with no velocity, but only a swing
    // that reaches less than that thousandth past the target turns inside it. Single precision
    // can leave a needle a few units off its target with some velocity that no longer moves it.
    return std::abs (target - position) < 1.0e-3f && std::abs (velocity) < 1.0e-2f;
}

double tickSeconds (double nowSeconds, double& lastSeconds) noexcept
{
    const double dt = lastSeconds > 0.0 ? std::clamp (nowSeconds - lastSeconds, 0.0, 0.1) : 1.0 / 60.0;
    lastSeconds = nowSeconds;
    return dt;
}

float needleTarget (bool bypassed, int meter, float gainReductionDb, float outputLevelDb, float headroomDbu) noexcept
{
    // A bypassed unit rests its needle: at 0 on the gain-reduction scale, at the left end on the
    // output scales.
    if (bypassed)
        return meter == 1 || meter == 2 ? -20.0f : 0.0f;

    float target = 0.0f;
    if (meter == 0)
        target = -std::max (gainReductionDb, 0.0f);
    else
        // The output RMS in dBu, raised to a sine's peak reading, against 0 VU = +4 or +10 dBu.
        target = outputLevelDb + headroomDbu + 3.01f - (meter == 1 ? 4.0f : 10.0f);

    // A meter that is not a number leaves the needle at rest rather than stuck for good.
    if (std::isnan (target))
        return meter == 0 ? 0.0f : -20.0f;

    return std::clamp (target, -25.0f, 4.0f);
}

float smoothMemoryLevel (float level, float target, float dt) noexcept
{
    return level + std::min (6.0f * dt, 1.0f) * (target - level);
}

bool memoryLevelSettled (float level, float target) noexcept
{
    // A ten-thousandth of the bar's length is about a hundredth of a pixel.
    return std::abs (target - level) < 1.0e-4f;
}
} // namespace brimel::ui
