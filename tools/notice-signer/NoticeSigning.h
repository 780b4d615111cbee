#pragma once

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

#include <optional>

namespace halvik::online::signing
{

/** The publishing side of update notices: reads an RSA private key from an OpenSSL PEM file
    and writes a notice with its "sig" member, exactly as the plug-in verifies it. */

struct KeyPair
{
    juce::RSAKey publicKey;  // e, n
    juce::RSAKey privateKey; // d, n
};

/** Reads "BEGIN PRIVATE KEY" (PKCS#8) or "BEGIN RSA PRIVATE KEY" (PKCS#1) text. */
std::optional<KeyPair> readPrivateKeyPem (const juce::String& pem);

/** The public key of a "BEGIN PUBLIC KEY" text (SubjectPublicKeyInfo), as e and n. */
std::optional<juce::RSAKey> readPublicKeyPem (const juce::String& pem);

/** The signature of a notice's canonical text, as lower-case hexadecimal digits. */
juce::String signatureFor (const juce::var& notice, const juce::RSAKey& privateKey);

/** The notice text with its "sig" member set (in place of an earlier one, else last);
    empty when the text is not a JSON object or the result does not verify with keys.publicKey. */
juce::String signNotice (const juce::String& noticeText, const KeyPair& keys);

} // namespace halvik::online::signing
