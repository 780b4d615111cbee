/*
 * Loads a CLAP plug-in binary and hosts one instance of it for tests. ClapModule opens the library
 * and obtains its plug-in factory; HostedClap creates the plug-in with a clap_host_t whose
 * host_data points back at itself, so each static callback recovers the object through from(). The
 * thread that constructs HostedClap counts as the main thread, and process runs its jobs on a
 * dedicated AudioThread; host calls are counted in atomics and checked against those two threads.
 * The expected order is construct, init (which reads extensions), activate (which allocates port
 * buffers), then process, flush or pumpMainThread, with destruction deactivating and destroying
 * the plug-in.
 */
#include "ClapHost.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <poll.h>

namespace brimel::test::clap
{

namespace
{
    // Uses the steady clock, so timer deadlines are not moved by changes to the wall clock.
    int64_t nowMs()
    {
        using namespace std::chrono;
        return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
    }

    // Streams that move at most a few hundred bytes per call, as some hosts' streams do, so the
    // plug-in's loops over partial reads and writes are exercised.
    constexpr size_t streamChunk = 700;

    // Collects what the plug-in's state save writes. The write callback takes at most streamChunk
    // bytes per call and returns the count it took, so a 2000-byte save needs calls taking 700,
    // 700 and 600. stream.ctx holds this object's address, so a copy would still write into the
    // original.
    struct OutputStream
    {
        std::vector<uint8_t> bytes;
        clap_ostream_t stream{this,
                              [] (const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t
                              {
                                  auto& self = *static_cast<OutputStream*> (s->ctx);
                                  const auto n = std::min<uint64_t> (size, streamChunk);
                                  auto* first = static_cast<const uint8_t*> (data);
                                  self.bytes.insert (self.bytes.end(), first, first + n);
                                  return (int64_t) n;
                              }};
    };

    // Reads from a borrowed vector, which must outlive the stream. Each read returns the smallest
    // of the request, streamChunk and what remains: for 1000 bytes and requests of 4096, the reads
    // return 700, then 300, then 0, which marks the end.
    struct InputStream
    {
        const std::vector<uint8_t>& bytes;
        size_t position = 0;
        clap_istream_t stream{this,
                              [] (const clap_istream_t* s, void* data, uint64_t size) -> int64_t
                              {
                                  auto& self = *static_cast<InputStream*> (s->ctx);
                                  const auto n = std::min<uint64_t> (
                                      {size, (uint64_t) streamChunk, (uint64_t) (self.bytes.size() - self.position)});
                                  // When nothing is left, n is zero and the plug-in's buffer is
                                  // not touched.
                                  if (n > 0)
                                      std::memcpy (data, self.bytes.data() + self.position, n);
                                  self.position += n;
                                  return (int64_t) n;
                              }};
    };
} // namespace

//==============================================================================
ClapModule::ClapModule (const std::string& path)
{
    // RTLD_NOW resolves every symbol at load time, so an unresolved symbol fails here rather than
    // partway through a test; RTLD_LOCAL keeps the plug-in's symbols out of the global namespace.
    handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        // Each failure returns early with lastError set and factory still null, so isLoaded
        // reports false.
        lastError = dlerror();
        return;
    }

    entry = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));
    if (entry == nullptr || !clap_version_is_compatible (entry->clap_version))
    {
        lastError = "no compatible clap_entry";
        return;
    }

    // initialised records whether the destructor must balance this call with deinit.
    initialised = entry->init (path.c_str());
    if (!initialised)
    {
        lastError = "clap_entry.init failed";
        return;
    }

    factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
    if (factory == nullptr)
        lastError = "no plug-in factory";
}

// deinit runs before dlclose, because the entry's code lives inside the library being closed.
ClapModule::~ClapModule()
{
    if (initialised)
        entry->deinit();
    if (handle != nullptr)
        dlclose (handle);
}

