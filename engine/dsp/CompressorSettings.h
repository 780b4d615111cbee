#pragma once

namespace brimel
{

/** The per-block controls of the cell compressor in model units (dB, fractions, flags),
    built from the raw parameter values once per block and once per prepare. */
struct CompressorSettings
{
    double makeupDb = 0.0;        // makeup gain in dB
    double driveDb = -60.0;       // detector drive in dB; -59 or less switches the detector off
    bool limit = false;           // "Limit" mode: +0.3 dB of detector drive
    double hf = 0.0;              // side-chain high-frequency emphasis 0..1
    int cell = 1;                 // cell type: 0 Aged, 1 Classic, 2 Swift
    double memory = 1.0;          // memory amount 0..2
    double recovery = 1.0;        // release speed factor 0.25..4 (higher is faster)
    double headroom = 18.0;       // dBu that correspond to digital full scale
    bool linked = true;           // stereo linking allowed (not "Dual")
    double linkAmount = 1.0;      // link amount 0..1
    double sidechainHpfHz = 0.0;  // side-chain high-pass corner, 0 for off
    bool sidechainListen = false; // output the side-chain signal
    double catchAmount = 0.0;     // catch amount 0..1
    bool delta = false;           // output what the compressor removes
    bool autoGain = false;        // automatic makeup
    double unitOffsetDb = 0.0;    // unit variation of the detector drive in dB
    double unitTimeScale = 1.0;   // unit variation of the cell time constants
    double unitDepthDb = 40.0;    // unit variation of the largest gain reduction in dB
};

} // namespace brimel
