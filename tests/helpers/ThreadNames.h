#pragma once

#include <juce_core/juce_core.h>

namespace testing_helpers
{

/** How many threads of this process carry the given name (as the system shows it, at most 15
    characters): a thread that outlives the object that should have ended it is still counted. */
inline int threadsNamed (const juce::String& name)
{
    int count = 0;

    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trimEnd() == name)
            ++count;

    return count;
}

} // namespace testing_helpers
