#pragma once

#include "engine/dsp/CellStage.h"
#include "engine/dsp/CompressorSettings.h"

#include <algorithm>
#include <cmath>

namespace brimel
{

/** One block of the compressor in registers: the block's constants and the states of both
    channels side by side (lane 0 left or mid, lane 1 right or side; a single channel runs in
    both lanes and only lane 0 is kept). CellCompressor::beginBlock fills it, processSample runs
    one sample and CellCompressor::endBlock writes the states back. */
struct CompressorLanes
{
    using Double2 = simd::Double2;

    /** One sample of both channels: returns the output (compressed, delta or side chain). */
    BRIMEL_INLINE Double2 processSample (Double2 x) noexcept;

    // Constants of the block.
    bool stereo = false, fullLink = false, hpfOn = false, catchOn = false, mergeCatch = false;
    bool autoGain = false, listen = false, delta = false;
    int numSamples = 0;
    double link = 0.0, catchAmount = 0.0;
    double gainFloor = 0.01, largestReduction = 99.0, autoGainCoef = 0.0;
    // Shared by both channels, held in both lanes so that no sample needs to spread them.
    Double2 f = 1.0, smoothCoef = 0.0, makeupGoal = 1.0, driveGoal = 0.0, reductionLimit = 99.0;
    Double2 catchMargin, peakAttackCoef, peakReleaseCoef, refAttackCoef, refReleaseCoef, catchReleaseCoef;
    Double2 shelfB0, shelfB1, shelfA1;
    Double2 hpfB0, hpfB1, hpfB2, hpfA1, hpfA2;

    // Smoothers, automatic makeup and the meter, shared by both channels.
    Double2 makeupGain = 1.0, driveGain = 0.0, autoGainGain = 1.0, autoGainGoal = 1.0;
    double autoGainDb = 0.0;
    int autoGainCount = 0;
    CellLanes<double> meter;
    double meterPeak = 0.0, meterLevel = 0.0, meterMin = 1.0;
    int meterCount = 0;

    // Per-channel states.
    CellLanes<Double2> cells;
    Double2 reduction; // r of the gain 1 / (1 + r) for the next sample
    Double2 shelfZ, hpfZ1, hpfZ2;
    Double2 catchPeak, catchRef, catchGain;

    /** The gain that belongs to a reduction: 1 / (1 + r), never below the floor. */
    double gainOf (double r) const noexcept
    {
        return r >= largestReduction ? gainFloor : std::max (1.0 / (1.0 + r), gainFloor);
    }

private:
    void updateAutoGain() noexcept;
    Double2 catchPeaks (Double2 wet) noexcept;
};

/** The feedback compressor of the opto model: per sample it applies the gain its cells chose
    one sample earlier, derives the side chain from its own output and advances the cells. */
struct CellCompressor
{
    /** First-order high shelf of the side chain's high-frequency emphasis. */
    struct Shelf
    {
        double b0 = 1.0, b1 = 0.0, a1 = 0.0, z = 0.0;
    };

    /** Second-order high-pass of the side chain, transposed direct form II. */
    struct HighPass
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0, z1 = 0.0, z2 = 0.0;
    };

    CellCompressor() noexcept;

    /** Full start at a new rate: every state cleared, smoothers at their targets. */
    void prepare (double rate, const CompressorSettings& settings) noexcept;

    /** New rate that keeps the cell, memory, catch, high-pass and makeup states, so a change
        of oversampling does not restart the compression. */
    void setSampleRate (double rate) noexcept;

    /** Takes `pending` into use; recomputes the filters only when their controls changed. */
    void applySettings (bool jumpSmoothers) noexcept;

    /** Coefficients that depend on the rate alone. */
    void updateTimeConstants() noexcept;

    /** Processes one or two channels in place; extra channels are left alone. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** Takes `pending` into use and loads the states for a block of numChannels (1 or 2) by
        numSamples; CompressorLanes::processSample then runs the samples. */
    CompressorLanes beginBlock (int numChannels, int numSamples) noexcept;

