#pragma once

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
