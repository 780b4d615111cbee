#pragma once

// A folder of its own for each benchmark row, so that no row reads what another left behind.

#include <juce_core/juce_core.h>

namespace bench
{
/** A new folder of its own under the temporary folder. */
inline juce::File freshFolder (const juce::String& prefix)
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile (prefix + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()))
                      .getNonexistentSibling();
    folder.createDirectory();
    return folder;
}
} // namespace bench
