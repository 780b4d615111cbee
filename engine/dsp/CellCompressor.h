#pragma once

#include "engine/dsp/CellStage.h"
#include "engine/dsp/CompressorSettings.h"

#include <algorithm>
#include <cmath>

namespace brimel
{

/** One block of the compressor: the block's constants and the states of both channels side by
    side (lane 0 left or mid, lane 1 right or side; a single channel runs in both lanes and only
    lane 0 is kept). CellCompressor::beginBlock fills it, run processes the samples with the
    states in registers, and CellCompressor::endBlock writes the states back. */
struct CompressorLanes
{
    using Double2 = simd::Double2;

    /** Runs count samples of both channels: load (i) gives sample i as a pair, store (i, y) takes
        its output (compressed, delta or side chain). The settings that stay constant for a block
        pick one of the loop's forms, each with only the work it needs. Inlined into its caller,
        which should be an audio loop (BRIMEL_AUDIO_LOOP) so that every form is built for each
        instruction set. */
    template <typename Load, typename Store>
    BRIMEL_INLINE void run (int count, Load&& load, Store&& store) noexcept;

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

    /** The largest detector value of each sample, which the meter's cell follows after the
        audio loop: stored here for a piece of the block at a time. */
    static constexpr int meterPiece = 256;

    /** The gain that belongs to a reduction: 1 / (1 + r), never below the floor. */
    double gainOf (double r) const noexcept
    {
        return r >= largestReduction ? gainFloor : std::max (1.0 / (1.0 + r), gainFloor);
    }

private:
    template <bool HpfOn, bool CatchOn, bool AutoGain, bool FullLink, typename Load, typename Store>
    BRIMEL_INLINE void runPiece (int first, int count, double* loudest, Load& load, Store& store) noexcept;
    BRIMEL_INLINE void runMeter (const double* loudest, int count) noexcept;
    void updateAutoGain() noexcept;
    BRIMEL_INLINE Double2 catchPeaks (Double2 wet) noexcept;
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
        numSamples; CompressorLanes::run then runs the samples. */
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
simd::Double2 CompressorLanes::catchPeaks (Double2 wet) noexcept
{
    const Double2 a = simd::abs (wet);
    catchPeak = catchPeak + (a - catchPeak) * simd::select (a > catchPeak, peakAttackCoef, peakReleaseCoef);

    const Double2 b = 1.5708 * a;
    catchRef = catchRef + (b - catchRef) * simd::select (b > catchRef, refAttackCoef, refReleaseCoef);

    // The power only runs while a peak stands above its threshold.
    const Double2 threshold = catchRef * catchMargin;
    const Double2 over = (catchPeak > threshold) & (catchPeak > 1e-9);
    Double2 target (1.0);
    if (simd::anyLane (over))
    {
        const Double2 ratio = threshold / catchPeak;
        const Double2 powered (std::pow (ratio.lane0(), catchAmount), std::pow (ratio.lane1(), catchAmount));
        target = simd::select (over, powered, target);
    }

    catchGain = simd::select (catchGain > target, target, catchGain + (target - catchGain) * catchReleaseCoef);
    if (mergeCatch)
        catchGain = simd::minOfLanes (catchGain);

    return catchGain;
}

// One piece of a block, written with its states and constants in locals so that the compiler
// keeps them in registers from sample to sample; a member structure this large would stay in
// memory. The operations and their order are those of the model, sample for sample.
template <bool HpfOn, bool CatchOn, bool AutoGain, bool FullLink, typename Load, typename Store>
void CompressorLanes::runPiece (int first, int count, double* loudestOut, Load& load, Store& store) noexcept
{
    const Double2 f_ = f, smooth = smoothCoef, makeupTo = makeupGoal, driveTo = driveGoal, limit = reductionLimit;
    const Double2 sB0 = shelfB0, sB1 = shelfB1, sA1 = shelfA1;
    const Double2 hB0 = hpfB0, hB1 = hpfB1, hB2 = hpfB2, hA1 = hpfA1, hA2 = hpfA2;
    const double linkAmount = link;
    const bool sidechainOut = listen, deltaOut = delta;

    Double2 makeup = makeupGain, drive = driveGain, autoGainNow = autoGainGain, r = reduction;
    Double2 shelfState = shelfZ, hpfState1 = hpfZ1, hpfState2 = hpfZ2;
    auto c = cells;

    // A smoother whose next step leaves it where it is stays there: once all have arrived, the
    // block skips their steps. So does a flat shelf (no emphasis) with a cleared state, which
    // passes every sample unchanged and stays cleared.
    auto arrived = [smooth] (Double2 value, Double2 goal)
    { return simd::allLanes (simd::equalLanes (value + (goal - value) * smooth, value)); };
    const bool gainsMove = !(arrived (makeup, makeupTo) && arrived (drive, driveTo)
                             && (AutoGain || arrived (autoGainNow, autoGainGoal)));
    const bool flatShelf = simd::allLanes (simd::equalLanes (sB0, Double2 (1.0)))
                           && simd::allLanes (simd::equalLanes (sB1, sA1))
                           && simd::allLanes (simd::equalLanes (shelfState, Double2 (0.0)));
    Double2 driveScale = f_ * drive;

    for (int i = 0; i < count; ++i)
    {
        const Double2 x = load (first + i);
        if (gainsMove)
        {
            makeup = makeup + (makeupTo - makeup) * smooth;
            drive = drive + (driveTo - drive) * smooth;
            driveScale = f_ * drive;
        }

        // The cell's resistance lets louder peaks through a little less: a soft knee in the
        // element itself. With q = 1 + r (the reciprocal of the gain) and v = x f / q, the
        // element's x / (1 + r (1 + 0.12 v^2)) becomes x q^2 / (q^3 + 0.12 r (x f)^2).
        const Double2 xf = x * f_;
        const Double2 q = 1.0 + r;
        const Double2 qq = q * q;
        Double2 wet = x * qq / (qq * q + r * (0.12 * xf * xf));

        Double2 s = wet;
        if (HpfOn)
        {
            const Double2 y = hB0 * s + hpfState1;
            hpfState1 = hB1 * s - hA1 * y + hpfState2;
            hpfState2 = hB2 * s - hA2 * y;
            s = y;
        }
        if (flatShelf)
        {
            s = s + shelfState;
            shelfState = Double2 (0.0);
        }
        else
        {
            const Double2 y = sB0 * s + shelfState;
            shelfState = sB1 * s - sA1 * y;
            s = y;
        }
        const Double2 sidechain = s;

        const Double2 driven = simd::abs (s) * driveScale;
        const Double2 squared = driven * driven;
        const Double2 detector = squared * squared;
        const Double2 loudest = simd::maxOfLanes (detector);
        loudestOut[i] = loudest.lane0();

        // These reductions apply from the next sample on.
        const Double2 cellInput = FullLink ? loudest : detector + linkAmount * (loudest - detector);
        r = simd::min (updateCell (c, cellInput), limit);

        if (CatchOn)
            wet = wet * catchPeaks (wet);

        if (AutoGain && ++autoGainCount == 32)
        {
            reduction = r;
            updateAutoGain();
        }
        if (AutoGain || gainsMove)
            autoGainNow = autoGainNow + (autoGainGoal - autoGainNow) * smooth;

        const Double2 y = sidechainOut ? sidechain : deltaOut ? x - wet : wet * makeup * autoGainNow;
        store (first + i, y);
    }

    makeupGain = makeup;
    driveGain = drive;
    autoGainGain = autoGainNow;
    reduction = r;
    shelfZ = shelfState;
    hpfZ1 = hpfState1;
    hpfZ2 = hpfState2;
    cells = c;
}

// The meter's cell updates every fourth sample from the largest detector value since the last.
void CompressorLanes::runMeter (const double* loudest, int count) noexcept
{
    // The same steps as one sample at a time, with the whole groups of four taken straight,
    // so that no test of the count stands between one group and the next.
    auto m = meter;
    double peak = meterPeak, level = meterLevel, smallestGain = meterMin;
    int filled = meterCount, i = 0;

    auto update = [&] () BRIMEL_INLINE_LAMBDA
    {
        level = updateCellDirect (m, peak);
        peak = 0.0;
        smallestGain = std::min (smallestGain, 1.0 / (1.0 + level));
    };

    for (; i < count && filled != 0; ++i)
    {
        peak = std::max (peak, loudest[i]);
        if (++filled == 4)
        {
            update();
            filled = 0;
        }
    }

    for (; i + 4 <= count; i += 4)
    {
        for (int k = 0; k < 4; ++k)
            peak = std::max (peak, loudest[i + k]);
        update();
    }

    for (; i < count; ++i)
    {
        peak = std::max (peak, loudest[i]);
        ++filled;
    }

    meter = m;
    meterPeak = peak;
    meterLevel = level;
    meterMin = smallestGain;
    meterCount = filled;
}

template <typename Load, typename Store>
void CompressorLanes::run (int count, Load&& load, Store&& store) noexcept
{
    double loudest[meterPiece];
    const int form = (hpfOn ? 8 : 0) + (catchOn ? 4 : 0) + (autoGain ? 2 : 0) + (fullLink ? 1 : 0);

    for (int done = 0; done < count; done += meterPiece)
    {
        const int n = std::min (meterPiece, count - done);
        switch (form)
        {
            case 0: runPiece<false, false, false, false> (done, n, loudest, load, store); break;
            case 1: runPiece<false, false, false, true> (done, n, loudest, load, store); break;
            case 2: runPiece<false, false, true, false> (done, n, loudest, load, store); break;
            case 3: runPiece<false, false, true, true> (done, n, loudest, load, store); break;
            case 4: runPiece<false, true, false, false> (done, n, loudest, load, store); break;
            case 5: runPiece<false, true, false, true> (done, n, loudest, load, store); break;
            case 6: runPiece<false, true, true, false> (done, n, loudest, load, store); break;
            case 7: runPiece<false, true, true, true> (done, n, loudest, load, store); break;
            case 8: runPiece<true, false, false, false> (done, n, loudest, load, store); break;
            case 9: runPiece<true, false, false, true> (done, n, loudest, load, store); break;
            case 10: runPiece<true, false, true, false> (done, n, loudest, load, store); break;
            case 11: runPiece<true, false, true, true> (done, n, loudest, load, store); break;
            case 12: runPiece<true, true, false, false> (done, n, loudest, load, store); break;
            case 13: runPiece<true, true, false, true> (done, n, loudest, load, store); break;
            case 14: runPiece<true, true, true, false> (done, n, loudest, load, store); break;
            default: runPiece<true, true, true, true> (done, n, loudest, load, store); break;
        }
        runMeter (loudest, n);
    }
}
} // namespace brimel
