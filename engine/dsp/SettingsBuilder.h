#pragma once

#include "engine/dsp/CompressorSettings.h"

namespace brimel
{

/** The raw (denormalised) parameter values that the compressor's settings are made from,
    read once per block so that one block sees one consistent set. */
struct ControlValues
{
    float gain = 40.0f;
    float peakReduction = 44.0f;
    float mode = 0.0f;
    float hf = 0.0f;
    float cell = 1.0f;
    float memory = 100.0f;
    float recovery = 1.0f;
    float headroom = 18.0f;
    float stereoMode = 0.0f;
    float linkAmt = 100.0f;
    float scHpf = 19.0f;
    float scListen = 0.0f;
    float catchAmount = 0.0f;
    float delta = 0.0f;
    float autoGain = 0.0f;
    float unitSerial = 1.0f;
    float tolerance = 1.0f;
};

/** Turns one set of raw parameter values into the compressor's settings, including the
    deterministic per-unit variation. Pure: no state, no side effects. */
CompressorSettings makeCompressorSettings (const ControlValues& values) noexcept;

/** Detector drive in dB for a "peakReduction" value; -60 means the detector is off. */
double peakReductionDriveDb (float peakReduction) noexcept;

/** The unit-variation hash of a serial for k = 1, 2, 3: a value from -1 to just above 1
    that is the same for the same serial on every machine. */
double unitVariation (int serial, int k) noexcept;

} // namespace brimel
