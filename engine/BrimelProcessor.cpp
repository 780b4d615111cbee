#include "BrimelProcessor.h"

#include "ParameterLayout.h"
#include "ValueText.h"
#include "editor/BrimelEditor.h"
#include "engine/LatencyProbe.h"
#include "engine/dsp/SettingsBuilder.h"
#include "engine/dsp/SignalGuard.h"
#include "platform/Log.h"

#include <cmath>

int randomUnitSerial()
{
    thread_local juce::Random random;
    return 1 + random.nextInt (9999);
}

namespace
{
constexpr int dryRingMask = BrimelProcessor::dryRingSize - 1;
static_assert ((BrimelProcessor::dryRingSize & dryRingMask) == 0, "the ring's indices wrap with a mask");

double factorOf (int index) noexcept { return (double) (1 << index); }

// Silence kept after a preset change before the fade-in, on top of the latency, so that the
// DSP's smoothers have settled on the new values before anything is heard.
constexpr double transitionHoldMs = 30.0;

// While headroom or drive glides, the core runs in pieces this long (host samples), each with
// its own colour: short enough that no single step of the glide is heard.
constexpr int colourGlidePiece = 16;

// Input the dry filters hear again when they start, so that they start from the state they
// would have had if they had never stopped (their ringing has long decayed by then).
constexpr int dryPrimeLength = 1024;

// How often the message thread looks for a latency the audio thread changed: while blocks come,
// and while none has come since the last look.
constexpr int latencyLookMs = 50;
constexpr int restingLatencyLookMs = 500;

// The output colour's low-pass (transposed direct form II), on a float block.
inline float lowPassSample (brimel::ColourChannel::LowPass& lp, float x) noexcept
{
    const auto v = (double) x;
    const auto y = lp.b0 * v + lp.z1;
    lp.z1 = lp.b1 * v - lp.a1 * y + lp.z2;
    lp.z2 = lp.b2 * v - lp.a2 * y;
    return (float) y;
}

// Both channels in one loop, so that their two feedback chains overlap.
void runLowPass (brimel::ColourChannel::LowPass* lp, juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numSamples = block.getNumSamples();
    auto* left = block.getChannelPointer (0);

    if (block.getNumChannels() < 2)
    {
        for (size_t i = 0; i < numSamples; ++i)
            left[i] = lowPassSample (lp[0], left[i]);
        return;
    }

    auto* right = block.getChannelPointer (1);
    for (size_t i = 0; i < numSamples; ++i)
    {
        left[i] = lowPassSample (lp[0], left[i]);
        right[i] = lowPassSample (lp[1], right[i]);
    }
}
} // namespace

BrimelProcessor::BrimelProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, &undoManager, "BRIMEL", brimel::createParameterLayout (randomUnitSerial()))
{
    for (size_t i = 0; i < rawParameterIds.size(); ++i)
        raw[i] = parameters.getRawParameterValue (rawParameterIds[i]);

    bypassParameter = parameters.getParameter ("bypass");

    for (int index = 1; index <= 3; ++index)
        oversamplers[index] = std::make_unique<brimel::HalfBandOversampler> (index);

    for (int index = 1; index <= 3; ++index)
        dryOversamplers[index] = std::make_unique<brimel::HalfBandOversampler> (index);

    halvik::log::write (halvik::log::startLine (*this));
    startTimer (latencyLookMs);
}

BrimelProcessor::~BrimelProcessor() { stopTimer(); }

const juce::String BrimelProcessor::getName() const { return "BRIMEL"; }

//==============================================================================
brimel::CompressorSettings BrimelProcessor::makeSettings() const noexcept
{
    brimel::ControlValues v;
    v.gain = rawValue (rawGain);
    v.peakReduction = rawValue (rawPeakReduction);
    v.mode = rawValue (rawMode);
    v.hf = rawValue (rawHf);
    v.cell = rawValue (rawCell);
    v.memory = rawValue (rawMemory);
    v.recovery = rawValue (rawRecovery);
    v.headroom = rawValue (rawHeadroom);
    v.stereoMode = rawValue (rawStereoMode);
    v.linkAmt = rawValue (rawLinkAmt);
    v.scHpf = rawValue (rawScHpf);
    v.scListen = rawValue (rawScListen);
    v.catchAmount = rawValue (rawCatch);
    v.delta = rawValue (rawDelta);
    v.autoGain = rawValue (rawAutoGain);
    v.unitSerial = rawValue (rawUnitSerial);
    v.tolerance = rawValue (rawTolerance);
    return brimel::makeCompressorSettings (v);
}

