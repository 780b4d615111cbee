// The module's entry point: one plug-in, created only for its own identifier.

#include "wrappers/clap/ClapPlugin.h"

#include <cstring>

namespace brimel::clap
{

namespace
{
    const char* features[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_COMPRESSOR,
                              CLAP_PLUGIN_FEATURE_STEREO, nullptr};

    const clap_plugin_descriptor_t descriptor{
        CLAP_VERSION_INIT,
        BRIMEL_CLAP_ID,
        BRIMEL_CLAP_NAME,
        BRIMEL_CLAP_VENDOR,
        BRIMEL_CLAP_URL,
        "",
        "",
        BRIMEL_CLAP_VERSION,
        "Optical levelling compressor",
        features,
    };

    const clap_plugin_factory_t factory{
        [] (const clap_plugin_factory_t*) -> uint32_t { return 1; },
        [] (const clap_plugin_factory_t*, uint32_t index) -> const clap_plugin_descriptor_t*
        { return index == 0 ? &descriptor : nullptr; },
        [] (const clap_plugin_factory_t*, const clap_host_t* host, const char* pluginId) -> const clap_plugin_t*
        {
            if (host == nullptr || pluginId == nullptr || std::strcmp (pluginId, descriptor.id) != 0 ||
                !clap_version_is_compatible (host->clap_version))
                return nullptr;

            return (new ClapPlugin (descriptor, *host))->clapPlugin();
        },
    };
} // namespace

} // namespace brimel::clap

// Declared with default visibility by the CLAP headers: the module's one exported symbol.
extern "C"
{

    const clap_plugin_entry_t clap_entry{
        CLAP_VERSION_INIT,
        [] (const char*) { return true; },
        [] {},
        [] (const char* factoryId) -> const void*
        {
            return factoryId != nullptr && std::strcmp (factoryId, CLAP_PLUGIN_FACTORY_ID) == 0 ? &brimel::clap::factory
                                                                                                : nullptr;
        },
    };
}
