#include "wrappers/clap/ClapPlugin.h"

#include "engine/BrimelProcessor.h"
#include "platform/HostState.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace brimel::clap
{

namespace
{
    // Set on the thread that is inside process(), for hosts without the thread-check extension.
    thread_local bool insideProcess = false;

    // The instance whose state the host is loading on this thread, while it does.
    thread_local const void* stateLoadOnThisThread = nullptr;

    // Most channels one port of ours ever carries; the processor accepts mono and stereo.
    constexpr int maxChannels = 2;

    // The layouts the processor accepts, offered to hosts as port configurations.
    struct PortConfig
    {
        const char* name;
        uint32_t inputs, outputs;
    };
    constexpr PortConfig portConfigs[] = {{"Stereo", 2, 2}, {"Mono", 1, 1}, {"Mono to stereo", 1, 2}};
    constexpr uint32_t numPortConfigs = (uint32_t) (sizeof (portConfigs) / sizeof (portConfigs[0]));

    const char* portType (uint32_t channels)
    {
        return channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
    }

    template <typename Extension>
    const Extension* hostExtension (const clap_host_t& host, const char* id)
    {
        return host.get_extension != nullptr ? static_cast<const Extension*> (host.get_extension (&host, id)) : nullptr;
    }

    size_t midiMessageLength (uint8_t status)
    {
        switch (status & 0xf0)
        {
            case 0xc0:
            case 0xd0:
                return 2;
            case 0xf0:
                return status == 0xf1 || status == 0xf3 ? 2 : (status == 0xf2 ? 3 : 1);
            default:
                return 3;
        }
    }
} // namespace

ClapPlugin::ClapPlugin (const clap_plugin_descriptor_t& descriptor, const clap_host_t& h)
    : host (h)
{
    plugin.desc = &descriptor;
    plugin.plugin_data = this;
    plugin.init = [] (const clap_plugin_t* p) { return from (p).init(); };
    plugin.destroy = [] (const clap_plugin_t* p) { delete &from (p); };
    plugin.activate = [] (const clap_plugin_t* p, double rate, uint32_t minFrames, uint32_t maxFrames)
    { return from (p).activate (rate, minFrames, maxFrames); };
    plugin.deactivate = [] (const clap_plugin_t* p) { from (p).deactivate(); };
    plugin.start_processing = [] (const clap_plugin_t* p) { return from (p).startProcessing(); };
    plugin.stop_processing = [] (const clap_plugin_t* p) { from (p).stopProcessing(); };
    plugin.reset = [] (const clap_plugin_t* p) { from (p).reset(); };
    plugin.process = [] (const clap_plugin_t* p, const clap_process_t* process)
    { return process != nullptr ? from (p).process (*process) : CLAP_PROCESS_ERROR; };
    plugin.get_extension = [] (const clap_plugin_t* p, const char* id) { return from (p).getExtension (id); };
    plugin.on_main_thread = [] (const clap_plugin_t* p) { from (p).onMainThread(); };
}

ClapPlugin::~ClapPlugin()
{
    editor.reset();

    if (processor != nullptr)
    {
        if (active)
            processor->releaseResources();
        processor->removeListener (this);
    }

    parameters.reset();
    processor.reset();

    // Messages the processor left behind run while the framework still exists.
    HostEventLoop::dispatchPending();
    eventLoop.reset();
    juceInitialiser.reset();
}

ClapPlugin& ClapPlugin::from (const clap_plugin_t* p)
{
    return *static_cast<ClapPlugin*> (p->plugin_data);
}

bool ClapPlugin::init()
{
    if (processor != nullptr)
        return true;

    hostParams = hostExtension<clap_host_params_t> (host, CLAP_EXT_PARAMS);
    hostLatency = hostExtension<clap_host_latency_t> (host, CLAP_EXT_LATENCY);
    hostState = hostExtension<clap_host_state_t> (host, CLAP_EXT_STATE);
    hostGui = hostExtension<clap_host_gui_t> (host, CLAP_EXT_GUI);
    hostThreadCheck = hostExtension<clap_host_thread_check_t> (host, CLAP_EXT_THREAD_CHECK);

    // init runs on the host's main thread, which becomes the framework's message thread.
    juceInitialiser.emplace();
    if (!juce::MessageManager::getInstance()->isThisTheMessageThread())
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    // The product's one factory function, shared with the VST3 module.
    processor.reset (::createPluginFilter());

    if (processor == nullptr)
        return false;

    // Stereo in and out: the layout every host of ours is offered.
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    processor->setBusesLayout (layout);
    processor->setRateAndBufferSizeDetails (48000.0, 512);

    parameters = std::make_unique<ParameterBridge> (*processor);
    parameters->onPluginChange = [this]
    {
        // Outside process the host collects the change through flush; inside, process sends it.
        if (!isAudioThread() && hostParams != nullptr && hostParams->request_flush != nullptr)
            hostParams->request_flush (&host);
    };

    processor->addListener (this);
    processor->setPlayHead (this);
    reportedLatency = processor->getLatencySamples();

    // Some hosts learn the plug-in's timer and fd callbacks only once init has returned, and
    // refuse a timer or fd registered before: the framework's loop joins the host's at the first
    // main-thread call after init, and this asks the host for one right away.
    if (host.request_callback != nullptr)
        host.request_callback (&host);
    return true;
}

void ClapPlugin::startEventLoop()
{
    if (eventLoop == nullptr && juceInitialiser.has_value())
        eventLoop = std::make_unique<HostEventLoop> (host);
}

bool ClapPlugin::isMainThread() const
{
    if (hostThreadCheck != nullptr && hostThreadCheck->is_main_thread != nullptr)
        return hostThreadCheck->is_main_thread (&host);
    return juce::MessageManager::existsAndIsCurrentThread();
}

bool ClapPlugin::isAudioThread() const
{
    if (insideProcess)
        return true;
    if (hostThreadCheck != nullptr && hostThreadCheck->is_audio_thread != nullptr)
        return hostThreadCheck->is_audio_thread (&host);
    return false;
}

bool ClapPlugin::activate (double sampleRate, uint32_t, uint32_t maxFrames)
{
    if (processor == nullptr || active || !BrimelProcessor::supportsSampleRate (sampleRate) || maxFrames == 0)
        return false;

    startEventLoop();

    const auto blockSize = (int) juce::jmin (maxFrames, (uint32_t) std::numeric_limits<int>::max());
    midi.ensureSize (4096);

    {
        // prepareToPlay reports its latency itself; the host reads it after activation.
        const juce::ScopedValueSetter<bool> preparing (activating, true);
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
    }

    reportedLatency = processor->getLatencySamples();
    activeSampleRate = sampleRate;
    active = true;
    return true;
}

void ClapPlugin::deactivate()
{
    if (!active)
        return;

    active = false;
    processor->releaseResources();

    // A change that arrived while active and was not yet taken by a restart is reported now.
    reportChangesOnMainThread();
}

bool ClapPlugin::startProcessing()
{
    processing = true;
    return true;
}

void ClapPlugin::stopProcessing()
{
    processing = false;
}

void ClapPlugin::reset()
{
    if (processor != nullptr)
        processor->reset();
}

void ClapPlugin::processSubBlock (float* const* channels, int numChannels, uint32_t start, uint32_t length)
{
    juce::AudioBuffer<float> buffer (channels, numChannels, (int) start, (int) length);

    if (processor->isSuspended())
        buffer.clear();
    else
        processor->processBlock (buffer, midi);

    midi.clear();
}

clap_process_status ClapPlugin::process (const clap_process_t& p)
{
    if (processor == nullptr || !active)
        return CLAP_PROCESS_ERROR;

    const juce::ScopedValueSetter<bool> audioThread (insideProcess, true);
    const juce::ScopedNoDenormals noDenormals;
    const auto frames = p.frames_count;

    // The processor works in place on the output channels: inputs are copied over first.
    const auto* input = p.audio_inputs_count > 0 ? &p.audio_inputs[0] : nullptr;
    auto* output = p.audio_outputs_count > 0 ? &p.audio_outputs[0] : nullptr;
    const int numIn = input != nullptr && input->data32 != nullptr
                          ? (int) juce::jmin (input->channel_count, (uint32_t) maxChannels)
                          : 0;
    const int numOut = output != nullptr && output->data32 != nullptr
                           ? (int) juce::jmin (output->channel_count, (uint32_t) maxChannels)
                           : 0;

    float* channels[maxChannels]{};
    for (int ch = 0; ch < numOut; ++ch)
    {
        channels[ch] = output->data32[ch];

        if (numIn == 0)
            juce::FloatVectorOperations::clear (channels[ch], (int) frames);
        else
        {
            // A mono input feeds both sides, as the processor's own mono-to-stereo layout does.
            const float* source = input->data32[juce::jmin (ch, numIn - 1)];
            if (source != channels[ch])
                std::memcpy (channels[ch], source, frames * sizeof (float));
        }
    }

    // Split the block at every parameter change so automation lands on its sample.
    const auto* events = p.in_events;
    const uint32_t numEvents = events != nullptr ? events->size (events) : 0;
    uint32_t position = 0, eventIndex = 0;

    midi.clear();
    hasTransport = p.transport != nullptr;
    if (hasTransport)
        transport = *p.transport;

    for (;;)
    {
        uint32_t end = frames;

        for (; eventIndex < numEvents; ++eventIndex)
        {
            const auto* header = events->get (events, eventIndex);
            if (header == nullptr || header->space_id != CLAP_CORE_EVENT_SPACE_ID)
                continue;

            const auto time = juce::jmin (header->time, frames > 0 ? frames - 1 : 0);

            if (header->type == CLAP_EVENT_PARAM_VALUE)
            {
                if (time > position)
                {
                    end = time;
                    break;
                }
                parameters->applyHostEvent (*reinterpret_cast<const clap_event_param_value_t*> (header));
            }
            else if (header->type == CLAP_EVENT_TRANSPORT && header->size >= sizeof (clap_event_transport_t))
            {
                transport = *reinterpret_cast<const clap_event_transport_t*> (header);
                hasTransport = true;
            }
            else if (header->type == CLAP_EVENT_MIDI)
            {
                const auto& event = *reinterpret_cast<const clap_event_midi_t*> (header);
                midi.addEvent (event.data, (int) midiMessageLength (event.data[0]),
                               (int) (juce::jmax (time, position) - position));
            }
        }

        if (end > position && numOut > 0)
            processSubBlock (channels, numOut, position, end - position);

        position = end;
        if (position >= frames)
            break;
    }

    midi.clear();

    if (p.out_events != nullptr)
        parameters->sendPluginChanges (*p.out_events);

    return CLAP_PROCESS_CONTINUE;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> ClapPlugin::getPosition() const
{
    if (!hasTransport)
        return {};

    const auto beats = [] (clap_beattime t) { return (double) t / (double) CLAP_BEATTIME_FACTOR; };
    const auto seconds = [] (clap_sectime t) { return (double) t / (double) CLAP_SECTIME_FACTOR; };

    PositionInfo info;
    info.setIsPlaying ((transport.flags & CLAP_TRANSPORT_IS_PLAYING) != 0);
    info.setIsRecording ((transport.flags & CLAP_TRANSPORT_IS_RECORDING) != 0);
    info.setIsLooping ((transport.flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE) != 0);

    if ((transport.flags & CLAP_TRANSPORT_HAS_TEMPO) != 0)
        info.setBpm (transport.tempo);

    if ((transport.flags & CLAP_TRANSPORT_HAS_TIME_SIGNATURE) != 0)
        info.setTimeSignature (TimeSignature{transport.tsig_num, transport.tsig_denom});

    if ((transport.flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) != 0)
    {
        info.setPpqPosition (beats (transport.song_pos_beats));
        info.setPpqPositionOfLastBarStart (beats (transport.bar_start));
        info.setBarCount (transport.bar_number);
        info.setLoopPoints (LoopPoints{beats (transport.loop_start_beats), beats (transport.loop_end_beats)});
    }

    if ((transport.flags & CLAP_TRANSPORT_HAS_SECONDS_TIMELINE) != 0)
    {
        info.setTimeInSeconds (seconds (transport.song_pos_seconds));
        info.setTimeInSamples ((int64_t) std::llround (seconds (transport.song_pos_seconds) * activeSampleRate));
    }

    return info;
}

void ClapPlugin::flushParameters (const clap_input_events_t* in, const clap_output_events_t* out)
{
    if (parameters == nullptr)
        return;

    const uint32_t numEvents = in != nullptr ? in->size (in) : 0;
    for (uint32_t i = 0; i < numEvents; ++i)
        if (const auto* header = in->get (in, i))
            if (header->space_id == CLAP_CORE_EVENT_SPACE_ID && header->type == CLAP_EVENT_PARAM_VALUE)
                parameters->applyHostEvent (*reinterpret_cast<const clap_event_param_value_t*> (header));

    if (out != nullptr)
        parameters->sendPluginChanges (*out);
}

void ClapPlugin::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    if (details.latencyChanged)
        latencyChangePending = true;
    if (details.programChanged || details.parameterInfoChanged)
        valuesChangedPending = true;
    // A state the host has just loaded is the one it holds: the program that state brings is news
    // for the host's view of the values (the rescan), not a change the host must save.
    if ((details.nonParameterStateChanged || details.programChanged) && stateLoadOnThisThread != this)
        stateDirtyPending = true;

    if (isMainThread() && !isAudioThread())
        reportChangesOnMainThread();
    else if (host.request_callback != nullptr)
        host.request_callback (&host);
}

void ClapPlugin::onMainThread()
{
    startEventLoop();
    reportChangesOnMainThread();
}

void ClapPlugin::reportChangesOnMainThread()
{
    if (processor == nullptr || activating)
        return;

    if (latencyChangePending.exchange (false) && processor->getLatencySamples() != reportedLatency)
    {
        // CLAP lets the latency change only while deactivated: an active plug-in asks for a restart,
        // and the host reads the new value after activating again.
        if (active)
        {
            if (host.request_restart != nullptr)
                host.request_restart (&host);
        }
        else if (hostLatency != nullptr && hostLatency->changed != nullptr)
        {
            reportedLatency = processor->getLatencySamples();
            hostLatency->changed (&host);
        }
    }

    if (valuesChangedPending.exchange (false) && hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (&host, CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT);

    if (stateDirtyPending.exchange (false) && hostState != nullptr && hostState->mark_dirty != nullptr)
        hostState->mark_dirty (&host);
}

//==============================================================================
const void* ClapPlugin::getExtension (const char* id) const
{
    if (id == nullptr)
        return nullptr;

    const std::pair<const char*, const void*> extensions[] = {
        {CLAP_EXT_AUDIO_PORTS, &audioPortsExtension},
        {CLAP_EXT_AUDIO_PORTS_CONFIG, &audioPortsConfigExtension},
        {CLAP_EXT_NOTE_PORTS, &notePortsExtension},
        {CLAP_EXT_PARAMS, &paramsExtension},
        {CLAP_EXT_STATE, &stateExtension},
        {CLAP_EXT_LATENCY, &latencyExtension},
        {CLAP_EXT_RENDER, &renderExtension},
#if JUCE_LINUX || JUCE_BSD
        {CLAP_EXT_GUI, &guiExtension},
        {CLAP_EXT_TIMER_SUPPORT, &timerExtension},
        {CLAP_EXT_POSIX_FD_SUPPORT, &posixFdExtension},
#endif
    };

    for (const auto& [name, extension] : extensions)
        if (std::strcmp (id, name) == 0)
            return extension;

    return nullptr;
}

bool ClapPlugin::getAudioPort (uint32_t index, bool isInput, clap_audio_port_info_t& info) const
{
    if (processor == nullptr || index != 0)
        return false;

    const auto channels = (uint32_t) processor->getChannelCountOfBus (isInput, 0);

    std::memset (&info, 0, sizeof (info));
    info.id = 0;
    juce::String (isInput ? "Input" : "Output").copyToUTF8 (info.name, sizeof (info.name));
    info.flags = CLAP_AUDIO_PORT_IS_MAIN;
    info.channel_count = channels;
    info.port_type = channels == 1 ? CLAP_PORT_MONO : (channels == 2 ? CLAP_PORT_STEREO : nullptr);
    // In place only when both sides carry the same channels.
    const bool sameChannels = processor->getChannelCountOfBus (true, 0) == processor->getChannelCountOfBus (false, 0);
    info.in_place_pair = sameChannels ? 0 : CLAP_INVALID_ID;
    return true;
}

const clap_plugin_audio_ports_t ClapPlugin::audioPortsExtension{
    [] (const clap_plugin_t* p, bool isInput) -> uint32_t
    {
        auto& self = from (p);
        return self.processor != nullptr && self.processor->getBusCount (isInput) > 0 ? 1u : 0u;
    },
    [] (const clap_plugin_t* p, uint32_t index, bool isInput, clap_audio_port_info_t* info)
    { return info != nullptr && from (p).getAudioPort (index, isInput, *info); },
};

bool ClapPlugin::selectPortConfig (clap_id id)
{
    if (processor == nullptr || active || id >= numPortConfigs)
        return false;

    const auto setOf = [] (uint32_t channels)
    { return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(); };

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (setOf (portConfigs[id].inputs));
    layout.outputBuses.add (setOf (portConfigs[id].outputs));
    return processor->setBusesLayout (layout);
}

const clap_plugin_audio_ports_config_t ClapPlugin::audioPortsConfigExtension{
    [] (const clap_plugin_t*) { return numPortConfigs; },
    [] (const clap_plugin_t*, uint32_t index, clap_audio_ports_config_t* config)
    {
        if (config == nullptr || index >= numPortConfigs)
            return false;

        const auto& entry = portConfigs[index];
        std::memset (config, 0, sizeof (*config));
        config->id = index;
        juce::String (entry.name).copyToUTF8 (config->name, sizeof (config->name));
        config->input_port_count = 1;
        config->output_port_count = 1;
        config->has_main_input = true;
        config->main_input_channel_count = entry.inputs;
        config->main_input_port_type = portType (entry.inputs);
        config->has_main_output = true;
        config->main_output_channel_count = entry.outputs;
        config->main_output_port_type = portType (entry.outputs);
        return true;
    },
    [] (const clap_plugin_t* p, clap_id id) { return from (p).selectPortConfig (id); },
};

const clap_plugin_note_ports_t ClapPlugin::notePortsExtension{
    // One MIDI input, so controllers can be learned; nothing goes out.
    [] (const clap_plugin_t* p, bool isInput) -> uint32_t
    {
        auto& self = from (p);
        return isInput && self.processor != nullptr && self.processor->acceptsMidi() ? 1u : 0u;
    },
    [] (const clap_plugin_t* p, uint32_t index, bool isInput, clap_note_port_info_t* info)
    {
        auto& self = from (p);
        if (info == nullptr || !isInput || index != 0 || self.processor == nullptr || !self.processor->acceptsMidi())
            return false;

        std::memset (info, 0, sizeof (*info));
        info->id = 0;
        info->supported_dialects = CLAP_NOTE_DIALECT_MIDI;
        info->preferred_dialect = CLAP_NOTE_DIALECT_MIDI;
        juce::String ("MIDI In").copyToUTF8 (info->name, sizeof (info->name));
        return true;
    },
};

const clap_plugin_params_t ClapPlugin::paramsExtension{
    [] (const clap_plugin_t* p) -> uint32_t
    {
        auto& self = from (p);
        return self.parameters != nullptr ? self.parameters->count() : 0u;
    },
    [] (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info)
    {
        auto& self = from (p);
        return info != nullptr && self.parameters != nullptr && self.parameters->getInfo (index, *info);
    },
    [] (const clap_plugin_t* p, clap_id id, double* value)
    {
        auto& self = from (p);
        return value != nullptr && self.parameters != nullptr && self.parameters->getValue (id, *value);
    },
    [] (const clap_plugin_t* p, clap_id id, double value, char* text, uint32_t size)
    {
        auto& self = from (p);
        return self.parameters != nullptr && self.parameters->valueToText (id, value, text, size);
    },
    [] (const clap_plugin_t* p, clap_id id, const char* text, double* value)
    {
        auto& self = from (p);
        return value != nullptr && self.parameters != nullptr && self.parameters->textToValue (id, text, *value);
    },
    [] (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out)
    { from (p).flushParameters (in, out); },
};

bool ClapPlugin::saveState (const clap_ostream_t& stream)
{
    if (processor == nullptr || stream.write == nullptr)
        return false;

    juce::MemoryBlock data;
    processor->getStateInformation (data);

    auto* bytes = static_cast<const char*> (data.getData());
    size_t remaining = data.getSize();

    while (remaining > 0)
    {
        const auto written = stream.write (&stream, bytes, remaining);
        if (written <= 0)
            return false;

        bytes += written;
        remaining -= (size_t) written;
    }
    return true;
}

bool ClapPlugin::loadState (const clap_istream_t& stream)
{
    if (processor == nullptr || stream.read == nullptr)
        return false;

    juce::MemoryOutputStream data;
    char chunk[16384];

    for (;;)
    {
        const auto read = stream.read (&stream, chunk, sizeof (chunk));
        if (read < 0)
            return false;
        if (read == 0)
            break;

        // The restore's own cap, so a host's endless or huge stream is never read whole.
        data.write (chunk, (size_t) read);
        if (data.getDataSize() > (size_t) keldor::maxHostStateBytes)
            return false;
    }

    if (data.getDataSize() == 0)
        return false;

    const juce::ScopedValueSetter<const void*> loading (stateLoadOnThisThread, this);

    // A refused state changes nothing, and the host must hear that it was refused.
    if (auto* brimel = dynamic_cast<BrimelProcessor*> (processor.get()))
        return brimel->loadState (data.getData(), (int) data.getDataSize());

    processor->setStateInformation (data.getData(), (int) data.getDataSize());
    return true;
}

const clap_plugin_state_t ClapPlugin::stateExtension{
    [] (const clap_plugin_t* p, const clap_ostream_t* stream)
    { return stream != nullptr && from (p).saveState (*stream); },
    [] (const clap_plugin_t* p, const clap_istream_t* stream)
    { return stream != nullptr && from (p).loadState (*stream); },
};

uint32_t ClapPlugin::latency()
{
    if (processor == nullptr)
        return 0;

    reportedLatency = processor->getLatencySamples();
    return (uint32_t) juce::jmax (0, reportedLatency);
}

const clap_plugin_latency_t ClapPlugin::latencyExtension{
    [] (const clap_plugin_t* p) { return from (p).latency(); },
};

const clap_plugin_render_t ClapPlugin::renderExtension{
    [] (const clap_plugin_t*) { return false; },
    [] (const clap_plugin_t* p, clap_plugin_render_mode mode)
    {
        auto& self = from (p);
        if (self.processor == nullptr || (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE))
            return false;

        self.processor->setNonRealtime (mode == CLAP_RENDER_OFFLINE);
        return true;
    },
};

//==============================================================================
bool ClapPlugin::guiCreate (const char* api, bool isFloating)
{
    if (processor == nullptr || editor != nullptr || api == nullptr || isFloating ||
        std::strcmp (api, CLAP_WINDOW_API_X11) != 0 || !processor->hasEditor())
        return false;

    startEventLoop();
    editor = std::make_unique<EditorHolder> (*processor);
    if (!editor->hasEditor())
    {
        editor.reset();
        return false;
    }

    editor->onEditorResized = [this] (uint32_t width, uint32_t height)
    {
        if (hostGui != nullptr && hostGui->request_resize != nullptr)
            hostGui->request_resize (&host, width, height);
    };
    return true;
}

void ClapPlugin::guiDestroy()
{
    editor.reset();
}

const clap_plugin_gui_t ClapPlugin::guiExtension{
    [] (const clap_plugin_t*, const char* api, bool isFloating)
    { return api != nullptr && !isFloating && std::strcmp (api, CLAP_WINDOW_API_X11) == 0; },
    [] (const clap_plugin_t*, const char** api, bool* isFloating)
    {
        if (api == nullptr || isFloating == nullptr)
            return false;
        *api = CLAP_WINDOW_API_X11;
        *isFloating = false;
        return true;
    },
    [] (const clap_plugin_t* p, const char* api, bool isFloating) { return from (p).guiCreate (api, isFloating); },
    [] (const clap_plugin_t* p) { from (p).guiDestroy(); },
    [] (const clap_plugin_t* p, double scale)
    {
        auto& self = from (p);
        if (self.editor == nullptr || scale <= 0.0)
            return false;
        self.editor->setHostScale (scale);
        return true;
    },
    [] (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
    {
        auto& self = from (p);
        if (self.editor == nullptr || width == nullptr || height == nullptr)
            return false;
        self.editor->getPhysicalSize (*width, *height);
        return true;
    },
    [] (const clap_plugin_t* p)
    {
        auto& self = from (p);
        return self.editor != nullptr && self.editor->isResizable();
    },
    [] (const clap_plugin_t* p, clap_gui_resize_hints_t* hints)
    {
        auto& self = from (p);
        if (self.editor == nullptr || hints == nullptr)
            return false;

        const bool resizable = self.editor->isResizable();
        hints->can_resize_horizontally = resizable;
        hints->can_resize_vertically = resizable;
        hints->preserve_aspect_ratio =
            self.editor->preservesAspectRatio (hints->aspect_ratio_width, hints->aspect_ratio_height);
        if (!hints->preserve_aspect_ratio)
            hints->aspect_ratio_width = hints->aspect_ratio_height = 0;
        return true;
    },
    [] (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
    {
        auto& self = from (p);
        return self.editor != nullptr && width != nullptr && height != nullptr &&
               self.editor->adjustPhysicalSize (*width, *height);
    },
    [] (const clap_plugin_t* p, uint32_t width, uint32_t height)
    {
        auto& self = from (p);
        return self.editor != nullptr && self.editor->setPhysicalSize (width, height);
    },
    [] (const clap_plugin_t* p, const clap_window_t* window)
    {
        auto& self = from (p);
        if (self.editor == nullptr || window == nullptr || window->api == nullptr ||
            std::strcmp (window->api, CLAP_WINDOW_API_X11) != 0)
            return false;

        self.editor->attachTo ((void*) (uintptr_t) window->x11);
        return true;
    },
    [] (const clap_plugin_t*, const clap_window_t*) { return false; },
    [] (const clap_plugin_t*, const char*) {},
    [] (const clap_plugin_t* p)
    {
        auto& self = from (p);
        if (self.editor == nullptr)
            return false;
        self.editor->setVisible (true);
        return true;
    },
    [] (const clap_plugin_t* p)
    {
        auto& self = from (p);
        if (self.editor == nullptr)
            return false;
        self.editor->setVisible (false);
        return true;
    },
};

const clap_plugin_timer_support_t ClapPlugin::timerExtension{
    [] (const clap_plugin_t* p, clap_id timerId)
    {
        auto& self = from (p);
        if (self.eventLoop != nullptr)
            self.eventLoop->onTimer (timerId);
    },
};

const clap_plugin_posix_fd_support_t ClapPlugin::posixFdExtension{
    [] (const clap_plugin_t* p, int fd, clap_posix_fd_flags_t flags)
    {
        auto& self = from (p);
        if (self.eventLoop != nullptr)
            self.eventLoop->onFd (fd, flags);
    },
};

} // namespace brimel::clap
