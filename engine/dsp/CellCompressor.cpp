/*
 * Sets up and stores the state of a two-channel feedback compressor whose per-sample loop is
 * CompressorLanes::run. Settings arrive in pending, and applySettings takes them into active at
 * every beginBlock. The shelf and high-pass are rebuilt only when their controls change, tracked
 * by lastHf and lastHpfHz, where -1 marks them stale. beginBlock copies the states into lanes, run
 * advances them and endBlock copies them back, so the three must run in that order. prepare clears
 * every state; setSampleRate keeps them.
 */
#include "CellCompressor.h"

#include <algorithm>
#include <cmath>

namespace brimel
{

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double zeroDbuVolts = 0.7746;

    double clampTo (double value, double low, double high) noexcept
    {
        return std::min (std::max (value, low), high);
    }

    double dbToGain (double db) noexcept
    {
        return std::pow (10.0, db / 20.0);
    }

    // One-pole coefficient for a time constant T at the current rate.
    double onePole (double rate, double seconds) noexcept
    {
        // At 48 kHz a 20 ms constant gives 1 - exp(-1 / 960), about 0.00104 per sample.
        return 1.0 - std::exp (-1.0 / (rate * seconds));
    }

    // 10^(0.9 dB / 20): the automatic makeup restores nine tenths of the average reduction.
    double autoMakeupGain (double averageReductionDb) noexcept
    {
        constexpr double ln10 = 2.30258509299404568402;
        // An average reduction of 10 dB gives exp(10 * 0.9 * ln 10 / 20) = 10^0.45, about 2.82,
        // that is +9 dB.
        return std::exp (averageReductionDb * (0.9 * ln10 / 20.0));
    }
} // namespace

CellCompressor::CellCompressor() noexcept
{
    prepare (48000.0, CompressorSettings{});
}

void CellCompressor::prepare (double rate, const CompressorSettings& settings) noexcept
{
    sampleRate = rate;
    smoothCoef = onePole (rate, 0.02);
    updateTimeConstants();

    pending = active = settings;

    for (auto& cell : cells)
    {
        setStageRate (cell, rate);
        clearStageState (cell);
    }
    // The meter's cell runs at a quarter of the rate because runMeter updates it once per four
    // samples.
    setStageRate (meterCell, rate / 4.0);
    clearStageState (meterCell);

    // -1 differs from every hf in 0..1, so applySettings rebuilds the shelves.
    lastHf = -1.0;
    for (int j = 0; j < 2; ++j)
    {
        catchPeak[j] = catchRef[j] = 0.0;
        catchGain[j] = 1.0;
        sidechainHpf[j].z1 = sidechainHpf[j].z2 = 0.0;
        hfShelf[j].z = 0.0;
        cellGain[j] = 1.0;
        cellReduction[j] = 0.0;
    }
    autoGainDb = 0.0;
    autoGainGain = 1.0;
    autoGainCount = 0;
    meterLevel = meterPeak = 0.0;
    meterCount = 0;
    meterGrDb = 0.0;

    // Smoothers jump to their targets, so a fresh start does not fade in.
    applySettings (true);
}

void CellCompressor::setSampleRate (double rate) noexcept
{
    sampleRate = rate;
    smoothCoef = onePole (rate, 0.02);
    updateTimeConstants();

    for (auto& cell : cells)
        setStageRate (cell, rate);
    setStageRate (meterCell, rate / 4.0);

    // The shelf's coefficients change with the rate, and its single state would not fit them.
    for (auto& shelf : hfShelf)
        shelf.z = 0.0;
    // Forces the shelf rebuild at the new rate; updateTimeConstants did the same for the high-pass
    // through lastHpfHz.
    lastHf = -1.0;

    // false: makeup and drive glide to their new targets instead of jumping.
    applySettings (false);
}

void CellCompressor::updateTimeConstants() noexcept
{
    peakAttackCoef = onePole (sampleRate, 0.0002);
    peakReleaseCoef = onePole (sampleRate, 0.03);
    refAttackCoef = onePole (sampleRate, 0.008);
    refReleaseCoef = onePole (sampleRate, 0.08);
    catchReleaseCoef = onePole (sampleRate, 0.02);
    // Automatic makeup steps once per 32 samples, so its 1.5 s constant counts 32 samples per
    // step: about 0.00044 at 48 kHz.
    autoGainCoef = 1.0 - std::exp (-32.0 / (1.5 * sampleRate));
    // updateHighPass only ever stores 0 or at least 20, so -1 forces new coefficients at the new
    // rate.
    lastHpfHz = -1.0;
}

