#pragma once

#include "engine/dsp/CellStage.h"
#include "engine/dsp/CompressorSettings.h"

namespace brimel
{

/** The feedback compressor of the opto model: per sample it applies the gain its cells chose
    one sample earlier, derives the side chain from its own output and advances the cells. */
struct CellCompressor
{
    /** First-order high shelf of the side chain's high-frequency emphasis. */
    struct Shelf
    {
        double b0 = 1.0, b1 = 0.0, a1 = 0.0, z = 0.0;
    };

    /** Second-order high-pass of the side chain, transposed direct form II. */
    struct HighPass
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0, z1 = 0.0, z2 = 0.0;
    };

    CellCompressor() noexcept;

    /** Full start at a new rate: every state cleared, smoothers at their targets. */
    void prepare (double rate, const CompressorSettings& settings) noexcept;

    /** New rate that keeps the cell, memory, catch, high-pass and makeup states, so a change
        of oversampling does not restart the compression. */
    void setSampleRate (double rate) noexcept;

    /** Takes `pending` into use; recomputes the filters only when their controls changed. */
    void applySettings (bool jumpSmoothers) noexcept;

    /** Coefficients that depend on the rate alone. */
    void updateTimeConstants() noexcept;

    /** Processes one or two channels in place; extra channels are left alone. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    //==============================================================================
    double sampleRate = 48000.0;
    CompressorSettings pending;
    CompressorSettings active;
    double smoothCoef = 0.0;
    double makeupGain = 1.0, driveGain = 0.0;
    double lastHf = -1.0;

    CellStage cells[2];
    CellStage meterCell;
    double meterPeak = 0.0;
    double meterLevel = 0.0;
    int meterCount = 0;

    Shelf hfShelf[2];
    HighPass sidechainHpf[2];
    double lastHpfHz = -1.0;

    double catchPeak[2] = {0.0, 0.0}, catchRef[2] = {0.0, 0.0}, catchGain[2] = {1.0, 1.0};
    double peakAttackCoef = 0.0, peakReleaseCoef = 0.0, refAttackCoef = 0.0, refReleaseCoef = 0.0,
           catchReleaseCoef = 0.0;

    double autoGainDb = 0.0;
    double autoGainCoef = 0.0;
    double autoGainGain = 1.0;
    int autoGainCount = 0;

    double cellGain[2] = {1.0, 1.0}, cellReduction[2] = {0.0, 0.0};
    double headroomVolts = 0.7746;
    double meterGrDb = 0.0;
    double gainFloor = 0.01;

private:
    double driveTarget() const noexcept;
    double makeupTarget() const noexcept;
    void setCellConstants() noexcept;
    void updateShelves() noexcept;
    void updateHighPass() noexcept;
    double autoGainTarget() const noexcept;
};

} // namespace brimel
