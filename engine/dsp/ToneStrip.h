#pragma once

#include "engine/dsp/CellCompressor.h"
#include "engine/dsp/ColourStages.h"

namespace brimel
{

/** The DSP core of one instance at the oversampled rate: input colour, the cell compressor
    and output colour, optionally wrapped in a mid/side matrix. */
struct ToneStrip
{
    ToneStrip() noexcept;

    /** Full start at a new rate: the compressor and both colour channels restart from silence. */
    void prepare (double rate, const CompressorSettings& settings, double headroom, double drive) noexcept;

    /** New rate after an oversampling switch: the compressor keeps its states, the colour
        stages restart from zero. */
    void setSampleRate (double rate, double headroom, double drive) noexcept;

    /** The headroom scaling and drive of both colour channels. */
    void setColour (double headroom, double drive) noexcept;

    /** Processes one or two channels in place. Non-finite input is treated as silence. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    CellCompressor compressor;
    ColourChannel colour[2];
    bool midSide = false; // encode to mid/side before the chain and decode after it
    bool listen = false;  // skip the output colour (delta and side-chain listening)
};

} // namespace brimel
