/*
 * Hosts the built plug-in through JUCE's VST3 format and drives it as a DAW would. hostParameters
 * filters the host-facing parameter set, and findParameter, parameterTexts and hostViewHolds all
 * build on it; our identifiers reach host ids through a masked string hash. Saved state moves
 * between the hosted wrapper's form (XML with a base64 IComponent child) and our own state.
 * heldValues restores a state into a fresh instance on the message thread to read what it holds.
 * runOnHostThread and processInBlocks reproduce host threads and block-sized audio calls.
 */
#include "HostedPlugin.h"

#include <atomic>
#include <stdexcept>
#include <thread>

namespace brimel::test
{

// Scans the file and builds only its first description. The result is empty when the scan finds
// nothing or creation fails, and the error text is dropped.
std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::String& path, double sampleRate, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, path);

    if (found.isEmpty())
        return {};

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found.getFirst(), sampleRate, blockSize, error);
    return instance;
}

std::unique_ptr<juce::AudioPluginInstance> loadBrimel (double sampleRate, int blockSize)
{
    return loadVst3 (BRIMEL_VST3_PATH, sampleRate, blockSize);
}

// Gives an empty string for a parameter that is not a HostedAudioProcessorParameter, so such a
// parameter never matches a looked-up id.
juce::String parameterId (juce::AudioProcessorParameter& parameter)
{
    if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter))
        return hosted->getParameterID();
    return {};
}

juce::Array<juce::AudioProcessorParameter*> hostParameters (juce::AudioPluginInstance& plugin)
{
    // JUCE's VST3 wrapper adds one more automatable parameter once a plug-in has programs: the
    // program selector ('prst', flagged kIsProgramChange, titled "Program"). Hosts put it in their
    // program menu, not among the parameters, so it is left out here like the MIDI stand-ins.
    const auto programChangeId = juce::String ((juce::uint32) 0x70727374);

    juce::Array<juce::AudioProcessorParameter*> result;
    // The program selector is dropped only when both its id and its name match, so a plug-in
    // parameter merely titled "Program" stays.
    for (auto* p : plugin.getParameters())
        if (p->isAutomatable() && !(parameterId (*p) == programChangeId && p->getName (100) == "Program"))
            result.add (p);
    return result;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    for (auto* p : hostParameters (plugin))
        if (parameterId (*p) == id)
            return p;
    return nullptr;
}

std::vector<std::pair<juce::String, juce::String>> parameterTexts (juce::AudioPluginInstance& plugin)
{
    std::vector<std::pair<juce::String, juce::String>> texts;
    for (auto* p : hostParameters (plugin))
        texts.emplace_back (p->getName (64), p->getText (p->getValue(), 128));
    return texts;
}

void automate (juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalisedValue);
    parameter.endChangeGesture();
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Checks `done` before each 10 ms turn and once more after the deadline, so a condition met right
// at timeout still counts. A timeout of 0 still checks once.
bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (!done() && juce::Time::getMillisecondCounter() < end)
        pumpMessages (10);
    return done();
}

juce::uint32 parameterNumberFor (const juce::String& id)
{
    // Clearing the top bit keeps the number in 0..2^31-1; a hash of -5 (0xFFFFFFFB as unsigned)
    // becomes 0x7FFFFFFB.
    return (juce::uint32) id.hashCode() & 0x7fffffffu;
}

juce::String vst3IdFor (const juce::String& id)
{
    return juce::String (parameterNumberFor (id));
}

juce::AudioProcessorParameter& hostedParameter (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    // Looks up the decimal text of the hashed number, compared against each host parameter's
    // parameterId.
    if (auto* parameter = findParameter (plugin, vst3IdFor (id)))
        return *parameter;
    throw std::out_of_range ("the host has no parameter " + id.toStdString());
}

void setNormalised (juce::AudioPluginInstance& plugin, const juce::String& id, float normalisedValue)
{
    automate (hostedParameter (plugin, id), normalisedValue);
}

juce::MemoryBlock componentState (const juce::MemoryBlock& hostedState)
{
    juce::MemoryBlock ours;

    // An unreadable block or a missing IComponent child leaves the result empty rather than
    // failing.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostedState.getData(), (int) hostedState.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            ours.fromBase64Encoding (component->getAllSubText());

    return ours;
}

juce::MemoryBlock asHostedState (const juce::MemoryBlock& ours)
{
    // The inverse of componentState, so componentState (asHostedState (x)) yields x's bytes again.
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (ours.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}

std::map<juce::String, double> savedValues (const juce::MemoryBlock& ours)
{
    std::map<juce::String, double> values;

    // Values stay in the parameters' own units; a repeated id keeps the last PARAM's value.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (ours.getData(), (int) ours.getSize()))
        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            values[child->getStringAttribute ("id")] = child->getDoubleAttribute ("value");

    return values;
}

namespace
{
    // Carries the caller's state in and the values out. It lives on the caller's stack, which
    // stays valid because callFunctionOnMessageThread blocks until the function returns.
    struct HeldValuesRead
    {
        const juce::MemoryBlock& ours;
        std::map<juce::String, float> values;
    };

    void* readHeldValues (void* read)
    {
        auto& job = *static_cast<HeldValuesRead*> (read);
        auto reader = loadBrimel();
        const auto hosted = asHostedState (job.ours);
        reader->setStateInformation (hosted.getData(), (int) hosted.getSize());

        for (auto* p : hostParameters (*reader))
            job.values[parameterId (*p)] = p->getValue();
        return nullptr;
    }
} // namespace

std::map<juce::String, float> heldValues (const juce::MemoryBlock& ours)
{
    // The reader lives and dies on the message thread, also when a host thread asks: the
    // framework's VST3 host destroys the instance's parameter timer with it, and that timer's
    // callback runs on the message thread meanwhile.
    HeldValuesRead read{ours, {}};
    juce::MessageManager::getInstance()->callFunctionOnMessageThread (&readHeldValues, &read);
    return read.values;
}

bool hostViewHolds (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& ours)
{
    const auto held = heldValues (ours);
    for (auto* p : hostParameters (plugin))
    {
        const auto found = held.find (parameterId (*p));
        // A parameter absent from the state fails the check. Both values are read through this
        // instance's getText, so two raw values that snap to the same text count as equal.
        if (found == held.end() || p->getText (p->getValue(), 64) != p->getText (found->second, 64))
            return false;
    }
    return true;
}

juce::MemoryBlock savedState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    return componentState (block);
}

void runOnHostThread (const std::function<void()>& job)
{
    std::atomic<bool> done { false };
    // The thread captures `job` and `done` by reference, which stay alive because the function
    // joins before it returns.
    std::thread thread ([&]
                        {
                            job();
                            done = true;
                        });

    // The host's calls take the message manager's lock: the loop must keep turning meanwhile.
    while (!done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    thread.join();
}

void processInBlocks (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio,
                      const std::vector<int>& blockSizes)
{
    juce::MidiBuffer midi;
    int start = 0;

    // Sizes cycle and the last block is cut to what is left. Sizes {100, 300} over 1000 samples
    // give 100, 300, 100, 300, 100, then 100.
    for (size_t i = 0; start < audio.getNumSamples(); i = (i + 1) % blockSizes.size())
    {
        const auto length = juce::jmin (blockSizes[i], audio.getNumSamples() - start);
        // The block refers into `audio`'s channels at offset `start` without copying, so the
        // plug-in processes the buffer in place.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
        plugin.processBlock (block, midi);
        // Clearing drops any MIDI the plug-in wrote, so it is not fed back in with the next block.
        midi.clear();
        start += length;
    }
}

} // namespace brimel::test
