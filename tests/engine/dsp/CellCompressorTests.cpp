// The cell compressor: side chain, cells, floor, memory, linking, catch, makeup and outputs.
#include "DspTestSignals.h"
#include "engine/dsp/CellCompressor.h"
#include "engine/dsp/CellStage.h"

#include <gtest/gtest.h>

namespace
{
using namespace brimel;
using brimel::test::pi;

constexpr double fs = 48000.0;

// A compressor with a detector that works hard: loud enough for deep, steady reduction.
CompressorSettings compressing()
{
    CompressorSettings s;
    s.driveDb = 12.0;
    return s;
}

// Runs a mono signal through and returns the output.
std::vector<float> run (CellCompressor& c, std::vector<float> x)
{
    float* channels[] = {x.data()};
    c.process (channels, 1, (int) x.size());
    return x;
}

// Runs a stereo pair through in blocks, calling observe after every block.
template <typename Observe>
void runStereo (CellCompressor& c, std::vector<float>& l, std::vector<float>& r, int block, Observe&& observe)
{
    for (size_t start = 0; start < l.size(); start += (size_t) block)
    {
        const auto n = (int) std::min ((size_t) block, l.size() - start);
        float* channels[] = {l.data() + start, r.data() + start};
        c.process (channels, 2, n);
        observe();
    }
}

// Magnitude of the HF shelf at a frequency.
double shelfGain (const CellCompressor::Shelf& s, double frequency)
{
    const auto z = std::polar (1.0, -2.0 * pi * frequency / fs);
    return std::abs ((s.b0 + s.b1 * z) / (1.0 + s.a1 * z));
}

TEST (CellCompressor, HfShelfIsFlatAtZeroAndTwelveDecibelsHighAtFull)
{
    CellCompressor c;
    c.prepare (fs, CompressorSettings{});
    EXPECT_EQ (c.hfShelf[0].b0, 1.0);
    EXPECT_EQ (c.hfShelf[0].b1, c.hfShelf[0].a1);

    auto settings = CompressorSettings{};
    settings.hf = 1.0;
    c.prepare (fs, settings);
    for (const auto& shelf : c.hfShelf)
    {
        EXPECT_NEAR (shelfGain (shelf, 0.0), 1.0, 1e-12);
        EXPECT_NEAR (shelfGain (shelf, 24000.0), std::pow (10.0, 12.0 / 20.0), 1e-9); // Nyquist: s at infinity
        EXPECT_NEAR (shelfGain (shelf, 20.0), 1.0, 1e-3);
    }

    settings.hf = 3.0; // clamped to full
    c.prepare (fs, settings);
    EXPECT_NEAR (shelfGain (c.hfShelf[1], 24000.0), std::pow (10.0, 12.0 / 20.0), 1e-9);
}

// Side-chain output of a listening compressor for a sine, after it settled.
double listenedAmplitude (double hpfHz, double frequency)
{
    auto settings = CompressorSettings{};
    settings.sidechainHpfHz = hpfHz;
    settings.sidechainListen = true;
    CellCompressor c;
    c.prepare (fs, settings);
    auto out = run (c, brimel::test::sine (frequency, 0.1, fs, 48000));
    return brimel::test::amplitudeAt (std::vector<double> (out.end() - 24000, out.end()), frequency, fs);
}

TEST (CellCompressor, SidechainHighPassIsOffBelowTwentyHertzAndCappedAtThreeHundred)
{
    EXPECT_NEAR (listenedAmplitude (0.0, 10.0), 0.1, 1e-4);
    EXPECT_NEAR (listenedAmplitude (19.9, 10.0), 0.1, 1e-4);
    EXPECT_NEAR (listenedAmplitude (20.0, 10.0), 0.1 * 0.2425, 5e-4); // an octave below: -12 dB slope
    EXPECT_NEAR (listenedAmplitude (20.0, 20.0), 0.1 * 0.7071, 2e-4); // Butterworth: -3 dB at the corner

    EXPECT_NEAR (listenedAmplitude (300.0, 300.0), 0.1 * 0.7071, 2e-4);
    EXPECT_NEAR (listenedAmplitude (500.0, 300.0), 0.1 * 0.7071, 2e-4); // 500 acts as 300

    CellCompressor c;
    auto settings = CompressorSettings{};
    settings.sidechainHpfHz = 19.9;
    c.prepare (fs, settings);
    EXPECT_EQ (c.lastHpfHz, 0.0);
    settings.sidechainHpfHz = 500.0;
    c.pending = settings;
    c.applySettings (false);
    EXPECT_EQ (c.lastHpfHz, 300.0);
}

TEST (CellCompressor, DetectorOffGivesUnityGainTimesMakeup)
{
    auto settings = compressing();
    settings.driveDb = -60.0;
    settings.makeupDb = 6.0;
    CellCompressor c;
    c.prepare (fs, settings);

    const auto input = brimel::test::sine (200.0, 0.9, fs, 9600);
    const auto output = run (c, input);
    const auto makeup = std::pow (10.0, 6.0 / 20.0);
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ (output[i], (float) (input[i] * makeup)) << i;
    EXPECT_EQ (c.meterGrDb, 0.0);
}

TEST (CellCompressor, GainFloorFollowsTheUnitDepthAndIsNeverCrossed)
{
    const struct
    {
        double depthDb, floorDb;
    } cases[] = {{40.0, 40.0}, {20.0, 20.0}, {60.0, 60.0}, {10.0, 20.0}, {80.0, 60.0}};

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.depthDb);
        auto settings = compressing();
        settings.driveDb = 19.55;
        settings.unitDepthDb = k.depthDb;
        CellCompressor c;
        c.prepare (fs, settings);
        const auto floor = std::pow (10.0, -k.floorDb / 20.0);
        EXPECT_NEAR (c.gainFloor, floor, 1e-15);

