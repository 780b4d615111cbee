/*
 * Checks the signed-notice code from the canonical text up to the whole product. It covers
 * canonical JSON writing, compared with fixed results and with Python's json module; the digest
 * and signature of a worked example; and parseVerified() on tampered text, lenient signature text
 * and hostile input. It also checks version ordering, the product's public key and the signer
 * tool. replaced() edits a signed text without signing it again, so any edit that changes the
 * canonical text must stop verification.
 */
#include "LoopbackServer.h"
#include "NoticeFixtures.h"

#include "online/CanonicalJson.h"
#include "online/SignedNotice.h"

#include <gtest/gtest.h>

using namespace halvik::online;

namespace
{
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

juce::var parse (const juce::String& text)
{
    return juce::JSON::parse (text);
}

// Re-signs nothing: rewrites a signed notice's text, keeping its "sig".
juce::String replaced (const juce::String& text, const juce::String& from, const juce::String& to)
{
    // If `from` were missing, replace() would return the text unchanged; a case expected to fail
    // would then verify, and one expected to pass would pass for no reason, so the check is
    // reported.
    EXPECT_TRUE (text.contains (from)) << from;
    return text.replace (from, to);
}

juce::String sigOf (const juce::String& signedText)
{
    return parse (signedText).getProperty ("sig", {}).toString();
}
} // namespace

TEST (CanonicalJson, WorkedExampleLeavesOutSigAndKeepsOrder)
{
    const auto notice = parse (R"({"product":"BRIMEL","latest":"1.1.0","notes":["Faster meters"],"sig":"00"})");
    // The canonical form uses ": " and ", " as separators, keeps the members in their source order
    // and leaves out the top-level "sig".
    EXPECT_EQ (canonicalJson (notice), R"({"product": "BRIMEL", "latest": "1.1.0", "notes": ["Faster meters"]})");
}

TEST (CanonicalJson, WritesEveryValueKindByTheRules)
{
    struct Case
    {
        const char* json;
        const char* canonical;
    };

    // The cases show the rules: integers stay integers, even past 32 bits; doubles keep a ".0" and
    // are written to 15 significant digits (0.333333333333333333 becomes 0.333333333333333); a
    // "sig" inside a nested object is kept.
    const Case cases[] = {
        {R"({})", R"({})"},
        {R"({"a": [], "b": {}, "c": null})", R"({"a": [], "b": {}, "c": null})"},
        {R"({"t": true, "f": false})", R"({"t": true, "f": false})"},
        {R"({"i": 42, "n": -7, "big": 12345678901234})", R"({"i": 42, "n": -7, "big": 12345678901234})"},
        {R"({"x": 1.5, "y": 3.0, "z": -0.25})", R"({"x": 1.5, "y": 3.0, "z": -0.25})"},
        {R"({"tenth": 0.1, "third": 0.333333333333333333})", R"({"tenth": 0.1, "third": 0.333333333333333})"},
        {R"({"nested": {"sig": "kept", "list": [1, "two", [3]]}})",
         R"({"nested": {"sig": "kept", "list": [1, "two", [3]]}})"},
        // A repeated name keeps its first place and takes its last value.
        {R"({"a": 1, "b": 2, "a": 3})", R"({"a": 3, "b": 2})"},
        // Only the exact "sig" is left out.
        {R"({"SIG": "x", "Sig": "y", "sig": "z"})", R"({"SIG": "x", "Sig": "y"})"},
        // Escapes: quote, backslash, the five named controls, other controls as \u00xx; slash as is.
        {R"({"s": "q\" b\\ /\b\t\n\f\r\u0001\u001f\u0007"})", R"({"s": "q\" b\\ /\b\t\n\f\r\u0001\u001f\u0007"})"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (canonicalJson (parse (c.json)), juce::String (c.canonical)) << c.json;

    // Non-ASCII characters are written as their UTF-8 bytes, never as escapes.
    EXPECT_EQ (canonicalJson (parse (utf8 ("{\"n\": \"\\u00b7 caf\\u00e9 \xe2\x86\x92 \\ud83d\\ude00\"}"))),
               utf8 ("{\"n\": \"\xc2\xb7 caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x98\x80\"}"));

    // Anything that is not an object, whether a string or an array, gives an empty string.
    EXPECT_EQ (canonicalJson (juce::var ("text")), juce::String());
    EXPECT_EQ (canonicalJson (parse ("[1, 2]")), juce::String());
}

