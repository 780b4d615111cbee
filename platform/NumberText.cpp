#include "platform/NumberText.h"

namespace keldor
{

double numberFromText (const juce::String& text)
{
    const auto e = text.indexOfAnyOf ("eE");

    if (e < 0)
        return text.getDoubleValue();

    auto digitsStart = e + 1;

    if (text[digitsStart] == '+' || text[digitsStart] == '-')
        ++digitsStart;

    auto significantStart = digitsStart;

    while (text[significantStart] == '0')
        ++significantStart;

    auto digitsEnd = significantStart;

    while (juce::CharacterFunctions::isDigit (text[digitsEnd]))
        ++digitsEnd;

    if (digitsEnd - significantStart <= 6)
        return text.getDoubleValue();

    return (text.substring (0, digitsStart) + "999999" + text.substring (digitsEnd)).getDoubleValue();
}

double numberFromVar (const juce::var& value)
{
    return value.isString() ? numberFromText (value.toString()) : static_cast<double> (value);
}

} // namespace keldor
