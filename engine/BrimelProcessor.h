#pragma once

#include "engine/ParameterGuard.h"
#include "engine/dsp/CompressorSettings.h"
#include "engine/dsp/HalfBandOversampler.h"
#include "engine/dsp/ToneStrip.h"
#include "online/BackgroundJobs.h"
#include "platform/Platform.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>

/** One BRIMEL instance: the parameter tree, the undo history and the audio path
    that a VST3 or CLAP wrapper creates, prepares, feeds and destroys. */
class BrimelProcessor : public juce::AudioProcessor,
                        private juce::Timer
{
public:
    BrimelProcessor();
    ~BrimelProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** setStateInformation with its outcome: false when the data was refused and nothing changed
        (the CLAP module reports it to the host). */
    bool loadState (const void* data, int sizeInBytes);

    /** Parameter identifiers whose raw values the audio path reads, in `raw` order. */
    static constexpr std::array<const char*, 23> rawParameterIds {
        "gain",    "peakReduction", "mode",     "hf",       "cell",  "memory", "recovery", "stereoMode",
        "headroom", "drive",        "os",       "tracking", "unitSerial", "tolerance", "linkAmt", "scHpf",
        "scListen", "catch",        "delta",    "autoGain", "mix",   "outTrim", "bypass"
    };

    /** Samples per channel of the dry delay ring; bounds the latency plus one chunk. */
    static constexpr int dryRingSize = 16384;

    /** Largest piece of a host block processed at once: the ring must still hold the
        oldest dry sample a chunk needs (chunk plus the largest latency of 63). */
    static constexpr int largestChunk = dryRingSize - 64;

    /** Host rates the audio path is built for. Below 1 kHz the latency probe's quarter second
        is too short for its lag search and the model's time constants lose their meaning; 768 kHz
        is the highest rate hosts offer, where 8x oversampling runs the model at 6.144 MHz. */
    static constexpr double lowestSampleRate = 1000.0;
    static constexpr double highestSampleRate = 768000.0;

    /** False for rates outside those bounds, and for NaN and infinity. */
    static bool supportsSampleRate (double rate) noexcept { return rate >= lowestSampleRate && rate <= highestSampleRate; }

    /** The compressor's settings from the current raw parameter values. */
    brimel::CompressorSettings makeSettings() const noexcept;

    /** Oversampling index the parameters ask for: 0 in zero-latency mode, else "os". */
    int wantedOversamplingIndex() const noexcept;

    //==============================================================================
    std::atomic<bool> drawerOpen { false };
    juce::UndoManager undoManager { 1, 100 };
    juce::AudioProcessorValueTreeState parameters;

    /** The first listener of the processor, so that it hears every change last. */
    brimel::ParameterGuard parameterGuard { *this };

    std::atomic<float> gainReductionDb { 0.0f };
    std::atomic<float> outputLevelDb { -100.0f };
    std::atomic<float> cellMemory { 0.0f };
    std::atomic<int> pendingLatency { -1 };
    std::atomic<std::uint32_t> blocksBegun { 0 };
    std::uint32_t blocksAtLastLook = 0; // message thread
    halvik::online::InstanceRegistration instanceRegistration;

    /** Preset identity, undo steps and click-free preset changes; built after the parameter
        tree and the instance count, and gone before either. */
    keldor::Platform platform { *this, parameters, undoManager };

private:
    /** Positions in `raw`, in the order of `rawParameterIds`. */
    enum RawIndex : size_t
    {
        rawGain,
        rawPeakReduction,
        rawMode,
        rawHf,
        rawCell,
        rawMemory,
        rawRecovery,
        rawStereoMode,
        rawHeadroom,
        rawDrive,
        rawOs,
        rawTracking,
        rawUnitSerial,
        rawTolerance,
        rawLinkAmt,
        rawScHpf,
        rawScListen,
        rawCatch,
        rawDelta,
        rawAutoGain,
        rawMix,
        rawOutTrim,
        rawBypass,
    };
    static_assert (rawBypass + 1 == rawParameterIds.size());

    void timerCallback() override;
    float rawValue (size_t index) const noexcept { return raw[index]->load (std::memory_order_relaxed); }
    bool rawSwitch (size_t index) const noexcept { return rawValue (index) > 0.5f; }

    int processedChannels (const juce::AudioBuffer<float>& buffer) const noexcept;
    void matchChannels (juce::AudioBuffer<float>& buffer) noexcept;
    bool beginBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed) noexcept;
    void writeDry (float* const* channels, int numChannels, int numSamples) noexcept;
    float dryAt (int channel, int sampleInChunk, int chunkLength) const noexcept;
    void processChunk (float* const* channels, int numChannels, int numSamples) noexcept;
    void runCore (float* const* channels, int numChannels, int numSamples) noexcept;
    void runCorePiece (float* const* channels, int numChannels, int numSamples) noexcept;
    void applySwitchFade (float* const* channels, int numChannels, int numSamples) noexcept;
    void completeSwitch() noexcept;
    void applyTrim (float* const* channels, int numChannels, int numSamples) noexcept;
    void applyMix (float* const* channels, int numChannels, int numSamples, float target) noexcept;
    void applyBypass (float* const* channels, int numChannels, int numSamples) noexcept;
    float trimTarget() const noexcept;
    float mixTarget() const noexcept;

    /** Switches that change what the core outputs or how it sees the channels. They take
        effect only while the switch fade holds the processed signal silent. */
    struct CoreMode
    {
        long long stereoMode = 0; // "Link", "Dual" or "M/S": the linking and the matrix
        bool delta = false, sidechainListen = false;
        bool operator!= (const CoreMode& other) const noexcept
        {
            return stereoMode != other.stereoMode || delta != other.delta || sidechainListen != other.sidechainListen;
        }
    };
    CoreMode wantedCoreMode() const noexcept;
    void useCoreMode (const CoreMode& mode) noexcept;

    void setColourTargets() noexcept;
    void filterDry (const float* const* channels, int numChannels, int numSamples, float mix) noexcept;
    void primeDryFilters (int numChannels, int chunkLength) noexcept;
    void runDryFilters (juce::dsp::AudioBlock<float>& block) noexcept;

    //==============================================================================
    brimel::ToneStrip toneStrip;
    std::unique_ptr<brimel::HalfBandOversampler> oversamplers[4];

    double sampleRate = 48000.0;
    int chunkSize = 512;
    int osIndex = 1;
    int currentLatency = 0;
    std::array<int, 4> latencies {};
    float osFadeGain = 1.0f;
    float osFadeStep = 0.0f;
    bool osSwitchPending = false;
    bool prepared = false;

    // The rate and block size last written to the log: a host that prepares again with the same
    // values (at every start of playback, say) adds nothing to it.
    double loggedSampleRate = 0.0;
    int loggedBlockSize = 0;

    std::array<std::atomic<float>*, rawParameterIds.size()> raw {};
    juce::RangedAudioParameter* bypassParameter = nullptr;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> outTrimGain { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> bypassAmount { 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mixAmount { 1.0f };

    juce::AudioBuffer<float> dryRing;
    int dryWritePos = 0;

    // The parallel blend's dry signal: the input through the same up and down filters as the
    // processed signal, so the two line up in phase across the band. Mix 0 and bypass use the
    // plain delayed input; `alignedDryShare` glides between the two as Mix leaves or reaches 0.
    std::unique_ptr<brimel::HalfBandOversampler> dryOversamplers[4];
    juce::AudioBuffer<float> alignedDry;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> alignedDryShare { 0.0f };
    brimel::ColourChannel::LowPass alignedDryLowPass[2]; // the output colour's low-pass, at the high rate
    bool alignedDryRunning = false; // the dry filters have heard every sample up to this chunk
    bool alignedDryReady = false;   // `alignedDry` holds this chunk

    CoreMode coreMode;

    // Headroom and drive glide to a jump; while they move, the core runs in short pieces with
    // the colour set anew for each.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> headroomGlide { 18.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> driveGlide { 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrimelProcessor)
};

/** A random default unit serial in 1..9999, from a per-thread generator. */
int randomUnitSerial();
