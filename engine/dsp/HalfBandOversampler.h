#pragma once

#include "engine/dsp/SimdLanes.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace brimel
{

/** Oversampling by 2, 4 or 8 with the framework's maximum-quality half-band polyphase IIR
    filters and its integer-latency allpass, computing the same samples as
    juce::dsp::Oversampling<float> with that configuration, for up to two channels. The two
    channels and the two polyphase paths of each stage run side by side in four float lanes,
    with each lane rounded as the framework's scalar loop rounds it. */
class HalfBandOversampler
{
public:
    /** Factor 2^stages, stages from 1 to 3. Designs the filters; allocates nothing else. */
    explicit HalfBandOversampler (int stages);

    /** Sizes the buffers for blocks of up to this many host samples and clears every state. */
    void initProcessing (size_t maximumNumberOfSamplesBeforeOversampling);

    /** Clears every filter state and the latency allpass. */
    void reset() noexcept;

    /** Up-samples one or two channels; the result stays valid until the next call. */
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept;

    /** Down-samples the result of the last up-sampling (processed in place) into the block. */
    void processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept;

    /** Latency in host samples including the integer-latency allpass. */
    float getLatencyInSamples() const noexcept { return filterLatency + fractionalDelay; }

    size_t getOversamplingFactor() const noexcept { return (size_t) 1 << stages.size(); }

    /** One half-band stage in one direction: the direct path's allpass sections in lanes 0 and 1
        (left, right), the delayed path's in lanes 2 and 3. The direct path can hold one section
        more than the delayed one; that section runs alone after the shared ones. */
    struct Cascade
    {
        std::vector<simd::Float4> alphas, states;
        bool extraDirect = false;
        simd::Float4 extraAlpha = simd::Float4::zero(), extraState = simd::Float4::zero();

        void design (const juce::dsp::FilterDesign<float>::IIRPolyphaseAllpassStructure& structure);
        void clear() noexcept;
        inline simd::Float4 process (simd::Float4 input) noexcept;
        void snapStatesToZero() noexcept;
    };

    struct Stage
    {
        Cascade up, down;
        simd::Float4 downDelay = simd::Float4::zero(); // the delayed path's last output (lanes 2, 3)
        std::vector<float> interleaved;                // this stage's output: left, right per sample (not the top stage's)
    };

private:
    void upStage (Stage& stage, const float* interleavedIn, int numSamples) noexcept;
    void downStage (Stage& stage, float* interleavedOut, int numSamples) noexcept;
    // The top stage writes and reads the channel buffers the DSP core runs on.
    void upTopStage (Stage& stage, const float* interleavedIn, int numSamples) noexcept;
    void downTopStage (Stage& stage, float* interleavedOut, int numSamples) noexcept;
    void delayToHost (float* left, float* right, int numSamples) noexcept;

    std::vector<Stage> stages;
    std::vector<float> hostInterleaved;
    std::vector<float> top[2];
    float* topPointers[2] = {};
    int upSamples = 0, upChannels = 0;

    float filterLatency = 0.0f, fractionalDelay = 0.0f;
    float thiranAlpha = 0.0f;
    float thiranInput[2] = {}, thiranOutput[2] = {};
};

} // namespace brimel
