/*
 * Checks the help texts that helpText returns for parameter identifiers. Each parameter of the
 * layout processor must have a text made of an upper-case title, a spaced separator and a sentence
 * ending in a period, and the parameter count is pinned at 24. Three texts are compared exactly.
 * Identifiers that are unknown, empty or differ only in case must give an empty string.
 */
#include "editor/HelpText.h"
#include "tests/helpers/LayoutProcessor.h"

#include <gtest/gtest.h>

namespace
{
TEST (HelpText, EveryParameterHasATitleAMiddleDotAndASentence)
{
    testing_helpers::LayoutProcessor processor;
    // The separator with a space on each side, built from UTF-8 bytes.
    const auto dot = juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));

    int parameters = 0;
    for (auto* p : processor.getParameters())
    {
        // The reference cast throws if a parameter is not ranged, which fails the test.
        const auto id = dynamic_cast<juce::RangedAudioParameter&> (*p).getParameterID();
        SCOPED_TRACE (id);
        const auto text = helpText (id);
        // If the separator is missing, the title becomes the whole text and the sentence comes out
        // empty, so the period check fails.
        const auto title = text.upToFirstOccurrenceOf (dot, false, false);
        const auto sentence = text.fromFirstOccurrenceOf (dot, false, false);
        EXPECT_TRUE (title.isNotEmpty() && title == title.toUpperCase());
        EXPECT_TRUE (sentence.endsWithChar ('.'));
        ++parameters;
    }
    EXPECT_EQ (parameters, 24);
}

TEST (HelpText, TextsAreTheProductsOwnAndUnknownIdentifiersHaveNone)
{
    EXPECT_EQ (
        helpText ("gain"),
        juce::String (juce::CharPointer_UTF8 (
            "GAIN \xc2\xb7 Make-up after the cell. 40 is unity; it does not change how much the cell compresses.")));
    EXPECT_EQ (helpText ("tracking"),
               juce::String (juce::CharPointer_UTF8 ("ZERO LATENCY \xc2\xb7 1x and no added delay, for tracking.")));
    EXPECT_EQ (helpText ("outTrim"),
               juce::String (juce::CharPointer_UTF8 ("OUTPUT \xc2\xb7 Final level trim, -12 to +12 dB.")));
    EXPECT_TRUE (helpText ("Gain").isEmpty()) << "identifiers compare exactly";
    EXPECT_TRUE (helpText ("").isEmpty());
    EXPECT_TRUE (helpText ("nosuch").isEmpty());
}
} // namespace