        // A huge steady input asks the cell for far more reduction than any floor allows.
        double lowest = 1.0;
        for (int block = 0; block < 50; ++block)
        {
            run (c, std::vector<float> (480, 1000.0f));
            lowest = std::min (lowest, c.cellGain[0]);
            ASSERT_GE (c.cellGain[0], floor);
        }
        EXPECT_EQ (lowest, floor);
    }
}

TEST (CellCompressor, MeterCellHasNoFloor)
{
    auto settings = compressing();
    settings.driveDb = 19.55;
    CellCompressor c;
    c.prepare (fs, settings);
    run (c, std::vector<float> (24000, 1000.0f));
    EXPECT_EQ (c.cellGain[0], c.gainFloor);
    EXPECT_GT (c.meterGrDb, 40.0);
}

TEST (CellCompressor, MemoryChargesWithEightAndDischargesWithTwentySeconds)
{
    // Driven by a constant level of 1, the charge heads for 0.5 with an 8 s time constant.
    CellStage stage;
    setStageRate (stage, 1000.0);
    for (int i = 0; i < 8000; ++i)
        updateStage (stage, 1.0);
    EXPECT_NEAR (stage.memoryCharge, 0.5 * (1.0 - std::exp (-1.0)), 2e-3);

    // Falls to 1/e of its value in 20 s once the level drops.
    const auto charged = stage.memoryCharge;
    for (int i = 0; i < 20000; ++i)
        updateStage (stage, 0.0);
    EXPECT_NEAR (stage.memoryCharge, charged * std::exp (-1.0), 2e-3);

    // A level above 2 charges it towards 1 at most.
    CellStage full;
    setStageRate (full, 100.0);
    for (int i = 0; i < 10000; ++i)
        updateStage (full, 10.0);
    EXPECT_NEAR (full.memoryCharge, 1.0, 1e-4);
    EXPECT_LE (full.memoryCharge, 1.0);
}

TEST (CellCompressor, ChargedMemorySlowsTheRelease)
{
    auto releaseAfter = [] (double seconds, double memoryAmount)
    {
        CellStage stage;
        stage.memoryAmount = memoryAmount;
        setStageRate (stage, 1000.0);
        for (int i = 0; i < (int) (seconds * 1000.0); ++i)
            updateStage (stage, 1.0);
        for (int i = 0; i < 500; ++i)
            updateStage (stage, 0.0);
        return stage.slow;
    };

    EXPECT_GT (releaseAfter (20.0, 2.0), 1.5 * releaseAfter (20.0, 0.0));
    EXPECT_GT (releaseAfter (20.0, 1.0), releaseAfter (0.2, 1.0));
}