int BrimelProcessor::wantedOversamplingIndex() const noexcept
{
    if (rawSwitch (rawTracking))
        return 0;

    return (int) juce::jlimit (0LL, 3LL, brimel::nearest (rawValue (rawOs)));
}

float BrimelProcessor::trimTarget() const noexcept
{
    const auto db = rawValue (rawOutTrim);
    return db > -100.0f ? std::pow (10.0f, 0.05f * db) : 0.0f;
}

// Delta and listening are meant to be heard on their own, never blended with dry.
float BrimelProcessor::mixTarget() const noexcept
{
    return (rawSwitch (rawDelta) || rawSwitch (rawScListen)) ? 1.0f : rawValue (rawMix) * 0.01f;
}

BrimelProcessor::CoreMode BrimelProcessor::wantedCoreMode() const noexcept
{
    CoreMode mode;
    mode.stereoMode = brimel::nearest (rawValue (rawStereoMode));
    mode.delta = rawSwitch (rawDelta);
    mode.sidechainListen = rawSwitch (rawScListen);
    return mode;
}

void BrimelProcessor::useCoreMode (const CoreMode& mode) noexcept
{
    toneStrip.midSide = mode.stereoMode == 2;
    toneStrip.compressor.pending.linked = mode.stereoMode != 1;
    toneStrip.listen = mode.delta || mode.sidechainListen;
    toneStrip.compressor.pending.delta = mode.delta;
    toneStrip.compressor.pending.sidechainListen = mode.sidechainListen;
}

// The glides take the block's values as targets; the colour starts the block where they stand.
void BrimelProcessor::setColourTargets() noexcept
{
    headroomGlide.setTargetValue (rawValue (rawHeadroom));
    driveGlide.setTargetValue (rawValue (rawDrive));

    const auto headroom = headroomGlide.getCurrentValue();
    toneStrip.setColour (headroom, driveGlide.getCurrentValue());
    toneStrip.compressor.pending.headroom = headroom;
}

//==============================================================================
void BrimelProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    // First: a host program change waiting for its turn must land after what follows prepare.
    platform.hostPrepared();

    if (newSampleRate != loggedSampleRate || maximumExpectedSamplesPerBlock != loggedBlockSize)
    {
        loggedSampleRate = newSampleRate;
        loggedBlockSize = maximumExpectedSamplesPerBlock;
        halvik::log::write (halvik::log::prepareLine (newSampleRate, maximumExpectedSamplesPerBlock));
    }

    // A host may announce blocks longer than the dry ring can align; those are processed in pieces.
    chunkSize = juce::jlimit (1, largestChunk, maximumExpectedSamplesPerBlock);
    sampleRate = newSampleRate;

    for (int index = 1; index <= 3; ++index)
    {
        oversamplers[index]->initProcessing ((size_t) chunkSize);
        latencies[(size_t) index] = brimel::measureOversamplingLatency (*oversamplers[index], sampleRate, chunkSize);
        dryOversamplers[index]->initProcessing ((size_t) chunkSize);
        dryOversamplers[index]->reset();
    }
    latencies[0] = 0;

    osIndex = wantedOversamplingIndex();
    toneStrip.prepare (sampleRate * factorOf (osIndex), makeSettings(), rawValue (rawHeadroom), rawValue (rawDrive));
    coreMode = wantedCoreMode();
    useCoreMode (coreMode);

    currentLatency = latencies[(size_t) juce::jlimit (0, 3, osIndex)];
    if (currentLatency != getLatencySamples())
        setLatencySamples (currentLatency);

    pendingLatency.exchange (-1);

    osFadeGain = 1.0f;
    osSwitchPending = false;
    osFadeStep = 1.0f / (float) juce::jmax (0.01 * sampleRate, 1.0);

    const auto trim = trimTarget();
    outTrimGain.reset (sampleRate, 0.02);
    outTrimGain.setCurrentAndTargetValue (trim);
    mixAmount.reset (sampleRate, 0.02);
    mixAmount.setCurrentAndTargetValue (rawValue (rawMix) * 0.01f);
    bypassAmount.reset (sampleRate, 0.02);
    bypassAmount.setCurrentAndTargetValue (rawSwitch (rawBypass) ? 1.0f : 0.0f);
    alignedDryShare.reset (sampleRate, 0.02);
    alignedDryShare.setCurrentAndTargetValue (mixTarget() > 0.0f ? 1.0f : 0.0f);
    headroomGlide.reset (sampleRate, 0.02);
    headroomGlide.setCurrentAndTargetValue (rawValue (rawHeadroom));
    driveGlide.reset (sampleRate, 0.02);
    driveGlide.setCurrentAndTargetValue (rawValue (rawDrive));

    gainReductionDb.exchange (0.0f);

    if (dryRing.getNumChannels() != 2 || dryRing.getNumSamples() != dryRingSize)
        dryRing.setSize (2, dryRingSize);
    dryRing.clear();
    dryWritePos = 0;
    alignedDry.setSize (2, chunkSize);
    alignedDryRunning = false;
    alignedDryReady = false;

    prepared = true;
}

