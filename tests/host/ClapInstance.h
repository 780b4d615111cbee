#pragma once

// One BRIMEL.clap instance under our CLAP test host, beside the VST3 instances of the host tests.

#include "ClapHost.h"
#include "helpers/HostedPlugin.h"
#include "helpers/NativeHostWindow.h"

#include <memory>

namespace brimel::test
{
struct ClapInstance
{
    clap::ClapModule module{BRIMEL_CLAP_PATH};
    std::unique_ptr<clap::HostedClap> hosted;

    ClapInstance()
    {
        if (module.isLoaded())
        {
            hosted = std::make_unique<clap::HostedClap> (module, clap::brimelPluginId);
            if (!hosted->init())
                hosted.reset();
        }
    }

    /** Sets one of our parameters (by our identifier) to a normalised value through flush. */
    void set (const char* id, double normalised)
    {
        for (auto& info : hosted->parameterInfos())
            if (info.id == (clap_id) parameterNumberFor (id))
            {
                clap::EventList events;
                events.addParamValue (0, info.id, clap::plainValue (info, normalised));
                hosted->flush (events);
            }
    }
};

/** The editor made at scale 1, embedded in the host's own window and shown, as a host does it. */
inline bool showEmbedded (clap::HostedClap& hosted, const NativeHostWindow& parent)
{
    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent.id();
    return hosted.gui->create (hosted.plugin, CLAP_WINDOW_API_X11, false) && hosted.gui->set_scale (hosted.plugin, 1.0)
           && hosted.gui->set_parent (hosted.plugin, &window) && hosted.gui->show (hosted.plugin);
}
} // namespace brimel::test