double CellCompressor::makeupTarget() const noexcept
{
    return dbToGain (active.makeupDb);
}

double CellCompressor::driveTarget() const noexcept
{
    // At -59 dB or below the drive gain is zero, so the detector sees nothing.
    if (active.driveDb <= -59.0)
        return 0.0;

    // Limit mode adds 0.3 dB of drive on top of the unit offset.
    return dbToGain (active.driveDb + active.unitOffsetDb + (active.limit ? 0.3 : 0.0));
}

void CellCompressor::applySettings (bool jumpSmoothers) noexcept
{
    // The targets follow the incoming record, so compute them after it is taken.
    active = pending;

    if (jumpSmoothers)
    {
        makeupGain = makeupTarget();
        driveGain = driveTarget();
    }

    if (active.hf != lastHf)
        updateShelves();

    setCellConstants();

    // Depth, clamped to 20..60 dB, sets the lowest gain: 40 dB gives 0.01, which beginBlock turns
    // into a largest reduction of 1 / 0.01 - 1 = 99.
    gainFloor = dbToGain (-clampTo (active.unitDepthDb, 20.0, 60.0));
    // Headroom in dB above 0 dBu: 18 dB gives about 7.94 * 0.7746 = 6.15 V; beginBlock divides the
    // reference back out to get the input scale f.
    headroomVolts = dbToGain (active.headroom) * zeroDbuVolts;

    updateHighPass();
}

void CellCompressor::updateShelves() noexcept
{
    lastHf = active.hf;

    const auto fs = sampleRate;
    // Corner at 2500 Hz, kept under 0.45 of the rate so that the prewarping tangent stays finite.
    const auto fc = std::min (0.45 * fs, 2500.0);
    const auto w = 2.0 * fs * std::tan (pi * fc / fs);
    // High-frequency gain: hf 1 gives 10^(12/20), about 3.98. hf 0 gives 1, which makes b0 = 1 and
    // b1 = a1, the flat case that runPiece detects and skips.
    const auto c = std::pow (10.0, 12.0 * clampTo (active.hf, 0.0, 1.0) / 20.0);

    // Bilinear transform of (C s + w) / (s + w): unity below the corner, up to +12 dB above.
    for (auto& shelf : hfShelf)
    {
        shelf.b0 = (c * 2.0 * fs + w) / (w + 2.0 * fs);
        shelf.b1 = (w - c * 2.0 * fs) / (w + 2.0 * fs);
        shelf.a1 = (w - 2.0 * fs) / (w + 2.0 * fs);
    }
}

void CellCompressor::setCellConstants() noexcept
{
    const auto& row = cellTypes[(int) clampTo (active.cell, 0, 2)];
    const auto timeScale = clampTo (active.unitTimeScale, 0.5, 2.0);
    const auto memoryAmount = clampTo (active.memory, 0.0, 2.0);
    // Recovery is held at 0.05 or more, so its inverse is at most 20.
    const auto recoveryInv = 1.0 / std::max (active.recovery, 0.05);

    auto setTimes = [&] (CellStage& stage, double fastReleaseFactor, double releaseBaseFactor)
    {
        stage.attackMs = row.attackMs * timeScale;
        stage.slowAttackMs = row.slowAttackMs * timeScale;
        stage.fastReleaseMs = row.fastReleaseMs * timeScale * fastReleaseFactor;
        stage.releaseBase = row.releaseBase * timeScale * releaseBaseFactor;
        stage.releaseMemory = row.releaseMemory;
        stage.fastMix = row.fastMix;
        stage.levelFactor = row.levelFactor;
        stage.memoryAmount = memoryAmount;
        stage.recoveryInv = recoveryInv;
        updateStageRates (stage);
    };

    for (auto& cell : cells)
        setTimes (cell, 1.0, 1.0);

    // The meter's cell releases a little slower, as the needle's own cell does.
    setTimes (meterCell, 1.12, 1.08);
}

