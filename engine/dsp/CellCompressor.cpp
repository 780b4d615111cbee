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
        return 1.0 - std::exp (-1.0 / (rate * seconds));
    }

    double fourthPower (double a) noexcept
    {
        const auto a2 = a * a;
        return a2 * a2;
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
    setStageRate (meterCell, rate / 4.0);
    clearStageState (meterCell);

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
    lastHf = -1.0;

    applySettings (false);
}

void CellCompressor::updateTimeConstants() noexcept
{
    peakAttackCoef = onePole (sampleRate, 0.0002);
    peakReleaseCoef = onePole (sampleRate, 0.03);
    refAttackCoef = onePole (sampleRate, 0.008);
    refReleaseCoef = onePole (sampleRate, 0.08);
    catchReleaseCoef = onePole (sampleRate, 0.02);
    autoGainCoef = 1.0 - std::exp (-32.0 / (1.5 * sampleRate));
    lastHpfHz = -1.0;
}

double CellCompressor::makeupTarget() const noexcept
{
    return dbToGain (active.makeupDb);
}

double CellCompressor::driveTarget() const noexcept
{
    if (active.driveDb <= -59.0)
        return 0.0;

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

    gainFloor = dbToGain (-clampTo (active.unitDepthDb, 20.0, 60.0));
    headroomVolts = dbToGain (active.headroom) * zeroDbuVolts;

    updateHighPass();
}

void CellCompressor::updateShelves() noexcept
{
    lastHf = active.hf;

    const auto fs = sampleRate;
    const auto fc = std::min (0.45 * fs, 2500.0);
    const auto w = 2.0 * fs * std::tan (pi * fc / fs);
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
    const auto hz = wanted >= 20.0 ? std::min (wanted, 300.0) : 0.0;

    if (hz == lastHpfHz)
        return;

    lastHpfHz = hz;

    // Off keeps the old coefficients; the filter is then skipped altogether.
    if (hz <= 0.0)
        return;

    const auto fs = sampleRate;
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
    return active.autoGain ? dbToGain (0.9 * autoGainDb) : 1.0;
}

void CellCompressor::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numChannels < 1)
        return;

    const int n = std::min (numChannels, 2);
    applySettings (false);

    const auto makeupGoal = makeupTarget();
    const auto driveGoal = driveTarget();

    const auto link = (n == 2 && active.linked) ? clampTo (active.linkAmount, 0.0, 1.0) : 0.0;
    const bool fullLink = link >= 0.999;
    const bool hpfOn = lastHpfHz > 0.0;
    const auto catchAmount = clampTo (active.catchAmount, 0.0, 1.0);
    const auto catchMargin = std::pow (10.0, (9.0 - 6.0 * catchAmount) / 20.0);
    const auto f = headroomVolts / zeroDbuVolts;
    auto autoGoal = autoGainTarget();
    auto meterMin = 1.0;

    for (int i = 0; i < numSamples; ++i)
    {
        makeupGain += (makeupGoal - makeupGain) * smoothCoef;
        driveGain += (driveGoal - driveGain) * smoothCoef;

        double x[2] = {}, wet[2] = {}, sc[2] = {}, d[2] = {};

        for (int j = 0; j < n; ++j)
        {
            x[j] = channels[j][i];

            const auto g = fullLink ? cellGain[0] : cellGain[j];
            const auto r = fullLink ? cellReduction[0] : cellReduction[j];

            // The cell's resistance lets louder peaks through a little less: a soft knee in the
            // element itself rather than in the detector.
            if (r > 0.0)
            {
                const auto v = x[j] * g * f;
                wet[j] = x[j] / (1.0 + r * (1.0 + 0.12 * v * v));
            }
            else
            {
                wet[j] = x[j] * g;
            }

            auto s = wet[j];
            if (hpfOn)
            {
                auto& h = sidechainHpf[j];
                const auto y = h.b0 * s + h.z1;
                h.z1 = h.b1 * s - h.a1 * y + h.z2;
                h.z2 = h.b2 * s - h.a2 * y;
                s = y;
            }
            {
                auto& shelf = hfShelf[j];
                const auto y = shelf.b0 * s + shelf.z;
                shelf.z = shelf.b1 * s - shelf.a1 * y;
                s = y;
            }
            sc[j] = s;
            d[j] = fourthPower (std::abs (s) * f * driveGain);
        }

        const auto t = n == 2 ? std::max (d[0], d[1]) : d[0];

        meterPeak = std::max (meterPeak, t);
        if (++meterCount == 4)
        {
            meterLevel = updateStage (meterCell, meterPeak);
            meterPeak = 0.0;
            meterCount = 0;
        }
        meterMin = std::min (meterMin, 1.0 / (1.0 + meterLevel));

        if (fullLink)
        {
            const auto g = std::max (1.0 / (1.0 + updateStage (cells[0], t)), gainFloor);
            cellGain[0] = cellGain[1] = g;
            cellReduction[0] = cellReduction[1] = 1.0 / g - 1.0;

            // The second cell follows the first, so lowering the link later continues
            // from the shared state instead of a stale one.
            cells[1].level = cells[0].level;
            cells[1].fast = cells[0].fast;
            cells[1].slow = cells[0].slow;
            cells[1].memoryCharge = cells[0].memoryCharge;
        }
        else
        {
            for (int j = 0; j < n; ++j)
            {
                const auto g = std::max (1.0 / (1.0 + updateStage (cells[j], d[j] + link * (t - d[j]))), gainFloor);
                cellGain[j] = g;
                cellReduction[j] = 1.0 / g - 1.0;
            }
        }

        if (catchAmount > 0.0)
        {
            for (int j = 0; j < n; ++j)
            {
                const auto a = std::abs (wet[j]);
                catchPeak[j] += (a - catchPeak[j]) * (a > catchPeak[j] ? peakAttackCoef : peakReleaseCoef);

                const auto b = 1.5708 * a;
                catchRef[j] += (b - catchRef[j]) * (b > catchRef[j] ? refAttackCoef : refReleaseCoef);

                const auto threshold = catchRef[j] * catchMargin;
                const auto target = (catchPeak[j] > threshold && catchPeak[j] > 1e-9)
                                        ? std::pow (threshold / catchPeak[j], catchAmount)
                                        : 1.0;

                if (catchGain[j] > target)
                    catchGain[j] = target;
                else
                    catchGain[j] += (target - catchGain[j]) * catchReleaseCoef;
            }

            if (n == 2 && link > 0.5)
                catchGain[0] = catchGain[1] = std::min (catchGain[0], catchGain[1]);

            for (int j = 0; j < n; ++j)
                wet[j] *= catchGain[j];
        }

        if (active.autoGain)
        {
            if (++autoGainCount == 32)
            {
                autoGainCount = 0;
                const auto gs = n == 2 ? std::min (cellGain[0], cellGain[1]) : cellGain[0];
                autoGainDb += (-20.0 * std::log10 (gs) - autoGainDb) * autoGainCoef;
                autoGoal = autoGainTarget();
            }
        }
        autoGainGain += (autoGoal - autoGainGain) * smoothCoef;

        for (int j = 0; j < n; ++j)
        {
            double out;
            if (active.sidechainListen)
                out = sc[j];
            else if (active.delta)
                out = x[j] - wet[j];
            else
                out = wet[j] * makeupGain * autoGainGain;

            channels[j][i] = (float) out;
        }
    }

    meterGrDb = std::max (0.0, -20.0 * std::log10 (meterMin));
}

} // namespace brimel
