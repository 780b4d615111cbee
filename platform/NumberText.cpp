/*
 * Reads numbers from text while keeping an exponent with too many significant digits away from the
 * framework's parser: the framework only reads such a text after its exponent has been replaced by
 * six nines. A var that is not a string goes straight to the framework's conversion.
 */
#include "platform/NumberText.h"

namespace keldor
{

namespace
{
    /** Where an exponent's significant digits start and end in the text; both 0 without an exponent. */
    juce::Range<int> exponentDigits (const juce::String& text)
    {
        const auto e = text.indexOfAnyOf ("eE");

        if (e < 0)
            return {};

        auto digitsStart = e + 1;

        if (text[digitsStart] == '+' || text[digitsStart] == '-')
            ++digitsStart;

        // Leading zeros are not significant, so "1e0000005" has one exponent digit.
        while (text[digitsStart] == '0')
            ++digitsStart;

        auto digitsEnd = digitsStart;

        while (juce::CharacterFunctions::isDigit (text[digitsEnd]))
            ++digitsEnd;

        return {digitsStart, digitsEnd};
    }
} // namespace

bool hasOverlongExponent (const juce::String& text)
{
    return exponentDigits (text).getLength() > 6;
}

double numberFromText (const juce::String& text)
{
    if (!hasOverlongExponent (text))
        return text.getDoubleValue();

    const auto digits = exponentDigits (text);
    // Keeps the text around the digits, so "2e-1234567" is read as "2e-999999".
    return (text.substring (0, digits.getStart()) + "999999" + text.substring (digits.getEnd())).getDoubleValue();
}

double numberFromVar (const juce::var& value)
{
    return value.isString() ? numberFromText (value.toString()) : static_cast<double> (value);
}

} // namespace keldor