TEST (CanonicalJson, MatchesPythonsWriterOnTrickyStrings)
{
    // An independent writer: Python's json module with ensure_ascii=False uses the same
    // separators and escapes, so both must give the same bytes for strings and structure.
    const juce::StringArray strings{"plain",
                                    "quote \" and backslash \\",
                                    "slash / stays",
                                    "tab\tline\ncr\rff\fbs\b",
                                    juce::String::charToString (1) + juce::String::charToString (0x1f) +
                                        juce::String::charToString (0x7f),
                                    utf8 ("middle \xc2\xb7 dot"),
                                    utf8 ("\xe2\x80\xa8 line separator \xe2\x80\xa9"),
                                    utf8 ("emoji \xf0\x9f\x8e\x9b"),
                                    utf8 ("\xef\xbb\xbf bom and \xef\xbf\xbf"),
                                    "",
                                    "   "};

    // Each string goes in twice, as member "k0", "k1", … and inside the "notes" array; the member
    // name with a quote, a backslash and a non-ASCII character checks that names are escaped like
    // values.
    auto notes = juce::Array<juce::var>();
    auto* object = new juce::DynamicObject();
    juce::var notice (object);

    for (int i = 0; i < strings.size(); ++i)
    {
        object->setProperty ("k" + juce::String (i), strings[i]);
        notes.add (strings[i]);
    }

    object->setProperty (utf8 ("name \"quoted\" \\ \xc2\xb7"), "member names follow the same rules");
    object->setProperty ("notes", notes);
    object->setProperty ("flags", juce::Array<juce::var>{true, false, juce::var(), 7});

    juce::TemporaryFile input (".json"), output (".json");
    // Python reads this file, then writes it with ensure_ascii=False, whose default separators ",
    // " and ": " match the canonical ones.
    ASSERT_TRUE (input.getFile().replaceWithText (juce::JSON::toString (notice, true)));

    juce::ChildProcess python;
    ASSERT_TRUE (python.start (
        juce::StringArray{"python3", "-c",
                          "import json,sys\n"
                          "d=json.load(open(sys.argv[1],encoding='utf-8'))\n"
                          "open(sys.argv[2],'wb').write(json.dumps(d,ensure_ascii=False).encode('utf-8'))\n",
                          input.getFile().getFullPathName(), output.getFile().getFullPathName()}));
    ASSERT_TRUE (python.waitForProcessToFinish (20000));
    ASSERT_EQ (python.getExitCode(), 0u);

    juce::MemoryBlock pythonBytes;
    ASSERT_TRUE (output.getFile().loadFileAsData (pythonBytes));
    const auto ours = canonicalJson (notice);
    // The comparison is of raw bytes, so any difference in encoding shows up, not only a
    // difference in characters.
    EXPECT_EQ (juce::MemoryBlock (ours.toRawUTF8(), ours.getNumBytesAsUTF8()), pythonBytes) << ours << "\n"
                                                                                            << pythonBytes.toString();
}

TEST (SignedNotice, WorkedExampleDigestAndSignatureValue)
{
    // Expected figures come from an independent computation (Python hashlib and pow) over the
    // canonical text of the worked example, with the test key.
    const auto text = juce::String (R"({"product": "BRIMEL", "latest": "1.1.0", "notes": ["Faster meters"]})");
    // The digest of the canonical text, printed as a number in base 16, must equal the
    // independently computed figure.
    EXPECT_EQ (digestValue (text).toString (16), "7227ba8f36767ba8a62b45a3fdff02edfc962c0aae62e9083cd77e422f4aaa70");

    const auto notice = parse (R"({"product":"BRIMEL","latest":"1.1.0","notes":["Faster meters"]})");
    // The notice is parsed from compact text; signatureFor works on its canonical form, which is
    // the text above.
    EXPECT_EQ (signing::signatureFor (notice, testKeys().privateKey),
               "4d45448570f1e5b4b3e1893cc6e09c671d12d6bcd737495c4d16dd1eee64dbc29d94cbeffc2285f73df3a297fe837022"
               "45a1b59a1b832977ad3cbe204ca50f207a5c311a0277f7710ea956d2b00f8ecd40b3641f071029966dd2f32944da3657"
               "0d4e6fc7a094d083733689d759d612b76a5171f503f5c745683bc6c1c60838b41ad196f0f1920f3b9f76075b0cec483d"
               "29cd5270329baf32ea5ecb78d95c8ddc7e2fb50752ed9aaf77e4dbe2ec585927d9075d5124851b557857b9868ed784bd"
               "b568d493fea0bacc9e1c698659839c19329ff10e4a016f551dda468fbb2da67eae3c4d9d4db4a4b43e0d1bb0535c591d"
               "4ff7ff2015a2283d99e068f1f0473efe");
}

