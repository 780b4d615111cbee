#include "editor/panel/FramePacer.h"

#include <algorithm>

namespace brimel::ui
{
namespace
{
    // A frame up to a quarter of a tick early still ticks, so a 60 Hz display's jitter never drops one.
    constexpr double earlyFrame = 0.25;
    // What a tick may carry over: a little debt, so that a display just above 60 Hz gets every frame
    // instead of skipping one whenever the small debts add up; half a tick of credit, so that a
    // display below 60 Hz does not bank ticks it can never take.
    constexpr double mostDebt = 0.1;
    constexpr double mostCredit = 0.5;
} // namespace

bool FramePacer::takesFrame (double secondsSinceLastFrame) noexcept
{
    owed += ticksPerSecond * std::max (0.0, secondsSinceLastFrame);
    if (owed < 1.0 - earlyFrame)
        return false;
    owed = std::clamp (owed - 1.0, -mostDebt, mostCredit);
    return true;
}
} // namespace brimel::ui
