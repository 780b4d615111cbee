#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace brimel::test
{

/** Loads a plug-in module from disk the way a DAW does: scan the file, create an
    instance from its description, and drive it through the host-facing API. */
std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::String& path, double sampleRate = 48000.0,
                                                     int blockSize = 512);

/** The built BRIMEL.vst3 of this build tree. */
std::unique_ptr<juce::AudioPluginInstance> loadBrimel (double sampleRate = 48000.0, int blockSize = 512);

/** The parameters a DAW offers for automation. JUCE's VST3 wrapper also lists hidden,
    non-automatable stand-ins for MIDI controllers, which no host shows. */
juce::Array<juce::AudioProcessorParameter*> hostParameters (juce::AudioPluginInstance& plugin);

/** The host's view of one parameter, found by its identifier. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& id);

/** Identifier of a hosted parameter (the VST3 host exposes it through HostedAudioProcessorParameter). */
juce::String parameterId (juce::AudioProcessorParameter& parameter);

/** What the host shows of every parameter, in the host's order: its name and its value's text. */
std::vector<std::pair<juce::String, juce::String>> parameterTexts (juce::AudioPluginInstance& plugin);

/** Sets a parameter the way host automation does, then lets the change reach the plug-in. */
void automate (juce::AudioProcessorParameter& parameter, float normalisedValue);

/** Runs the message loop for a while, so timers and asynchronous updates can fire. */
void pumpMessages (int milliseconds);

/** Runs the message loop until `done` is true or `timeoutMs` passes; returns `done()`. */
bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 5000);

/** The number both wrappers (VST3 and CLAP) give one of our parameters: a hash of its identifier. */
juce::uint32 parameterNumberFor (const juce::String& id);

/** The VST3 parameter id a DAW stores for one of our parameter identifiers. */
juce::String vst3IdFor (const juce::String& id);

/** The host's view of one of our parameters, by our identifier. A parameter the host does not
    have throws std::out_of_range naming it, which fails the test that asked for it. */
juce::AudioProcessorParameter& hostedParameter (juce::AudioPluginInstance& plugin, const juce::String& id);

/** Sets one of our parameters (by our identifier) to a normalised value, as host automation does. */
void setNormalised (juce::AudioPluginInstance& plugin, const juce::String& id, float normalisedValue);

/** Our own state inside a hosted VST3's saved state (its component state), and the reverse. */
juce::MemoryBlock componentState (const juce::MemoryBlock& hostedState);
juce::MemoryBlock asHostedState (const juce::MemoryBlock& ours);

/** The parameter values (in the parameters' own units) of one of our states, by identifier. */
std::map<juce::String, double> savedValues (const juce::MemoryBlock& ours);

/** What one of our states holds, as normalised values by hosted parameter id: restored on the
    message thread into a fresh instance, whose host view the restore sets. */
std::map<juce::String, float> heldValues (const juce::MemoryBlock& ours);

/** Whether the host's own view of every parameter reads as one of our states holds it. The view
    moves only as the host sets values and the plug-in reports the values it sets, so it tells a
    preset load that has landed from one still on its way, which a save already describes. Compared
    as the plug-in reads them (their text): the plug-in snaps a value the host set to a legal one
    without telling the host. */
bool hostViewHolds (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& ours);

/** Our own state, as a host saves it from the instance. */
juce::MemoryBlock savedState (juce::AudioPluginInstance& plugin);

/** Runs a job on a thread of its own, as hosts that call plug-ins from their own threads do, and
    keeps the message loop running until it is done. */
void runOnHostThread (const std::function<void()>& job);

/** Processes a whole buffer in consecutive blocks of the given sizes (cycled). */
void processInBlocks (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio,
                      const std::vector<int>& blockSizes);

} // namespace brimel::test
