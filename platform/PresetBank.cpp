/*
 * Converts preset banks to the text a host state stores and back; any unknown value or text
 * becomes factory.
 */
#include "platform/PresetBank.h"

namespace keldor
{

juce::String bankText (int bank)
{
    switch (bank)
    {
        case user:
            return "user";
        case file:
            return "file";
        default:
            return "factory";
    }
}

int bankFromText (const juce::String& text)
{
    if (text == "user")
        return user;

    if (text == "file")
        return file;

    // The match is case-sensitive, so "User" or an empty text also gives factory.
    return factory;
}

} // namespace keldor