void CellCompressor::updateHighPass() noexcept
{
    const auto wanted = active.sidechainHpfHz;
    // Below 20 Hz the high-pass is off (0); above that it is capped at 300 Hz.
    const auto hz = wanted >= 20.0 ? std::min (wanted, 300.0) : 0.0;

    if (hz == lastHpfHz)
        return;

    lastHpfHz = hz;

    // Off keeps the old coefficients; the filter is then skipped altogether.
    if (hz <= 0.0)
        return;

    const auto fs = sampleRate;
    // Prewarped Butterworth coefficients (q = 0.7071) from the bilinear transform, with the corner
    // kept under 0.45 of the rate.
    const auto k = std::tan (pi * std::min (0.45 * fs, hz) / fs);
    const auto q = 0.7071;
    const auto n = 1.0 / (1.0 + k / q + k * k);

    for (auto& hpf : sidechainHpf)
    {
        hpf.b0 = n;
        hpf.b1 = -2.0 * n;
        hpf.b2 = n;
        hpf.a1 = 2.0 * (k * k - 1.0) * n;
        hpf.a2 = (1.0 - k / q + k * k) * n;
    }
}

double CellCompressor::autoGainTarget() const noexcept
{
    return active.autoGain ? autoMakeupGain (autoGainDb) : 1.0;
}

CompressorLanes CellCompressor::beginBlock (int numChannels, int numSamples) noexcept
{
    using simd::Double2;
    const int n = std::min (std::max (numChannels, 1), 2);
    // Each block takes pending into use, so settings change only at block boundaries.
    applySettings (false);

    CompressorLanes l;
    l.numSamples = numSamples;
    l.stereo = n == 2;
    // Link applies only to a linked stereo pair; from 0.999 up (fullLink) both lanes get the same
    // detector.
    l.link = (n == 2 && active.linked) ? clampTo (active.linkAmount, 0.0, 1.0) : 0.0;
    l.fullLink = l.link >= 0.999;
    l.hpfOn = lastHpfHz > 0.0;
    l.catchAmount = clampTo (active.catchAmount, 0.0, 1.0);
    l.catchOn = l.catchAmount > 0.0;
    // Catch threshold above its reference: amount 0 gives 10^(9/20), about 2.82 (+9 dB); amount 1
    // gives 10^(3/20), about 1.41 (+3 dB).
    l.catchMargin = std::pow (10.0, (9.0 - 6.0 * l.catchAmount) / 20.0);
    // Above half link the two catch gains merge into the smaller one.
    l.mergeCatch = n == 2 && l.link > 0.5;
    l.autoGain = active.autoGain;
    l.listen = active.sidechainListen;
    l.delta = active.delta;
    l.f = headroomVolts / zeroDbuVolts;
    l.smoothCoef = smoothCoef;
    l.makeupGoal = makeupTarget();
    l.driveGoal = driveTarget();
    l.gainFloor = gainFloor;
    l.largestReduction = 1.0 / gainFloor - 1.0;
    l.reductionLimit = l.largestReduction;
    l.autoGainCoef = autoGainCoef;
    l.peakAttackCoef = peakAttackCoef;
    l.peakReleaseCoef = peakReleaseCoef;
    l.refAttackCoef = refAttackCoef;
    l.refReleaseCoef = refReleaseCoef;
    l.catchReleaseCoef = catchReleaseCoef;

    // A single channel runs in both lanes; a fully linked pair runs cell 0 in both.
    const int channel1 = n == 2 ? 1 : 0;
    // Lane 1 uses cell 1 for a pair that is not fully linked, and cell 0 otherwise.
    const int cell1 = (n == 2 && !l.fullLink) ? 1 : 0;
    auto both = [channel1] (const double* perChannel) { return Double2 (perChannel[0], perChannel[channel1]); };

    l.shelfB0 = Double2 (hfShelf[0].b0, hfShelf[channel1].b0);
    l.shelfB1 = Double2 (hfShelf[0].b1, hfShelf[channel1].b1);
    l.shelfA1 = Double2 (hfShelf[0].a1, hfShelf[channel1].a1);
    l.shelfZ = Double2 (hfShelf[0].z, hfShelf[channel1].z);
    const auto& h0 = sidechainHpf[0];
    const auto& h1 = sidechainHpf[channel1];
    l.hpfB0 = Double2 (h0.b0, h1.b0);
    l.hpfB1 = Double2 (h0.b1, h1.b1);
    l.hpfB2 = Double2 (h0.b2, h1.b2);
    l.hpfA1 = Double2 (h0.a1, h1.a1);
    l.hpfA2 = Double2 (h0.a2, h1.a2);
    l.hpfZ1 = Double2 (h0.z1, h1.z1);
    l.hpfZ2 = Double2 (h0.z2, h1.z2);
    l.catchPeak = both (catchPeak);
    l.catchRef = both (catchRef);
    l.catchGain = both (catchGain);

    l.cells = cellLanes (cells[0], cells[cell1]);
    l.reduction = Double2 (cellReduction[0], cellReduction[cell1]);

    l.makeupGain = makeupGain;
    l.driveGain = driveGain;
    l.autoGainGain = autoGainGain;
    l.autoGainGoal = autoGainTarget();
    l.autoGainDb = autoGainDb;
    l.autoGainCount = autoGainCount;

    l.meter = cellLanes (meterCell);
    l.meterPeak = meterPeak;
    l.meterLevel = meterLevel;
    l.meterCount = meterCount;
    // Starts at the meter's present gain, which runMeter lowers to the smallest gain of the block;
    // an empty block reads 1, that is 0 dB.
    l.meterMin = numSamples > 0 ? std::min (1.0, 1.0 / (1.0 + meterLevel)) : 1.0;
    return l;
}

