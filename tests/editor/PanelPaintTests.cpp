// The panel's steady repaint: the photograph kept rendered at the display's pixel scale must give
// the very pixels a fresh drawing gives, follow every change of scale and size, and the ticks that
// repaint only what moved must leave nothing stale on the screen.

#include "editor/panel/ArtCache.h"
#include "editor/panel/BrimelPanel.h"
#include "engine/BrimelProcessor.h"
#include "tests/helpers/GuiHarness.h"
#include "tests/helpers/ScreenGrab.h"

#include <gtest/gtest.h>

namespace
{
using brimel::test::pumpUntil;
using brimel::ui::BrimelPanel;

/** Pixels of two pictures of one size whose channels differ by more than `tolerance` (all of them
    when the sizes differ). */
int differingPixels (const juce::Image& a, const juce::Image& b, int tolerance = 0)
{
    if (a.getBounds() != b.getBounds())
        return a.getWidth() * a.getHeight() + 1;
    const auto apart = [tolerance] (juce::uint8 p, juce::uint8 q) { return std::abs ((int) p - (int) q) > tolerance; };
    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            differing += apart (p.getAlpha(), q.getAlpha()) || apart (p.getRed(), q.getRed())
                                 || apart (p.getGreen(), q.getGreen()) || apart (p.getBlue(), q.getBlue())
                             ? 1
                             : 0;
        }
    return differing;
}

class PanelPaint : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!brimel::test::hasDisplay())
            GTEST_SKIP() << "no display";
        panel.setSize (1000, 276);
    }

    /** A panel with something over the photograph: a turned knob, a memory bar and a moved needle. */
    void showSomethingOverThePhotograph()
    {
        processor.parameters.getParameter ("gain")->setValueNotifyingHost (0.8f);
        processor.gainReductionDb.store (6.0f);
        processor.cellMemory.store (0.8f);
        ASSERT_TRUE (pumpUntil ([&] { return panel.getMemoryLevel() > 0.5f; }, 10000));
    }

    BrimelProcessor processor;
    std::shared_ptr<brimel::ui::ArtCache> art = brimel::ui::sharedArtCache();
    BrimelPanel panel {processor};
};

TEST_F (PanelPaint, TheKeptPhotographGivesTheFreshDrawingsPixelsAndFollowsScaleAndSize)
{
    showSomethingOverThePhotograph();

    // Scales and sizes in the order a user might change them; each kept picture must be redone.
    const struct
    {
        float scale;
        int width, height;
    } steps[] = {{1.0f, 1000, 276}, {1.5f, 1000, 276}, {1.25f, 1000, 276}, {2.0f, 1000, 276},
                 {1.0f, 1000, 276}, {1.5f, 500, 138},  {1.5f, 1000, 276}};

    std::vector<juce::Image> fresh;
    panel.setBackdropCached (false);
    for (const auto& step : steps)
    {
        panel.setSize (step.width, step.height);
        fresh.push_back (brimel::test::snapshot (panel, step.scale));
    }

    panel.setBackdropCached (true);
    for (size_t i = 0; i < std::size (steps); ++i)
    {
        const auto& step = steps[i];
        SCOPED_TRACE ("scale " + juce::String (step.scale) + ", " + juce::String (step.width) + " wide");
        panel.setSize (step.width, step.height);
        const auto kept = brimel::test::snapshot (panel, step.scale);
        EXPECT_FLOAT_EQ (panel.getBackdropScale(), step.scale);
        EXPECT_EQ (differingPixels (kept, fresh[i]), 0);
        EXPECT_EQ (differingPixels (brimel::test::snapshot (panel, step.scale), kept), 0) << "drawn from the kept picture";
    }
    brimel::test::savePng (brimel::test::snapshot (panel, 1.5f), "panel-kept-photograph-1.5");
}

TEST_F (PanelPaint, WhatTheScreenShowsAfterPartialRepaintsIsTheWholePicture)
{
    juce::Component frame;
    frame.setSize (1000, 276);
    frame.addAndMakeVisible (panel);
    brimel::test::DesktopWindow window (frame);

    const auto screenShowsThePanel = [&]
    {
        const auto shown = brimel::test::grabScreen (panel.getScreenBounds());
        auto expected = brimel::test::snapshot (panel).convertedToFormat (juce::Image::RGB);
        // The needle and the memory bar still creep by fractions of a pixel between the last
        // painted tick and this snapshot; anything left stale is off by far more.
        return shown.isValid() && differingPixels (shown.convertedToFormat (juce::Image::RGB), expected, 12) == 0;
    };

    // The needle swings and the memory bar grows through partial repaints; a host's change of a
    // knob and of the bypass (the lamp) must reach the screen without any control being touched.
    const std::function<void()> changes[] = {
        [&] {
            processor.gainReductionDb.store (8.0f);
            processor.cellMemory.store (0.7f);
        },
        [&] { processor.parameters.getParameter ("peakReduction")->setValueNotifyingHost (0.2f); },
        [&] { processor.parameters.getParameter ("bypass")->setValueNotifyingHost (1.0f); },
        [&] {
            processor.parameters.getParameter ("bypass")->setValueNotifyingHost (0.0f);
            processor.gainReductionDb.store (2.0f);
        },
    };
    for (size_t i = 0; i < std::size (changes); ++i)
    {
        SCOPED_TRACE ("change " + juce::String ((int) i));
        changes[i]();
        if (!pumpUntil ([&] { return !panel.isTicking() && screenShowsThePanel(); },
                        20000))
        {
            ADD_FAILURE() << "the screen differs from the panel";
            brimel::test::savePng (brimel::test::grabScreen (panel.getScreenBounds()), "panel-partial-screen");
            brimel::test::savePng (brimel::test::snapshot (panel), "panel-partial-expected");
        }
    }
    brimel::test::savePng (brimel::test::grabScreen (panel.getScreenBounds()), "panel-after-partial-repaints");
}
} // namespace