void BrimelProcessor::releaseResources() {}

//==============================================================================
int BrimelProcessor::processedChannels (const juce::AudioBuffer<float>& buffer) const noexcept
{
    return juce::jmin (buffer.getNumChannels(), juce::jmin (2, getMainBusNumOutputChannels()));
}

void BrimelProcessor::matchChannels (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto inputs = getMainBusNumInputChannels();
    const auto outputs = getMainBusNumOutputChannels();
    const auto samples = buffer.getNumSamples();

    if (inputs == 1 && outputs == 2)
    {
        if (samples > 0 && buffer.getNumChannels() >= 2)
            buffer.copyFrom (1, 0, buffer, 0, 0, samples);
        return;
    }

    for (int c = inputs; c < juce::jmin (outputs, buffer.getNumChannels()); ++c)
        buffer.clear (c, 0, samples);
}

/** The start both processing paths share. Returns false before the first prepare: there is no
    ring and no prepared oversampler yet, so the audio is left as it is. */
bool BrimelProcessor::beginBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed) noexcept
{
    if (! prepared)
    {
        midi.clear();
        return false;
    }

    blocksBegun.fetch_add (1, std::memory_order_relaxed);
    platform.onAudioBlock (buffer, midi, bypassed);
    midi.clear();
    matchChannels (buffer);
    return true;
}

void BrimelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    if (! beginBlock (buffer, midi, false))
        return;

    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = processedChannels (buffer);

    // Mode switches and the colour reach the core through the switch fade and the glides.
    toneStrip.compressor.pending = makeSettings();
    useCoreMode (coreMode);
    setColourTargets();

    float gainReduction = 0.0f;
    if (numChannels > 0)
    {
        for (int start = 0; start < numSamples; start += chunkSize)
        {
            float* pointers[2] = {};
            for (int c = 0; c < numChannels; ++c)
                pointers[c] = buffer.getWritePointer (c, start);

            processChunk (pointers, numChannels, juce::jmin (numSamples - start, chunkSize));
            gainReduction = juce::jmax (gainReduction, (float) toneStrip.compressor.meterGrDb);
        }
    }

    // Four running sums, so that the additions do not wait for one another.
    double sums[4] = {};
    for (int c = 0; c < numChannels; ++c)
    {
        const auto* data = buffer.getReadPointer (c);
        int i = 0;
        for (; i + 4 <= numSamples; i += 4)
            for (int k = 0; k < 4; ++k)
                sums[k] += (double) data[i + k] * (double) data[i + k];
        for (; i < numSamples; ++i)
            sums[0] += (double) data[i] * (double) data[i];
    }
    const auto sumOfSquares = (sums[0] + sums[1]) + (sums[2] + sums[3]);

    gainReductionDb.store (gainReduction);
    cellMemory.store ((float) toneStrip.compressor.cells[0].memoryCharge);
    outputLevelDb.store (
        (float) (10.0 * std::log10 (sumOfSquares / juce::jmax (numChannels * numSamples, 1) + 1.0e-20)));

    {
        juce::ScopedNoDenormals fadeNoDenormals;
        platform.processFade (buffer, currentLatency, transitionHoldMs);
    }
}

void BrimelProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (! beginBlock (buffer, midi, true))
        return;

    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = processedChannels (buffer);
    alignedDryRunning = false; // the dry filters miss these samples

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto length = juce::jmin (numSamples - start, chunkSize);
        float* pointers[2] = {};
        for (int c = 0; c < numChannels; ++c)
            pointers[c] = buffer.getWritePointer (c, start);

        brimel::guardSignal (pointers, numChannels, length);
        writeDry (pointers, numChannels, length);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < length; ++i)
                pointers[c][i] = dryAt (c, i, length);
    }
}

//==============================================================================
void BrimelProcessor::writeDry (float* const* channels, int numChannels, int numSamples) noexcept
{
    // At most two runs: up to the end of the ring, and on from its start.
    const auto first = juce::jmin (numSamples, dryRingSize - dryWritePos);
    for (int c = 0; c < numChannels; ++c)
    {
        auto* ring = dryRing.getWritePointer (c);
        std::copy_n (channels[c], first, ring + dryWritePos);
        std::copy_n (channels[c] + first, numSamples - first, ring);
    }

    dryWritePos = (dryWritePos + numSamples) & dryRingMask;
}

// The input that belongs to output sample i of the chunk just written: currentLatency earlier.
float BrimelProcessor::dryAt (int channel, int sampleInChunk, int chunkLength) const noexcept
{
    return dryRing.getReadPointer (channel)[(sampleInChunk - chunkLength + dryWritePos - currentLatency) & dryRingMask];
}

void BrimelProcessor::processChunk (float* const* channels, int numChannels, int numSamples) noexcept
{
    // Before anything keeps or passes on the input: the oversamplers and filters hold float states,
    // and the dry ring feeds mix and bypass. One corrupt host block must reach neither.
    brimel::guardSignal (channels, numChannels, numSamples);
    writeDry (channels, numChannels, numSamples);

    if (! osSwitchPending && (wantedOversamplingIndex() != osIndex || wantedCoreMode() != coreMode))
        osSwitchPending = true;

    const auto mix = mixTarget();
    filterDry (channels, numChannels, numSamples, mix);
    runCore (channels, numChannels, numSamples);
    applySwitchFade (channels, numChannels, numSamples);
    applyTrim (channels, numChannels, numSamples);
    applyMix (channels, numChannels, numSamples, mix);
    applyBypass (channels, numChannels, numSamples);
}

/** The dry signal for a parallel blend at this chunk, when one is needed: the input through the
    up and down filters of the active factor, so that it has the processed path's phase. */