void CellCompressor::endBlock (const CompressorLanes& l) noexcept
{
    const int n = l.stereo ? 2 : 1;
    auto lane = [] (simd::Double2 v, int j) { return j == 0 ? v.lane0() : v.lane1(); };

    // A fully linked pair keeps cell 1 a copy of cell 0 once a sample has run.
    const bool storeSecondCell = l.stereo && (!l.fullLink || l.numSamples > 0);
    storeCellState (l.cells, cells[0], storeSecondCell ? &cells[1] : nullptr);

    for (int j = 0; j < n; ++j)
    {
        if (j == 1 && !storeSecondCell)
            break;
        cellReduction[j] = lane (l.reduction, j);
        // Each channel's kept gain comes from its final reduction through gainOf, so it never
        // drops below the floor.
        cellGain[j] = l.gainOf (cellReduction[j]);
    }

    for (int j = 0; j < n; ++j)
    {
        hfShelf[j].z = lane (l.shelfZ, j);
        sidechainHpf[j].z1 = lane (l.hpfZ1, j);
        sidechainHpf[j].z2 = lane (l.hpfZ2, j);
        catchPeak[j] = lane (l.catchPeak, j);
        catchRef[j] = lane (l.catchRef, j);
        catchGain[j] = lane (l.catchGain, j);
    }

    makeupGain = l.makeupGain.lane0();
    driveGain = l.driveGain.lane0();
    autoGainGain = l.autoGainGain.lane0();
    autoGainDb = l.autoGainDb;
    autoGainCount = l.autoGainCount;

    storeCellState (l.meter, meterCell);
    meterPeak = l.meterPeak;
    meterLevel = l.meterLevel;
    meterCount = l.meterCount;
    // Gain reduction in dB from the smallest meter gain: 0.5 gives about 6.02 dB; never negative.
    meterGrDb = std::max (0.0, -20.0 * std::log10 (l.meterMin));
}

// runPiece calls this every 32 samples after storing reduction. It moves autoGainDb one-pole
// toward the larger reduction of the two lanes, in dB, then sets the new makeup goal; a gain of
// 0.5 pulls it toward about 6.02.
void CompressorLanes::updateAutoGain() noexcept
{
    autoGainCount = 0;
    const auto smallestGain = gainOf (simd::maxOfLanes (reduction).lane0());
    autoGainDb += (-20.0 * std::log10 (smallestGain) - autoGainDb) * autoGainCoef;
    autoGainGoal = autoMakeupGain (autoGainDb);
}

BRIMEL_AUDIO_LOOP void CellCompressor::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    // With no channels nothing is processed and no state changes.
    if (numChannels < 1)
        return;

    const int n = std::min (numChannels, 2);
    auto lanes = beginBlock (n, numSamples);

    // A single channel runs in both lanes and writes lane 0 alone.
    auto* left = channels[0];
    // For one channel both pointers name the same buffer.
    auto* right = channels[n - 1];
    lanes.run (
        numSamples, [left, right] (int i) BRIMEL_INLINE_LAMBDA { return simd::Double2 ((double) left[i], (double) right[i]); },
        [left, right, n] (int i, simd::Double2 y) BRIMEL_INLINE_LAMBDA
        {
            left[i] = (float) y.lane0();
            if (n == 2)
                right[i] = (float) y.lane1();
        });

    // Must follow run, so that the next block starts from this block's states.
    endBlock (lanes);
}

} // namespace brimel
