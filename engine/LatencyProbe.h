#pragma once

#include "engine/dsp/HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

namespace brimel
{

/** Measures an oversampler's real round-trip delay in host samples by sending a test tone
    up and down through it; the result is what the host is told and what the dry path uses. */
int measureOversamplingLatency (juce::dsp::Oversampling<float>& oversampler, double sampleRate, int blockSize);
int measureOversamplingLatency (HalfBandOversampler& oversampler, double sampleRate, int blockSize);

/** The lag 0..63 at which out best matches in over the second half of n samples
    (least squared error, the smaller lag on a tie). Lags that would read before the
    start of in are not tried, so very short signals give smaller lags only. */
int bestAlignmentLag (const float* in, const float* out, int n) noexcept;

} // namespace brimel
