#pragma once

#include "tests/helpers/WorstCaseXml.h"

#include <juce_core/juce_core.h>

namespace state_files
{

/** The checked-in golden host states (see states/make_states.py). */
inline juce::MemoryBlock read (const char* name)
{
    juce::MemoryBlock block;
    juce::File (BRIMEL_STATE_DIR).getChildFile (name).loadFileAsData (block);
    return block;
}

/** The XML text inside an envelope, for readable failure messages. */
inline juce::String xmlOf (const juce::MemoryBlock& block)
{
    return block.getSize() > 9
               ? juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9)
               : juce::String();
}

/** An envelope around any text, the way hosts store our state. */
inline juce::MemoryBlock envelope (const juce::String& xml)
{
    return testing_helpers::stateEnvelope (xml);
}

} // namespace state_files
