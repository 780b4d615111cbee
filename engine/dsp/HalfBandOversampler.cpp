/*
 * Runs oversampling by 2, 4 or 8 as a chain of half-band stages, each a pair of allpass cascades
 * (up and down) whose four lanes hold both channels and both polyphase paths. processSamplesUp
 * interleaves the host block into hostInterleaved, and each stage doubles the length into its own
 * interleaved buffer until the top stage writes the two channel buffers handed out as the result.
 * processSamplesDown walks the same stages in reverse, each writing into the buffer the stage
 * below filled on the way up, and ends with a fractional allpass that rounds the latency to whole
 * samples. initProcessing must run before either, and processSamplesDown relies on upSamples and
 * upChannels from the preceding processSamplesUp.
 */
#include "HalfBandOversampler.h"

#include <cmath>

namespace brimel
{

using simd::Float4;

namespace
{
    // The framework's maximum-quality settings for stage n: transition width and stop-band level.
    float upTransition (int n) noexcept
    {
        // Stage 0, the one nearest the host rate, gets half the transition width of the later
        // stages; each later stage also gets a stop-band 10 dB higher.
        return 0.10f * (n == 0 ? 0.5f : 1.0f);
    }
    float downTransition (int n) noexcept
    {
        return 0.12f * (n == 0 ? 0.5f : 1.0f);
    }
    float upStopband (int n) noexcept
    {
        return -90.0f + 10.0f * (float) n;
    }
    float downStopband (int n) noexcept
    {
        return -75.0f + 10.0f * (float) n;
    }

