#include "tools/notice-signer/NoticeSigning.h"

#include "online/CanonicalJson.h"
#include "online/SignedNotice.h"

namespace halvik::online::signing
{
namespace
{
    // A minimal reader of the DER structures that hold RSA keys: only what these keys use.
    struct DerReader
    {
        const juce::uint8* data;
        size_t size;
        size_t pos = 0;

        bool atEnd() const { return pos >= size; }

        // Reads one element's tag and content; false on malformed input.
        bool next (int& tag, DerReader& content)
        {
            if (pos + 2 > size)
                return false;

            tag = data[pos++];
            size_t length = data[pos++];

            if ((length & 0x80) != 0)
            {
                const auto lengthBytes = length & 0x7f;

                if (lengthBytes == 0 || lengthBytes > 4 || pos + lengthBytes > size)
                    return false;

                length = 0;

                for (size_t i = 0; i < lengthBytes; ++i)
                    length = (length << 8) | data[pos++];
            }

            if (length > size - pos)
                return false;

            content = DerReader{data + pos, length};
            pos += length;
            return true;
        }

        bool expect (int wantedTag, DerReader& content)
        {
            int tag = 0;
            return next (tag, content) && tag == wantedTag;
        }

        bool integer (juce::BigInteger& value)
        {
            DerReader content{nullptr, 0};

            if (!expect (0x02, content))
                return false;

            // Big-endian bytes; the framework loads little-endian.
            juce::MemoryBlock littleEndian (content.size);

            for (size_t i = 0; i < content.size; ++i)
                littleEndian[i] = static_cast<char> (content.data[content.size - 1 - i]);

            value.loadFromMemoryBlock (littleEndian);
            return true;
        }
    };

    constexpr int sequenceTag = 0x30;
    constexpr int octetStringTag = 0x04;
    constexpr int bitStringTag = 0x03;

    juce::MemoryBlock pemBody (const juce::String& pem, const juce::String& label)
    {
        const auto begin = "-----BEGIN " + label + "-----";
        const auto end = "-----END " + label + "-----";

        if (!pem.contains (begin) || !pem.contains (end))
            return {};

        const auto base64 = pem.fromFirstOccurrenceOf (begin, false, false)
                                .upToFirstOccurrenceOf (end, false, false)
                                .removeCharacters (" \t\r\n");

        juce::MemoryOutputStream out;

        if (!juce::Base64::convertFromBase64 (out, base64))
            return {};

        return out.getMemoryBlock();
    }

    std::optional<KeyPair> readRsaPrivateKey (DerReader der)
    {
        DerReader key{nullptr, 0};

        if (!der.expect (sequenceTag, key))
            return std::nullopt;

        juce::BigInteger version, n, e, d;

        if (!key.integer (version) || !key.integer (n) || !key.integer (e) || !key.integer (d))
            return std::nullopt;

        if (n <= 0 || e <= 0 || d <= 0)
            return std::nullopt;

        KeyPair pair;
        pair.publicKey = juce::RSAKey (e.toString (16) + "," + n.toString (16));
        pair.privateKey = juce::RSAKey (d.toString (16) + "," + n.toString (16));
        return pair;
    }
} // namespace

std::optional<KeyPair> readPrivateKeyPem (const juce::String& pem)
{
    if (auto pkcs1 = pemBody (pem, "RSA PRIVATE KEY"); !pkcs1.isEmpty())
        return readRsaPrivateKey ({static_cast<const juce::uint8*> (pkcs1.getData()), pkcs1.getSize()});

    auto pkcs8 = pemBody (pem, "PRIVATE KEY");

    if (pkcs8.isEmpty())
        return std::nullopt;

    DerReader der{static_cast<const juce::uint8*> (pkcs8.getData()), pkcs8.getSize()};
    DerReader info{nullptr, 0}, algorithm{nullptr, 0}, octets{nullptr, 0};
    juce::BigInteger version;

    if (!der.expect (sequenceTag, info) || !info.integer (version) || !info.expect (sequenceTag, algorithm) ||
        !info.expect (octetStringTag, octets))
        return std::nullopt;

    return readRsaPrivateKey (octets);
}

std::optional<juce::RSAKey> readPublicKeyPem (const juce::String& pem)
{
    auto body = pemBody (pem, "PUBLIC KEY");

    if (body.isEmpty())
        return std::nullopt;

    DerReader der{static_cast<const juce::uint8*> (body.getData()), body.getSize()};
    DerReader info{nullptr, 0}, algorithm{nullptr, 0}, bits{nullptr, 0}, key{nullptr, 0};

    if (!der.expect (sequenceTag, info) || !info.expect (sequenceTag, algorithm) || !info.expect (bitStringTag, bits) ||
        bits.size < 1)
        return std::nullopt;

    // The bit string starts with its count of unused bits (0 for a key).
    DerReader keyDer{bits.data + 1, bits.size - 1};
    juce::BigInteger n, e;

    if (!keyDer.expect (sequenceTag, key) || !key.integer (n) || !key.integer (e) || n <= 0 || e <= 0)
        return std::nullopt;

    return juce::RSAKey (e.toString (16) + "," + n.toString (16));
}

juce::String signatureFor (const juce::var& notice, const juce::RSAKey& privateKey)
{
    auto value = digestValue (canonicalJson (notice));

    if (!privateKey.isValid() || !privateKey.applyToValue (value))
        return {};

    return value.toString (16);
}

juce::String signNotice (const juce::String& noticeText, const KeyPair& keys)
{
    auto notice = juce::JSON::parse (noticeText);
    auto* object = notice.getDynamicObject();

    if (object == nullptr)
        return {};

    const auto signature = signatureFor (notice, keys.privateKey);

    if (signature.isEmpty())
        return {};

    object->setProperty ("sig", signature);
    const auto signedText = canonicalJsonValue (notice);

    // What the plug-in will see after parsing must verify, or nothing is published.
    if (parseVerified (signedText, keys.publicKey).isVoid())
        return {};

    return signedText;
}

} // namespace halvik::online::signing
