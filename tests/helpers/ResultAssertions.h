#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace brimel::test
{

/** For EXPECT_TRUE and ASSERT_TRUE over a framework result: a failure shows the reason it gives
    (a write that failed says which step failed and why). */
inline ::testing::AssertionResult succeeded (const juce::Result& result)
{
    if (result.wasOk())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "failed: " << result.getErrorMessage();
}

} // namespace brimel::test
