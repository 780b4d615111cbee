#pragma once

// Lookup of the compiled-in files by their file name, over the two generated accessors
// BinaryData (interface resources) and FontData (the Barlow faces).

#include <juce_core/juce_core.h>

namespace halvik
{
/** The data of the interface resource whose file name equals `fileName` exactly, or null. */
const char* findBinaryResource (const juce::String& fileName, int& size);

/** The data of the font file whose file name equals `fileName` exactly, or null. */
const char* findFontResource (const juce::String& fileName, int& size);
} // namespace halvik