void BrimelProcessor::filterDry (const float* const* channels, int numChannels, int numSamples, float mix) noexcept
{
    alignedDryReady = false;

    const bool blendsDry = mixAmount.isSmoothing() || mixAmount.getCurrentValue() < 1.0f || mix < 1.0f;
    const bool usesAligned = alignedDryShare.isSmoothing() || alignedDryShare.getCurrentValue() > 0.0f || mix > 0.0f;
    if (osIndex <= 0 || ! blendsDry || ! usesAligned)
    {
        alignedDryRunning = false;
        return;
    }

    if (! alignedDryRunning)
        primeDryFilters (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        alignedDry.copyFrom (c, 0, channels[c], numSamples);

    juce::dsp::AudioBlock<float> block (alignedDry.getArrayOfWritePointers(), (size_t) numChannels, (size_t) numSamples);
    runDryFilters (block);

    alignedDryRunning = true;
    alignedDryReady = true;
}

// Up, the linear part of the processed path that reaches the top of the band, and down.
void BrimelProcessor::runDryFilters (juce::dsp::AudioBlock<float>& block) noexcept
{
    auto& oversampler = *dryOversamplers[osIndex];
    auto up = oversampler.processSamplesUp (block);

    if (alignedDryLowPass[0].b1 != 0.0) // a pass-through at rates up to 75,555 Hz
        runLowPass (alignedDryLowPass, up);

    oversampler.processSamplesDown (block);
}

// Restarts the dry filters on the input that came before this chunk, still in the ring.
void BrimelProcessor::primeDryFilters (int numChannels, int chunkLength) noexcept
{
    dryOversamplers[osIndex]->reset();
    for (int c = 0; c < 2; ++c)
    {
        alignedDryLowPass[c] = toneStrip.colour[c].lowPass;
        alignedDryLowPass[c].z1 = alignedDryLowPass[c].z2 = 0.0;
    }

    const auto length = juce::jmin (dryPrimeLength, dryRingSize - chunkLength);
    const auto first = dryWritePos - chunkLength - length;

    for (int done = 0; done < length; done += chunkSize)
    {
        const auto piece = juce::jmin (chunkSize, length - done);
        for (int c = 0; c < numChannels; ++c)
        {
            const auto* ring = dryRing.getReadPointer (c);
            auto* out = alignedDry.getWritePointer (c);
            for (int i = 0; i < piece; ++i)
                out[i] = ring[(first + done + i) & dryRingMask];
        }

        juce::dsp::AudioBlock<float> block (alignedDry.getArrayOfWritePointers(), (size_t) numChannels, (size_t) piece);
        runDryFilters (block);
    }
}

void BrimelProcessor::runCore (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (! headroomGlide.isSmoothing() && ! driveGlide.isSmoothing())
    {
        runCorePiece (channels, numChannels, numSamples);
        return;
    }

    // The meter keeps the largest reduction of the whole chunk, as it would from one call.
    double largestReduction = 0.0;
    for (int start = 0; start < numSamples; start += colourGlidePiece)
    {
        const auto length = juce::jmin (colourGlidePiece, numSamples - start);
        const auto headroom = headroomGlide.skip (length);
        toneStrip.setColour (headroom, driveGlide.skip (length));
        toneStrip.compressor.pending.headroom = headroom;

        float* piece[2] = {};
        for (int c = 0; c < numChannels; ++c)
            piece[c] = channels[c] + start;

        runCorePiece (piece, numChannels, length);
        largestReduction = juce::jmax (largestReduction, toneStrip.compressor.meterGrDb);
    }
    toneStrip.compressor.meterGrDb = largestReduction;
}

void BrimelProcessor::runCorePiece (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (osIndex <= 0)
    {
        toneStrip.process (channels, numChannels, numSamples);
        return;
    }

    auto& oversampler = *oversamplers[osIndex];
    juce::dsp::AudioBlock<float> block (channels, (size_t) numChannels, (size_t) numSamples);
    auto up = oversampler.processSamplesUp (block);

    float* upChannels[2] = {};
    for (int c = 0; c < numChannels; ++c)
        upChannels[c] = up.getChannelPointer ((size_t) c);

    toneStrip.process (upChannels, numChannels, (int) up.getNumSamples());
    oversampler.processSamplesDown (block);
}

void BrimelProcessor::applySwitchFade (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (! osSwitchPending && osFadeGain >= 1.0f)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        osFadeGain = osSwitchPending ? juce::jmax (osFadeGain - osFadeStep, 0.0f)
                                     : juce::jmin (osFadeGain + osFadeStep, 1.0f);
        for (int c = 0; c < numChannels; ++c)
            channels[c][i] *= osFadeGain;
    }

    if (osSwitchPending && osFadeGain <= 0.0f)
        completeSwitch();
}

// Silent now: change the factor, move the DSP to its rate and let the timer tell the host;
// switch the core's mode.
void BrimelProcessor::completeSwitch() noexcept
{
    const auto wantedIndex = wantedOversamplingIndex();
    if (wantedIndex != osIndex)
    {
        osIndex = wantedIndex;
        if (osIndex > 0)
            oversamplers[osIndex]->reset();

        toneStrip.setSampleRate (sampleRate * factorOf (osIndex), headroomGlide.getCurrentValue(),
                                 driveGlide.getCurrentValue());
        currentLatency = latencies[(size_t) juce::jlimit (0, 3, osIndex)];
        pendingLatency.store (currentLatency);
        alignedDryRunning = false;
    }

    coreMode = wantedCoreMode();
    useCoreMode (coreMode);
    osSwitchPending = false;
}

void BrimelProcessor::applyTrim (float* const* channels, int numChannels, int numSamples) noexcept
{
    outTrimGain.setTargetValue (trimTarget());

    if (outTrimGain.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto gain = outTrimGain.getNextValue();
            for (int c = 0; c < numChannels; ++c)
                channels[c][i] *= gain;
        }
        return;
    }

    const auto gain = outTrimGain.getCurrentValue();
    if (gain != 1.0f)
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::multiply (channels[c], gain, numSamples);
}

