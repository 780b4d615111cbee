#pragma once

// Readable failure messages for the framework's text types.

#include <juce_core/juce_core.h>

#include <ostream>

namespace juce
{
inline void PrintTo (const String& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo (const StringArray& texts, std::ostream* os)
{
    *os << "{\"" << texts.joinIntoString ("\", \"").toStdString() << "\"}";
}
} // namespace juce
