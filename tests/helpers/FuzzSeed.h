#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace brimel::test
{

/** The seed of a fuzz run: `fixed` unless BRIMEL_FUZZ_SEED names another, so that the suite gives
    the same answer on every machine; BRIMEL_FUZZ_SEED=clock draws one from the clock (print it, so
    that a failure can be repeated). */
inline juce::int64 fuzzSeed (juce::int64 fixed)
{
    const char* text = std::getenv ("BRIMEL_FUZZ_SEED");
    if (text == nullptr || *text == 0)
        return fixed;
    return juce::String (text) == "clock" ? juce::Time::currentTimeMillis() : juce::String (text).getLargeIntValue();
}

} // namespace brimel::test
