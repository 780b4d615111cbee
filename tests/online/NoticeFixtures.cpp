#include "NoticeFixtures.h"

#include "LoopbackServer.h"

const halvik::online::signing::KeyPair& testKeys()
{
    static const auto keys = *halvik::online::signing::readPrivateKeyPem (
        onlineTestKeys().getChildFile ("test-private.pem").loadFileAsString());
    return keys;
}

juce::String signedWithTestKey (const juce::String& noticeText)
{
    return halvik::online::signing::signNotice (noticeText, testKeys());
}

juce::String noticeOffering (const juce::String& latest, bool critical)
{
    return signedWithTestKey (
        R"({"product": "BRIMEL", "latest": ")" + latest + R"(", "released": "2026-11-30", "critical": )" +
        (critical ? "true" : "false") +
        R"(, "download": {"win": "https://example.com/brimel.exe", "linux": "https://example.com/brimel.tar.xz"},)" +
        R"( "notes": ["Faster meters", "Fixed the drawer"]})");
}
