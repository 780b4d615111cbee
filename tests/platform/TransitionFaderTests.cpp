#include "platform/TransitionFader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int latency = 63;
constexpr double holdMs = 30.0;
constexpr int blockSize = 512;

// ceil (30 ms x 48 kHz) + 63 samples of latency.
constexpr int holdAfterRelease = 1440 + 63;

// The 5 ms fade-out steps down by (float) (1 / 240) per sample; float rounding leaves a tiny
// positive gain after 240 steps, so the gain reaches 0 with the 241st sample.
constexpr int fadeOutSamples = 241;

float shapeOf (float gain) { return 0.5f - 0.5f * std::cos (3.14159265358979323846f * gain); }

/** Drives a fader with a constant full-scale stereo signal, so every output sample shows the
    gain the fader applied, and keeps everything it has output. */
struct FaderRun
{
    keldor::TransitionFader fader;
    std::vector<float> output; // left channel; the right one is checked to match

    void block (int n = blockSize, bool snapshotFirst = true)
    {
        std::vector<float> left (size_t (n), 1.0f), right (size_t (n), 1.0f);
        float* channels[] = { left.data(), right.data() };

        if (snapshotFirst)
            fader.takeSnapshot();

        fader.process (channels, 2, n, rate, latency, holdMs);

        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (left[size_t (i)], right[size_t (i)]) << i;
            output.push_back (left[size_t (i)]);
        }
    }

    void blocks (int count)
    {
        for (int b = 0; b < count; ++b)
            block();
    }

    // Index of the first non-zero sample at or after `from`, or -1.
    long firstSoundFrom (size_t from) const
    {
        for (size_t i = from; i < output.size(); ++i)
            if (output[i] != 0.0f)
                return (long) i;
        return -1;
    }
};

TEST (TransitionFader, LeavesAudioUntouchedWhileNoFadeIsWanted)
{
    keldor::TransitionFader fader;
    std::vector<float> audio { 0.25f, -0.5f, 1.0e-30f, 3.0f };
    const auto original = audio;
    float* channels[] = { audio.data() };

    fader.takeSnapshot();
    fader.process (channels, 1, 4, rate, latency, holdMs);

    EXPECT_EQ (audio, original);
    EXPECT_EQ (fader.gain.load(), 1.0f);
    EXPECT_EQ (fader.ack.load(), 0u);
}

TEST (TransitionFader, FadesOutOnARaisedCosineAndAcknowledgesAtTheEndOfTheSilentBlock)
{
    FaderRun run;
    run.fader.request = 1;

    // 240 float steps leave a trace of gain: not silent yet, no acknowledgement.
    run.block (fadeOutSamples - 1);
    EXPECT_GT (run.fader.gain.load(), 0.0f);
    EXPECT_EQ (run.fader.ack.load(), 0u);

    run.block (1);
    EXPECT_EQ (run.fader.gain.load(), 0.0f);
    EXPECT_EQ (run.fader.ack.load(), 1u);

    // The trace is below what the raised cosine can show in float: the output is silent one
    // sample earlier.
    for (int i = 1; i < fadeOutSamples - 2; ++i)
        ASSERT_LT (run.output[size_t (i)], run.output[size_t (i - 1)]) << i;
    EXPECT_GT (run.output[size_t (fadeOutSamples - 3)], 0.0f);
    EXPECT_EQ (run.output[size_t (fadeOutSamples - 2)], 0.0f);

    EXPECT_NEAR (run.output[0], shapeOf (1.0f - 1.0f / 240.0f), 1.0e-6f);
    EXPECT_NEAR (run.output[119], 0.5f, 0.01f) << "half way down after half the fade";

    // In blocks of 512 the first block reaches silence and acknowledges at its end.
    FaderRun blocks;
    blocks.fader.request = 1;
    blocks.block();
    EXPECT_EQ (blocks.fader.ack.load(), 1u);
    EXPECT_TRUE (std::equal (run.output.begin(), run.output.end(), blocks.output.begin())) << "same fade";
}

TEST (TransitionFader, HoldsSilenceForThirtyMillisecondsPlusLatencyAfterTheReleaseThenRises)
{
    FaderRun run;
    run.fader.request = 1;
    run.blocks (3);
    ASSERT_EQ (run.fader.ack.load(), 1u);

    run.fader.release = 1;
    const auto released = run.output.size();
    run.blocks (5);

    EXPECT_EQ (run.firstSoundFrom (released), long (released) + holdAfterRelease);

    // The rise: 10 ms on a raised cosine, then the signal passes untouched.
    const auto riseStart = released + holdAfterRelease;
    EXPECT_NEAR (run.output[riseStart], shapeOf (1.0f / 480.0f), 1.0e-7f);
    for (size_t i = riseStart + 1; i < riseStart + 480; ++i)
        ASSERT_GT (run.output[i], run.output[i - 1]) << i;
    for (size_t i = riseStart + 480; i < run.output.size(); ++i)
        ASSERT_EQ (run.output[i], 1.0f) << i;

    EXPECT_EQ (run.fader.gain.load(), 1.0f);
    EXPECT_EQ (run.fader.timedOut.load(), 0u);
}

