// BRIMEL.vst3's own editor as a host opens it: in a real window on the X display, driven with real
// X input, its size and scale seen by the host and kept in the host state.

#include "HostedEditorTest.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace brimel::test;

// Design positions in the editor (the panel sits 40 pixels below the top).
const juce::Point<float> gainKnob{318.0f, 192.0f};
const juce::Point<float> meterSwitch{858.0f, 144.0f};
const juce::Point<float> advancedPill{922.0f, 331.0f};

class HostEditor : public HostedEditorTest
{
protected:
    double storedScale()
    {
        pumpMessages (20);
        const auto state = ourState (*plugin);
        return state != nullptr ? state->getDoubleAttribute ("uiSize") : -1.0;
    }

    void save (const juce::Image& image, const juce::String& name)
    {
        ASSERT_TRUE (image.isValid());
        EXPECT_TRUE (savePng (image, name).existsAsFile());
    }
};

TEST_F (HostEditor, OpensAtItsDesignSizeAndTheDrawerAddsItsHeight)
{
    RealtimeAudio audio (*plugin);
    automate (parameter ("peakReduction"), 0.7f);
    HostWindow window (*plugin);
    ASSERT_TRUE (window.waitForSize (1000, 346));

    // Let the needle swing with the music before the picture is taken.
    pumpUntil ([&] { return audio.blocks() > 150; }, 10000);
    save (window.screenshot(), "editor-hosted-scale1-closed");

    ASSERT_TRUE (window.click (advancedPill));
    ASSERT_TRUE (window.waitForSize (1000, 496));
    pumpMessages (300);
    save (window.screenshot(), "editor-hosted-scale1-drawer");

    ASSERT_TRUE (window.click (advancedPill));
    EXPECT_TRUE (window.waitForSize (1000, 346));
    EXPECT_DOUBLE_EQ (storedScale(), 0.0) << "the editor's own size changes are not stored";
}

TEST_F (HostEditor, ADrawerToggleAsksTheHostForOneSizeTheNewOne)
{
    /** Every size the host gives its window for the editor, which it does once per resizeView. */
    struct Sizes : juce::ComponentListener
    {
        std::vector<juce::Point<int>> seen;
        void componentMovedOrResized (juce::Component& c, bool, bool wasResized) override
        {
            if (wasResized)
                seen.push_back ({c.getWidth(), c.getHeight()});
        }
    };

    // At the design size, and at a size the host chose.
    const struct
    {
        int width, closed, open;
    } scales[] = {{1000, 346, 496}, {1500, 519, 744}};
    for (const auto& s : scales)
    {
        SCOPED_TRACE (s.width);
        HostWindow window (*plugin);
        ASSERT_TRUE (window.waitForSize (1000, 346));
        if (s.width != 1000)
        {
            window.editor().setSize (s.width, s.closed); // the host's own resize
            ASSERT_TRUE (window.waitForSize (s.width, s.closed));
        }

        for (const int height : {s.open, s.closed})
        {
            Sizes sizes;
            window.editor().addComponentListener (&sizes);
            ASSERT_TRUE (window.click (advancedPill));
            ASSERT_TRUE (window.waitForSize (s.width, height));
            window.editor().removeComponentListener (&sizes);
            ASSERT_EQ (sizes.seen.size(), 1u) << "asked for " << sizes.seen.front().toString() << " first";
            EXPECT_EQ (sizes.seen.front(), juce::Point<int> (s.width, height));
        }
        window.editor().setSize (1000, 346);
        ASSERT_TRUE (window.waitForSize (1000, 346));
    }
}

