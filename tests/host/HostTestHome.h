#pragma once

// A home folder of a test program's own, so that the user presets its hosted editors save are the
// only ones there. The settings file of the tests' home comes along: it points update checks at a
// closed local port. Made before the first module loads: the modules read the folder once.

#include "helpers/UniqueTempFolder.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace brimel::test
{
struct HostTestHome
{
    static juce::File& folder()
    {
        static juce::File home;
        return home;
    }

    static void create (const juce::String& prefix)
    {
        const juce::File original (juce::String (std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : ""));
        const auto settings = original.getChildFile (".config/Halvik DSP/BRIMEL/settings.xml");
        folder() = testing_helpers::uniqueTempFolder (prefix);
        const auto copy = folder().getChildFile (".config/Halvik DSP/BRIMEL/settings.xml");
        copy.getParentDirectory().createDirectory();
        if (settings.existsAsFile())
            settings.copyFileTo (copy);
        else
            copy.replaceWithText (
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE "
                "name=\"updateUrl\" val=\"http://127.0.0.1:9/updates/brimel.json\"/>\n</PROPERTIES>\n");
        setenv ("HOME", folder().getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", folder().getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_DATA_HOME", folder().getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
    }

    static void remove() { folder().deleteRecursively(); }

    static juce::File presetsFolder() { return folder().getChildFile ("Documents/Halvik DSP/BRIMEL/Presets"); }

    /** Every file in the home, for a failure message. */
    static std::string files()
    {
        juce::StringArray names;
        for (const auto& file : folder().findChildFiles (juce::File::findFiles, true))
            names.add (file.getRelativePathFrom (folder()));
        return names.joinIntoString (", ").toStdString();
    }
};
} // namespace brimel::test
