/*
 * Signal helpers shared by the DSP tests: sine builds a float test tone, amplitudeAt reads one
 * frequency's peak amplitude from a double signal, and rms gives a float block's level.
 */
#pragma once

#include <cmath>
#include <complex>
#include <vector>

namespace brimel::test
{

constexpr double pi = 3.14159265358979323846;

inline std::vector<float> sine (double frequency, double amplitude, double sampleRate, int samples)
{
    std::vector<float> out ((size_t) samples);
    for (int i = 0; i < samples; ++i)
        out[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * frequency * i / sampleRate));
    return out;
}

/** Amplitude of one frequency in a signal (a single DFT bin over whole periods). */
inline double amplitudeAt (const std::vector<double>& x, double frequency, double sampleRate)
{
    std::complex<double> sum;
    for (size_t i = 0; i < x.size(); ++i)
        sum += x[i] * std::polar (1.0, -2.0 * pi * frequency * (double) i / sampleRate);
    // The factor 2 / N turns the bin sum into peak amplitude: a sine of amplitude A over whole
    // periods sums to A N / 2.
    return 2.0 * std::abs (sum) / (double) x.size();
}

inline double rms (const float* x, int count)
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += (double) x[i] * x[i];
    // With a count of zero the divisor becomes 1 and the result is 0.
    return std::sqrt (sum / std::max (count, 1));
}

} // namespace brimel::test
