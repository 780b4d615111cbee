#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <unistd.h>

namespace testing_helpers
{

/** A fresh folder under the temporary folder, named by process and a random number so that test
    processes running side by side never pick the same one (a "first free name" search races). */
inline juce::File uniqueTempFolder (const juce::String& prefix)
{
    const auto tmp = juce::File::getSpecialLocation (juce::File::tempDirectory);

    for (;;)
    {
        const auto folder = tmp.getChildFile (prefix + juce::String ((int) getpid()) + "-"
                                              + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        if (folder.exists())
            continue;

        // Only a name taken meanwhile is worth another try; a full disk or an unwritable
        // temporary folder fails the test with the reason instead of trying for ever.
        const auto made = folder.createDirectory();
        if (made.wasOk())
            return folder;
        if (folder.exists())
            continue;

        ADD_FAILURE() << "the temporary folder " << folder.getFullPathName() << " could not be made: "
                      << made.getErrorMessage();
        return folder;
    }
}

} // namespace testing_helpers