TEST (CellCompressor, FullLinkGivesIdenticalGainsOnBothChannels)
{
    auto settings = compressing();
    CellCompressor c;
    c.prepare (fs, settings);

    auto l = brimel::test::sine (300.0, 0.8, fs, 24000);
    auto r = brimel::test::sine (700.0, 0.05, fs, 24000);
    const auto inL = l, inR = r;
    runStereo (c, l, r, 64,
               [&]
               {
                   ASSERT_EQ (c.cellGain[0], c.cellGain[1]);
                   ASSERT_EQ (c.cells[1].slow, c.cells[0].slow);
               });

    // Both outputs carry the same gain: the quiet side is pulled down with the loud one.
    const auto gain = brimel::test::rms (r.data() + 12000, 12000) / brimel::test::rms (inR.data() + 12000, 12000);
    const auto gainL = brimel::test::rms (l.data() + 12000, 12000) / brimel::test::rms (inL.data() + 12000, 12000);
    EXPECT_LT (gain, 0.5);
    EXPECT_LT (gainL, 0.5);
}

TEST (CellCompressor, PartialLinkMovesEachCellTowardsTheLouderDetector)
{
    auto quietGain = [] (double linkAmount, bool linked)
    {
        auto settings = compressing();
        settings.linkAmount = linkAmount;
        settings.linked = linked;
        CellCompressor c;
        c.prepare (fs, settings);
        auto l = brimel::test::sine (300.0, 0.8, fs, 24000);
        auto r = brimel::test::sine (700.0, 0.05, fs, 24000);
        runStereo (c, l, r, 256, [] {});
        return c.cellGain[1];
    };

    const auto dual = quietGain (1.0, false);
    const auto unlinked = quietGain (0.0, true);
    const auto half = quietGain (0.5, true);
    const auto full = quietGain (1.0, true);
    EXPECT_EQ (dual, unlinked); // "Dual": each cell sees only its own detector
    EXPECT_LT (half, unlinked);
    EXPECT_GT (half, full);
}

TEST (CellCompressor, CatchEngagesOnTransientsAboveItsThresholdOnly)
{
    auto settings = CompressorSettings{}; // detector off: the catch alone shapes the signal
    settings.catchAmount = 1.0;

    // A steady tone never exceeds its own reference by the margin.
    CellCompressor steady;
    steady.prepare (fs, settings);
    run (steady, brimel::test::sine (200.0, 0.5, fs, 48000));
    EXPECT_GT (steady.catchGain[0], 0.999);

    // A sudden burst after silence peaks long before the slow reference follows.
    CellCompressor burst;
    burst.prepare (fs, settings);
    std::vector<float> x (9600, 0.0f);
    for (size_t i = 4800; i < x.size(); ++i)
        x[i] = (float) (0.8 * std::sin (2.0 * pi * 1000.0 * (double) i / fs));
    const auto out = run (burst, std::vector<float> (x.begin(), x.begin() + 4848));
    EXPECT_LT (burst.catchGain[0], 0.6);
    EXPECT_LT (std::abs (out.back()), std::abs (x[4847]));

    // Without catch the same burst passes untouched.
    CellCompressor off;
    off.prepare (fs, CompressorSettings{});
    const auto plain = run (off, std::vector<float> (x.begin(), x.begin() + 4848));
    EXPECT_EQ (plain.back(), x[4847]);
}

