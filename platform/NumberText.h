#pragma once

#include <juce_core/juce_core.h>

namespace keldor
{

/** The number a text stands for, as the framework reads it, but safe from the framework's int
    exponent, which wraps on a long one ("1e4294967297" would read as 10): an exponent of more than
    six significant digits means infinity or zero, as six nines do, so it is read as six nines. */
double numberFromText (const juce::String& text);

/** Whether the text's exponent has more than six significant digits: the framework's own reading
    of such a text overflows, so it must never see it. */
bool hasOverlongExponent (const juce::String& text);

/** The number a stored value stands for: a text read with numberFromText, anything else converted
    by the framework. Every reader of numbers from files and host states goes through this. */
double numberFromVar (const juce::var& value);

} // namespace keldor