    // Filter states below this size are cleared after each block, as the framework does.
    constexpr float snapLimit = 1.0e-8f;
} // namespace

//==============================================================================
void HalfBandOversampler::Cascade::design (
    const juce::dsp::FilterDesign<float>::IIRPolyphaseAllpassStructure& structure)
{
    // One list, direct path first, then the delayed path without its pure delay; the first
    // half (rounded up) runs on the even phase, the rest on the odd phase.
    std::vector<float> coefficients;
    // Every direct-path section is taken; entry 0 of the delayed path is skipped.
    for (int i = 0; i < structure.directPath.size(); ++i)
        coefficients.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        coefficients.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

    const auto total = coefficients.size();
    // Example: 7 coefficients give 3 delayed and 4 direct stages; shared sections k = 0..2 pair
    // coefficient k with coefficient 4 + k, and coefficient 3 becomes the extra direct section.
    const auto delayedStages = total / 2;
    const auto directStages = total - delayedStages;

    alphas.clear();
    for (size_t k = 0; k < delayedStages; ++k)
    {
        const auto direct = coefficients[k], delayed = coefficients[directStages + k];
        alphas.push_back (Float4::of (direct, direct, delayed, delayed));
    }

    extraDirect = directStages > delayedStages;
    if (extraDirect)
    {
        const auto last = coefficients[directStages - 1];
        // Lanes 2 and 3 get a zero coefficient, but process and runSections replace those lanes
        // with their input anyway, so the delayed path passes the extra section unchanged.
        extraAlpha = Float4::of (last, last, 0.0f, 0.0f);
    }

    // One state per shared section, so process and runSections can index states alongside alphas.
    states.assign (alphas.size(), Float4::zero());
    extraState = Float4::zero();
}

void HalfBandOversampler::Cascade::clear() noexcept
{
    for (auto& s : states)
        s = Float4::zero();
    extraState = Float4::zero();
}

// First-order allpass sections in z^-2 form, each lane as the framework computes it:
// y = a x + s; s = x - a y.
BRIMEL_INLINE Float4 HalfBandOversampler::Cascade::process (Float4 input) noexcept
{
    const auto count = alphas.size();
    for (size_t k = 0; k < count; ++k)
    {
        const auto output = alphas[k] * input + states[k];
        states[k] = input - alphas[k] * output;
        input = output;
    }

    if (!extraDirect)
        return input;

    const auto output = extraAlpha * input + extraState;
    extraState = input - extraAlpha * output;
    // Lanes 0 and 1 come from the extra section, lanes 2 and 3 are the delayed path's input passed
    // through.
    return output.lowWithHighOf (input);
}

void HalfBandOversampler::Cascade::snapStatesToZero() noexcept
{
    // Lanes at or under snapLimit in magnitude become zero, and so do NaN lanes, since both
    // comparisons fail for them.
    for (auto& s : states)
        s = s.snappedToZero (snapLimit);
    extraState = extraState.snappedToZero (snapLimit);
}

//==============================================================================
HalfBandOversampler::HalfBandOversampler (int numStages)
{
    jassert (numStages >= 1 && numStages <= 3);
    stages.resize ((size_t) numStages);

    for (int n = 0; n < numStages; ++n)
    {
        using Design = juce::dsp::FilterDesign<float>;
        stages[(size_t) n].up.design (
            Design::designIIRLowpassHalfBandPolyphaseAllpassMethod (upTransition (n), upStopband (n)));
        stages[(size_t) n].down.design (
            Design::designIIRLowpassHalfBandPolyphaseAllpassMethod (downTransition (n), downStopband (n)));
    }

    // The filters' own delay, as the framework states it, and the allpass delay that rounds it
    // up to whole samples.
    filterLatency = juce::dsp::Oversampling<float> (
                        2, (size_t) numStages, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false)
                        .getLatencyInSamples();

    // The delay needed to reach the next whole sample. Example: filter latency 10.7 gives 0.3,
    // which is below 0.618 and so becomes 1.3, for a total reported latency of 12. A whole-number
    // latency gives exactly 1 here, which is turned into 0 so that no allpass runs.
    fractionalDelay = 1.0f - (filterLatency - std::floor (filterLatency));
    if (fractionalDelay == 1.0f)
        fractionalDelay = 0.0f;
    else if (fractionalDelay < 0.618f)
        fractionalDelay += 1.0f;

    // A first-order Thiran allpass; its delay always lies between 0.618 and 1.618 samples.
    auto delayInt = (int) std::floor (fractionalDelay);
    auto delayFrac = fractionalDelay - (float) delayInt;
    // Moves a whole sample into the fractional part so the allpass delay stays at or above 0.618;
    // with fractionalDelay built as above, delayInt always ends at 0.
    if (delayFrac < 0.618f && delayInt >= 1)
    {
        delayFrac++;
        delayInt--;
    }
    jassert (delayInt == 0);
    // Example: delayFrac 1.3 gives (1 - 1.3) / (1 + 1.3) ≈ -0.130, and delayFrac 0.8 gives 0.2 /
    // 1.8 ≈ 0.111. For delayFrac 0 the value is 1, but delayToHost then copies instead of
    // filtering.
    thiranAlpha = (1 - delayFrac) / (1 + delayFrac);
}

void HalfBandOversampler::initProcessing (size_t maximumNumberOfSamplesBeforeOversampling)
{
    // A zero maximum still sizes every buffer for one sample.
    const auto maxIn = std::max<size_t> (maximumNumberOfSamplesBeforeOversampling, 1);
    hostInterleaved.assign (maxIn * 2, 0.0f);

    auto length = maxIn;
    for (size_t s = 0; s < stages.size(); ++s)
    {
        // Each stage doubles the length, but only the stages below the top store interleaved
        // output, at two floats per sample. Example: 3 stages and 512 host samples give stage 0
        // 2048 floats, stage 1 4096 floats, and each top channel 4096 samples.
        length *= 2;
        if (s + 1 < stages.size())
            stages[s].interleaved.assign (length * 2, 0.0f);
    }

    for (int c = 0; c < 2; ++c)
    {
        top[c].assign (length, 0.0f);
        topPointers[c] = top[c].data();
    }

    reset();
}

void HalfBandOversampler::reset() noexcept
{
    // Buffer contents are left alone; only the recursive states, the down-stage delays and the
    // latency allpass memory are cleared.
    for (auto& stage : stages)
    {
        stage.up.clear();
        stage.down.clear();
        stage.downDelay = Float4::zero();
    }

    for (int c = 0; c < 2; ++c)
        thiranInput[c] = thiranOutput[c] = 0.0f;
}

namespace
{
    // A block through a cascade of a known number of sections: the sections' states stay in
    // registers for the whole block instead of going to memory and back at every sample.
    template <int Sections, bool ExtraDirect, typename Load, typename Store>
    BRIMEL_INLINE void runSections (HalfBandOversampler::Cascade& c, int numSamples, Load&& load,
                                    Store&& store) noexcept
    {
        // Local copies the compiler can keep in registers; they are written back after the loop so
        // the next block continues from them.
        Float4 alphas[Sections], states[Sections];
        for (int k = 0; k < Sections; ++k)
        {
            alphas[k] = c.alphas[(size_t) k];
            states[k] = c.states[(size_t) k];
        }
        const auto extraAlpha = c.extraAlpha;
        auto extraState = c.extraState;

        for (int i = 0; i < numSamples; ++i)
        {
            auto input = load (i);
            // Same section order and arithmetic as Cascade::process, so both give the same bits.
            for (int k = 0; k < Sections; ++k)
            {
                const auto output = alphas[k] * input + states[k];
                states[k] = input - alphas[k] * output;
                input = output;
            }

            if (ExtraDirect)
            {
                const auto output = extraAlpha * input + extraState;
                extraState = input - extraAlpha * output;
                input = output.lowWithHighOf (input);
            }

            store (i, input);
        }

        for (int k = 0; k < Sections; ++k)
            c.states[(size_t) k] = states[k];
        c.extraState = extraState;
    }

