#include "BrimelProcessor.h"

#include "ParameterLayout.h"
#include "engine/dsp/SettingsBuilder.h"

int randomUnitSerial()
{
    thread_local juce::Random random;
    return 1 + random.nextInt (9999);
}

BrimelProcessor::BrimelProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, &undoManager, "BRIMEL", brimel::createParameterLayout (randomUnitSerial()))
{
    for (size_t i = 0; i < rawParameterIds.size(); ++i)
        raw[i] = parameters.getRawParameterValue (rawParameterIds[i]);

    bypassParameter = parameters.getParameter ("bypass");

    startTimer (50);
}

BrimelProcessor::~BrimelProcessor()
{
    stopTimer();
}

const juce::String BrimelProcessor::getName() const { return "BRIMEL"; }

void BrimelProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    sampleRate = newSampleRate;
    chunkSize = juce::jmax (maximumExpectedSamplesPerBlock, 1);
    pendingLatency.exchange (-1);
    gainReductionDb.exchange (0.0f);
    prepared = true;
}

void BrimelProcessor::releaseResources() {}

void BrimelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    platform.onAudioBlock (buffer, midi, false);
    passThrough (buffer, midi);

    // Shapes the output around preset changes: silence while they apply, then a fade-in.
    platform.processFade (buffer, 0, 30.0);
}

void BrimelProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    platform.onAudioBlock (buffer, midi, true);
    passThrough (buffer, midi);
}

void BrimelProcessor::passThrough (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    midi.clear();

    // Mono in, stereo out: the second output starts as whatever the host left there.
    if (getTotalNumInputChannels() == 1 && buffer.getNumChannels() >= 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());
}

double BrimelProcessor::getTailLengthSeconds() const { return 0.0; }
bool BrimelProcessor::acceptsMidi() const { return true; }
bool BrimelProcessor::producesMidi() const { return false; }
bool BrimelProcessor::isMidiEffect() const { return false; }
juce::AudioProcessorParameter* BrimelProcessor::getBypassParameter() const { return bypassParameter; }

juce::AudioProcessorEditor* BrimelProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool BrimelProcessor::hasEditor() const { return true; }

int BrimelProcessor::getNumPrograms() { return 1; }
int BrimelProcessor::getCurrentProgram() { return 0; }
void BrimelProcessor::setCurrentProgram (int) {}
const juce::String BrimelProcessor::getProgramName (int) { return {}; }
void BrimelProcessor::changeProgramName (int, const juce::String&) {}

void BrimelProcessor::getStateInformation (juce::MemoryBlock& destData) { platform.saveState (destData); }

void BrimelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    platform.restoreState (data, sizeInBytes);
}

bool BrimelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    const auto in = layouts.getMainInputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return in == out || (in == juce::AudioChannelSet::mono() && out == juce::AudioChannelSet::stereo());
}

void BrimelProcessor::timerCallback()
{
    const auto latency = pendingLatency.exchange (-1);

    if (latency >= 0 && latency != getLatencySamples())
        setLatencySamples (latency);
}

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

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BrimelProcessor();
}
