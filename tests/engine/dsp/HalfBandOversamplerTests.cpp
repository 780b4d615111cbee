// The oversampler computes the framework's maximum-quality polyphase IIR oversampling with integer
// latency, sample for sample, while running its lanes side by side.
#include "engine/dsp/HalfBandOversampler.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Reference = juce::dsp::Oversampling<float>;

// What the model does at the high rate, here a soft curve: both oversamplers get the same.
void shapeInPlace (juce::dsp::AudioBlock<float> block)
{
    // Every channel and sample becomes tanh(1.5 x), so both paths see the same nonlinearity at the
    // high rate and any output difference comes from the oversamplers.
    for (size_t c = 0; c < block.getNumChannels(); ++c)
        for (size_t i = 0; i < block.getNumSamples(); ++i)
        {
            auto& x = block.getChannelPointer (c)[i];
            x = std::tanh (1.5f * x);
        }
}

TEST (HalfBandOversampler, ComputesTheSameSamplesAsTheFrameworksOversampler)
{
    // Single samples, odd lengths and full 512-sample blocks in turn; k % 7 walks this list four
    // times per pass, never past the 512 given to initProcessing.
    const int blockSizes[] = {512, 1, 37, 512, 200, 2, 511};

    for (int stages = 1; stages <= 3; ++stages)
        for (int channels = 1; channels <= 2; ++channels)
        {
            SCOPED_TRACE ("factor " + std::to_string (1 << stages) + ", channels " + std::to_string (channels));
            brimel::HalfBandOversampler fast (stages);
            // Built with two channels, the given number of half-band stages, the polyphase IIR
            // filter, maximum quality and integer latency, so its latency and factor must equal
            // the fast one's.
            Reference reference ((size_t) 2, (size_t) stages, Reference::filterHalfBandPolyphaseIIR, true, true);
            fast.initProcessing (512);
            reference.initProcessing (512);
            EXPECT_EQ (fast.getLatencyInSamples(), reference.getLatencyInSamples());
            EXPECT_EQ (fast.getOversamplingFactor(), reference.getOversamplingFactor());

            // Seeded from the configuration, so each run feeds the same noise; both buffers hold
            // the largest block.
            juce::Random random (stages * 10 + channels);
            juce::AudioBuffer<float> a (channels, 512), b (channels, 512);

            // Twice over, with a reset between: the reset must leave no trace either.
            for (int pass = 0; pass < 2; ++pass)
            {
                for (int k = 0; k < 28; ++k)
                {
                    const auto n = blockSizes[k % 7];
                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < n; ++i)
                            a.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * (k < 20 ? 0.8f : 1.0e-9f));
                    // b is a copy of a, so both oversamplers start every block from the same
                    // samples.
                    b.makeCopyOf (a, true);

                    juce::dsp::AudioBlock<float> blockA (a.getArrayOfWritePointers(), (size_t) channels, (size_t) n);
                    juce::dsp::AudioBlock<float> blockB (b.getArrayOfWritePointers(), (size_t) channels, (size_t) n);
                    const auto upA = fast.processSamplesUp (blockA);
                    const auto upB = reference.processSamplesUp (blockB);
                    ASSERT_EQ (upA.getNumSamples(), upB.getNumSamples());
                    // Only the channels in use are shaped, since the reference was built for two
                    // and may hand back a wider block.
                    shapeInPlace (upA.getSubsetChannelBlock (0, (size_t) channels));
                    shapeInPlace (upB.getSubsetChannelBlock (0, (size_t) channels));
                    fast.processSamplesDown (blockA);
                    reference.processSamplesDown (blockB);

                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < n; ++i)
                            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i))
                                << "pass " << pass << ", block " << k << ", channel " << c << ", sample " << i;
                }

                // Both are reset before the second pass, which replays blocks without history on
                // either side.
                fast.reset();
                reference.reset();
            }
        }
}
} // namespace
