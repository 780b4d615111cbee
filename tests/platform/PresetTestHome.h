#pragma once

#include "platform/Settings.h"
#include "helpers/ResultAssertions.h"
#include "helpers/UniqueTempFolder.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>

namespace testing_helpers
{

/** Gives one test a fresh home of its own: $HOME (and so the Documents folder), $XDG_CONFIG_HOME
    (the settings file) and $XDG_DATA_HOME (the Trash), so tests running side by side share nothing. */
struct PresetTestHome
{
    PresetTestHome()
        : root (uniqueTempFolder ("brimel-presets-"))
    {
        EXPECT_TRUE (brimel::test::succeeded (home().createDirectory())) << "the test's home folder";
        halvik::settings::release();
        setVariable ("HOME", home());
        setVariable ("XDG_CONFIG_HOME", home().getChildFile (".config"));
        setVariable ("XDG_DATA_HOME", home().getChildFile (".local/share"));
    }

    ~PresetTestHome()
    {
        halvik::settings::release();

        for (const auto& [name, value] : saved)
        {
            if (value.has_value())
                setenv (name.c_str(), value->c_str(), 1);
            else
                unsetenv (name.c_str());
        }

        root.deleteRecursively();
    }

    juce::File home() const { return root.getChildFile ("home"); }

    /** A folder beside the home folder, where no library operation should ever reach. */
    juce::File outside() const { return root.getChildFile ("outside"); }

    void setVariable (const std::string& name, const juce::File& value)
    {
        if (saved.find (name) == saved.end())
        {
            const char* old = std::getenv (name.c_str());
            saved[name] = old != nullptr ? std::optional<std::string> (old) : std::nullopt;
        }

        setenv (name.c_str(), value.getFullPathName().toRawUTF8(), 1);
    }

    juce::File root;
    std::map<std::string, std::optional<std::string>> saved;
};

} // namespace testing_helpers