TEST (TransitionFader, ANewRequestDuringTheRiseFadesOutFromTheCurrentGain)
{
    FaderRun run;
    run.fader.request = 1;
    run.blocks (1);
    run.fader.release = 1;
    run.block (holdAfterRelease + 100); // 100 samples into the rise

    const auto gainAtRequest = run.fader.gain.load();
    ASSERT_GT (gainAtRequest, 0.1f);
    ASSERT_LT (gainAtRequest, 0.5f);
    const auto lastOutput = run.output.back();

    run.fader.request = 2;
    const auto requested = run.output.size();
    run.block();

    EXPECT_LT (run.output[requested], lastOutput);
    EXPECT_NEAR (run.output[requested], shapeOf (gainAtRequest - 1.0f / 240.0f), 1.0e-6f);

    // From a gain near 0.21 the way down takes about a fifth of the full 5 ms.
    const auto silentFrom = std::find (run.output.begin() + long (requested), run.output.end(), 0.0f)
                            - run.output.begin();
    EXPECT_NEAR (double (silentFrom - long (requested)), gainAtRequest * 240.0, 2.0);
    EXPECT_EQ (run.fader.ack.load(), 2u);
}

TEST (TransitionFader, ReopensByItselfAfterAQuarterSecondWithoutARelease)
{
    FaderRun run;
    run.fader.request = 1;

    // 23 blocks are 11,776 samples of silence counted, not yet more than 12,000.
    run.blocks (23);
    EXPECT_EQ (run.fader.timedOut.load(), 0u);
    run.blocks (1);
    EXPECT_EQ (run.fader.timedOut.load(), 1u);
    EXPECT_EQ (run.fader.ack.load(), 1u);

    const auto gaveUp = run.output.size();
    run.blocks (5);
    EXPECT_EQ (run.firstSoundFrom (gaveUp), long (gaveUp) + holdAfterRelease);
    EXPECT_EQ (run.output.back(), 1.0f);

    // A late release changes nothing audible.
    run.fader.release = 1;
    const auto late = run.output.size();
    run.blocks (1);
    for (size_t i = late; i < run.output.size(); ++i)
        ASSERT_EQ (run.output[i], 1.0f);
}

TEST (TransitionFader, ASnapshotKeepsAReleaseWrittenDuringTheBlockForTheNextBlock)
{
    FaderRun run;
    run.fader.request = 1;
    run.blocks (2);
    ASSERT_EQ (run.fader.ack.load(), 1u);

    // The message thread releases after the top of the block took its snapshot.
    run.fader.takeSnapshot();
    run.fader.release = 1;
    const auto blockStart = run.output.size();
    run.block (blockSize, false);

    for (size_t i = blockStart; i < run.output.size(); ++i)
        ASSERT_EQ (run.output[i], 0.0f);

    const auto nextBlock = run.output.size();
    run.blocks (4);
    EXPECT_EQ (run.firstSoundFrom (nextBlock), long (nextBlock) + holdAfterRelease);
}

TEST (TransitionFader, WorksAcrossTheWrapOfTheIds)
{
    constexpr auto last = std::uint32_t (0xffffffffu);
    FaderRun run;
    run.fader.request = last;
    run.fader.release = last;
    run.fader.ack = last;
    run.fader.timedOut = last - 1;

    run.blocks (1);
    EXPECT_EQ (run.firstSoundFrom (0), 0);
    EXPECT_EQ (run.output.back(), 1.0f);

    EXPECT_EQ (++run.fader.request, 0u);
    run.blocks (1);
    EXPECT_EQ (run.fader.ack.load(), 0u);
    EXPECT_EQ (run.output.back(), 0.0f);

    run.fader.release = 0;
    const auto released = run.output.size();
    run.blocks (5);
    EXPECT_EQ (run.firstSoundFrom (released), long (released) + holdAfterRelease);
    EXPECT_EQ (run.output.back(), 1.0f);
}

TEST (TransitionFader, ABypassedBlockAcknowledgesAPendingRequestAtOnce)
{
    keldor::TransitionFader fader;
    fader.request = 3;
    fader.release = 2;
    fader.silentSamples = 900;

    fader.skipBlock();
    EXPECT_EQ (fader.ack.load(), 3u);
    EXPECT_EQ (fader.gain.load(), 0.0f);
    EXPECT_EQ (fader.silentSamples, 0);
    EXPECT_FALSE (fader.snapshotValid);

    fader.timedOut = 3;
    fader.skipBlock();
    EXPECT_EQ (fader.gain.load(), 1.0f);
}

TEST (TransitionFader, FallsBackTo44100HzWithoutASampleRate)
{
    keldor::TransitionFader fader;
    fader.request = 1;
    std::vector<float> audio (4096, 1.0f);
    float* channels[] = { audio.data() };

    fader.process (channels, 1, 4096, 0.0, 10, holdMs);
    EXPECT_EQ (fader.holdSamples, 1323 + 10);
    EXPECT_EQ (fader.ack.load(), 1u);

    // A negative latency or hold counts as none.
    fader.process (channels, 1, 16, 0.0, -5, -1.0);
    EXPECT_EQ (fader.holdSamples, 0);
}
} // namespace
