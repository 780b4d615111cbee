#pragma once

#include "engine/dsp/SimdLanes.h"

namespace brimel
{

/** Constants of one optical cell type: attack and release times of its fast and slow
    paths, the memory's share of the slow release, and the mix of the two paths. */
struct CellType
{
    double attackMs, slowAttackMs, fastReleaseMs;
    double releaseBase, releaseMemory; // slow release in s, without and per unit of memory
    double fastMix, levelFactor;
};

/** The three cell types, indexed by the "cell" choice: Aged, Classic, Swift. */
inline constexpr CellType cellTypes[3] = {
    {200.0, 2100.0, 37.0, 1.02, 1.3, 0.78, 0.0},
    {150.0, 1680.0, 24.0, 0.6, 0.9, 0.8, 0.0},
    {80.0, 1050.0, 17.0, 0.35, 0.57, 0.82, 0.0},
};

/** One optical-cell model: a smoothed detector level followed by a fast and a slow path,
    with a memory that charges under sustained reduction, speeds the attacks and slows the release. */
struct CellStage
{
    // Time constants, set from a cell type and the unit variation.
    double attackMs = 150.0, slowAttackMs = 1680.0, fastReleaseMs = 24.0;
    double releaseBase = 0.6, releaseMemory = 0.9;
    double fastMix = 0.8;
    double levelFactor = 0.0;
    double memoryAmount = 1.0;
    double recoveryInv = 1.0;

    // Per-update coefficients of the current update rate.
    double dt = 1.0 / 48000.0;
    double inputCoef = 0.0;
    double memoryUpCoef = 0.0, memoryDownCoef = 0.0;

    // State.
    double level = 0.0;
    double fast = 0.0, slow = 0.0;
    double memoryCharge = 0.0;

    // Per-update rates derived from the times above.
    double attackRate = 0.0, slowAttackRate = 0.0, fastReleaseRate = 0.0;
};

/** What one update of a cell needs, for one cell (T = double) or two side by side
    (T = simd::Double2): the state and the per-update constants, folded so that the
    sample-to-sample path through the cell is as short as it can be. */
template <typename T>
struct CellLanes
{
    T level, fast, slow, memoryCharge; // state

