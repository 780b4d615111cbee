#include "online/SignedNotice.h"

#include "online/CanonicalJson.h"

namespace halvik::online
{

juce::var parseVerified (const juce::String& text, const juce::RSAKey& key)
{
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

    juce::BigInteger value;
    value.parseString (signature, 16);

    // A zero or negative value never matches a digest; the framework would also assert on it.
    if (value <= 0 || !key.applyToValue (value))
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