TEST (CellCompressor, CatchGainsMergeOnlyAboveHalfLink)
{
    auto gainsAfterBurst = [] (double linkAmount)
    {
        auto settings = CompressorSettings{};
        settings.catchAmount = 1.0;
        settings.linkAmount = linkAmount;
        CellCompressor c;
        c.prepare (fs, settings);
        std::vector<float> l (4848, 0.0f), r (4848, 0.0f);
        for (size_t i = 4800; i < l.size(); ++i)
            l[i] = (float) (0.8 * std::sin (2.0 * pi * 1000.0 * (double) i / fs));
        runStereo (c, l, r, 4848, [] {});
        return std::make_pair (c.catchGain[0], c.catchGain[1]);
    };

    const auto atHalf = gainsAfterBurst (0.5);
    EXPECT_LT (atHalf.first, 0.6);
    EXPECT_EQ (atHalf.second, 1.0);
    const auto above = gainsAfterBurst (0.51);
    EXPECT_EQ (above.first, above.second);
}

TEST (CellCompressor, AutoMakeupFollowsNineTenthsOfTheAverageReduction)
{
    auto settings = compressing();
    settings.autoGain = true;
    CellCompressor c;
    c.prepare (fs, settings);

    // Blocks of 32 line up with the average's own updates; it averages over 1.5 s, so
    // compare it with the mean reduction of the last few seconds of a steady tone.
    const auto tone = brimel::test::sine (200.0, 0.5, fs, 12 * 48000);
    double sum = 0.0;
    int count = 0;
    for (size_t start = 0; start < tone.size(); start += 32)
    {
        run (c, std::vector<float> (tone.begin() + (long) start, tone.begin() + (long) start + 32));
        if (start >= 8 * 48000)
        {
            sum += -20.0 * std::log10 (c.cellGain[0]);
            ++count;
        }
    }

    const auto meanReductionDb = sum / count;
    EXPECT_GT (meanReductionDb, 6.0);
    EXPECT_NEAR (c.autoGainDb, meanReductionDb, 0.02 * meanReductionDb);
    EXPECT_NEAR (20.0 * std::log10 (c.autoGainGain), 0.9 * c.autoGainDb, 0.01);

    // Switched off, it glides back to unity.
    settings.autoGain = false;
    c.pending = settings;
    run (c, brimel::test::sine (200.0, 0.5, fs, 9600));
    EXPECT_NEAR (c.autoGainGain, 1.0, 1e-3);
}

TEST (CellCompressor, DeltaOutputsTheInputMinusTheCompressedSignal)
{
    auto settings = compressing();
    settings.catchAmount = 0.5;
    CellCompressor normal, delta;
    normal.prepare (fs, settings);
    settings.delta = true;
    delta.prepare (fs, settings);

    const auto input = brimel::test::sine (150.0, 0.7, fs, 24000);
    const auto wet = run (normal, input);
    const auto removed = run (delta, input);
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (removed[i], input[i] - wet[i], 1e-6) << i;

    // Far below the threshold there is almost nothing to remove.
    auto quiet = settings;
    quiet.driveDb = -20.0;
    quiet.catchAmount = 0.0;
    CellCompressor soft;
    soft.prepare (fs, quiet);
    const auto near = run (soft, brimel::test::sine (150.0, 0.01, fs, 4800));
    EXPECT_LT (brimel::test::rms (near.data(), (int) near.size()), 1e-6);
}

TEST (CellCompressor, ListenOutputsTheSidechainWithoutDriveOrHeadroom)
{
    auto settings = compressing();
    settings.hf = 1.0;
    settings.makeupDb = 12.0;
    settings.headroom = 24.0;
    CellCompressor normal, listen;
    normal.prepare (fs, settings);
    settings.sidechainListen = true;
    listen.prepare (fs, settings);

    // Replay the side chain by hand from the normal compressor's (makeup-free) wet signal.
    const auto input = brimel::test::sine (3000.0, 0.5, fs, 4800);
    const auto wet = run (normal, input);
    const auto heard = run (listen, input);
    CellCompressor::Shelf shelf = listen.hfShelf[0];
    shelf.z = 0.0;
    const auto makeup = std::pow (10.0, 12.0 / 20.0);
    for (size_t i = 0; i < input.size(); ++i)
    {
        const auto u = (double) wet[i] / makeup;
        const auto y = shelf.b0 * u + shelf.z;
        shelf.z = shelf.b1 * u - shelf.a1 * y;
        ASSERT_NEAR (heard[i], y, 1e-5) << i;
    }
}