void BrimelProcessor::applyMix (float* const* channels, int numChannels, int numSamples, float target) noexcept
{
    mixAmount.setTargetValue (target);
    // Any blend uses the filtered dry; Mix 0 is the plain delayed input. Both glides start
    // together and last as long, so the dry share has arrived when Mix reaches 0.
    alignedDryShare.setTargetValue (target > 0.0f ? 1.0f : 0.0f);

    if (! mixAmount.isSmoothing() && mixAmount.getCurrentValue() >= 1.0f)
    {
        // Nothing of the dry is heard: its share can take its place at once.
        alignedDryShare.setCurrentAndTargetValue (alignedDryShare.getTargetValue());
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const auto wetShare = mixAmount.getNextValue();
        const auto alignedShare = alignedDryShare.getNextValue();
        for (int c = 0; c < numChannels; ++c)
        {
            auto dry = dryAt (c, i, numSamples);
            if (alignedDryReady && alignedShare > 0.0f)
            {
                const auto aligned = alignedDry.getSample (c, i);
                dry = alignedShare >= 1.0f ? aligned : dry + (aligned - dry) * alignedShare;
            }
            channels[c][i] = wetShare <= 0.0f ? dry : (channels[c][i] - dry) * wetShare + dry;
        }
    }
}

void BrimelProcessor::applyBypass (float* const* channels, int numChannels, int numSamples) noexcept
{
    bypassAmount.setTargetValue (rawSwitch (rawBypass) ? 1.0f : 0.0f);

    if (! bypassAmount.isSmoothing() && bypassAmount.getCurrentValue() <= 0.0f)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto position = bypassAmount.getNextValue();
        const auto weight = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * position);
        for (int c = 0; c < numChannels; ++c)
        {
            const auto dry = dryAt (c, i, numSamples);
            channels[c][i] = position >= 1.0f ? dry : channels[c][i] + (dry - channels[c][i]) * weight;
        }
    }
}

//==============================================================================
double BrimelProcessor::getTailLengthSeconds() const { return 0.0; }
bool BrimelProcessor::acceptsMidi() const { return true; }
bool BrimelProcessor::producesMidi() const { return false; }
bool BrimelProcessor::isMidiEffect() const { return false; }
juce::AudioProcessorParameter* BrimelProcessor::getBypassParameter() const { return bypassParameter; }

juce::AudioProcessorEditor* BrimelProcessor::createEditor() { return new BrimelEditor (*this); }

bool BrimelProcessor::hasEditor() const { return true; }

int BrimelProcessor::getNumPrograms() { return platform.numPrograms(); }
int BrimelProcessor::getCurrentProgram() { return platform.currentProgram(); }
void BrimelProcessor::setCurrentProgram (int index) { platform.setCurrentProgram (index); }
const juce::String BrimelProcessor::getProgramName (int index) { return platform.programName (index); }
void BrimelProcessor::changeProgramName (int, const juce::String&) {}

void BrimelProcessor::getStateInformation (juce::MemoryBlock& destData) { platform.saveState (destData); }

void BrimelProcessor::setStateInformation (const void* data, int sizeInBytes) { loadState (data, sizeInBytes); }

bool BrimelProcessor::loadState (const void* data, int sizeInBytes) { return platform.restoreState (data, sizeInBytes); }

bool BrimelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    const auto in = layouts.getMainInputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return in == out || (in == juce::AudioChannelSet::mono() && out == juce::AudioChannelSet::stereo());
}

// The only place a latency reaches the host after prepare: on the message thread.
void BrimelProcessor::timerCallback()
{
    const auto latency = pendingLatency.exchange (-1);

    if (latency >= 0 && latency != getLatencySamples())
        setLatencySamples (latency);

    // A new latency comes only out of a block (an oversampling switch): while the host sends none,
    // looking for one can wait, and the process sleeps.
    const auto blocks = blocksBegun.load (std::memory_order_relaxed);
    const int interval = blocks != blocksAtLastLook ? latencyLookMs : restingLatencyLookMs;
    blocksAtLastLook = blocks;
    if (getTimerInterval() != interval)
        startTimer (interval);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new BrimelProcessor(); }
