#pragma once

// The VU needle's mechanics and what it reads: a damped spring moved in fixed 1 ms steps, so the
// needle swings the same whatever rate the panel's timer really runs at.

namespace brimel::ui
{
/** The needle as a mass on a spring: position in VU dB, velocity in VU dB per second. */
struct NeedleSpring
{
    static constexpr float stepSeconds = 0.001f;
    static constexpr float stiffness = 400.0f; // per second squared
    static constexpr float damping = 32.4f;    // per second: a damping ratio of 0.81

    float position = 0.0f;
    float velocity = 0.0f;

    /** Moves the needle toward `target` over `dt` seconds; returns the 1 ms steps taken (none when
        dt is not positive, else at least one). */
    int advance (float target, float dt) noexcept;

    /** Whether the needle stands on `target` and is still, closer than any drawing can show: more
        steps would not move it by a visible fraction of a pixel. */
    bool isSettledAt (float target) const noexcept;
};

/** Seconds a panel tick covers: the time since the previous tick capped at 0.1 s, or one 60th
    of a second for the first tick (lastSeconds still 0). Updates lastSeconds. */
double tickSeconds (double nowSeconds, double& lastSeconds) noexcept;

/** The VU dB the needle moves toward, for the "meter" choice (0 GR, 1 +4, 2 +10) and the meters. */
float needleTarget (bool bypassed, int meter, float gainReductionDb, float outputLevelDb, float headroomDbu) noexcept;

/** The memory bar's level one tick later: it follows the cell's memory with a 1/6 s lag. */
float smoothMemoryLevel (float level, float target, float dt) noexcept;

/** Whether the memory bar has caught up with the cell's memory, closer than any drawing can show. */
bool memoryLevelSettled (float level, float target) noexcept;
} // namespace brimel::ui
