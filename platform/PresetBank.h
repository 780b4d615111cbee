#pragma once

#include <juce_core/juce_core.h>

namespace keldor
{

/** Where a preset comes from: the built-in bank, the user's preset folder, or a preset file
    opened from anywhere else. Stored as an int in identities, slots and the host state. */
enum PresetBank : int
{
    factory = 0,
    user = 1,
    file = 2
};

/** "user", "file", or "factory" for every other value. */
juce::String bankText (int bank);

/** Exactly "user" or "file" (case-sensitive) give their bank; every other text gives factory. */
int bankFromText (const juce::String& text);

} // namespace keldor
