#pragma once

#include "wrappers/clap/ClapHeaders.h"
#include "wrappers/clap/EditorHolder.h"
#include "wrappers/clap/HostEventLoop.h"
#include "wrappers/clap/ParameterBridge.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <optional>

namespace brimel::clap
{

/** One CLAP plug-in instance around the product's processor: it translates the host's calls and
    events into the processor's own and reports the processor's changes back, with no logic of its own. */
class ClapPlugin : private juce::AudioProcessorListener, private juce::AudioPlayHead
{
public:
    ClapPlugin (const clap_plugin_descriptor_t& descriptor, const clap_host_t& host);
    ~ClapPlugin() override;

    const clap_plugin_t* clapPlugin() const { return &plugin; }

private:
    static ClapPlugin& from (const clap_plugin_t* plugin);

    // clap_plugin
    bool init();
    bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    void reset();
    clap_process_status process (const clap_process_t& process);
    const void* getExtension (const char* id) const;
    void onMainThread();
    void startEventLoop();

    void processSubBlock (float* const* channels, int numChannels, uint32_t start, uint32_t length);

    // Processor changes that the host must hear about on its main thread.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;
    void reportChangesOnMainThread();

    // The host's transport of the block being processed, for the processor's play head.
    juce::Optional<PositionInfo> getPosition() const override;
    bool isMainThread() const;
    bool isAudioThread() const;

    // Extensions
    static const clap_plugin_audio_ports_t audioPortsExtension;
    static const clap_plugin_audio_ports_config_t audioPortsConfigExtension;
    static const clap_plugin_note_ports_t notePortsExtension;
    static const clap_plugin_params_t paramsExtension;
    static const clap_plugin_state_t stateExtension;
    static const clap_plugin_latency_t latencyExtension;
    static const clap_plugin_render_t renderExtension;
    static const clap_plugin_gui_t guiExtension;
    static const clap_plugin_timer_support_t timerExtension;
    static const clap_plugin_posix_fd_support_t posixFdExtension;

    bool getAudioPort (uint32_t index, bool isInput, clap_audio_port_info_t& info) const;
    bool selectPortConfig (clap_id id);
    bool saveState (const clap_ostream_t& stream);
    bool loadState (const clap_istream_t& stream);
    uint32_t latency();
    void flushParameters (const clap_input_events_t* in, const clap_output_events_t* out);

    bool guiCreate (const char* api, bool isFloating);
    void guiDestroy();

    const clap_host_t& host;
    clap_plugin_t plugin{};

    const clap_host_params_t* hostParams = nullptr;
    const clap_host_latency_t* hostLatency = nullptr;
    const clap_host_state_t* hostState = nullptr;
    const clap_host_gui_t* hostGui = nullptr;
    const clap_host_thread_check_t* hostThreadCheck = nullptr;

    // The framework lives as long as any instance does; it is started on the host's main thread.
    std::optional<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
    std::unique_ptr<HostEventLoop> eventLoop;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<ParameterBridge> parameters;
    std::unique_ptr<EditorHolder> editor;

    juce::MidiBuffer midi;
    clap_event_transport_t transport{};
    bool hasTransport = false;
    double activeSampleRate = 48000.0;
    bool active = false;
    bool activating = false;
    int reportedLatency = 0;

    std::atomic<bool> latencyChangePending{false};
    std::atomic<bool> valuesChangedPending{false};
    std::atomic<bool> stateDirtyPending{false};
    std::atomic<bool> processing{false};

    JUCE_DECLARE_NON_COPYABLE (ClapPlugin)
};

} // namespace brimel::clap
