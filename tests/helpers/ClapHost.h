#pragma once

#include "wrappers/clap/ClapHeaders.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace brimel::test::clap
{

/** The id BRIMEL.clap's factory knows our plug-in by. */
inline constexpr const char* brimelPluginId = "com.halvikdsp.brimel";

/** A .clap file opened the way a host opens it: dlopen, then the entry's init and its factory. */
class ClapModule
{
public:
    explicit ClapModule (const std::string& path);
    ~ClapModule();

    bool isLoaded() const { return factory != nullptr; }
    const std::string& error() const { return lastError; }

    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;

private:
    void* handle = nullptr;
    bool initialised = false;
    std::string lastError;
};

/** A host's audio thread: runs jobs one at a time on its own thread and waits for them. */
class AudioThread
{
public:
    AudioThread();
    ~AudioThread();

    void run (const std::function<void()>& job);
    bool isCurrent() const { return std::this_thread::get_id() == thread.get_id(); }

private:
    std::mutex mutex;
    std::condition_variable wake, done;
    std::function<void()> pending;
    bool quit = false;
    std::thread thread;
};

/** A list of CLAP events, usable as the input or the output list of process and flush. */
class EventList
{
public:
    EventList();

    void addParamValue (uint32_t time, clap_id id, double value);
    void addMidi (uint32_t time, uint8_t status, uint8_t data1, uint8_t data2);
    void clear() { events.clear(); }

    uint32_t size() const { return (uint32_t) events.size(); }
    const clap_event_header_t* at (uint32_t index) const;

    /** Parameter values of a given id, in the order the plug-in sent them. */
    std::vector<double> valuesOf (clap_id id) const;
    int countOfType (uint16_t type) const;

    const clap_input_events_t* input() const { return &inputList; }
    const clap_output_events_t* output() const { return &outputList; }

private:
    void push (const clap_event_header_t& header);

    std::vector<std::vector<uint8_t>> events;
    clap_input_events_t inputList{};
    clap_output_events_t outputList{};
};

/** How the host treats calls that depend on the plug-in's own extensions. */
enum class HostRules
{
    /** Accepts timers and file descriptors whenever they are registered. */
    lenient,
    /** Learns the plug-in's extensions only once init has returned, as the CLAP project's example
        host does, and refuses (as a violation) a timer or file descriptor call before it knows the
        callback that would receive it, a second registration of one fd, and removing an unknown one. */
    strict
};

/** One plug-in instance with the host around it: the host callbacks and extensions (thread check,
    params, latency, state, timer and file-descriptor support), a main loop and an audio thread. */
class HostedClap
{
public:
    HostedClap (ClapModule& module, const std::string& pluginId, HostRules rules = HostRules::lenient);
    ~HostedClap();

    bool isCreated() const { return plugin != nullptr; }
    bool init();

    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_audio_ports_t* audioPorts = nullptr;
    const clap_plugin_audio_ports_config_t* audioPortsConfig = nullptr;
    const clap_plugin_note_ports_t* notePorts = nullptr;
    const clap_plugin_state_t* state = nullptr;
    const clap_plugin_latency_t* latency = nullptr;
    const clap_plugin_gui_t* gui = nullptr;
    const clap_plugin_render_t* render = nullptr;
    const clap_plugin_timer_support_t* timerSupport = nullptr;
    const clap_plugin_posix_fd_support_t* posixFdSupport = nullptr;

    bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool isActive() const { return active; }

    /** Runs process on the audio thread over non-interleaved channels, in place when in == out. */
    clap_process_status process (const std::vector<float*>& inputs, const std::vector<float*>& outputs, uint32_t frames,
                                 const EventList* in = nullptr, EventList* out = nullptr);

    /** Processes whole stereo buffers in consecutive blocks of the given sizes (cycled). */
    void processInBlocks (std::vector<std::vector<float>>& audio, const std::vector<uint32_t>& blockSizes);

    std::vector<clap_param_info_t> parameterInfos() const;
    double parameterValue (clap_id id) const;
    /** flush, as a host calls it on the main thread while the plug-in is not processing. */
    void flush (const EventList& in, EventList* out = nullptr);

    /** The plug-in's state; for a plug-in without the state extension, the parameter values,
        which a host then keeps and restores itself. */
    std::vector<uint8_t> saveState() const;
    bool loadState (const std::vector<uint8_t>& bytes);

    /** The host's main loop for a while: file descriptors, timers, callbacks, restarts. */
    void pumpMainThread (int milliseconds);

    // What the plug-in asked of the host.
    std::atomic<int> restartRequests{0}, callbackRequests{0}, flushRequests{0};
    std::atomic<int> latencyChanges{0}, rescans{0}, dirtyMarks{0}, resizeRequests{0};
    /** The sizes the plug-in asked its window for, in order. */
    std::vector<std::pair<uint32_t, uint32_t>> requestedSizes() const;
    std::atomic<int> restartsDone{0};
    /** Host calls made on a thread CLAP does not allow for them. */
    std::atomic<int> threadViolations{0};
    /** Timer and fd calls a strict host refuses. */
    std::atomic<int> ruleViolations{0};
    /** Timer events the host delivered. */
    std::atomic<int> timerEvents{0};

    std::map<clap_id, uint32_t> timers;
    std::map<int, clap_posix_fd_flags_t> fds;

private:
    static HostedClap& from (const clap_host_t* host);
    const void* hostExtension (const char* id) const;
    bool onMainThread() const { return std::this_thread::get_id() == mainThread; }
    void checkMainThread()
    {
        if (!onMainThread())
            ++threadViolations;
    }
    /** Whether a strict host would take a timer or fd call now. */
    bool knowsCallback (bool timer);

    ClapModule& module;
    const HostRules rules;
    bool extensionsRead = false;
    clap_host_t host{};
    std::thread::id mainThread;
    AudioThread audioThread;

    bool active = false, processing = false;
    struct Port
    {
        uint32_t channels = 0;
        std::vector<std::vector<float>> scratch; // for every port but the main one
    };
    std::vector<Port> inputPorts, outputPorts;
    std::vector<clap_audio_buffer_t> inputBuffers, outputBuffers;
    std::vector<std::vector<float*>> portPointers;
    double activeRate = 0.0;
    uint32_t activeMin = 0, activeMax = 0;
    std::atomic<bool> restartPending{false}, callbackPending{false};
    clap_id nextTimerId = 1;
    std::map<clap_id, int64_t> timerDue;

    mutable std::mutex sizesLock;
    std::vector<std::pair<uint32_t, uint32_t>> sizes;

    clap_host_thread_check_t threadCheck{};
    clap_host_params_t hostParams{};
    clap_host_latency_t hostLatency{};
    clap_host_state_t hostState{};
    clap_host_gui_t hostGui{};
    clap_host_timer_support_t hostTimers{};
    clap_host_posix_fd_support_t hostFds{};
    clap_host_audio_ports_t hostAudioPorts{};
    clap_host_note_ports_t hostNotePorts{};
};

/** The normalised (0..1) position of a plain value within a parameter's range. */
double normalisedValue (const clap_param_info_t& info, double plain);

/** Converts a normalised value back to the plain value of a parameter (rounded when stepped). */
double plainValue (const clap_param_info_t& info, double normalised);

} // namespace brimel::test::clap
