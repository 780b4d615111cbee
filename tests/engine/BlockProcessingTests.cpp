// The processor's audio path driven directly: chunking, latency, fades, meters and robustness.
#include "engine/BrimelProcessor.h"
#include "engine/LatencyProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr double fs = 48000.0;

// ASSERT_NE in a void helper returns only from the helper. The test itself goes on and fails.
void set (BrimelProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// Every instance draws its own serial; tests that compare instances pin it.
void pinSerial (BrimelProcessor& processor) { set (processor, "unitSerial", 1.0f); }

// Uniform noise in [-0.6, 0.6), fixed by the seed, so two calls with the same arguments give
// identical buffers.
juce::AudioBuffer<float> noise (int channels, int samples, int seed = 7)
{
    juce::AudioBuffer<float> audio (channels, samples);
    juce::Random random (seed);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            audio.setSample (c, i, 0.6f * (random.nextFloat() * 2.0f - 1.0f));
    return audio;
}

// Every channel carries the same phase-aligned sine at rate fs.
juce::AudioBuffer<float> sine (int channels, int samples, double frequency, float amplitude)
{
    juce::AudioBuffer<float> audio (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            audio.setSample (c, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / fs));
    return audio;
}

// Processes a buffer in consecutive blocks of the given sizes (cycled).
void processInBlocks (BrimelProcessor& processor, juce::AudioBuffer<float>& audio, std::vector<int> sizes)
{
    juce::MidiBuffer midi;
    int start = 0;
    for (size_t k = 0; start < audio.getNumSamples(); k = (k + 1) % sizes.size())
    {
        const auto length = juce::jmin (sizes[k], audio.getNumSamples() - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
        processor.processBlock (block, midi);
        start += length;
    }
}

// Compares exactly, with no tolerance. The first latency samples must be zero, and later ones
// equal the input shifted by latency.
void expectDelayedCopy (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input, int latency)
{
    for (int c = 0; c < output.getNumChannels(); ++c)
        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            const auto expected = i >= latency ? input.getSample (c, i - latency) : 0.0f;
            ASSERT_EQ (output.getSample (c, i), expected) << "channel " << c << ", sample " << i;
        }
}

// A zero-latency tracking setting must override the chosen factor: the reported latency becomes 0
// and the wanted oversampling index 0, whatever os says.
TEST (BlockProcessing, ReportsTheMeasuredLatencyOfEachFactorAtPrepare)
{
    const struct
    {
        float os;
        bool zeroLatency;
        int latency;
    } cases[] = { { 0.0f, false, 0 }, { 1.0f, false, 4 }, { 2.0f, false, 6 }, { 3.0f, false, 6 }, { 3.0f, true, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.os) + (c.zeroLatency ? " zero latency" : ""));
        BrimelProcessor processor;
        set (processor, "os", c.os);
        set (processor, "tracking", c.zeroLatency ? 1.0f : 0.0f);
        processor.prepareToPlay (fs, 512);
        EXPECT_EQ (processor.getLatencySamples(), c.latency);
        EXPECT_EQ (processor.wantedOversamplingIndex(), c.zeroLatency ? 0 : (int) c.os);
    }
}

// Two instances get the same settings and input. One processes 1537 samples in one call, three
// times the announced size. The other processes them in announced pieces plus a single sample.
// Outputs must match bit for bit at each factor.
TEST (BlockProcessing, OneLongBlockEqualsTheSameSamplesInAnnouncedPieces)
{
    for (float os : { 0.0f, 1.0f, 3.0f })
    {
        SCOPED_TRACE (os);
        BrimelProcessor whole, pieces;
        for (auto* p : { &whole, &pieces })
        {
            pinSerial (*p);
            set (*p, "os", os);
            set (*p, "peakReduction", 70.0f);
            set (*p, "catch", 40.0f);
            p->prepareToPlay (fs, 512);
        }

        // b is a copy of a, so both instances hear identical input.
        auto a = noise (2, 1537), b = a;
        processInBlocks (whole, a, { 1537 });
        processInBlocks (pieces, b, { 512, 512, 512, 1 });
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << c << ":" << i;
    }
}

TEST (BlockProcessing, MixZeroIsTheLatencyAlignedInputEvenForBlocksLongerThanTheRing)
{
    BrimelProcessor processor;
    set (processor, "mix", 0.0f);
    // Prepared with a very large block size, then fed 40000 and 20000 sample calls. The fully dry
    // output must still be the input delayed by exactly 4 samples.
    processor.prepareToPlay (fs, 100000);
    ASSERT_EQ (processor.getLatencySamples(), 4);

    auto input = noise (2, 60000);
    auto output = input;
    processInBlocks (processor, output, { 40000, 20000 });
    expectDelayedCopy (output, input, 4);
}

