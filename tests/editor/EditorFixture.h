#pragma once

// A processor for editor tests in real windows, with the moves they share: a parameter by
// identifier, a user's change as one gesture, and waiting for an overlay to close.

#include "editor/BrimelEditor.h"
#include "engine/BrimelProcessor.h"
#include "platform/Settings.h"
#include "tests/helpers/GuiHarness.h"

#include <gtest/gtest.h>

namespace brimel::test
{
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "no display";
        halvik::settings::setValue (halvik::settings::keys::presetKeepOpen, false);
    }

    void TearDown() override { pumpMessages (20); }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters.getParameter (id); }

    /** A user's change: inside a gesture, as a control makes it. */
    void gesture (const char* id, float normalised)
    {
        auto& p = parameter (id);
        p.beginChangeGesture();
        p.setValueNotifyingHost (normalised);
        p.endChangeGesture();
    }

    static bool closes (BrimelEditor& editor)
    {
        return pumpUntil ([&] { return editor.getOverlay() == nullptr; }, 5000);
    }

    BrimelProcessor processor;
};
} // namespace brimel::test
