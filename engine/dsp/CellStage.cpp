#include "CellStage.h"

#include <cmath>

namespace brimel
{

namespace
{
    // 1 - e^-rate by its cubic series: the share of the distance a path moves per update.
    double stepShare (double rate) noexcept
    {
        return rate - rate * rate / 2.0 + rate * rate * rate / 6.0;
    }
} // namespace

void updateStageRates (CellStage& s) noexcept
{
    s.attackRate = s.dt / (s.attackMs / 1000.0);
    s.slowAttackRate = s.dt / (s.slowAttackMs / 1000.0);
    s.fastReleaseRate = s.dt / (s.fastReleaseMs / 1000.0 * s.recoveryInv);
}

void setStageRate (CellStage& s, double updateRate) noexcept
{
    s.dt = 1.0 / updateRate;
    s.inputCoef = 1.0 - std::exp (-s.dt / 0.002);
    s.memoryUpCoef = 1.0 - std::exp (-s.dt / 8.0);
    s.memoryDownCoef = 1.0 - std::exp (-s.dt / 20.0);
    updateStageRates (s);
}

void clearStageState (CellStage& s) noexcept
{
    s.level = 0.0;
    s.fast = 0.0;
    s.slow = 0.0;
    s.memoryCharge = 0.0;
}

double updateStage (CellStage& s, double u) noexcept
{
    s.level += (u - s.level) * s.inputCoef;

    const auto target = std::fmin (0.5 * s.level, 1.0);
    s.memoryCharge += (target - s.memoryCharge) * (target > s.memoryCharge ? s.memoryUpCoef : s.memoryDownCoef);

    const auto acceleration = (1.0 + s.levelFactor * s.level) * (1.0 + 1.5 * s.memoryCharge * s.memoryAmount);

    const auto fastRate = s.level > s.fast ? acceleration * s.attackRate : s.fastReleaseRate;
    s.fast += stepShare (fastRate) * (s.level - s.fast);

    const auto slowRate =
        s.level > s.slow ? acceleration * s.slowAttackRate
                         : s.dt / ((s.releaseBase + s.releaseMemory * s.memoryCharge * s.memoryAmount) * s.recoveryInv);
    s.slow += stepShare (slowRate) * (s.level - s.slow);

    return s.fastMix * s.fast + (1.0 - s.fastMix) * s.slow;
}

} // namespace brimel