TEST (BlockProcessing, MonoInputFeedsBothOutputs)
{
    BrimelProcessor processor;
    // With a mono input bus, channel 1 of the buffer holds unrelated noise. The output on both
    // channels must equal channel 0's input, at zero latency with os 0 and mix 0.
    ASSERT_TRUE (processor.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::stereo() } }));
    set (processor, "mix", 0.0f);
    set (processor, "os", 0.0f);
    processor.prepareToPlay (fs, 256);

    auto audio = noise (2, 256);
    const auto left = audio;
    juce::MidiBuffer midi;
    processor.processBlock (audio, midi);
    for (int i = 0; i < 256; ++i)
    {
        ASSERT_EQ (audio.getSample (0, i), left.getSample (0, i));
        ASSERT_EQ (audio.getSample (1, i), left.getSample (0, i));
    }
}

// A loud 200 Hz sine first drives the meters well away from rest. A zero-length block must then
// set gain reduction back to 0 dB and output level to -200 dB.
TEST (BlockProcessing, EmptyBlockResetsTheMeters)
{
    BrimelProcessor processor;
    set (processor, "peakReduction", 90.0f);
    processor.prepareToPlay (fs, 512);
    auto loud = sine (2, 4800, 200.0, 0.9f);
    processInBlocks (processor, loud, { 512 });
    EXPECT_GT (processor.gainReductionDb.load(), 1.0f);
    EXPECT_GT (processor.outputLevelDb.load(), -30.0f);
    EXPECT_GT (processor.cellMemory.load(), 0.0f);

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    processor.processBlock (empty, midi);
    EXPECT_EQ (processor.gainReductionDb.load(), 0.0f);
    EXPECT_NEAR (processor.outputLevelDb.load(), -200.0f, 1e-3f);
}

TEST (BlockProcessing, OversamplingSwitchFadesOutHoldsAndFadesIn)
{
    // Detector off keeps the compressor idle, so after the switch the processor behaves like a
    // fresh one at the new factor that heard silence up to that moment.
    BrimelProcessor switching, staying, fresh;
    // The fresh instance runs at the new factor from the start, but gets cleared buffers until the
    // switch. It is the reference for what the switching instance must become.
    for (auto* p : { &switching, &staying, &fresh })
    {
        pinSerial (*p);
        set (*p, "peakReduction", 0.0f);
        set (*p, "os", p == &fresh ? 0.0f : 1.0f);
        p->prepareToPlay (fs, 512);
    }

    // before covers blocks 0 to 10, that is 11 blocks. after covers the five blocks from 11 to 15,
    // each starting at its own offset 0.
    const int switchBlock = 10, blocks = 16;
    auto before = sine (2, switchBlock * 512 + 512, 440.0, 0.4f);
    auto after = sine (2, (blocks - switchBlock - 1) * 512, 1000.0, 0.3f);
    juce::MidiBuffer midi;

    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> a (2, 512), s (2, 512), f (2, 512);
        a.clear();
        f.clear();
        if (b <= switchBlock)
            for (int c = 0; c < 2; ++c)
                a.copyFrom (c, 0, before, c, b * 512, 512);
        else
            for (int c = 0; c < 2; ++c)
            {
                a.copyFrom (c, 0, after, c, (b - switchBlock - 1) * 512, 512);
                f.copyFrom (c, 0, after, c, (b - switchBlock - 1) * 512, 512);
            }
        s.makeCopyOf (a);

        if (b == switchBlock)
            set (switching, "os", 0.0f);

        switching.processBlock (a, midi);
        staying.processBlock (s, midi);
        fresh.processBlock (f, midi);

        // 10 ms at 48 kHz is 480 samples. On the fade-out, sample 0 has gain 479/480, and sample
        // 479 reaches gain 0, after which output must be silent.
        const auto step = 1.0f / 480.0f;
        if (b == switchBlock)
        {
            // 10 ms linear fade-out against the processor that kept its factor, then silence.
            for (int i = 0; i < 512; ++i)
            {
                const auto gain = juce::jmax (1.0f - (float) (i + 1) * step, 0.0f);
                if (gain <= 0.0f || i >= 479)
                    ASSERT_LT (std::abs (a.getSample (0, i)), 1e-5f) << i;
                else
                    ASSERT_NEAR (a.getSample (0, i), s.getSample (0, i) * gain, 1e-5f) << i;
            }
        }
        if (b == switchBlock + 1)
        {
            // At the new factor os 0, the latency still waiting for the host is 0.
            EXPECT_EQ (switching.pendingLatency.load(), 0);
            // 10 ms linear fade-in on the new factor.
            for (int i = 0; i < 512; ++i)
            {
                // The fade-in rises as (i + 1) / 480 and reaches full gain at sample 479. It is
                // checked on channel 1, while the fade-out is checked on channel 0.
                const auto gain = juce::jmin ((float) (i + 1) * step, 1.0f);
                ASSERT_NEAR (a.getSample (1, i), f.getSample (1, i) * gain, 1e-5f) << i;
            }
        }
        // From the second block after the switch, the output must equal the fresh instance
        // exactly.
        if (b > switchBlock + 1)
        {
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (a.getSample (0, i), f.getSample (0, i)) << b << ":" << i;
        }
    }
}

