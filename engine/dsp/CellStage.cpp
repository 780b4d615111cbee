/*
 * Sets up and runs optical-cell stages. setStageRate derives the time step and the fixed smoothing
 * coefficients, then the attack and release rates from the stage's times. cellLanes folds one
 * stage, or two with one per SIMD lane, into the flat per-update form that updateCell runs on, and
 * storeCellState writes back only the four state values. updateStage does that round trip for a
 * single update. Call setStageRate before updating, and call updateStageRates again whenever the
 * times or recoveryInv change, because the rates are cached.
 */
#include "CellStage.h"

#include <cmath>

namespace brimel
{

void updateStageRates (CellStage& s) noexcept
{
    // Each rate is the time step over the time constant in seconds. At 48 kHz a 150 ms attack
    // gives (1/48000)/0.15, about 0.000139 per update.
    s.attackRate = s.dt / (s.attackMs / 1000.0);
    s.slowAttackRate = s.dt / (s.slowAttackMs / 1000.0);
    // Only the fast release is stretched by recoveryInv here; the slow release gets it in
    // cellLanes, through releaseTime.
    s.fastReleaseRate = s.dt / (s.fastReleaseMs / 1000.0 * s.recoveryInv);
}

void setStageRate (CellStage& s, double updateRate) noexcept
{
    s.dt = 1.0 / updateRate;
    // These are one-pole coefficients for fixed constants of 2 ms, 8 s and 20 s, so the memory
    // charges faster than it drains.
    s.inputCoef = 1.0 - std::exp (-s.dt / 0.002);
    s.memoryUpCoef = 1.0 - std::exp (-s.dt / 8.0);
    s.memoryDownCoef = 1.0 - std::exp (-s.dt / 20.0);
    // The rates depend on dt, so they must be refreshed after it.
    updateStageRates (s);
}

void clearStageState (CellStage& s) noexcept
{
    s.level = 0.0;
    s.fast = 0.0;
    s.slow = 0.0;
    s.memoryCharge = 0.0;
}

CellLanes<double> cellLanes (const CellStage& s) noexcept
{
    CellLanes<double> c;
    c.level = s.level;
    c.fast = s.fast;
    c.slow = s.slow;
    c.memoryCharge = s.memoryCharge;
    c.inputCoef = s.inputCoef;
    c.inputKeep = 1.0 - s.inputCoef;
    c.memoryUpCoef = s.memoryUpCoef;
    c.memoryDownCoef = s.memoryDownCoef;
    c.attackRate = s.attackRate;
    // The attack grows linearly with the charge. At a full charge of 1 and a memoryAmount of 1 it
    // is 2.5 times the base rate.
    c.attackPerCharge = s.attackRate * (1.5 * s.memoryAmount);
    c.slowAttackRate = s.slowAttackRate;
    c.slowAttackPerCharge = s.slowAttackRate * (1.5 * s.memoryAmount);
    c.fastReleaseRate = s.fastReleaseRate;
    // The fast release does not depend on the charge, so its share is computed once here rather
    // than on every update.
    c.fastReleaseShare = stepShare (s.fastReleaseRate);
    c.releaseTime = s.releaseBase * s.recoveryInv;
    c.releaseTimePerCharge = s.releaseMemory * s.memoryAmount * s.recoveryInv;
    // This folds the division by dt out of updateCell's expansion of the slow release around the
    // current charge.
    c.releaseTimePerChargeOverDt = c.releaseTimePerCharge / s.dt;
    c.dt = s.dt;
    c.fastMix = s.fastMix;
    c.slowMix = 1.0 - s.fastMix;
    c.levelFactor = s.levelFactor;
    c.levelDependent = s.levelFactor != 0.0;
    return c;
}

CellLanes<simd::Double2> cellLanes (const CellStage& a, const CellStage& b) noexcept
{
    const auto l = cellLanes (a), r = cellLanes (b);
    using simd::Double2;
    CellLanes<Double2> c;
    c.level = Double2 (l.level, r.level);
    c.fast = Double2 (l.fast, r.fast);
    c.slow = Double2 (l.slow, r.slow);
    c.memoryCharge = Double2 (l.memoryCharge, r.memoryCharge);
    c.inputCoef = Double2 (l.inputCoef, r.inputCoef);
    c.inputKeep = Double2 (l.inputKeep, r.inputKeep);
    c.memoryUpCoef = Double2 (l.memoryUpCoef, r.memoryUpCoef);
    c.memoryDownCoef = Double2 (l.memoryDownCoef, r.memoryDownCoef);
    c.attackRate = Double2 (l.attackRate, r.attackRate);
    c.attackPerCharge = Double2 (l.attackPerCharge, r.attackPerCharge);
    c.slowAttackRate = Double2 (l.slowAttackRate, r.slowAttackRate);
    c.slowAttackPerCharge = Double2 (l.slowAttackPerCharge, r.slowAttackPerCharge);
    c.fastReleaseRate = Double2 (l.fastReleaseRate, r.fastReleaseRate);
    c.fastReleaseShare = Double2 (l.fastReleaseShare, r.fastReleaseShare);
    c.releaseTimePerChargeOverDt = Double2 (l.releaseTimePerChargeOverDt, r.releaseTimePerChargeOverDt);
    c.releaseTime = Double2 (l.releaseTime, r.releaseTime);
    c.releaseTimePerCharge = Double2 (l.releaseTimePerCharge, r.releaseTimePerCharge);
    c.dt = Double2 (l.dt, r.dt);
    c.fastMix = Double2 (l.fastMix, r.fastMix);
    c.slowMix = Double2 (l.slowMix, r.slowMix);
    c.levelFactor = Double2 (l.levelFactor, r.levelFactor);
    // The level-dependent path runs for both lanes if either needs it. A lane with levelFactor 0
    // gets a factor of 1 + 0 x level = 1, so it is unaffected.
    c.levelDependent = l.levelDependent || r.levelDependent;
    return c;
}

void storeCellState (const CellLanes<double>& c, CellStage& s) noexcept
{
    s.level = c.level;
    s.fast = c.fast;
    s.slow = c.slow;
    s.memoryCharge = c.memoryCharge;
}

void storeCellState (const CellLanes<simd::Double2>& c, CellStage& a, CellStage* b) noexcept
{
    a.level = c.level.lane0();
    a.fast = c.fast.lane0();
    a.slow = c.slow.lane0();
    a.memoryCharge = c.memoryCharge.lane0();

    // When b is null, the lane 1 results are discarded.
    if (b != nullptr)
    {
        b->level = c.level.lane1();
        b->fast = c.fast.lane1();
        b->slow = c.slow.lane1();
        b->memoryCharge = c.memoryCharge.lane1();
    }
}

double updateStage (CellStage& s, double u) noexcept
{
    // The lanes are rebuilt from the stage on every call, so rate changes take effect at the next
    // update.
    auto lanes = cellLanes (s);
    const auto y = updateCell (lanes, u);
    storeCellState (lanes, s);
    return y;
}

} // namespace brimel