TEST_F (HostEditor, AHostResizeStoresTheScaleAndTheNextEditorOpensAtIt)
{
    juce::MemoryBlock session;
    {
        HostWindow window (*plugin);
        ASSERT_TRUE (window.waitForSize (1000, 346));

        window.editor().setSize (1500, 519); // the host drags its window wider
        ASSERT_TRUE (window.waitForSize (1500, 519));
        EXPECT_DOUBLE_EQ (storedScale(), 1.5);

        // The grown window is painted all over, also where nothing changes by itself.
        pumpMessages (500);
        const auto grown = window.screenshot();
        for (auto p : {juce::Point<int> (1300, 20), juce::Point<int> (1400, 500), juce::Point<int> (300, 500)})
            EXPECT_NE (grown.getPixelAt (p.x, p.y).getARGB(), juce::Colours::black.getARGB()) << p.toString();
        plugin->getStateInformation (session);
    }

    auto next = loadBrimel();
    ASSERT_NE (next, nullptr);
    next->setStateInformation (session.getData(), (int) session.getSize());
    pumpMessages (50);

    RealtimeAudio audio (*next);
    automate (hostedParameter (*next, "peakReduction"), 0.75f);
    HostWindow window (*next);
    ASSERT_TRUE (window.waitForSize (1500, 519)) << "UI scale 1.5 travels in the host state";
    pumpUntil ([&] { return audio.blocks() > 150; }, 10000);
    save (window.screenshot(), "editor-hosted-scale1.5-closed");

    ASSERT_TRUE (window.click (advancedPill));
    ASSERT_TRUE (window.waitForSize (1500, 744));
    pumpMessages (300);
    save (window.screenshot(), "editor-hosted-scale1.5-drawer");
    ASSERT_TRUE (window.click (advancedPill));
    EXPECT_TRUE (window.waitForSize (1500, 519));
}