TEST (CellCompressor, SampleRateChangeKeepsTheCellState)
{
    CellCompressor c;
    c.prepare (fs, compressing());
    run (c, brimel::test::sine (200.0, 0.8, fs, 24000));
    const auto slow = c.cells[0].slow, charge = c.cells[0].memoryCharge, gain = c.cellGain[0];
    ASSERT_LT (gain, 0.9);

    c.setSampleRate (4.0 * fs);
    EXPECT_EQ (c.cells[0].slow, slow);
    EXPECT_EQ (c.cells[0].memoryCharge, charge);
    EXPECT_EQ (c.cellGain[0], gain);
    EXPECT_DOUBLE_EQ (c.cells[0].dt, 1.0 / (4.0 * fs));
    EXPECT_DOUBLE_EQ (c.meterCell.dt, 1.0 / fs);

    c.prepare (fs, compressing());
    EXPECT_EQ (c.cells[0].slow, 0.0);
    EXPECT_EQ (c.cellGain[0], 1.0);
}

TEST (CellCompressor, SettingsTakeEffectAtTheNextBlockWithMakeupGliding)
{
    CellCompressor c;
    c.prepare (fs, CompressorSettings{});
    auto settings = CompressorSettings{};
    settings.makeupDb = 20.0;
    c.pending = settings;

    std::vector<float> ones (4800, 0.1f);
    const auto out = run (c, ones);
    EXPECT_NEAR (out[0], 0.1 * (1.0 + 9.0 * c.smoothCoef), 1e-6); // one step of the 20 ms glide
    EXPECT_NEAR (out.back(), 0.1 * 10.0 * (1.0 - std::exp (-0.1 / 0.02)), 0.01);
}
} // namespace

TEST (CellCompressor, ExpandedCellUpdateFollowsTheDirectOne)
{
    // The audio cells expand their rates around the charge before each update; the meter's cell
    // and the textbook form compute them from the new charge. At every rate the model runs at,
    // with the fastest times, the strongest memory and both ends of the recovery, the two stay
    // together to within rounding while the memory charges and discharges.
    struct Case
    {
        double rate, timeScale, memoryAmount, recovery;
        int cell;
    };
    const Case cases[] = {{8000.0, 0.5, 2.0, 0.25, 2},
                          {8000.0, 0.5, 2.0, 4.0, 2},
                          {44100.0, 1.0, 1.0, 1.0, 1},
                          {96000.0, 2.0, 2.0, 4.0, 0},
                          {384000.0, 0.5, 0.0, 1.0, 2}};

    for (const auto& k : cases)
    {
        SCOPED_TRACE (std::to_string (k.rate) + " Hz, recovery " + std::to_string (k.recovery));
        CellStage stage;
        const auto& row = cellTypes[k.cell];
        stage.attackMs = row.attackMs * k.timeScale;
        stage.slowAttackMs = row.slowAttackMs * k.timeScale;
        stage.fastReleaseMs = row.fastReleaseMs * k.timeScale;
        stage.releaseBase = row.releaseBase * k.timeScale;
        stage.releaseMemory = row.releaseMemory;
        stage.fastMix = row.fastMix;
        stage.memoryAmount = k.memoryAmount;
        stage.recoveryInv = 1.0 / k.recovery;
        setStageRate (stage, k.rate);

        auto expanded = cellLanes (stage), direct = cellLanes (stage);
        const int samples = (int) (k.rate * 3.0);
        double worst = 0.0;
        for (int i = 0; i < samples; ++i)
        {
            // Loud bursts that charge the memory, then a long quiet stretch that drains it.
            const auto t = i / k.rate;
            const auto u = t < 2.0 ? (std::fmod (t, 0.25) < 0.15 ? 6.0 : 0.3) : 0.0;
            const auto a = updateCell (expanded, u), b = updateCellDirect (direct, u);
            worst = std::max (worst, std::abs (a - b) / (1.0e-3 + std::abs (b)));
        }
        EXPECT_GT (direct.memoryCharge, 0.01);
        EXPECT_LT (worst, 1.0e-11);
    }
}
