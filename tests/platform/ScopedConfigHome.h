#pragma once

#include "platform/Settings.h"
#include "helpers/UniqueTempFolder.h"

#include <cstdlib>

namespace testing_helpers
{

/** Points $XDG_CONFIG_HOME at a fresh temporary folder for one test, with the shared settings
    object released before and after, so tests running side by side never share files. */
struct ScopedConfigHome
{
    ScopedConfigHome()
        : folder (uniqueTempFolder ("brimel-config-"))
    {
        const char* old = std::getenv ("XDG_CONFIG_HOME");
        hadOld = old != nullptr;
        if (hadOld)
            oldValue = old;

        halvik::settings::release();
        setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedConfigHome()
    {
        halvik::settings::release();
        if (hadOld)
            setenv ("XDG_CONFIG_HOME", oldValue.toRawUTF8(), 1);
        else
            unsetenv ("XDG_CONFIG_HOME");
        folder.deleteRecursively();
    }

    juce::File folder;
    bool hadOld = false;
    juce::String oldValue;
};

} // namespace testing_helpers
