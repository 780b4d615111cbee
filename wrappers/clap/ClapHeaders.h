#pragma once

// The CLAP interface the module and the test host are built on: the official headers, plus the
// small extensions that the installed CLAP 1.1 subset lacks, declared from the CLAP ABI.

#include <clap/entry.h>
#include <clap/events.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/note-ports.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/host.h>
#include <clap/plugin-factory.h>
#include <clap/plugin-features.h>
#include <clap/plugin.h>
#include <clap/process.h>
#include <clap/stream.h>

#if __has_include(<clap/ext/posix-fd-support.h>)
#include <clap/ext/posix-fd-support.h>
#else
static CLAP_CONSTEXPR const char CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";

#ifdef __cplusplus
extern "C"
{
#endif

    enum
    {
        CLAP_POSIX_FD_READ = 1 << 0,
        CLAP_POSIX_FD_WRITE = 1 << 1,
        CLAP_POSIX_FD_ERROR = 1 << 2,
    };
    typedef uint32_t clap_posix_fd_flags_t;

    typedef struct clap_plugin_posix_fd_support
    {
        // [main-thread]
        void (CLAP_ABI* on_fd) (const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
    } clap_plugin_posix_fd_support_t;

    typedef struct clap_host_posix_fd_support
    {
        // [main-thread]
        bool (CLAP_ABI* register_fd) (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
        bool (CLAP_ABI* modify_fd) (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
        bool (CLAP_ABI* unregister_fd) (const clap_host_t* host, int fd);
    } clap_host_posix_fd_support_t;

#ifdef __cplusplus
}
#endif
#endif

#if __has_include(<clap/ext/render.h>)
#include <clap/ext/render.h>
#else
static CLAP_CONSTEXPR const char CLAP_EXT_RENDER[] = "clap.render";

#ifdef __cplusplus
extern "C"
{
#endif

    enum
    {
        CLAP_RENDER_REALTIME = 0,
        CLAP_RENDER_OFFLINE = 1,
    };
    typedef int32_t clap_plugin_render_mode;

    typedef struct clap_plugin_render
    {
        // [main-thread]
        bool (CLAP_ABI* has_hard_realtime_requirement) (const clap_plugin_t* plugin);
        // [main-thread]
        bool (CLAP_ABI* set) (const clap_plugin_t* plugin, clap_plugin_render_mode mode);
    } clap_plugin_render_t;

#ifdef __cplusplus
}
#endif
#endif

#if __has_include(<clap/ext/audio-ports-config.h>)
#include <clap/ext/audio-ports-config.h>
#else
static CLAP_CONSTEXPR const char CLAP_EXT_AUDIO_PORTS_CONFIG[] = "clap.audio-ports-config";

#ifdef __cplusplus
extern "C"
{
#endif

    typedef struct clap_audio_ports_config
    {
        clap_id id;
        char name[CLAP_NAME_SIZE];
        uint32_t input_port_count;
        uint32_t output_port_count;
        bool has_main_input;
        uint32_t main_input_channel_count;
        const char* main_input_port_type;
        bool has_main_output;
        uint32_t main_output_channel_count;
        const char* main_output_port_type;
    } clap_audio_ports_config_t;

    typedef struct clap_plugin_audio_ports_config
    {
        // [main-thread]
        uint32_t (CLAP_ABI* count) (const clap_plugin_t* plugin);
        // [main-thread]
        bool (CLAP_ABI* get) (const clap_plugin_t* plugin, uint32_t index, clap_audio_ports_config_t* config);
        // [main-thread,plugin-deactivated]
        bool (CLAP_ABI* select) (const clap_plugin_t* plugin, clap_id config_id);
    } clap_plugin_audio_ports_config_t;

    typedef struct clap_host_audio_ports_config
    {
        // [main-thread]
        void (CLAP_ABI* rescan) (const clap_host_t* host);
    } clap_host_audio_ports_config_t;

#ifdef __cplusplus
}
#endif
#endif
