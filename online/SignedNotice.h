#pragma once

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

namespace halvik::online
{

/** Reading the maker's signed update notice: the signature over its canonical text, the digest
    the signature covers, and the dotted-version order that decides whether a notice is newer. */

/** The parsed notice when text is a JSON object whose signature verifies with key; void otherwise. */
juce::var parseVerified (const juce::String& text, const juce::RSAKey& key);

/** True when the notice's "sig", with the public key applied, equals the digest of its canonical text. */
bool verifySignature (const juce::var& notice, const juce::RSAKey& key);

/** SHA-256 of the text's UTF-8 bytes, read with the digest's first byte least significant. */
juce::BigInteger digestValue (const juce::String& text);

/** -1, 0 or +1 as version a is older than, equal to or newer than version b. */
int compareVersions (const juce::String& a, const juce::String& b);

/** The maker's public key for update notices, built into the module. */
juce::RSAKey loadPublicKey();

} // namespace halvik::online
