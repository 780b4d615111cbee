#pragma once

#include "engine/BrimelProcessor.h"
#include "tests/helpers/GuiHarness.h"

#include <gtest/gtest.h>

namespace brimel::test
{

/** A real processor for an editor to open on in a real window; the tests skip without a display. */
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "no display";
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters.getParameter (id); }

    /** A user's change: inside a gesture, as a control makes it. */
    void gesture (const char* id, float normalised)
    {
        auto& p = parameter (id);
        p.beginChangeGesture();
        p.setValueNotifyingHost (normalised);
        p.endChangeGesture();
    }

    BrimelProcessor processor;
};

} // namespace brimel::test
