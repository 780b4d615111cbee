#pragma once

#include "tools/notice-signer/NoticeSigning.h"

#include <juce_core/juce_core.h>

/** The test-only key pair (tests/online/keys), never the product's. */
const halvik::online::signing::KeyPair& testKeys();

/** A notice text (JSON object) signed with the test key. */
juce::String signedWithTestKey (const juce::String& noticeText);

/** A notice for BRIMEL offering the given version, with two notes and a download object. */
juce::String noticeOffering (const juce::String& latest, bool critical = false);

/** A true notice whose signature is replaced by 65,000 hexadecimal digits: checking such a
    signature with the key's arithmetic would keep a thread busy for long. */
juce::String noticeWithHugeSignature();