    /** Writes the states of a block back and sets the meter value. */
    void endBlock (const CompressorLanes& lanes) noexcept;

    //==============================================================================
    double sampleRate = 48000.0;
    CompressorSettings pending;
    CompressorSettings active;
    double smoothCoef = 0.0;
    double makeupGain = 1.0, driveGain = 0.0;
    double lastHf = -1.0;

    CellStage cells[2];
    CellStage meterCell;
    double meterPeak = 0.0;
    double meterLevel = 0.0;
    int meterCount = 0;

    Shelf hfShelf[2];
    HighPass sidechainHpf[2];
    double lastHpfHz = -1.0;

    double catchPeak[2] = {0.0, 0.0}, catchRef[2] = {0.0, 0.0}, catchGain[2] = {1.0, 1.0};
    double peakAttackCoef = 0.0, peakReleaseCoef = 0.0, refAttackCoef = 0.0, refReleaseCoef = 0.0,
           catchReleaseCoef = 0.0;

    double autoGainDb = 0.0;
    double autoGainCoef = 0.0;
    double autoGainGain = 1.0;
    int autoGainCount = 0;

    double cellGain[2] = {1.0, 1.0}, cellReduction[2] = {0.0, 0.0};
    double headroomVolts = 0.7746;
    double meterGrDb = 0.0;
    double gainFloor = 0.01;

private:
    double driveTarget() const noexcept;
    double makeupTarget() const noexcept;
    void setCellConstants() noexcept;
    void updateShelves() noexcept;
    void updateHighPass() noexcept;
    double autoGainTarget() const noexcept;
};

//==============================================================================
BRIMEL_INLINE simd::Double2 CompressorLanes::processSample (Double2 x) noexcept
{
    makeupGain = makeupGain + (makeupGoal - makeupGain) * smoothCoef;
    driveGain = driveGain + (driveGoal - driveGain) * smoothCoef;

    // The cell's resistance lets louder peaks through a little less: a soft knee in the element
    // itself. With q = 1 + r (the reciprocal of the gain) and v = x f / q, the element's
    // x / (1 + r (1 + 0.12 v^2)) becomes x q^2 / (q^3 + 0.12 r (x f)^2): one division.
    const Double2 xf = x * f;
    const Double2 q = 1.0 + reduction;
    const Double2 qq = q * q;
    Double2 wet = x * qq / (qq * q + reduction * (0.12 * xf * xf));

    Double2 s = wet;
    if (hpfOn)
    {
        const Double2 y = hpfB0 * s + hpfZ1;
        hpfZ1 = hpfB1 * s - hpfA1 * y + hpfZ2;
        hpfZ2 = hpfB2 * s - hpfA2 * y;
        s = y;
    }
    {
        const Double2 y = shelfB0 * s + shelfZ;
        shelfZ = shelfB1 * s - shelfA1 * y;
        s = y;
    }
    const Double2 sidechain = s;

    const Double2 driven = simd::abs (s) * (f * driveGain);
    const Double2 squared = driven * driven;
    const Double2 detector = squared * squared;
    const Double2 loudest = simd::maxOfLanes (detector);

    const double t = loudest.lane0();
    meterPeak = std::max (meterPeak, t);
    if (++meterCount == 4)
    {
        meterLevel = updateCellDirect (meter, meterPeak);
        meterPeak = 0.0;
        meterCount = 0;
        meterMin = std::min (meterMin, 1.0 / (1.0 + meterLevel));
    }

    // These reductions apply from the next sample on.
    const Double2 cellInput = fullLink ? loudest : detector + link * (loudest - detector);
    reduction = simd::min (updateCell (cells, cellInput), reductionLimit);

    if (catchOn)
        wet = wet * catchPeaks (wet);

    if (autoGain && ++autoGainCount == 32)
        updateAutoGain();
    autoGainGain = autoGainGain + (autoGainGoal - autoGainGain) * smoothCoef;

    if (listen)
        return sidechain;
    if (delta)
        return x - wet;
    return wet * makeupGain * autoGainGain;
}

} // namespace brimel
