#pragma once

#include <juce_core/juce_core.h>

namespace halvik::online
{

/** The exact text an update notice's signature covers: the notice without its "sig" member,
    written on one line with non-ASCII characters as UTF-8, so the publishing side can reproduce it. */
juce::String canonicalJson (const juce::var& notice);

/** One JSON value written by the same rules as canonicalJson (objects keep every member). */
juce::String canonicalJsonValue (const juce::var& value);

} // namespace halvik::online