TEST (BlockProcessing, ParallelBlendAfterAMixMoveIsTheBlendThatRanAllAlong)
{
    // The dry filters start only when a blend needs them, on the input the ring still holds; once
    // the mix has glided, the output must be what an instance blending all along gives. A move
    // to 0 ends on the plain delayed input.
    const struct
    {
        // Mix percentages. The moving instance starts at from, while the steady one runs at to
        // throughout.
        float from, to;
    } moves[] = { { 100.0f, 50.0f }, { 0.0f, 30.0f }, { 50.0f, 0.0f } };

    for (float os : { 1.0f, 2.0f, 3.0f })
        for (const auto& move : moves)
        {
            SCOPED_TRACE (juce::String (os) + ": " + juce::String (move.from) + " -> " + juce::String (move.to));
            BrimelProcessor moving, steady;
            for (auto* p : { &moving, &steady })
            {
                pinSerial (*p);
                set (*p, "peakReduction", 0.0f);
                set (*p, "os", os);
                set (*p, "mix", p == &moving ? move.from : move.to);
                p->prepareToPlay (fs, 256);
            }

            const auto input = noise (2, 256 * 40);
            auto a = input, b = input;
            juce::MidiBuffer midi;
            for (int block = 0; block < 40; ++block)
            {
                // The move lands at sample 5120, the start of block 20.
                if (block == 20)
                    set (moving, "mix", move.to);
                juce::AudioBuffer<float> x (a.getArrayOfWritePointers(), 2, block * 256, 256);
                juce::AudioBuffer<float> y (b.getArrayOfWritePointers(), 2, block * 256, 256);
                moving.processBlock (x, midi);
                steady.processBlock (y, midi);
            }

            // Comparison starts five blocks, or 1280 samples, after the move. This allows the mix
            // glide to finish, and the dry filters, started at the move, to match those that ran
            // all along.
            const int settled = 25 * 256; // 20 ms after the move
            for (int c = 0; c < 2; ++c)
                for (int i = settled; i < a.getNumSamples(); ++i)
                    ASSERT_NEAR (a.getSample (c, i), b.getSample (c, i), 1e-6f) << c << ":" << i;

            // Once a move to 0 has settled, the output must be the input shifted by the latency,
            // with no filter residue.
            if (move.to == 0.0f)
            {
                const int latency = moving.getLatencySamples();
                for (int c = 0; c < 2; ++c)
                    for (int i = settled; i < a.getNumSamples(); ++i)
                        ASSERT_EQ (a.getSample (c, i), input.getSample (c, i - latency)) << c << ":" << i;
            }
        }
}

TEST (BlockProcessing, LatencyChangeReachesTheHostOnlyFromTheTimer)
{
    BrimelProcessor processor;
    set (processor, "os", 1.0f);
    processor.prepareToPlay (fs, 512);
    ASSERT_EQ (processor.getLatencySamples(), 4);

    // The factor changes after prepare. The audio thread only records the new latency in
    // pendingLatency.
    set (processor, "os", 3.0f);
    auto audio = noise (2, 512 * 4);
    processInBlocks (processor, audio, { 512 });
    EXPECT_EQ (processor.getLatencySamples(), 4); // not from the audio thread
    EXPECT_EQ (processor.pendingLatency.load(), 6);

    // Running the message loop for 150 ms lets the timer hand the latency to the host.
    // pendingLatency then reads -1.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    EXPECT_EQ (processor.getLatencySamples(), 6);
    EXPECT_EQ (processor.pendingLatency.load(), -1);
}

