#pragma once

// The fixture of the hosted-editor tests: one BRIMEL.vst3 instance loaded from disk, with its
// parameters as the host sees them.

#include "HostedEditor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace brimel::test
{
class HostedEditorTest : public ::testing::Test
{
protected:
    /** A generous ceiling for anything a test waits on; it only catches a hang. */
    static constexpr int deadlineMs = 20000;

    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "no display";
        plugin = loadBrimel();
        ASSERT_NE (plugin, nullptr);
    }

    void TearDown() override { pumpMessages (20); }

    juce::AudioProcessorParameter& parameter (const char* id) { return hostedParameter (*plugin, id); }

    bool waitForValue (const char* id, float normalised)
    {
        return pumpUntil ([&] { return std::abs (parameter (id).getValue() - normalised) < 1.0e-4f; }, deadlineMs);
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
} // namespace brimel::test