TEST_F (HostEditor, AHostsResizeShowsTheWholeEditorAtItsAspectRatio)
{
    // The framework's VST3 host asks the editor before it sizes the window, as Ardour does not.
    const struct
    {
        const char* what;
        juce::Point<int> host, settled;
    } rows[] = {
        {"wider", {1200, 346}, {1000, 346}},
        {"taller", {1000, 500}, {1000, 346}},
        {"both", {1300, 400}, {1156, 400}},
        {"smaller", {800, 277}, {800, 277}},
        // A session saved with the drawer open restores the window for it; the drawer comes back
        // closed.
        {"reload", {1000, 496}, {1000, 346}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        HostWindow window (*plugin);
        ASSERT_TRUE (window.waitForSize (1000, 346));
        window.editor().setSize (row.host.x, row.host.y);
        // A pixel wider where the framework rounds the width up.
        ASSERT_TRUE (window.waitForSize (row.settled.x, row.settled.y, 20000, 1))
            << window.editor().getBounds().toString();

        const auto scale = window.scale();
        const auto shows = [&] { return showsTheWholeEditor (window.screenshot(), scale); };
        EXPECT_TRUE (pumpUntil (shows, 20000)) << "the strip shows along the bottom";
        save (window.screenshot(), juce::String ("editor-hosted-resize-") + row.what);
        window.editor().setSize (1000, 346);
        ASSERT_TRUE (window.waitForSize (1000, 346));
    }
}

TEST_F (HostEditor, AStoredScaleIsFittedToTheScreenAndKept)
{
    // The largest step that leaves 40 pixels of the work area's width and 120 of its height.
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    float expected = 1.0f;
    for (auto step : {1.25f, 1.5f, 2.0f})
        if (area.getWidth() - 40 >= 1000.0f * step && area.getHeight() - 120 >= 346.0f * step)
            expected = step;
    if (area.getWidth() == 1366 && area.getHeight() == 768)
    {
        EXPECT_EQ (expected, 1.25f);
    }
    RecordProperty ("screen", area.toString().toStdString());

    auto state = ourState (*plugin);
    ASSERT_NE (state, nullptr);
    state->setAttribute ("uiSize", 2.0);
    restoreOurState (*plugin, *state);
    pumpMessages (50);

    // At 1.25 the editor asks for 1250 x 432 (432.5 rounded to even); the framework's VST3 wrapper
    // passes that through the 1000 : 346 aspect ratio and may settle one pixel narrower.
    HostWindow window (*plugin);
    EXPECT_TRUE (
        window.waitForSize (juce::roundToInt (1000.0f * expected), juce::roundToInt (346.0f * expected), 20000, 1))
        << window.editor().getWidth() << " x " << window.editor().getHeight();
    EXPECT_DOUBLE_EQ (storedScale(), 2.0) << "a larger screen opens at 2 again";
}

TEST_F (HostEditor, DraggingGainIsOneGestureThatCtrlZUndoesAndADoubleClickRestoresTheDefault)
{
    automate (parameter ("gain"), 0.3f);
    HostWindow window (*plugin);
    ASSERT_TRUE (window.waitForSize (1000, 346));

    GestureEar ear (parameter ("gain").getParameterIndex());
    plugin->addListener (&ear);

    ASSERT_TRUE (window.drag (gainKnob, 100));
    EXPECT_TRUE (waitForValue ("gain", 0.8f)) << parameter ("gain").getValue();
    EXPECT_EQ (ear.begins, 1);
    EXPECT_EQ (ear.ends, 1);
    plugin->removeListener (&ear);

    ASSERT_TRUE (window.key ("ctrl+z"));
    EXPECT_TRUE (waitForValue ("gain", 0.3f)) << "Ctrl+Z undoes the drag: " << parameter ("gain").getValue();

    ASSERT_TRUE (window.key ("ctrl+shift+z"));
    EXPECT_TRUE (waitForValue ("gain", 0.8f)) << "Ctrl+Shift+Z redoes it";

    ASSERT_TRUE (window.click (gainKnob, 2));
    EXPECT_TRUE (waitForValue ("gain", parameter ("gain").getDefaultValue())) << parameter ("gain").getValue();
}

TEST_F (HostEditor, AStateWithAFactoryPresetRestoresUnmarkedAndAKnobTurnedAfterwardsReachesTheHost)
{
    /** What a VST3 host hears that makes it save the session again: the plug-in's setDirty (which
        the framework's host reports as a non-parameter state change) and the user's edits. */
    struct SessionEar : juce::AudioProcessorListener
    {
        int dirty = 0, programNotices = 0, gestures = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            dirty += details.nonParameterStateChanged ? 1 : 0;
            programNotices += details.programChanged ? 1 : 0;
        }
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    };

    // The session as saved: a factory preset chosen from the host's program list.
    constexpr int program = 5;
    plugin->setCurrentProgram (program);
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            const auto state = ourState (*plugin);
            return state != nullptr && state->getStringAttribute ("presetName") != "Default";
        },
        deadlineMs));
    juce::MemoryBlock session;
    plugin->getStateInformation (session);
    std::vector<float> saved;
    for (auto* p : plugin->getParameters())
        saved.push_back (p->getValue());

    // The session opens: the host restores the state into a fresh instance.
    auto fresh = loadBrimel();
    ASSERT_NE (fresh, nullptr);
    SessionEar ear;
    fresh->addListener (&ear);
    fresh->setStateInformation (session.getData(), (int) session.getSize());
    EXPECT_TRUE (pumpUntil ([&] { return ear.programNotices > 0 && fresh->getCurrentProgram() == program; }, deadlineMs))
        << "the host rereads the values and the program";
    pumpMessages (200);
    EXPECT_EQ (ear.dirty, 0) << "a state the host has just restored is not a change to save";
    EXPECT_EQ (ear.gestures, 0);
    for (int i = 0; i < (int) saved.size(); ++i)
        EXPECT_FLOAT_EQ (fresh->getParameters()[i]->getValue(), saved[(size_t) i]) << fresh->getParameters()[i]->getName (40);

    // A knob turned afterwards reaches the host as the user's edit.
    {
        HostWindow window (*fresh);
        ASSERT_TRUE (window.waitForSize (1000, 346));
        ASSERT_TRUE (window.drag (gainKnob, 60));
        EXPECT_TRUE (pumpUntil ([&] { return ear.gestures > 0; }, deadlineMs));
    }
    fresh->removeListener (&ear);
}

