// Parallel mix through the loaded VST3 module: the dry signal blended below 100 % must line up
// with the oversampled processed signal across the whole audio band, so a blend of two flat
// paths stays flat instead of cancelling near the top of the band.
#include "helpers/HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <iomanip>
#include <iostream>

namespace
{
using namespace brimel::test;

juce::AudioBuffer<float> whiteNoise (int samples, int seed)
{
    juce::AudioBuffer<float> audio (2, samples);
    juce::Random random (seed);
    for (int i = 0; i < samples; ++i)
    {
        const auto value = 0.5f * (random.nextFloat() - 0.5f);
        audio.setSample (0, i, value);
        audio.setSample (1, i, value);
    }
    return audio;
}

// Magnitude in dB of the transfer function from input to output at each frequency: Welch
// averaging of Hann-windowed segments, cross spectrum over input power (the H1 estimate).
std::vector<double> transferMagnitudeDb (const float* input, const float* output, int samples, double rate,
                                         const std::vector<double>& frequencies)
{
    constexpr int segment = 4096, hop = segment / 2;
    std::vector<double> window (segment);
    for (int i = 0; i < segment; ++i)
        window[(size_t) i] = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / segment);

    std::vector<double> result;
    for (const auto frequency : frequencies)
    {
        const auto turn = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * frequency / rate);
        std::complex<double> cross;
        double inputPower = 0.0;

        for (int start = 0; start + segment <= samples; start += hop)
        {
            std::complex<double> x, y, phasor (1.0, 0.0);
            for (int i = 0; i < segment; ++i)
            {
                x += window[(size_t) i] * (double) input[start + i] * phasor;
                y += window[(size_t) i] * (double) output[start + i] * phasor;
                phasor *= turn;
            }
            cross += y * std::conj (x);
            inputPower += std::norm (x);
        }
        result.push_back (20.0 * std::log10 (std::abs (cross) / inputPower));
    }
    return result;
}

std::vector<double> bandFrequencies()
{
    // Sixth-octave steps from 31.25 Hz, then the top of the band in finer steps, up to 18 kHz.
    std::vector<double> frequencies;
    for (double f = 31.25; f < 10000.0; f *= std::pow (2.0, 1.0 / 6.0))
        frequencies.push_back (f);
    for (double f = 10000.0; f <= 18000.0; f += 250.0)
        frequencies.push_back (f);
    return frequencies;
}

std::vector<double> responseAtMix (double rate, int osIndex, float mix, const std::vector<double>& frequencies)
{
    auto plugin = loadBrimel (rate, 512);
    if (plugin == nullptr)
        return {};

    setNormalised (*plugin, "os", (float) osIndex / 3.0f);
    setNormalised (*plugin, "peakReduction", 0.0f);
    setNormalised (*plugin, "mix", mix);
    plugin->releaseResources();
    plugin->prepareToPlay (rate, 512);
    pumpMessages (50);

    const int warmUp = (int) rate / 4, measured = 2 * (int) rate;
    const auto input = whiteNoise (warmUp + measured, 31);
    auto output = input;
    processInBlocks (*plugin, output, {512});
    plugin->releaseResources();

    return transferMagnitudeDb (input.getReadPointer (0, warmUp), output.getReadPointer (0, warmUp), measured, rate,
                                frequencies);
}

TEST (HostParallelMix, HalfMixStaysWithinOneDecibelOfTheMeanOfFullAndNoMixAtEveryFactor)
{
    const auto frequencies = bandFrequencies();

    std::cout << "rate   factor  mix50 at 15 kHz  largest deviation\n";
    for (const double rate : {44100.0, 48000.0})
        for (const int osIndex : {1, 2, 3})
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (1 << osIndex) + "x");
            const auto wet = responseAtMix (rate, osIndex, 1.0f, frequencies);
            const auto half = responseAtMix (rate, osIndex, 0.5f, frequencies);
            const auto dry = responseAtMix (rate, osIndex, 0.0f, frequencies);
            ASSERT_EQ (wet.size(), frequencies.size());
            ASSERT_EQ (half.size(), frequencies.size());
            ASSERT_EQ (dry.size(), frequencies.size());

            double worst = 0.0, worstAt = 0.0, at15k = 0.0;
            for (size_t k = 0; k < frequencies.size(); ++k)
            {
                const auto deviation = half[k] - 0.5 * (wet[k] + dry[k]);
                if (std::abs (deviation) > std::abs (worst))
                {
                    worst = deviation;
                    worstAt = frequencies[k];
                }
                if (std::abs (frequencies[k] - 15000.0) < 1.0)
                    at15k = deviation;

                // Mix 0 is the input delayed, flat up to the estimate's own scatter.
                EXPECT_NEAR (dry[k], 0.0, 0.05) << frequencies[k] << " Hz at mix 0";
            }

            std::cout << std::fixed << std::setprecision (1) << rate << "  " << (1 << osIndex) << "x      "
                      << std::setprecision (2) << at15k << " dB         " << worst << " dB at " << std::setprecision (0)
                      << worstAt << " Hz\n";
            EXPECT_LT (std::abs (worst), 1.0) << "worst at " << worstAt << " Hz";
        }
}
} // namespace