TEST (SignedNotice, VerifiesOnlyTheTextThatWasSigned)
{
    const auto good = noticeOffering ("1.1.0");
    ASSERT_TRUE (good.isNotEmpty());
    const auto& key = testKeys().publicKey;
    const auto sig = sigOf (good);

    // The untouched notice verifies; this is the baseline for the edited cases below.
    EXPECT_TRUE (parseVerified (good, key).isObject());

    // Tampered content, swapped members, an extra "SIG", a dropped member: all fail.
    EXPECT_TRUE (parseVerified (replaced (good, "Faster meters", "Faster meter"), key).isVoid());
    // Swapping two members fails because the canonical text keeps member order.
    EXPECT_TRUE (parseVerified (replaced (good, R"("product": "BRIMEL", "latest": "1.1.0")",
                                          R"("latest": "1.1.0", "product": "BRIMEL")"),
                                key)
                     .isVoid());
    // "SIG" is not the exact name "sig", so it stays in the canonical text and changes what was
    // signed.
    EXPECT_TRUE (parseVerified (replaced (good, R"({"product")", R"({"SIG": "1", "product")"), key).isVoid());
    EXPECT_TRUE (parseVerified (replaced (good, R"("critical": false, )", ""), key).isVoid());

    // The signature text is read leniently: white space, line breaks and upper case still verify.
    auto spaced = sig.toUpperCase();
    // Going from the end keeps earlier offsets valid: for 24 digits, i is 16 (a space goes in) and
    // then 8 (a line break goes in).
    for (int i = spaced.length() - 8; i > 0; i -= 8)
        spaced = spaced.substring (0, i) + (i % 16 == 0 ? " " : "\n") + spaced.substring (i);
    // Each line break becomes the JSON escape \n, so the parsed signature holds a real line break.
    EXPECT_TRUE (parseVerified (replaced (good, sig, spaced.replace ("\n", "\\n")), key).isObject());

    // A negative, empty or missing signature never verifies; nor does the wrong key or no key.
    EXPECT_TRUE (parseVerified (replaced (good, sig, "-" + sig), key).isVoid());
    EXPECT_TRUE (parseVerified (replaced (good, sig, ""), key).isVoid());
    EXPECT_TRUE (parseVerified (replaced (good, R"(, "sig": ")" + sig + "\"", ""), key).isVoid());
    // loadPublicKey() is the product key, which did not sign this notice; a default RSAKey is no
    // key at all.
    EXPECT_TRUE (parseVerified (good, loadPublicKey()).isVoid());
    EXPECT_TRUE (parseVerified (good, juce::RSAKey()).isVoid());

    // Not JSON, or JSON that is not an object.
    EXPECT_TRUE (parseVerified ("{\"product\": ", key).isVoid());
    EXPECT_TRUE (parseVerified ("[1, 2]", key).isVoid());
    EXPECT_TRUE (parseVerified ("", key).isVoid());
}

namespace
{
// Signs whatever the text holds, also what the signer tool would refuse to publish.
juce::String signedAnyway (const juce::String& noticeText)
{
    // Assumes the text parses to an object: getDynamicObject() is used without a check.
    auto notice = parse (noticeText);
    notice.getDynamicObject()->setProperty ("sig", signing::signatureFor (notice, testKeys().privateKey));
    return canonicalJsonValue (notice);
}

// Just under the size limit: as many members as fit, each with a name of its own.
juce::String manyMembers()
{
    juce::String text ("{");

    // Each pass adds one member of the form "kN": N, ; the first, "k0": 0, is 9 characters. Passes
    // stop once the text reaches 100 below maxNoticeBytes.
    for (int i = 0; text.length() < maxNoticeBytes - 100; ++i)
        text << "\"k" << i << "\": " << i << ", ";

    // The signature "1" cannot match, so the case must fail whatever happens; the test shows the
    // text is read and refused.
    return text + R"("sig": "1"})";
}

juce::String nestedMember (int levels)
{
    // For example, nestedMember(2) gives {"product": "BRIMEL", "x": [[1]]}: the outer object plus
    // `levels` arrays.
    return R"({"product": "BRIMEL", "x": )" + juce::String::repeatedString ("[", levels) + "1" +
           juce::String::repeatedString ("]", levels) + "}";
}
} // namespace