//==============================================================================
AudioThread::AudioThread()
    : thread (
          [this]
          {
              // The worker holds the mutex except while waiting, so jobs run with it held and
              // never overlap.
              std::unique_lock<std::mutex> lock (mutex);
              for (;;)
              {
                  // pending is tested before quit, so a job posted before destruction still runs
                  // before the thread exits.
                  wake.wait (lock, [this] { return quit || pending != nullptr; });
                  if (pending != nullptr)
                  {
                      pending();
                      // Clearing pending is the condition that run waits for.
                      pending = nullptr;
                      done.notify_all();
                  }
                  else if (quit)
                      return;
              }
          })
{
}

// quit is set under the lock so the worker cannot miss it between checking its predicate and
// starting to wait.
AudioThread::~AudioThread()
{
    {
        std::lock_guard<std::mutex> lock (mutex);
        quit = true;
    }
    wake.notify_all();
    thread.join();
}

// Blocks the caller until the job has finished on the worker thread, so jobs may capture the
// caller's locals by reference.
void AudioThread::run (const std::function<void()>& job)
{
    std::unique_lock<std::mutex> lock (mutex);
    pending = job;
    wake.notify_all();
    done.wait (lock, [this] { return pending == nullptr; });
}

//==============================================================================
EventList::EventList()
{
    // The C callbacks find this object through ctx; a copied EventList would keep pointing at its
    // source.
    inputList.ctx = this;
    inputList.size = [] (const clap_input_events_t* list) { return static_cast<const EventList*> (list->ctx)->size(); };
    inputList.get = [] (const clap_input_events_t* list, uint32_t index)
    { return static_cast<const EventList*> (list->ctx)->at (index); };

    outputList.ctx = this;
    outputList.try_push = [] (const clap_output_events_t* list, const clap_event_header_t* event)
    {
        // Rejects null events and events too small to hold a header; accepted events are stored
        // whole, payload included.
        if (event == nullptr || event->size < sizeof (clap_event_header_t))
            return false;
        static_cast<EventList*> (list->ctx)->push (*event);
        return true;
    };
}

void EventList::push (const clap_event_header_t& header)
{
    // Copies header.size bytes starting at the header, so the header must be the first member of a
    // complete event whose size field covers the whole struct, as in addParamValue and addMidi.
    auto* first = reinterpret_cast<const uint8_t*> (&header);
    events.emplace_back (first, first + header.size);
}