    // The cascades of the framework's designs have up to a dozen sections per path; each count
    // gets its own loop. Longer ones (none at present) run with their states in memory.
    constexpr int mostSections = 12;

    template <int Sections, typename Load, typename Store>
    BRIMEL_INLINE void runCascadeOf (HalfBandOversampler::Cascade& c, int numSamples, Load& load, Store& store) noexcept
    {
        // Recurses at compile time from 1 section upwards until Sections equals the cascade's
        // runtime size. A size of 0 or above 12 matches no count and ends in this per-sample loop
        // through Cascade::process.
        if constexpr (Sections > mostSections)
        {
            for (int i = 0; i < numSamples; ++i)
                store (i, c.process (load (i)));
        }
        else if ((int) c.alphas.size() == Sections)
        {
            if (c.extraDirect)
                runSections<Sections, true> (c, numSamples, load, store);
            else
                runSections<Sections, false> (c, numSamples, load, store);
        }
        else
        {
            runCascadeOf<Sections + 1> (c, numSamples, load, store);
        }
    }

    template <typename Load, typename Store>
    BRIMEL_INLINE void runCascade (HalfBandOversampler::Cascade& c, int numSamples, Load&& load, Store&& store) noexcept
    {
        runCascadeOf<1> (c, numSamples, load, store);
    }
} // namespace

BRIMEL_AUDIO_LOOP void HalfBandOversampler::upStage (Stage& stage, const float* in, int numSamples) noexcept
{
    auto* out = stage.interleaved.data();
    // Each host-rate pair (l, r) feeds both paths. Lanes 0–1 (direct) and 2–3 (delayed) are stored
    // as two consecutive output samples, so n input samples fill 4n floats.
    runCascade (
        stage.up, numSamples, [in] (int i) { return Float4::pairTwice (in + 2 * i); },
        [out] (int i, Float4 paths) { paths.store (out + 4 * i); });

    stage.up.snapStatesToZero();
}

BRIMEL_AUDIO_LOOP void HalfBandOversampler::downStage (Stage& stage, float* out, int numSamples) noexcept
{
    const auto* in = stage.interleaved.data();
    const auto half = Float4::of (0.5f, 0.5f, 0.5f, 0.5f);
    auto delay = stage.downDelay;

    // Each load takes two consecutive input samples: the first goes through the direct path in
    // lanes 0–1, the second through the delayed path in lanes 2–3. The output is half the sum of
    // this direct output and the delayed path's output from the previous pair, which highHalf has
    // moved into lanes 0–1 of delay.
    runCascade (
        stage.down, numSamples, [in] (int i) { return Float4::load (in + 4 * i); },
        [out, half, &delay] (int i, Float4 paths)
        {
            ((delay + paths) * half).storeLowPair (out + 2 * i);
            delay = paths.highHalf();
        });

    // Carries the delayed path's last output into the next block, so block boundaries do not
    // change the result.
    stage.downDelay = delay;
    stage.down.snapStatesToZero();
}

BRIMEL_AUDIO_LOOP void HalfBandOversampler::upTopStage (Stage& stage, const float* in, int numSamples) noexcept
{
    auto* left = topPointers[0];
    auto* right = topPointers[1];
    // Like upStage, but the two output samples go to the separate channel buffers: lanes 0 and 2
    // to left, lanes 1 and 3 to right.
    runCascade (
        stage.up, numSamples, [in] (int i) { return Float4::pairTwice (in + 2 * i); },
        [left, right] (int i, Float4 paths) { paths.storeToChannels (left + 2 * i, right + 2 * i); });

    stage.up.snapStatesToZero();
}

BRIMEL_AUDIO_LOOP void HalfBandOversampler::downTopStage (Stage& stage, float* out, int numSamples) noexcept
{
    const auto* left = topPointers[0];
    const auto* right = topPointers[1];
    const auto half = Float4::of (0.5f, 0.5f, 0.5f, 0.5f);
    auto delay = stage.downDelay;

    // fromChannels rebuilds the (l, r, l, r) layout from the processed channel buffers; the rest
    // matches downStage.
    runCascade (
        stage.down, numSamples, [left, right] (int i) { return Float4::fromChannels (left + 2 * i, right + 2 * i); },
        [out, half, &delay] (int i, Float4 paths)
        {
            ((delay + paths) * half).storeLowPair (out + 2 * i);
            delay = paths.highHalf();
        });

    stage.downDelay = delay;
    stage.down.snapStatesToZero();
}

// The allpass that rounds the latency up to whole samples, both channels side by side:
// y[n] = x[n - 1] + a (x[n] - y[n - 1]).
BRIMEL_AUDIO_LOOP void HalfBandOversampler::delayToHost (float* left, float* right, int numSamples) noexcept
{
    const auto* in = hostInterleaved.data();
    // Whole-number filter latency: a plain copy out of the interleaved buffer, with the allpass
    // states untouched.
    if (fractionalDelay <= 0.0f)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = in[2 * i];
            if (right != nullptr)
                right[i] = in[2 * i + 1];
        }
        return;
    }

    const auto alpha = Float4::of (thiranAlpha, thiranAlpha, thiranAlpha, thiranAlpha);
    // Only lanes 0 and 1 carry channels; lanes 2 and 3 are computed alongside and discarded.
    auto previousIn = Float4::of (thiranInput[0], thiranInput[1], 0.0f, 0.0f);
    auto previousOut = Float4::of (thiranOutput[0], thiranOutput[1], 0.0f, 0.0f);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = Float4::pairTwice (in + 2 * i);
        previousOut = previousIn + alpha * (x - previousOut);
        previousIn = x;
        left[i] = previousOut.lane0();
        if (right != nullptr)
            right[i] = previousOut.lane1();
    }

    thiranInput[0] = previousIn.lane0();
    thiranOutput[0] = previousOut.lane0();
    // For mono output the right-channel memory keeps its previous values.
    if (right != nullptr)
    {
        thiranInput[1] = previousIn.lane1();
        thiranOutput[1] = previousOut.lane1();
    }
}

