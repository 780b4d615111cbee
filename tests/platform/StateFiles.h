#pragma once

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
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write ("VC2!", 4);
    out.writeInt ((int) xml.getNumBytesAsUTF8());
    out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    out.writeByte (0);
    out.flush();
    return block;
}

} // namespace state_files