    T inputCoef, inputKeep; // the 2 ms smoother and 1 minus it
    T memoryUpCoef, memoryDownCoef;
    T attackRate, attackPerCharge;         // the fast attack rate and its growth per unit of charge
    T slowAttackRate, slowAttackPerCharge; // the same for the slow attack
    T fastReleaseRate, fastReleaseShare;
    T releaseTime, releaseTimePerCharge; // slow release time in s and its growth per unit of charge
    T releaseTimePerChargeOverDt;
    T dt;
    T fastMix, slowMix;
    T levelFactor;
    bool levelDependent; // a level factor other than 0 speeds the attacks with the level
};

/** The lanes of one stage. */
CellLanes<double> cellLanes (const CellStage& stage) noexcept;

/** Two stages side by side: stage a in lane 0, stage b in lane 1. */
CellLanes<simd::Double2> cellLanes (const CellStage& a, const CellStage& b) noexcept;

/** Writes the state of lane 0 (and lane 1 when b is given) back into the stages. */
void storeCellState (const CellLanes<double>& lanes, CellStage& stage) noexcept;
void storeCellState (const CellLanes<simd::Double2>& lanes, CellStage& a, CellStage* b) noexcept;

/** 1 - e^-rate by its cubic series: the share of the distance a path moves per update. */
template <typename T>
BRIMEL_INLINE T stepShare (T rate) noexcept
{
    const T squared = rate * rate;
    return rate - squared * 0.5 + squared * rate * (1.0 / 6.0);
}

/** The update computed directly, each rate from the new charge: fewer operations than the
    expanded form below but a longer path from u to r. It serves the meter's cell, which nothing
    waits for, and cells whose attacks also follow the level (a level factor other than 0). */
template <typename T>
BRIMEL_INLINE T updateCellDirect (CellLanes<T>& c, T u) noexcept
{
    c.level = c.level * c.inputKeep + u * c.inputCoef;

    const T target = simd::min (c.level * 0.5, T (1.0));
    const auto charging = target > c.memoryCharge;
    c.memoryCharge =
        c.memoryCharge + (target - c.memoryCharge) * simd::select (charging, c.memoryUpCoef, c.memoryDownCoef);

    T attack = c.attackRate + c.attackPerCharge * c.memoryCharge;
    T slowAttack = c.slowAttackRate + c.slowAttackPerCharge * c.memoryCharge;
    if (c.levelDependent)
    {
        const T byLevel = 1.0 + c.levelFactor * c.level;
        attack = attack * byLevel;
        slowAttack = slowAttack * byLevel;
    }

    const T fastRate = simd::select (c.level > c.fast, attack, c.fastReleaseRate);
    c.fast = c.fast + stepShare (fastRate) * (c.level - c.fast);

    const T slowRelease = c.dt / (c.releaseTime + c.releaseTimePerCharge * c.memoryCharge);
    const T slowRate = simd::select (c.level > c.slow, slowAttack, slowRelease);
    c.slow = c.slow + stepShare (slowRate) * (c.level - c.slow);

    return c.fastMix * c.fast + c.slowMix * c.slow;
}

/** The derivative of stepShare: how the share grows with the rate. */
template <typename T>
BRIMEL_INLINE T stepShareSlope (T rate) noexcept
{
    return 1.0 - rate + rate * rate * 0.5;
}

/** One update of the cell model with detector input u; returns the reduction r (gain 1 / (1 + r)).
    The attacks grow with the new memory charge, the slow release stretches with it.

    The charge moves by a few millionths of its range per update at most, so every rate is
    expanded around the rate at the charge before the update, where it can be computed while the
    detector value is still on its way: the shares of the attacks to first order and the slow
    release (a reciprocal) to second order in that move. What is left out is below the
    rounding of the result; the sample-to-sample path is then a few operations from u to r. */
template <typename T>
BRIMEL_INLINE T updateCell (CellLanes<T>& c, T u) noexcept
{
    const T charge = c.memoryCharge;
    if (c.levelDependent)
        return updateCellDirect (c, u);

    // From the charge before the update.
    const T attack = c.attackRate + c.attackPerCharge * charge;
    const T attackShare = stepShare (attack);
    const T attackSlope = stepShareSlope (attack) * c.attackPerCharge;
    const T slowAttack = c.slowAttackRate + c.slowAttackPerCharge * charge;
    const T slowAttackShare = stepShare (slowAttack);
    const T slowAttackSlope = stepShareSlope (slowAttack) * c.slowAttackPerCharge;
    const T release = c.dt / (c.releaseTime + c.releaseTimePerCharge * charge);
    const T releaseShare = stepShare (release);
    // release at charge + m = release (1 - e + e^2 - ...), e = m x releaseTimePerCharge x release / dt
    const T relative = release * c.releaseTimePerChargeOverDt;
    const T releaseSlope = stepShareSlope (release) * release * relative;

    // The path from u.
    c.level = c.level * c.inputKeep + u * c.inputCoef;
    const T target = simd::min (c.level * 0.5, T (1.0));
    const T move = (target - charge) * simd::select (target > charge, c.memoryUpCoef, c.memoryDownCoef);
    c.memoryCharge = charge + move;

    const T fastShare = simd::select (c.level > c.fast, attackShare + attackSlope * move, c.fastReleaseShare);
    c.fast = c.fast + fastShare * (c.level - c.fast);

    const T releaseMove = releaseShare - releaseSlope * move + (releaseSlope * relative) * (move * move);
    const T slowShare = simd::select (c.level > c.slow, slowAttackShare + slowAttackSlope * move, releaseMove);
    c.slow = c.slow + slowShare * (c.level - c.slow);

    return c.fastMix * c.fast + c.slowMix * c.slow;
}

/** Sets the update rate: the time step, the fixed smoothing coefficients and the rates
    derived from the stage's current times. States are left alone. */
void setStageRate (CellStage& stage, double updateRate) noexcept;

/** Recomputes the per-update rates after the times or the recovery changed. */
void updateStageRates (CellStage& stage) noexcept;

/** Zeroes the level, both paths and the memory. */
void clearStageState (CellStage& stage) noexcept;

/** Advances the cell by one update with detector input u and returns its output: the
    amount of reduction r, where the cell's gain is 1 / (1 + r). */
double updateStage (CellStage& stage, double u) noexcept;

} // namespace brimel