juce::dsp::AudioBlock<float>
HalfBandOversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept
{
    // At most two channels are processed. For mono input the right lane is filled with zeros, and
    // the returned block has one channel.
    upChannels = (int) std::min<size_t> (input.getNumChannels(), 2);
    const auto n = (int) input.getNumSamples();
    jassert ((size_t) n * 2 <= hostInterleaved.size());

    const auto* left = input.getChannelPointer (0);
    const auto* right = upChannels > 1 ? input.getChannelPointer (1) : nullptr;
    for (int i = 0; i < n; ++i)
    {
        hostInterleaved[(size_t) (2 * i)] = left[i];
        hostInterleaved[(size_t) (2 * i + 1)] = right != nullptr ? right[i] : 0.0f;
    }

    const float* in = hostInterleaved.data();
    int length = n;
    // Every stage but the top reads the previous interleaved buffer and writes its own. Example
    // for 3 stages and n = 100: 100 → 200 → 400 interleaved samples, then the top stage writes 800
    // samples per channel.
    for (size_t s = 0; s + 1 < stages.size(); ++s)
    {
        upStage (stages[s], in, length);
        in = stages[s].interleaved.data();
        length *= 2;
    }
    upTopStage (stages.back(), in, length);
    length *= 2;

    // Saved for processSamplesDown, which undoes exactly this length.
    upSamples = length;
    return juce::dsp::AudioBlock<float> (topPointers, (size_t) upChannels, (size_t) length);
}

void HalfBandOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
{
    // Top-stage output length in samples; each lower stage halves it, ending at the host block
    // length.
    int length = upSamples / 2;
    const auto topStage = stages.size() - 1;
    // Each stage down-samples into the buffer the stage below filled on the way up
    // (hostInterleaved for stage 0), so the next stage down reads what was just written.
    downTopStage (stages[topStage], topStage > 0 ? stages[topStage - 1].interleaved.data() : hostInterleaved.data(),
                  length);
    // Counts s from topStage - 1 down to 0 without wrapping the unsigned index.
    for (size_t s = topStage; s-- > 0;)
    {
        length /= 2;
        downStage (stages[s], s > 0 ? stages[s - 1].interleaved.data() : hostInterleaved.data(), length);
    }

    // Output channels beyond those up-sampled, and output samples past the host length, are left
    // untouched.
    const auto channels = (int) std::min<size_t> ({output.getNumChannels(), (size_t) 2, (size_t) upChannels});
    const auto n = std::min ((int) output.getNumSamples(), length);
    if (channels > 0)
        delayToHost (output.getChannelPointer (0), channels > 1 ? output.getChannelPointer (1) : nullptr, n);
}

} // namespace brimel