TEST_F (HostEditor, TheNameBoxOpensTheBrowserWhoseRowLoadsAndTheEditorClosesWithItOpen)
{
    HostWindow window (*plugin);
    ASSERT_TRUE (window.waitForSize (1000, 346));
    ASSERT_EQ (plugin->getCurrentProgram(), 0);

    // Left of the name box the top bar is dark; the browser's light card covers it while open.
    const juce::Point<float> besideName{100.0f, 20.0f}, nameBox{280.0f, 19.0f}, secondRow{300.0f, 124.0f};
    const auto lightAt = [&] (juce::Point<float> design)
    { return window.screenshot().getPixelAt ((int) design.x, (int) design.y).getBrightness() > 0.6f; };
    // The window reaches the screen before its first frame is drawn, and until then X shows
    // whatever the host left under it (a JUCE 8 host's embedding is light grey): wait for the
    // editor's own dark top bar.
    ASSERT_TRUE (pumpUntil ([&] { return !lightAt (besideName); }, 20000)) << "the editor's top bar shows";

    ASSERT_TRUE (window.click (nameBox));
    ASSERT_TRUE (pumpUntil ([&] { return lightAt (besideName); }, 20000)) << "the browser opens over the editor";
    save (window.screenshot(), "editor-hosted-browser");

    // KEEP OPEN is off: a click on the second row loads "Vocal - Smooth Lead" and closes the list.
    ASSERT_TRUE (window.click (secondRow));
    EXPECT_TRUE (pumpUntil ([&] { return plugin->getCurrentProgram() == 1; }, 20000)) << plugin->getCurrentProgram();
    EXPECT_TRUE (pumpUntil ([&] { return !lightAt (besideName); }, 20000)) << "the browser closes after the load";
    save (window.screenshot(), "editor-hosted-browser-row-loaded");

    // Opened again, it stays open while the host closes the editor.
    ASSERT_TRUE (window.click (nameBox));
    ASSERT_TRUE (pumpUntil ([&] { return lightAt (besideName); }, 20000));
}

TEST_F (HostEditor, TheMeterSwitchStepsAndWraps)
{
    HostWindow window (*plugin);
    ASSERT_TRUE (window.waitForSize (1000, 346));
    ASSERT_EQ (parameter ("meter").getValue(), 0.0f);

    for (float expected : {0.5f, 1.0f, 0.0f, 0.5f})
    {
        ASSERT_TRUE (window.click (meterSwitch));
        EXPECT_TRUE (waitForValue ("meter", expected)) << parameter ("meter").getValue();
        pumpMessages (450); // past the double-click time, so each click is a click of its own
    }
}

TEST_F (HostEditor, EveryDrawerControlMovesItsOwnParameter)
{
    HostWindow window (*plugin);
    ASSERT_TRUE (window.waitForSize (1000, 346));
    ASSERT_TRUE (window.click (advancedPill));
    ASSERT_TRUE (window.waitForSize (1000, 496));

    const struct
    {
        const char* id;
        float x;
        bool knob;
    } rows[] = {
        {"cell", 70, false},  {"memory", 150, true},    {"recovery", 220, true}, {"catch", 290, true},
        {"scHpf", 390, true}, {"scListen", 470, false}, {"linkAmt", 550, true},  {"unitSerial", 625, true},
        {"drive", 720, true}, {"mix", 790, true},       {"outTrim", 860, true},  {"delta", 940, false},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        std::map<juce::String, float> before;
        for (auto* p : hostParameters (*plugin))
            before[p->getName (64)] = p->getValue();

        auto& moved = parameter (row.id);
        const auto start = moved.getValue();
        const juce::Point<float> centre (row.x, 346.0f + 72.0f);
        if (row.knob)
        {
            ASSERT_TRUE (window.drag (centre, start > 0.5f ? -30 : 30));
        }
        else
        {
            ASSERT_TRUE (window.click (centre));
        }

        EXPECT_TRUE (pumpUntil ([&] { return std::abs (moved.getValue() - start) > 1.0e-4f; }, 20000));
        for (auto* p : hostParameters (*plugin))
        {
            if (p == &moved)
                continue;
            EXPECT_EQ (p->getValue(), before[p->getName (64)]) << p->getName (64) << " moved too";
        }
        pumpMessages (450);
    }
}

TEST_F (HostEditor, OpensAndClosesFiftyTimesWhileAudioRuns)
{
    RealtimeAudio audio (*plugin);
    for (int i = 0; i < 50; ++i)
    {
        HostWindow window (*plugin, {40 + i, 40});
        ASSERT_TRUE (window.waitForSize (1000, 346, 10000)) << "opening " << i;
    }
    const auto blocks = audio.blocks();
    EXPECT_TRUE (pumpUntil ([&] { return audio.blocks() > blocks + 10; }, 10000)) << "audio kept running";
}
} // namespace