void EventList::addParamValue (uint32_t time, clap_id id, double value)
{
    // The -1 fields are CLAP wildcards, so the value applies to the parameter as a whole rather
    // than to one note, port, channel or key.
    clap_event_param_value_t event{};
    event.header = {sizeof (event), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    event.param_id = id;
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    push (event.header);
}

void EventList::addMidi (uint32_t time, uint8_t status, uint8_t data1, uint8_t data2)
{
    clap_event_midi_t event{};
    event.header = {sizeof (event), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
    event.port_index = 0;
    event.data[0] = status;
    event.data[1] = data1;
    event.data[2] = data2;
    push (event.header);
}

const clap_event_header_t* EventList::at (uint32_t index) const
{
    // An index past the end gives null rather than reading outside the list.
    return index < events.size() ? reinterpret_cast<const clap_event_header_t*> (events[index].data()) : nullptr;
}

// Selects events by type and param_id, keeping the order in which they were pushed.
std::vector<double> EventList::valuesOf (clap_id id) const
{
    std::vector<double> values;
    for (uint32_t i = 0; i < size(); ++i)
        if (auto* header = at (i); header->type == CLAP_EVENT_PARAM_VALUE)
            if (auto* event = reinterpret_cast<const clap_event_param_value_t*> (header); event->param_id == id)
                values.push_back (event->value);
    return values;
}

int EventList::countOfType (uint16_t type) const
{
    int count = 0;
    for (uint32_t i = 0; i < size(); ++i)
        count += at (i)->type == type ? 1 : 0;
    return count;
}

//==============================================================================
HostedClap& HostedClap::from (const clap_host_t* host)
{
    // host_data is set to this in the constructor, and every host callback reaches its object
    // through here.
    return *static_cast<HostedClap*> (host->host_data);
}

// mainThread is the constructing thread, so checkMainThread counts any main-thread call made from
// another thread, including later calls from the test itself.
HostedClap::HostedClap (ClapModule& m, const std::string& pluginId, HostRules r)
    : module (m)
    , rules (r)
    , mainThread (std::this_thread::get_id())
{
    host.clap_version = CLAP_VERSION;
    host.host_data = this;
    host.name = "BRIMEL test host";
    host.vendor = "Halvik DSP";
    host.url = "";
    host.version = "1.0";
    host.get_extension = [] (const clap_host_t* h, const char* id) { return from (h).hostExtension (id); };
    // Only records the request; pumpMainThread performs the restart.
    host.request_restart = [] (const clap_host_t* h)
    {
        ++from (h).restartRequests;
        from (h).restartPending = true;
    };
    host.request_process = [] (const clap_host_t*) {};
    // The flag is consumed by pumpMainThread, which then calls on_main_thread.
    host.request_callback = [] (const clap_host_t* h)
    {
        ++from (h).callbackRequests;
        from (h).callbackPending = true;
    };

    // Answers from the recorded main thread id and the AudioThread's own thread id.
    threadCheck.is_main_thread = [] (const clap_host_t* h) { return from (h).onMainThread(); };
    threadCheck.is_audio_thread = [] (const clap_host_t* h) { return from (h).audioThread.isCurrent(); };

    hostParams.rescan = [] (const clap_host_t* h, clap_param_rescan_flags)
    {
        from (h).checkMainThread();
        ++from (h).rescans;
    };
    hostParams.clear = [] (const clap_host_t* h, clap_id, clap_param_clear_flags) { from (h).checkMainThread(); };
    // Accepted from any thread, but a call from the audio thread is counted as a violation.
    hostParams.request_flush = [] (const clap_host_t* h)
    {
        if (from (h).audioThread.isCurrent())
            ++from (h).threadViolations;
        ++from (h).flushRequests;
    };

    hostLatency.changed = [] (const clap_host_t* h)
    {
        auto& self = from (h);
        self.checkMainThread();
        // The latency may change only while the plug-in is deactivated.
        if (self.active)
            ++self.threadViolations;
        ++self.latencyChanges;
    };

    hostState.mark_dirty = [] (const clap_host_t* h)
    {
        from (h).checkMainThread();
        ++from (h).dirtyMarks;
    };

    hostGui.resize_hints_changed = [] (const clap_host_t*) {};
    // Can arrive from any thread, which is why sizes is guarded by sizesLock; it always reports
    // success without resizing anything.
    hostGui.request_resize = [] (const clap_host_t* h, uint32_t width, uint32_t height)
    {
        auto& self = from (h);
        ++self.resizeRequests;
        const std::lock_guard<std::mutex> lock (self.sizesLock);
        self.sizes.emplace_back (width, height);
        return true;
    };
    hostGui.request_show = [] (const clap_host_t*) { return true; };
    hostGui.request_hide = [] (const clap_host_t*) { return true; };
    hostGui.closed = [] (const clap_host_t*, bool) {};

    // A zero period becomes 1 ms; ids start at 1 and are never reused. Registering period 0 at
    // time 5000 makes the timer due at 5001.
    hostTimers.register_timer = [] (const clap_host_t* h, uint32_t period, clap_id* id)
    {
        auto& self = from (h);
        self.checkMainThread();
        if (id == nullptr || !self.knowsCallback (true))
            return false;
        *id = self.nextTimerId++;
        self.timers[*id] = std::max<uint32_t> (period, 1);
        self.timerDue[*id] = nowMs() + self.timers[*id];
        return true;
    };
    // An unknown id returns false; the due time is erased along with the period.
    hostTimers.unregister_timer = [] (const clap_host_t* h, clap_id id)
    {
        auto& self = from (h);
        self.checkMainThread();
        if (!self.knowsCallback (true))
            return false;
        self.timerDue.erase (id);
        return self.timers.erase (id) > 0;
    };

    // A second registration of the same fd keeps its existing flags and returns false.
    hostFds.register_fd = [] (const clap_host_t* h, int fd, clap_posix_fd_flags_t flags)
    {
        auto& self = from (h);
        self.checkMainThread();
        if (!self.knowsCallback (false))
            return false;
        const auto added = self.fds.emplace (fd, flags).second;
        if (!added && self.rules == HostRules::strict)
            ++self.ruleViolations;
        return added;
    };
    // Only an fd that is already registered can be modified.
    hostFds.modify_fd = [] (const clap_host_t* h, int fd, clap_posix_fd_flags_t flags)
    {
        auto& self = from (h);
        self.checkMainThread();
        if (!self.knowsCallback (false))
            return false;
        auto found = self.fds.find (fd);
        if (found == self.fds.end())
        {
            if (self.rules == HostRules::strict)
                ++self.ruleViolations;
            return false;
        }
        found->second = flags;
        return true;
    };
    hostFds.unregister_fd = [] (const clap_host_t* h, int fd)
    {
        auto& self = from (h);
        self.checkMainThread();
        if (!self.knowsCallback (false))
            return false;
        const auto removed = self.fds.erase (fd) > 0;
        if (!removed && self.rules == HostRules::strict)
            ++self.ruleViolations;
        return removed;
    };

    hostAudioPorts.is_rescan_flag_supported = [] (const clap_host_t*, uint32_t) { return true; };
    hostAudioPorts.rescan = [] (const clap_host_t* h, uint32_t) { from (h).checkMainThread(); };
    hostNotePorts.supported_dialects = [] (const clap_host_t*) -> uint32_t
    { return CLAP_NOTE_DIALECT_MIDI | CLAP_NOTE_DIALECT_CLAP; };
    hostNotePorts.rescan = [] (const clap_host_t* h, uint32_t) { from (h).checkMainThread(); };

    // The plug-in is created only when the module loaded; otherwise plugin stays null and
    // isCreated reports false. The plug-in keeps &host, so this object must stay at its address.
    if (module.isLoaded())
        plugin = module.factory->create_plugin (module.factory, &host, pluginId.c_str());
}

// deactivate also stops processing on the audio thread, which is still running here because
// members are destroyed only after this body.
HostedClap::~HostedClap()
{
    if (plugin == nullptr)
        return;

    deactivate();
    plugin->destroy (plugin);
}

// A lenient host accepts every call. A strict one accepts only once init has read the extensions
// and the matching callback exists, so a plug-in that registers a timer inside its own init is
// refused and counted.
bool HostedClap::knowsCallback (bool timer)
{
    if (rules == HostRules::lenient)
        return true;

    const bool known = extensionsRead && (timer ? timerSupport != nullptr && timerSupport->on_timer != nullptr
                                                : posixFdSupport != nullptr && posixFdSupport->on_fd != nullptr);
    if (!known)
        ++ruleViolations;
    return known;
}

// Linear lookup by string compare; a null or unknown id gives nullptr.
const void* HostedClap::hostExtension (const char* id) const
{
    const std::pair<const char*, const void*> extensions[] = {
        {CLAP_EXT_THREAD_CHECK, &threadCheck},
        {CLAP_EXT_PARAMS, &hostParams},
        {CLAP_EXT_LATENCY, &hostLatency},
        {CLAP_EXT_STATE, &hostState},
        {CLAP_EXT_GUI, &hostGui},
        {CLAP_EXT_TIMER_SUPPORT, &hostTimers},
        {CLAP_EXT_POSIX_FD_SUPPORT, &hostFds},
        {CLAP_EXT_AUDIO_PORTS, &hostAudioPorts},
        {CLAP_EXT_NOTE_PORTS, &hostNotePorts},
    };

    for (const auto& [name, extension] : extensions)
        if (id != nullptr && std::strcmp (id, name) == 0)
            return extension;
    return nullptr;
}

// Extensions are queried only after init succeeds, and extensionsRead is set last, which opens
// strict timer and fd calls.
bool HostedClap::init()
{
    if (plugin == nullptr || !plugin->init (plugin))
        return false;

    const auto get = [this] (const char* id) { return plugin->get_extension (plugin, id); };
    params = static_cast<const clap_plugin_params_t*> (get (CLAP_EXT_PARAMS));
    audioPorts = static_cast<const clap_plugin_audio_ports_t*> (get (CLAP_EXT_AUDIO_PORTS));
    audioPortsConfig = static_cast<const clap_plugin_audio_ports_config_t*> (get (CLAP_EXT_AUDIO_PORTS_CONFIG));
    notePorts = static_cast<const clap_plugin_note_ports_t*> (get (CLAP_EXT_NOTE_PORTS));
    state = static_cast<const clap_plugin_state_t*> (get (CLAP_EXT_STATE));
    latency = static_cast<const clap_plugin_latency_t*> (get (CLAP_EXT_LATENCY));
    gui = static_cast<const clap_plugin_gui_t*> (get (CLAP_EXT_GUI));
    render = static_cast<const clap_plugin_render_t*> (get (CLAP_EXT_RENDER));
    timerSupport = static_cast<const clap_plugin_timer_support_t*> (get (CLAP_EXT_TIMER_SUPPORT));
    posixFdSupport = static_cast<const clap_plugin_posix_fd_support_t*> (get (CLAP_EXT_POSIX_FD_SUPPORT));
    extensionsRead = true;
    return true;
}

// Refuses a second activation. Scratch buffers are sized to maxFrames, so later process calls must
// not exceed maxFrames frames.
bool HostedClap::activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames)
{
    if (active || !plugin->activate (plugin, sampleRate, minFrames, maxFrames))
        return false;

    // Every port the plug-in declares gets its buffers; the extra ones (a side chain) stay silent.
    for (bool isInput : {true, false})
    {
        auto& ports = isInput ? inputPorts : outputPorts;
        ports.clear();
        // Without the audio-ports extension, no ports and no buffers are set up.
        const auto count = audioPorts != nullptr ? audioPorts->count (plugin, isInput) : 0u;
        for (uint32_t i = 0; i < count; ++i)
        {
            clap_audio_port_info_t info{};
            audioPorts->get (plugin, i, isInput, &info);
            Port port;
            port.channels = info.channel_count;
            port.scratch.assign (info.channel_count, std::vector<float> (maxFrames, 0.0f));
            ports.push_back (std::move (port));
        }
    }

    // Kept so that a restart can reactivate with the same settings.
    active = true;
    activeRate = sampleRate;
    activeMin = minFrames;
    activeMax = maxFrames;
    return true;
}

// stop_processing runs on the audio thread before deactivate runs on the calling thread, matching
// the threads CLAP assigns to these calls.
void HostedClap::deactivate()
{
    if (!active)
        return;

    if (processing)
    {
        audioThread.run ([this] { plugin->stop_processing (plugin); });
        processing = false;
    }

    plugin->deactivate (plugin);
    active = false;
}

clap_process_status HostedClap::process (const std::vector<float*>& inputs, const std::vector<float*>& outputs,
                                         uint32_t frames, const EventList* in, EventList* out)
{
    // Used when the caller passes null, so the plug-in always gets valid lists; output events
    // pushed into discarded are dropped.
    EventList noEvents, discarded;

    // The given channels feed the main ports; other ports get silent scratch buffers.
    portPointers.clear();
    // Each buffer's data32 points into one of these pointer arrays, which stay alive until the
    // next process call clears them.
    portPointers.reserve (inputPorts.size() + outputPorts.size());
    const auto buildBuffers = [this, frames] (std::vector<Port>& ports, const std::vector<float*>& mainChannels,
                                              std::vector<clap_audio_buffer_t>& buffers)
    {
        buffers.clear();
        for (size_t p = 0; p < ports.size(); ++p)
        {
            std::vector<float*> pointers;
            for (uint32_t ch = 0; ch < ports[p].channels; ++ch)
            {
                // Only port 0 uses the caller's channels. For a stereo main port given one
                // channel, channel 0 is the caller's and channel 1 is zeroed scratch; extra caller
                // channels are ignored.
                if (p == 0 && ch < mainChannels.size())
                    pointers.push_back (mainChannels[ch]);
                else
                {
                    // Zeroed on every call, so a silent input stays silent even if the plug-in
                    // wrote into it earlier.
                    std::fill (ports[p].scratch[ch].begin(), ports[p].scratch[ch].begin() + frames, 0.0f);
                    pointers.push_back (ports[p].scratch[ch].data());
                }
            }
            portPointers.push_back (std::move (pointers));

            clap_audio_buffer_t buffer{};
            buffer.data32 = portPointers.back().data();
            buffer.channel_count = ports[p].channels;
            buffers.push_back (buffer);
        }
    };
    buildBuffers (inputPorts, inputs, inputBuffers);
    buildBuffers (outputPorts, outputs, outputBuffers);

    clap_process_t context{};
    // -1 tells the plug-in that no steady time is available.
    context.steady_time = -1;
    context.frames_count = frames;
    context.audio_inputs = inputBuffers.data();
    context.audio_outputs = outputBuffers.data();
    context.audio_inputs_count = (uint32_t) inputBuffers.size();
    context.audio_outputs_count = (uint32_t) outputBuffers.size();
    context.in_events = (in != nullptr ? in : &noEvents)->input();
    context.out_events = (out != nullptr ? out : &discarded)->output();

    clap_process_status status = CLAP_PROCESS_ERROR;
    // start_processing is called lazily on the first process, and processing stays true until
    // deactivate stops it.
    audioThread.run (
        [&]
        {
            if (!processing)
                processing = plugin->start_processing (plugin);
            status = plugin->process (plugin, &context);
        });
    return status;
}

// Block sizes are cycled: 1000 frames with sizes {256, 100} give blocks of 256, 100, 256, 100, 256
// and 32. audio and blockSizes must not be empty, and every channel must be as long as the first.
void HostedClap::processInBlocks (std::vector<std::vector<float>>& audio, const std::vector<uint32_t>& blockSizes)
{
    const auto total = (uint32_t) audio.front().size();
    std::vector<std::vector<float>> scratch (audio.size());

    for (uint32_t start = 0, i = 0; start < total; i = (i + 1) % (uint32_t) blockSizes.size())
    {
        const auto length = std::min (blockSizes[i], total - start);
        std::vector<float*> in, out;

        // Separate input and output buffers, as most hosts give them.
        for (size_t ch = 0; ch < audio.size(); ++ch)
        {
            // Outputs go to separate scratch buffers and are copied back over the input region
            // afterwards.
            scratch[ch].assign (length, 0.0f);
            in.push_back (audio[ch].data() + start);
            out.push_back (scratch[ch].data());
        }

        process (in, out, length);

        for (size_t ch = 0; ch < audio.size(); ++ch)
            std::copy (scratch[ch].begin(), scratch[ch].end(), audio[ch].begin() + start);

        start += length;
    }
}

// Entries whose get_info fails are skipped, so a position in the result can differ from the
// plug-in's index.
std::vector<clap_param_info_t> HostedClap::parameterInfos() const
{
    std::vector<clap_param_info_t> infos;
    if (params == nullptr)
        return infos;

    for (uint32_t i = 0, n = params->count (plugin); i < n; ++i)
    {
        clap_param_info_t info{};
        if (params->get_info (plugin, i, &info))
            infos.push_back (info);
    }
    return infos;
}

double HostedClap::parameterValue (clap_id id) const
{
    // Stays NaN when there is no params extension or get_value leaves it untouched.
    double value = std::nan ("");
    if (params != nullptr)
        params->get_value (plugin, id, &value);
    return value;
}

// Requires the params extension; params is dereferenced without a check.
void HostedClap::flush (const EventList& in, EventList* out)
{
    EventList discarded;
    params->flush (plugin, in.input(), (out != nullptr ? out : &discarded)->output());
}

// The fallback format is, for each parameter, the raw bytes of its id followed by its double
// value, in native byte order; three parameters give 3 × 12 = 36 bytes.
std::vector<uint8_t> HostedClap::saveState() const
{
    if (state == nullptr)
    {
        std::vector<uint8_t> bytes;
        for (auto& info : parameterInfos())
        {
            const auto value = parameterValue (info.id);
            auto* id = reinterpret_cast<const uint8_t*> (&info.id);
            auto* plain = reinterpret_cast<const uint8_t*> (&value);
            bytes.insert (bytes.end(), id, id + sizeof (info.id));
            bytes.insert (bytes.end(), plain, plain + sizeof (value));
        }
        return bytes;
    }

    OutputStream stream;
    // A failed save returns an empty vector and drops any bytes already written.
    if (!state->save (plugin, &stream.stream))
        return {};
    return stream.bytes;
}

bool HostedClap::loadState (const std::vector<uint8_t>& bytes)
{
    if (state == nullptr)
    {
        EventList values;
        constexpr size_t entrySize = sizeof (clap_id) + sizeof (double);
        // A trailing partial entry is ignored. Empty input still flushes an empty list but returns
        // false.
        for (size_t offset = 0; offset + entrySize <= bytes.size(); offset += entrySize)
        {
            clap_id id = 0;
            double value = 0.0;
            std::memcpy (&id, bytes.data() + offset, sizeof (id));
            std::memcpy (&value, bytes.data() + offset + sizeof (id), sizeof (value));
            values.addParamValue (0, id, value);
        }
        flush (values);
        return !bytes.empty();
    }

    // The stream borrows bytes, which lives for the whole load call.
    InputStream stream{bytes};
    return state->load (plugin, &stream.stream);
}

std::vector<std::pair<uint32_t, uint32_t>> HostedClap::requestedSizes() const
{
    const std::lock_guard<std::mutex> lock (sizesLock);
    return sizes;
}

// Each pass fires due timers, then a pending callback, then a pending restart, and then sleeps in
// poll until the next timer, the deadline or fd activity.
void HostedClap::pumpMainThread (int milliseconds)
{
    const auto deadline = nowMs() + milliseconds;

    for (;;)
    {
        const auto now = nowMs();

        // Iterates over a copy because on_timer may register or unregister timers; the count check
        // skips any timer removed earlier in the same pass. Each timer fires at most once per
        // pass, and its next due time is counted from now, so late ticks are not made up.
        for (auto& [id, due] : std::map<clap_id, int64_t> (timerDue))
            if (due <= now && timerDue.count (id) > 0)
            {
                timerDue[id] = now + timers[id];
                if (timerSupport != nullptr)
                {
                    ++timerEvents;
                    timerSupport->on_timer (plugin, id);
                }
            }

        // The flag is cleared before the call, so a request made inside on_main_thread is picked
        // up on the next pass.
        if (callbackPending.exchange (false))
            plugin->on_main_thread (plugin);

        // A host honours a restart request by deactivating and activating again.
        if (restartPending.exchange (false) && active)
        {
            deactivate();
            activate (activeRate, activeMin, activeMax);
            ++restartsDone;
        }

        // The deadline is checked after the work, so zero milliseconds still gives one full pass.
        if (now >= deadline)
            break;

        // Sleeps until the nearest timer or the deadline, capped at 20 ms in poll, so flags set
        // from other threads are seen within about that long.
        int64_t wait = deadline - now;
        for (auto& [id, due] : timerDue)
            wait = std::min (wait, std::max<int64_t> (0, due - now));

        std::vector<pollfd> polled;
        for (auto& [fd, flags] : fds)
            polled.push_back ({fd, (short) ((flags & CLAP_POSIX_FD_READ) != 0 ? POLLIN : 0), 0});

        // With no fds, poll just sleeps for the timeout.
        if (poll (polled.data(), polled.size(), (int) std::min<int64_t> (wait, 20)) > 0)
            for (auto& entry : polled)
                if (entry.revents != 0 && posixFdSupport != nullptr && fds.count (entry.fd) > 0)
                    posixFdSupport->on_fd (plugin, entry.fd,
                                           ((entry.revents & POLLIN) != 0 ? CLAP_POSIX_FD_READ : 0) |
                                               ((entry.revents & (POLLERR | POLLHUP)) != 0 ? CLAP_POSIX_FD_ERROR : 0));
    }
}

//==============================================================================
double normalisedValue (const clap_param_info_t& info, double plain)
{
    // A zero-width range gives 0 instead of dividing by zero. For a range of -60 to 0, a plain
    // value of -30 gives 0.5.
    return info.max_value > info.min_value ? (plain - info.min_value) / (info.max_value - info.min_value) : 0.0;
}

double plainValue (const clap_param_info_t& info, double normalised)
{
    // For a stepped range of 0 to 4, a normalised 0.6 gives 2.4, which rounds to 2.
    const auto plain = info.min_value + normalised * (info.max_value - info.min_value);
    return (info.flags & CLAP_PARAM_IS_STEPPED) != 0 ? std::round (plain) : plain;
}

} // namespace brimel::test::clap
