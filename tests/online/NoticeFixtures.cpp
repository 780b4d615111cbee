/*
 * Builds signed notice texts for the tests from the committed test key pair. testKeys() reads and
 * parses the private-key PEM once. signedWithTestKey() keeps a cache of signed texts shared by all
 * callers.
 */
#include "NoticeFixtures.h"

#include "LoopbackServer.h"

#include <map>
#include <mutex>

const halvik::online::signing::KeyPair& testKeys()
{
    // The optional is dereferenced without a check, so the file must hold a readable private key.
    static const auto keys = *halvik::online::signing::readPrivateKeyPem (
        onlineTestKeys().getChildFile ("test-private.pem").loadFileAsString());
    return keys;
}

juce::String signedWithTestKey (const juce::String& noticeText)
{
    // Signing is a private-key exponentiation, slow under the sanitizers: sign each text once.
    static std::mutex mutex;
    static std::map<juce::String, juce::String> signedTexts;
    // The lock is held while signing, so two threads asking for the same new text sign it only
    // once.
    const std::lock_guard<std::mutex> lock (mutex);

    // try_emplace adds an empty entry only for a text not seen before; `added` tells whether it
    // still has to be signed.
    auto [entry, added] = signedTexts.try_emplace (noticeText);

    if (added)
        entry->second = halvik::online::signing::signNotice (noticeText, testKeys());

    return entry->second;
}

juce::String noticeOffering (const juce::String& latest, bool critical)
{
    return signedWithTestKey (
        R"({"product": "BRIMEL", "latest": ")" + latest + R"(", "released": "2026-11-30", "critical": )" +
        (critical ? "true" : "false") +
        R"(, "download": {"win": "https://example.com/brimel.exe", "linux": "https://example.com/brimel.tar.xz"},)" +
        R"( "notes": ["Faster meters", "Fixed the drawer"]})");
}

juce::String noticeWithHugeSignature()
{
    const auto notice = noticeOffering ("1.1.0");
    const auto sig = juce::JSON::parse (notice).getProperty ("sig", {}).toString();
    // replace() swaps every occurrence of the signature text, so the notice's other content stays
    // unchanged.
    return notice.replace (sig, juce::String::repeatedString ("f", 65000));
}