TEST (BlockProcessing, BypassIsATwentyMillisecondRaisedCosineToTheAlignedInput)
{
    // In delta mode with the detector off the processed signal is exactly zero, so the output
    // is the aligned input times the crossfade weight.
    BrimelProcessor processor;
    set (processor, "peakReduction", 0.0f);
    set (processor, "delta", 1.0f);
    processor.prepareToPlay (fs, 512);
    const int latency = processor.getLatencySamples();

    auto input = noise (2, 512 * 4);
    auto output = input;
    // Bypass is set before the first block, so the ramp starts at sample 0.
    set (processor, "bypass", 1.0f);
    processInBlocks (processor, output, { 512 });

    // The raised cosine weight is 0.5 - 0.5 cos(pi k / 960), with k = min(i + 1, 960). For
    // example, sample 479 gives k = 480 and weight 0.5, and from sample 959 on the weight is 1.
    // Samples before the latency are skipped because they have no aligned input.
    const int ramp = 960; // 20 ms at 48 kHz
    for (int i = latency; i < output.getNumSamples(); ++i)
    {
        const auto k = juce::jmin (i + 1, ramp);
        const auto weight = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * k / ramp);
        ASSERT_NEAR (output.getSample (0, i), input.getSample (0, i - latency) * weight, 1e-5) << i;
    }
}

TEST (BlockProcessing, CorruptInputNeverPoisonsTheInstance)
{
    for (float os : { 0.0f, 1.0f, 2.0f, 3.0f })
    {
        SCOPED_TRACE (os);
        BrimelProcessor processor;
        set (processor, "os", os);
        set (processor, "peakReduction", 80.0f);
        processor.prepareToPlay (fs, 512);

        // Channel 0 is all NaN, and channel 1 alternates between negative and positive infinity.
        juce::AudioBuffer<float> bad (2, 512);
        for (int i = 0; i < 512; ++i)
        {
            bad.setSample (0, i, std::numeric_limits<float>::quiet_NaN());
            bad.setSample (1, i, i % 2 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity());
        }
        juce::MidiBuffer midi;
        processor.processBlock (bad, midi);

        // The dry ring still holds the corrupt block for one latency; after that all is finite.
        auto good = sine (2, 512 * 40, 300.0, 0.5f);
        // Forty clean blocks follow one corrupt block. Checking starts at sample 64, past the dry
        // ring's latency.
        processInBlocks (processor, good, { 512 });
        for (int c = 0; c < 2; ++c)
            for (int i = 64; i < good.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (good.getSample (c, i))) << c << ":" << i;
        // The last 4800 samples, 100 ms, must still carry signal, so the instance has not ended up
        // muted.
        EXPECT_GT (good.getRMSLevel (0, good.getNumSamples() - 4800, 4800), 0.01f);
        EXPECT_TRUE (std::isfinite (processor.gainReductionDb.load()));
        EXPECT_TRUE (std::isfinite (processor.outputLevelDb.load()));
    }
}

TEST (LatencyProbe, PicksTheSmallerLagOnATieAndNeverReadsBeforeTheSignal)
{
    // A constant signal matches every lag equally well.
    std::vector<float> flat (400, 0.5f);
    // A constant signal gives a tie at every lag, and the smallest lag, 0, must win.
    EXPECT_EQ (brimel::bestAlignmentLag (flat.data(), flat.data(), 400), 0);

    std::vector<float> in (400), out (400, 0.0f);
    for (int i = 0; i < 400; ++i)
        in[(size_t) i] = (float) std::sin (i * 0.05);
    for (int i = 17; i < 400; ++i)
        out[(size_t) i] = in[(size_t) i - 17];
    // out is in shifted by 17 samples with zeros in front, so the best lag is 17.
    EXPECT_EQ (brimel::bestAlignmentLag (in.data(), out.data(), 400), 17);

    // Too short for lag 63: only the lags that fit are tried.
    EXPECT_EQ (brimel::bestAlignmentLag (in.data(), in.data(), 20), 0);
    EXPECT_EQ (brimel::bestAlignmentLag (in.data(), out.data(), 40), 17);
    // Zero samples leaves no lag to try, and the result is 0.
    EXPECT_EQ (brimel::bestAlignmentLag (in.data(), in.data(), 0), 0);

    // Two channels and one stage, so 2x, using the polyphase IIR half-band filter at maximum
    // quality with integer latency.
    juce::dsp::Oversampling<float> oversampler (2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                 true, true);
    oversampler.initProcessing (64);
    const auto lagAtTooLowARate = brimel::measureOversamplingLatency (oversampler, 200.0, 64); // 50 samples
    EXPECT_GE (lagAtTooLowARate, 0);
    EXPECT_LE (lagAtTooLowARate, 25);
    // At 48 kHz this filter measures 4 samples, the same latency the processor reports for os 1.
    EXPECT_EQ (brimel::measureOversamplingLatency (oversampler, fs, 64), 4);
}
} // namespace
