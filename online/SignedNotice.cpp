#include "online/SignedNotice.h"

#include "online/CanonicalJson.h"

namespace halvik::online
{
namespace
{
    // The framework's JSON reader gathers an integer's digits in 64 bits and an exponent's in an
    // int, neither checked for overflow: longer runs of digits are refused before it sees them.
    constexpr int maxNumberDigits = 18;
    constexpr int maxExponentDigits = 9;

    bool isExponentMark (juce::juce_wchar c)
    {
        return c == 'e' || c == 'E';
    }

    /** One pass over the text with the reader's own rules for quoted text ('"' and '\'', with
        backslash escapes): false when arrays and objects nest deeper than a notice may, or a
        number has more digits than the reader can hold. The reader recurses once per level of
        nesting, so deep text must never reach it (65,536 '[' overflow a thread's stack). */
    bool withinReaderLimits (const juce::String& text)
    {
        int depth = 0;
        int digits = 0, digitLimit = maxNumberDigits;
        juce::juce_wchar quote = 0, previous = 0, beforePrevious = 0;

        for (auto p = text.getCharPointer(); !p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            if (quote != 0)
            {
                if (c == '\\' && !p.isEmpty())
                    ++p;
                else if (c == quote)
                    quote = 0;

                continue;
            }

            if (c >= '0' && c <= '9')
            {
                if (digits == 0)
                    digitLimit = isExponentMark (previous) ||
                                         ((previous == '+' || previous == '-') && isExponentMark (beforePrevious))
                                     ? maxExponentDigits
                                     : maxNumberDigits;

                if (++digits > digitLimit)
                    return false;

                continue;
            }

            digits = 0;
            beforePrevious = previous;
            previous = c;

            if (c == '"' || c == '\'')
                quote = c;
            else if ((c == '[' || c == '{') && ++depth > maxNoticeDepth)
                return false;
            else if (c == ']' || c == '}')
                --depth;
        }

        return true;
    }

    /** The framework keeps a key's parts to itself; a copy of the key may show its modulus. */
    struct KeyModulus : private juce::RSAKey
    {
        explicit KeyModulus (const juce::RSAKey& key)
            : juce::RSAKey (key)
        {
        }

        const juce::BigInteger& value() const { return part2; }
    };

    /** Hexadecimal digits of the signature text after its leading zeros, counted as the
        framework's reader counts them (every other character is skipped). */
    int significantHexDigits (const juce::String& signature)
    {
        int count = 0;

        for (auto p = signature.getCharPointer(); !p.isEmpty();)
        {
            const auto digit = juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance());

            if (digit > 0 || (digit == 0 && count > 0))
                ++count;
        }

        return count;
    }
} // namespace

juce::var parseVerified (const juce::String& text, const juce::RSAKey& key)
{
    if (text.getNumBytesAsUTF8() > static_cast<size_t> (maxNoticeBytes) || !withinReaderLimits (text))
        return {};

    auto parsed = juce::JSON::parse (text);

    if (parsed.getDynamicObject() == nullptr || !verifySignature (parsed, key))
        return {};

    return parsed;
}

bool verifySignature (const juce::var& notice, const juce::RSAKey& key)
{
    auto* object = notice.getDynamicObject();

    if (object == nullptr || !key.isValid())
        return false;

    const auto signature = object->getProperty ("sig").toString();

    if (signature.isEmpty())
        return false;

    // The key works on the value one modulus-sized digit at a time, so an oversized signature
    // would cost time in proportion to its length (minutes for a long one). A true signature is
    // below the modulus: anything else is refused before the arithmetic, and before reading the
    // text as a number, which costs time in proportion to the square of its length.
    const KeyModulus modulus (key);
    const auto modulusHexDigits = (modulus.value().getHighestBit() + 4) / 4;

    if (significantHexDigits (signature) > modulusHexDigits)
        return false;

    juce::BigInteger value;
    value.parseString (signature, 16);

    // A zero or negative value never matches a digest; the framework would also assert on it.
    if (value <= 0 || value >= modulus.value() || !key.applyToValue (value))
        return false;

    return value == digestValue (canonicalJson (notice));
}

juce::BigInteger digestValue (const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    const juce::SHA256 digest (utf8.getAddress(), utf8.sizeInBytes() - 1);

    juce::BigInteger value;
    value.loadFromMemoryBlock (digest.getRawData());
    return value;
}

int compareVersions (const juce::String& a, const juce::String& b)
{
    const auto parts = [] (const juce::String& version)
    {
        juce::StringArray tokens;
        tokens.addTokens (version.trim(), ".", "");
        return tokens;
    };

    const auto left = parts (a);
    const auto right = parts (b);

    for (int i = 0; i < juce::jmax (left.size(), right.size()); ++i)
    {
        const auto l = left[i].getIntValue();
        const auto r = right[i].getIntValue();

        if (l != r)
            return l < r ? -1 : 1;
    }

    return 0;
}

} // namespace halvik::online
