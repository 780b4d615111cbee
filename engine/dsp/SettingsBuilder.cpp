/*
 * Converts one ControlValues snapshot into CompressorSettings. Percentages are scaled to
 * fractions, the drive follows a piecewise-linear knob curve, and switches become flags. A serial
 * number is hashed into small fixed deviations of drive, timing and depth.
 */
#include "SettingsBuilder.h"

#include "engine/ValueText.h"

#include <cstdint>

namespace brimel
{

namespace
{
    // Detector drive in dB at "peakReduction" 40, 45, ..., 100: the measured knob law.
    constexpr double peakReductionCurve[] = {-5.65, -3.41, -1.15, -0.17, 0.76,  1.82, 4.43,
                                             6.77,  8.88,  12.6,  16.14, 18.09, 19.55};

    bool isOn (float value) noexcept
    {
        return value > 0.5f;
    }

    // How strongly a unit deviates from the reference: serial 1 is the reference unit itself.
    double variationScale (long long serial, long long tolerance) noexcept
    {
        if (serial == 1)
            return 0.0;
        // Tolerance 2 gives full variation, 1 gives half, and any other value gives none.
        if (tolerance == 2)
            return 1.0;
        if (tolerance == 1)
            return 0.5;
        return 0.0;
    }
} // namespace

double peakReductionDriveDb (float peakReduction) noexcept
{
    double pr = peakReduction;

    if (!(pr >= 0.5)) // NaN reads as "detector off" too
        return -60.0;

    if (pr > 100.0)
        pr = 100.0;

    // Below 40 the curve continues downwards at 0.5 dB per unit from -5.65, so 0.5 gives -25.4.
    if (pr < 40.0)
        return -5.65 - (40.0 - pr) * 0.5;

    // Example: 62 gives e = 4.4 and i = 4, so 0.76 + 1.06 × 0.4 = 1.184 dB. 100 gives e = 12,
    // clamped to i = 11, which lands exactly on 19.55.
    const auto e = (pr - 40.0) / 5.0;
    const auto i = e >= 12.0 ? 11 : (int) e;
    return peakReductionCurve[i] + (peakReductionCurve[i + 1] - peakReductionCurve[i]) * (e - i);
}

double unitVariation (int serial, int k) noexcept
{
    // Unsigned 32-bit arithmetic wraps the same way everywhere, so a serial always maps to the
    // same value.
    auto h = (uint32_t) serial * 0x9E3779B1u + (uint32_t) k * 40503u + 0x9E3779B9u;
    h ^= h >> 15;
    h *= 0x85EBCA77u;
    h ^= h >> 13;
    h *= 0xC2B2AE3Du;
    h ^= h >> 16;
    // The low 24 bits (0..16777215) divided by 8388607 span 0 to just above 2, which gives -1 to
    // just above 1.
    return (double) (h & 0xFFFFFFu) / 8388607.0 - 1.0;
}

CompressorSettings makeCompressorSettings (const ControlValues& v) noexcept
{
    CompressorSettings s;
    // Example: gain 40 gives 0 dB makeup, 0 gives -16 dB and 100 gives +24 dB.
    s.makeupDb = (double) v.gain * 0.4 - 16.0;
    s.driveDb = peakReductionDriveDb (v.peakReduction);
    s.limit = nearest (v.mode) == 1;
    s.hf = (double) v.hf * 0.01;
    s.cell = (int) nearest (v.cell);
    s.memory = (double) v.memory * 0.01;
    s.recovery = v.recovery;
    s.headroom = v.headroom;
    s.linked = nearest (v.stereoMode) != 1;
    s.linkAmount = (double) v.linkAmt * 0.01;
    // Any value under 20, including the default of 19, switches the high-pass off.
    s.sidechainHpfHz = v.scHpf >= 19.999f ? (double) v.scHpf : 0.0;
    s.sidechainListen = isOn (v.scListen);
    s.catchAmount = (double) v.catchAmount * 0.01;
    s.delta = isOn (v.delta);
    s.autoGain = isOn (v.autoGain);

    const auto serial = nearest (v.unitSerial);
    const auto m = variationScale (serial, nearest (v.tolerance));
    const auto hashSerial = (int) serial; // 1..9999 from the parameter's range

    if (m > 0.0)
    {
        // With full variation the drive offset spans about ±1 dB, the time scale about ±15 % and
        // the depth 37..43 dB; half variation halves each range.
        s.unitOffsetDb = unitVariation (hashSerial, 1) * m;
        s.unitTimeScale = 1.0 + unitVariation (hashSerial, 2) * m * 0.15;
        s.unitDepthDb = 40.0 + unitVariation (hashSerial, 3) * m * 3.0;
    }
    else
    {
        s.unitOffsetDb = 0.0;
        s.unitTimeScale = 1.0;
        s.unitDepthDb = 40.0;
    }

    return s;
}

} // namespace brimel
