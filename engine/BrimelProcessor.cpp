#include "BrimelProcessor.h"

#include "ParameterLayout.h"
#include "ValueText.h"
#include "engine/LatencyProbe.h"
#include "engine/dsp/SettingsBuilder.h"
#include "engine/dsp/SignalGuard.h"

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
        oversamplers[index] = std::make_unique<juce::dsp::Oversampling<float>> (
            2, (size_t) index, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);

    startTimer (50);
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

//==============================================================================
void BrimelProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    // First: a host program change waiting for its turn must land after what follows prepare.
    platform.hostPrepared();

    // A host may announce blocks longer than the dry ring can align; those are processed in pieces.
    chunkSize = juce::jlimit (1, largestChunk, maximumExpectedSamplesPerBlock);
    sampleRate = newSampleRate;

    for (int index = 1; index <= 3; ++index)
    {
        oversamplers[index]->initProcessing ((size_t) chunkSize);
        latencies[(size_t) index] = brimel::measureOversamplingLatency (*oversamplers[index], sampleRate, chunkSize);
    }
    latencies[0] = 0;

    osIndex = wantedOversamplingIndex();
    toneStrip.prepare (sampleRate * factorOf (osIndex), makeSettings(), rawValue (rawHeadroom), rawValue (rawDrive));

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

    gainReductionDb.exchange (0.0f);

    if (dryRing.getNumChannels() != 2 || dryRing.getNumSamples() != dryRingSize)
        dryRing.setSize (2, dryRingSize);
    dryRing.clear();
    dryWritePos = 0;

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

    const auto settings = makeSettings();
    toneStrip.midSide = brimel::nearest (rawValue (rawStereoMode)) == 2;
    toneStrip.listen = settings.delta || settings.sidechainListen;
    toneStrip.compressor.pending = settings;
    toneStrip.setColour (rawValue (rawHeadroom), rawValue (rawDrive));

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

    double sumOfSquares = 0.0;
    for (int c = 0; c < numChannels; ++c)
    {
        const auto* data = buffer.getReadPointer (c);
        for (int i = 0; i < numSamples; ++i)
            sumOfSquares += (double) data[i] * (double) data[i];
    }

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

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto length = juce::jmin (numSamples - start, chunkSize);
        float* pointers[2] = {};
        for (int c = 0; c < numChannels; ++c)
            pointers[c] = buffer.getWritePointer (c, start);

        writeDry (pointers, numChannels, length);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < length; ++i)
                pointers[c][i] = dryAt (c, i, length);
    }
}

//==============================================================================
void BrimelProcessor::writeDry (float* const* channels, int numChannels, int numSamples) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        auto* ring = dryRing.getWritePointer (c);
        for (int i = 0; i < numSamples; ++i)
            ring[(dryWritePos + i) & dryRingMask] = channels[c][i];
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
    writeDry (channels, numChannels, numSamples);

    if (! osSwitchPending && wantedOversamplingIndex() != osIndex)
        osSwitchPending = true;

    runCore (channels, numChannels, numSamples);
    applySwitchFade (channels, numChannels, numSamples);
    applyTrim (channels, numChannels, numSamples);
    applyMix (channels, numChannels, numSamples);
    applyBypass (channels, numChannels, numSamples);
}

void BrimelProcessor::runCore (float* const* channels, int numChannels, int numSamples) noexcept
{
    // The oversamplers keep float filter states: corrupt input must never reach them.
    brimel::guardSignal (channels, numChannels, numSamples);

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

// Silent now: change the factor, move the DSP to its rate and let the timer tell the host.
void BrimelProcessor::completeSwitch() noexcept
{
    osIndex = wantedOversamplingIndex();
    if (osIndex > 0)
        oversamplers[osIndex]->reset();

    toneStrip.setSampleRate (sampleRate * factorOf (osIndex), rawValue (rawHeadroom), rawValue (rawDrive));
    currentLatency = latencies[(size_t) juce::jlimit (0, 3, osIndex)];
    pendingLatency.store (currentLatency);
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

void BrimelProcessor::applyMix (float* const* channels, int numChannels, int numSamples) noexcept
{
    // Delta and listening are meant to be heard on their own, never blended with dry.
    const auto target = (rawSwitch (rawDelta) || rawSwitch (rawScListen)) ? 1.0f : rawValue (rawMix) * 0.01f;
    mixAmount.setTargetValue (target);

    if (! mixAmount.isSmoothing() && mixAmount.getCurrentValue() >= 1.0f)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto wetShare = mixAmount.getNextValue();
        for (int c = 0; c < numChannels; ++c)
        {
            const auto dry = dryAt (c, i, numSamples);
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

juce::AudioProcessorEditor* BrimelProcessor::createEditor() { return new juce::GenericAudioProcessorEditor (*this); }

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
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new BrimelProcessor(); }
