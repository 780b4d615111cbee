/*
 * Checks that bankText names the three banks and maps any other number to factory. It also checks
 * that bankFromText matches only the exact lowercase words, mapping any other text, empty
 * included, to factory.
 */
#include "platform/PresetBank.h"

#include <gtest/gtest.h>

namespace
{
TEST (PresetBank, TextsAreExactAndEverythingElseIsFactory)
{
    EXPECT_EQ (keldor::bankText (keldor::factory), "factory");
    EXPECT_EQ (keldor::bankText (keldor::user), "user");
    EXPECT_EQ (keldor::bankText (keldor::file), "file");
    EXPECT_EQ (keldor::bankText (7), "factory");
    EXPECT_EQ (keldor::bankText (-1), "factory");

    const std::pair<const char*, int> cases[] = {
        { "user", keldor::user }, { "file", keldor::file }, { "factory", keldor::factory },
        { "User", keldor::factory }, { "FILE", keldor::factory }, { "", keldor::factory },
        { " user", keldor::factory }, { "anything", keldor::factory },
    };

    for (const auto& [text, bank] : cases)
        EXPECT_EQ (keldor::bankFromText (text), bank) << text;
}
} // namespace
