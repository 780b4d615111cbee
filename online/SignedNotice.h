#pragma once

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

namespace halvik::online
{

/** Reading the maker's signed update notice: the signature over its canonical text, the digest
    the signature covers, and the dotted-version order that decides whether a notice is newer. */

/** The longest notice text that is read at all (a notice is a few hundred bytes). */
inline constexpr int maxNoticeBytes = 64 * 1024;

/** The deepest nesting of arrays and objects read in a notice (a notice itself uses two levels). */
inline constexpr int maxNoticeDepth = 16;

/** The parsed notice when text is a JSON object whose signature verifies with key; void otherwise.
    Text longer than maxNoticeBytes, nested deeper than maxNoticeDepth, or holding a number too
    long for the framework's reader is refused by one cheap pass before it is parsed. */
juce::var parseVerified (const juce::String& text, const juce::RSAKey& key);

/** True when the notice's "sig", with the public key applied, equals the digest of its canonical text.
    A signature with more digits than the key's modulus, or not below it, is refused before any
    arithmetic: no signature the key made can look like that. */
bool verifySignature (const juce::var& notice, const juce::RSAKey& key);

/** SHA-256 of the text's UTF-8 bytes, read with the digest's first byte least significant. */
juce::BigInteger digestValue (const juce::String& text);

/** -1, 0 or +1 as version a is older than, equal to or newer than version b. */
int compareVersions (const juce::String& a, const juce::String& b);

/** The maker's public key for update notices, built into the module. */
juce::RSAKey loadPublicKey();

} // namespace halvik::online