// Text from the wire reaches the parser and the key's arithmetic only after cheap bounded checks:
// each hostile text is refused (or read) without crashing the thread or keeping it busy.
TEST (SignedNotice, HostileTextIsRefusedBeforeAnyUnboundedStep)
{
    const auto good = noticeOffering ("1.1.0");
    const auto sig = sigOf (good);
    const auto& key = testKeys().publicKey;
    // The key's text is "exponent,modulus" in hexadecimal, so entry 1 is the modulus.
    const auto modulus = juce::StringArray::fromTokens (key.toString(), ",", "")[1];
    // Used by the single-quote case: a string that starts with an escaped quote followed by
    // brackets.
    const auto quoted = signedWithTestKey (R"({"product": "BRIMEL", "q": "\"[[[[[[[[[[[[[[[[[[[[", "n": ["\\"]})");

    struct Case
    {
        const char* what;
        juce::String text;
        bool verifies;
    };

    const Case cases[] = {
        {"64 KiB of '['", juce::String::repeatedString ("[", 65536), false},
        {"objects nested 10,000 deep", juce::String::repeatedString (R"({"a": )", 10000), false},
        {"a signed notice nested one level too deep", signedAnyway (nestedMember (maxNoticeDepth)), false},
        {"a signed notice nested as deep as allowed", signedAnyway (nestedMember (maxNoticeDepth - 1)), true},
        {"brackets, quotes and backslashes inside texts",
         signedWithTestKey (
             R"({"product": "BRIMEL", "notes": ["[[[[[[[[[[[[[[[[[[[[[[[[[", "\"{{{{{{{{{{{{{{{{{{{{\\", "'[[[[[[[[[[[[[[[[[["]})"),
         true},
        {"a text in single quotes holding a double quote and brackets",
         replaced (quoted, R"("\"[[[[[[[[[[[[[[[[[[[[")", R"('"[[[[[[[[[[[[[[[[[[[[')"), true},
        {"a 65,000-digit signature", noticeWithHugeSignature(), false},
        {"a signature one digit longer than the key's modulus", replaced (good, sig, "1" + modulus), false},
        {"a signature equal to the key's modulus", replaced (good, sig, modulus), false},
        {"leading zeros before a true signature", replaced (good, sig, juce::String::repeatedString ("0", 5000) + sig),
         true},
        {"a true notice padded past the size limit", good + juce::String::repeatedString (" ", maxNoticeBytes), false},
        {"a true notice padded to the size limit",
         good + juce::String::repeatedString (" ", maxNoticeBytes - (int) good.getNumBytesAsUTF8()), true},
        {"an integer of 25 digits", R"({"n": 1234567890123456789012345})", false},
        {"a fraction after 25 digits", R"({"n": 1234567890123456789012345.5})", false},
        {"an exponent of 12 digits", R"({"n": 1e+123456789012})", false},
        {"numbers the reader can hold",
         signedWithTestKey (R"({"product": "BRIMEL", "t": 1765432109876, "i": -123456789012345678, "x": 1.5e-300})"),
         true},
        {"64 KiB of distinct members", manyMembers(), false},
    };

    for (const auto& c : cases)
    {
        // An empty text from a fixture would make every "refused" case pass without testing
        // anything.
        ASSERT_TRUE (c.text.isNotEmpty()) << c.what;
        EXPECT_EQ (parseVerified (c.text, key).isObject(), c.verifies) << c.what;
    }
}

TEST (SignedNotice, NonAsciiIsSignedOverItsUtf8Bytes)
{
    const auto text = utf8 ("{\"product\": \"BRIMEL\", \"notes\": [\"A \xc2\xb7 B\"]}");
    const auto signedText = signedWithTestKey (text);
    ASSERT_TRUE (signedText.isNotEmpty());
    EXPECT_TRUE (signedText.contains (utf8 ("\xc2\xb7")));

    const auto notice = parse (signedText);
    // The signature is taken over the UTF-8 bytes of the canonical text, which keeps the character
    // as it is and does not escape it.
    EXPECT_TRUE (verifySignature (notice, testKeys().publicKey));
    EXPECT_EQ (signing::signatureFor (notice, testKeys().privateKey),
               signing::signatureFor (parse (utf8 ("{\"product\": \"BRIMEL\", \"notes\": [\"A \\u00b7 B\"]}")),
                                      testKeys().privateKey))
        << "an escape in the source document reads as the same character";
    EXPECT_NE (digestValue (utf8 ("[\"\xc2\xb7\"]")), digestValue ("[\"\\u00b7\"]"));
}

TEST (CompareVersions, OrdersDottedVersions)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    };

    // The cases show that parts compare as numbers (10 above 2), missing or empty parts count as
    // 0, and a suffix after a number is ignored. Surrounding spaces are trimmed, and "v1.1" ranks
    // below "1.0.2".
    const Case cases[] = {
        {"1.0.2", "1.0.2", 0},      {"1.0", "1.0.0", 0},     {"1.0.10", "1.0.2", 1}, {"1.0.2", "1.0.10", -1},
        {"1.0.2-beta", "1.0.2", 0}, {"v1.1", "1.0.2", -1},   {"", "0.0", 0},         {"1.1", "1.0.2", 1},
        {"2", "1.9.9", 1},          {" 1.0.3 ", "1.0.2", 1}, {"1..2", "1.0.2", 0},   {"1.0.2.", "1.0.2", 0},
        {"1.0.2.1", "1.0.2", 1},    {"0.9", "1.0", -1},
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (compareVersions (c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign of each result.
        EXPECT_EQ (compareVersions (c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST (ProductKey, IsAStrongKeyAndNotTheTestKey)
{
    const auto key = loadPublicKey();
    ASSERT_TRUE (key.isValid());

    const auto parts = juce::StringArray::fromTokens (key.toString(), ",", "");
    ASSERT_EQ (parts.size(), 2);

    juce::BigInteger exponent, modulus;
    exponent.parseString (parts[0], 16);
    modulus.parseString (parts[1], 16);
    EXPECT_EQ (exponent, juce::BigInteger (65537));
    // getHighestBit() counts from zero, so adding 1 gives the modulus length in bits, which must
    // be at least 3072.
    EXPECT_GE (modulus.getHighestBit() + 1, 3072);

    EXPECT_NE (key, testKeys().publicKey);

    // The public PEM file must match the public half of the test key pair, so comparing the
    // product key with either one is meaningful.
    const auto testPublic =
        signing::readPublicKeyPem (onlineTestKeys().getChildFile ("test-public.pem").loadFileAsString());
    ASSERT_TRUE (testPublic.has_value());
    EXPECT_EQ (*testPublic, testKeys().publicKey);
    EXPECT_NE (key, *testPublic);

    // No private key of any kind sits among the product's sources.
    for (const auto& folder : juce::File (BRIMEL_SOURCE_DIR).findChildFiles (juce::File::findDirectories, false))
    {
        if (folder.getFileName().startsWith ("build") || folder.getFileName().startsWith ("."))
            continue;

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*.pem;*.key"))
            EXPECT_TRUE (!file.loadFileAsString().contains ("PRIVATE KEY") || file.isAChildOf (onlineTestKeys()))
                << file.getFullPathName();
    }
}

TEST (SignerTool, SignsANoticeTheProductVerifies)
{
    juce::TemporaryFile notice (".json"), output (".json");
    ASSERT_TRUE (notice.getFile().replaceWithText (
        utf8 ("{\"product\":\"BRIMEL\",\"latest\":\"1.2.0\",\"notes\":[\"\xc2\xb7 x\"],\"sig\":\"old\"}")));

    juce::ChildProcess tool;
    // The arguments are the private key, the input notice and the output file; the old "sig" in
    // the input must be replaced.
    ASSERT_TRUE (tool.start (
        juce::StringArray{BRIMEL_SIGNER_TOOL, onlineTestKeys().getChildFile ("test-private.pem").getFullPathName(),
                          notice.getFile().getFullPathName(), output.getFile().getFullPathName()}));
    ASSERT_TRUE (tool.waitForProcessToFinish (20000));
    ASSERT_EQ (tool.getExitCode(), 0u) << tool.readAllProcessOutput();

    const auto verified = parseVerified (output.getFile().loadFileAsString(), testKeys().publicKey);
    ASSERT_TRUE (verified.isObject());
    EXPECT_EQ (verified.getProperty ("latest", {}).toString(), "1.2.0");
    EXPECT_NE (verified.getProperty ("sig", {}).toString(), "old");

    // A file that holds no private key is refused.
    juce::ChildProcess refused;
    // A public-key file and no output path: the tool must end with a nonzero exit code.
    ASSERT_TRUE (refused.start (juce::StringArray{BRIMEL_SIGNER_TOOL,
                                                  onlineTestKeys().getChildFile ("test-public.pem").getFullPathName(),
                                                  notice.getFile().getFullPathName()}));
    ASSERT_TRUE (refused.waitForProcessToFinish (20000));
    EXPECT_NE (refused.getExitCode(), 0u);
}
