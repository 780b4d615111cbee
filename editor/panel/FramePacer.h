#pragma once

namespace brimel::ui
{
/** Which of its window's frames the needle moves at: 60 a second on average whatever the display's
    rate, without a timer of its own. A display of 60 Hz or slower gets every frame, even when the
    frames come a little early or late; a faster one gets the 60 a second it needs and no more, so
    that a 100 Hz tick (the framework's rate when the display names none) paints 60 times, not 100. */
struct FramePacer
{
    static constexpr double ticksPerSecond = 60.0;

    /** Ticks owed, in ticks: time since the last tick, less what the ticks taken have covered. */
    double owed = 1.0;

    /** Whether the frame that came `secondsSinceLastFrame` after the one before should tick. */
    bool takesFrame (double secondsSinceLastFrame) noexcept;

    /** The next frame ticks, whenever it comes (the needle starting to move after a rest). */
    void restart() noexcept { owed = 1.0; }
};
} // namespace brimel::ui
