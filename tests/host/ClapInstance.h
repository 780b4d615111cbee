#pragma once

// One BRIMEL.clap instance under our CLAP test host, beside the VST3 instances of the host tests.

#include "ClapHost.h"
#include "helpers/HostedPlugin.h"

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
} // namespace brimel::test
