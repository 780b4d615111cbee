// BRIMEL.clap's editor through the CLAP gui extension of our test host: embedded in a host window,
// at its design size, resizable with its aspect ratio, and a host resize kept in the state; with real
// X input, a value box opened after a menu takes what the user types, and after preset steps made
// while audio runs, what the host reads right after a save is what that save restores.

#include "ClapHost.h"
#include "ClapInstance.h"
#include "helpers/NativeHostWindow.h"
#include "helpers/ScreenGrab.h"
#include "host/HostedEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <vector>

namespace
{
namespace clap = brimel::test::clap;

double storedScale (clap::HostedClap& hosted)
{
    const auto bytes = hosted.saveState();
    const auto state = juce::AudioProcessor::getXmlFromBinary (bytes.data(), (int) bytes.size());
    return state != nullptr ? state->getDoubleAttribute ("uiSize") : -1.0;
}

/** Turns the host's main thread until done, for 20 s at the most. */
bool pumpUntil (clap::HostedClap& hosted, const std::function<bool()>& done)
{
    const auto end = juce::Time::getMillisecondCounter() + 20000u;
    while (!done() && juce::Time::getMillisecondCounter() < end)
        hosted.pumpMainThread (20);
    return done();
}

TEST (HostClapEditor, ShowsEmbeddedAtItsDesignSizeAndAHostResizeStoresTheScale)
{
    if (!brimel::test::hasDisplay())
        GTEST_SKIP() << "no display";

    brimel::test::ClapInstance instance;
    ASSERT_NE (instance.hosted, nullptr) << instance.module.error();
    auto& hosted = *instance.hosted;
    ASSERT_NE (hosted.gui, nullptr);

    const brimel::test::NativeHostWindow parent ({30, 30, 1600, 800});
    ASSERT_NE (parent.id(), 0u);

    ASSERT_TRUE (hosted.gui->create (hosted.plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_TRUE (hosted.gui->set_scale (hosted.plugin, 1.0));

    uint32_t width = 0, height = 0;
    ASSERT_TRUE (hosted.gui->get_size (hosted.plugin, &width, &height));
    EXPECT_EQ (width, 1000u);
    EXPECT_EQ (height, 346u);

    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent.id();
    ASSERT_TRUE (hosted.gui->set_parent (hosted.plugin, &window));
    EXPECT_TRUE (hosted.gui->show (hosted.plugin));
    hosted.pumpMainThread (300);

    EXPECT_TRUE (hosted.gui->can_resize (hosted.plugin));
    clap_gui_resize_hints_t hints{};
    ASSERT_TRUE (hosted.gui->get_resize_hints (hosted.plugin, &hints));
    EXPECT_TRUE (hints.preserve_aspect_ratio);
    EXPECT_NEAR ((double) hints.aspect_ratio_width / hints.aspect_ratio_height, 1000.0 / 346.0, 1.0e-3);

    // A host proposing sizes gets ones the editor keeps: its aspect ratio, within its limits.
    const struct
    {
        uint32_t width, height;
    } proposals[] = {{1500, 600}, {1500, 519}, {400, 100}, {5000, 3000}};
    for (auto proposal : proposals)
    {
        SCOPED_TRACE (std::to_string (proposal.width) + " x " + std::to_string (proposal.height));
        ASSERT_TRUE (hosted.gui->adjust_size (hosted.plugin, &proposal.width, &proposal.height));
        EXPECT_NEAR ((double) proposal.width / proposal.height, 1000.0 / 346.0, 0.01);
        EXPECT_GE (proposal.width, 750u);
        EXPECT_LE (proposal.width, 2000u);
    }

    ASSERT_TRUE (hosted.gui->set_size (hosted.plugin, 1500, 519));
    hosted.pumpMainThread (1000);
    ASSERT_TRUE (hosted.gui->get_size (hosted.plugin, &width, &height));
    EXPECT_EQ (width, 1500u);
    EXPECT_EQ (height, 519u);
    EXPECT_DOUBLE_EQ (storedScale (hosted), 1.5);

    const auto picture = brimel::test::grabScreen ({30, 30, 1500, 519});
    ASSERT_TRUE (picture.isValid());
    brimel::test::savePng (picture, "editor-clap-scale1.5");
    // The editor, not the host window's black, fills the grown window: the panel, the top bar's
    // right end and the strip, which repaint only when something changes.
    for (auto p : {juce::Point<int> (750, 300), juce::Point<int> (1300, 20), juce::Point<int> (1400, 500),
                   juce::Point<int> (300, 500)})
        EXPECT_NE (picture.getPixelAt (p.x, p.y).getARGB(), juce::Colours::black.getARGB()) << p.toString();

    EXPECT_TRUE (hosted.gui->hide (hosted.plugin));
    hosted.gui->destroy (hosted.plugin);
    hosted.pumpMainThread (50);
}

TEST (HostClapEditor, ADrawerToggleAsksTheHostForOneSizeTheNewOne)
{
    if (!brimel::test::hasDisplay())
        GTEST_SKIP() << "no display";

    brimel::test::ClapInstance instance;
    ASSERT_NE (instance.hosted, nullptr) << instance.module.error();
    auto& hosted = *instance.hosted;
    ASSERT_NE (hosted.gui, nullptr);

    const juce::Rectangle<int> area{30, 30, 1000, 496};
    const brimel::test::NativeHostWindow parent (area);
    ASSERT_NE (parent.id(), 0u);
    ASSERT_TRUE (showEmbedded (hosted, parent));

    const auto waitFor = [&hosted] (const std::function<bool()>& done) { return pumpUntil (hosted, done); };
    ASSERT_TRUE (waitFor ([&] { return brimel::test::grabScreen (area).getPixelAt (500, 300).getBrightness() > 0.3f; }))
        << "the editor is painted";

    const auto pill = area.getPosition() + juce::Point<int> (922, 331); // ADVANCED on the strip
    for (const uint32_t height : {496u, 346u})
    {
        SCOPED_TRACE (height);
        const auto before = hosted.requestedSizes().size();
        // "mousemove --sync" would wait for ever for a pointer already there.
        juce::StringArray click;
        if (juce::Desktop::getInstance().getMousePosition() != pill)
            click.addArray ({"mousemove", "--sync", juce::String (pill.x), juce::String (pill.y)});
        click.addArray ({"click", "1"});
        ASSERT_TRUE (brimel::test::runXdotoolFor (hosted, click));
        ASSERT_TRUE (waitFor (
            [&]
            {
                uint32_t w = 0, h = 0;
                return hosted.gui->get_size (hosted.plugin, &w, &h) && h == height;
            }));
        // Checked without ending the test: the editor must still leave the host's window.
        const auto sizes = hosted.requestedSizes();
        juce::StringArray asked;
        for (auto i = before; i < sizes.size(); ++i)
            asked.add (juce::String (sizes[i].first) + " x " + juce::String (sizes[i].second));
        EXPECT_EQ (asked.joinIntoString (", ").toStdString(), "1000 x " + std::to_string (height));
        // A second click at once would be a double-click.
        const auto due = juce::Time::getMillisecondCounter() + (juce::uint32) juce::MouseEvent::getDoubleClickTimeout() + 50u;
        waitFor ([due] { return juce::Time::getMillisecondCounter() >= due; });
    }

    EXPECT_TRUE (hosted.gui->hide (hosted.plugin));
    hosted.gui->destroy (hosted.plugin);
    hosted.pumpMainThread (50);
}

TEST (HostClapEditor, AHostsWidthIsTakenAtTheAspectRatioAndTheHostIsAskedForTheSizeSettledOn)
{
    if (!brimel::test::hasDisplay())
        GTEST_SKIP() << "no display";

    // A host that sets its window's size without asking the editor first: a window dragged by
    // its corner, or one a session restores.
    const struct
    {
        const char* what;
        juce::Point<int> host, settled;
    } rows[] = {
        {"wider", {1200, 346}, {1200, 415}},
        {"taller", {1000, 500}, {1000, 346}},
        {"both", {1300, 400}, {1300, 450}},
        {"smaller", {800, 277}, {800, 277}},
        // A session saved with the drawer open restores the window for it; the drawer comes back
        // closed.
        {"reload", {1000, 496}, {1000, 346}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        brimel::test::ClapInstance instance;
        ASSERT_NE (instance.hosted, nullptr) << instance.module.error();
        auto& hosted = *instance.hosted;
        ASSERT_NE (hosted.gui, nullptr);

        brimel::test::NativeHostWindow parent ({30, 30, row.host.x, row.host.y});
        ASSERT_NE (parent.id(), 0u);
        ASSERT_TRUE (showEmbedded (hosted, parent));
        ASSERT_TRUE (hosted.gui->set_size (hosted.plugin, (uint32_t) row.host.x, (uint32_t) row.host.y));

        const auto editorSize = [&]
        {
            uint32_t w = 0, h = 0;
            hosted.gui->get_size (hosted.plugin, &w, &h);
            return juce::Point<int> ((int) w, (int) h);
        };
        const std::pair<uint32_t, uint32_t> settled ((uint32_t) row.settled.x, (uint32_t) row.settled.y);
        const auto askedFor = [&]
        {
            const auto sizes = hosted.requestedSizes();
            return std::find (sizes.begin(), sizes.end(), settled) != sizes.end();
        };
        EXPECT_TRUE (
            pumpUntil (hosted, [&] { return editorSize() == row.settled && (row.host == row.settled || askedFor()); }))
            << "editor " << editorSize().toString() << ", asked for " << hosted.requestedSizes().size() << " sizes";

        // The host gives its window the size asked for.
        parent.setSize (row.settled.x, row.settled.y);
        hosted.gui->set_size (hosted.plugin, settled.first, settled.second);
        const juce::Rectangle<int> area (parent.screenPosition(), parent.screenPosition() + row.settled);
        const auto scale = (float) row.settled.x / 1000.0f;
        const auto shows = [&] { return brimel::test::showsTheWholeEditor (brimel::test::grabScreen (area), scale); };
        EXPECT_TRUE (pumpUntil (hosted, shows));
        brimel::test::savePng (brimel::test::grabScreen (area), juce::String ("editor-clap-host-resize-") + row.what);
        EXPECT_EQ (editorSize(), row.settled);

        hosted.gui->destroy (hosted.plugin);
        hosted.pumpMainThread (50);
    }
}

TEST (HostClapEditor, ACtrlClickBoxAfterAMenuClosedTakesWhatIsTyped)
{
    if (!brimel::test::hasDisplay())
        GTEST_SKIP() << "no display";

    brimel::test::ClapInstance instance;
    ASSERT_NE (instance.hosted, nullptr) << instance.module.error();
    auto& hosted = *instance.hosted;
    ASSERT_NE (hosted.gui, nullptr);

    const juce::Rectangle<int> area{30, 30, 1000, 346};
    const brimel::test::NativeHostWindow parent (area);
    ASSERT_NE (parent.id(), 0u);
    ASSERT_TRUE (showEmbedded (hosted, parent));

    const auto waitFor = [&hosted] (const std::function<bool()>& done) { return pumpUntil (hosted, done); };
    const auto xdotool = [&hosted] (const juce::StringArray& args)
    { return brimel::test::runXdotoolFor (hosted, args); };

    const auto knob = area.getPosition() + juce::Point<int> (318, 192); // the gain knob
    ASSERT_TRUE (waitFor ([&] { return brimel::test::grabScreen (area).getPixelAt (500, 300).getBrightness() > 0.3f; }))
        << "the editor is painted";

    ASSERT_TRUE (xdotool ({"mousemove", "--sync", juce::String (knob.x), juce::String (knob.y), "click", "3"}));
    ASSERT_TRUE (waitFor ([] { return brimel::test::xWindowShows ("menu"); })) << "the control menu opens";
    ASSERT_TRUE (xdotool ({"key", "Escape"}));
    ASSERT_TRUE (waitFor ([] { return !brimel::test::xWindowShows ("menu"); })) << "Escape closes it";

    const bool clicked = xdotool ({"keydown", "ctrl", "click", "1"});
    xdotool ({"keyup", "ctrl"}); // released through the X server whatever happened
    ASSERT_TRUE (clicked);
    const juce::Colour well (0xff222d48);
    ASSERT_TRUE (waitFor (
        [&]
        {
            const auto c = brimel::test::grabScreen ({knob.x - 38, knob.y, 1, 1}).getPixelAt (0, 0);
            return std::abs (c.getRed() - well.getRed()) <= 2 && std::abs (c.getGreen() - well.getGreen()) <= 2 &&
                   std::abs (c.getBlue() - well.getBlue()) <= 2;
        }))
        << "Ctrl-click opens the value box";

    ASSERT_TRUE (xdotool ({"type", "--delay", "40", "6"}));
    ASSERT_TRUE (xdotool ({"key", "Return"}));
    // 6 on the gain's scale of 0 to 100, which the module gives a CLAP host as 0 to 1.
    const auto gain = brimel::test::parameterNumberFor ("gain");
    EXPECT_TRUE (waitFor ([&] { return std::abs (hosted.parameterValue (gain) - 0.06) < 1.0e-4; }))
        << hosted.parameterValue (gain);

    EXPECT_TRUE (hosted.gui->hide (hosted.plugin));
    hosted.gui->destroy (hosted.plugin);
    hosted.pumpMainThread (50);
}
//==============================================================================
/** Real X input on the editor of the CLAP instance, embedded at `area` at scale 1. */
struct ClapEditorInput
{
    clap::HostedClap& hosted;
    juce::Rectangle<int> area;

    juce::StringArray from() const
    {
        // xdotool's synced move waits for a movement, so the pointer comes from the panel first.
        const auto p = area.getPosition() + juce::Point<int> (500, 200);
        return {"mousemove", "--sync", juce::String (p.x), juce::String (p.y)};
    }

    bool nextPreset() const
    {
        const auto arrow = area.getPosition() + juce::Point<int> (435, 19);
        auto args = from();
        args.addArray ({"mousemove", "--sync", juce::String (arrow.x), juce::String (arrow.y), "click", "1"});
        return brimel::test::runXdotoolFor (hosted, args);
    }

    bool dragGainUp() const
    {
        const auto knob = area.getPosition() + juce::Point<int> (318, 192);
        auto args = from();
        args.addArray ({"mousemove", "--sync", juce::String (knob.x), juce::String (knob.y), "mousedown", "1"});
        for (int step = 1; step <= 4; ++step)
            args.addArray ({"mousemove", "--sync", juce::String (knob.x), juce::String (knob.y - 15 * step)});
        args.addArray ({"mouseup", "1"});
        return brimel::test::runXdotoolFor (hosted, args);
    }
};

/** Shows the editor in the host's window and waits until it is painted; where it shows on the
    screen, which a window manager chooses. */
std::optional<juce::Rectangle<int>> showAndWaitForPaint (clap::HostedClap& hosted,
                                                         const brimel::test::NativeHostWindow& parent)
{
    juce::Rectangle<int> area;
    const auto painted = [&]
    {
        area = juce::Rectangle<int> (1000, 346).withPosition (parent.screenPosition());
        return brimel::test::grabScreen (area).getPixelAt (500, 300).getBrightness() > 0.3f;
    };
    if (showEmbedded (hosted, parent) && pumpUntil (hosted, painted))
        return area;
    return std::nullopt;
}

juce::String presetNameIn (const std::vector<uint8_t>& state)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.data(), (int) state.size());
    return xml != nullptr ? xml->getStringAttribute ("presetName") : juce::String();
}

TEST (HostClapEditor, AStateWithAFactoryPresetLoadsRescannedAndUnmarkedAndAKnobTurnedAfterwardsMarksIt)
{
    if (!brimel::test::hasDisplay())
        GTEST_SKIP() << "no display";

    // A CLAP host saves the session again when the plug-in marks its state dirty, or when a value the
    // user changed in the plug-in comes back to it inside a gesture.
    const juce::Rectangle<int> windowArea{30, 30, 1000, 346};
    std::vector<uint8_t> session;
    std::map<clap_id, double> saved;
    {
        brimel::test::ClapInstance saver;
        ASSERT_NE (saver.hosted, nullptr) << saver.module.error();
        auto& hosted = *saver.hosted;
        const brimel::test::NativeHostWindow parent (windowArea);
        const auto area = showAndWaitForPaint (hosted, parent);
        ASSERT_TRUE (area.has_value()) << "the editor is painted";

        // The user picks the first factory preset after the default with the top bar's arrow.
        ASSERT_TRUE ((ClapEditorInput{hosted, *area}.nextPreset()));
        ASSERT_TRUE (pumpUntil (hosted, [&] { return presetNameIn (hosted.saveState()) != "Default"; }));
        EXPECT_GE (hosted.dirtyMarks.load(), 1) << "the user's preset change is one to save";

        session = hosted.saveState();
        for (const auto& info : hosted.parameterInfos())
            saved[info.id] = hosted.parameterValue (info.id);
        hosted.gui->destroy (hosted.plugin);
        hosted.pumpMainThread (50);
    }

    brimel::test::ClapInstance instance;
    ASSERT_NE (instance.hosted, nullptr) << instance.module.error();
    auto& hosted = *instance.hosted;

    // The session opens: the host loads the state into a fresh instance.
    ASSERT_TRUE (hosted.loadState (session));
    hosted.pumpMainThread (200);
    EXPECT_GE (hosted.rescans.load(), 1) << "the host rereads the values the state brought";
    EXPECT_EQ (hosted.dirtyMarks.load(), 0) << "a state the host has just loaded is not a change to save";
    EXPECT_EQ (presetNameIn (hosted.saveState()), presetNameIn (session));
    for (const auto& [id, value] : saved)
        EXPECT_DOUBLE_EQ (hosted.parameterValue (id), value) << id;

    const brimel::test::NativeHostWindow parent (windowArea);
    const auto area = showAndWaitForPaint (hosted, parent);
    ASSERT_TRUE (area.has_value()) << "the editor is painted";
    const ClapEditorInput input{hosted, *area};

    // A knob turned afterwards reaches the host as the user's gesture.
    const auto gain = (clap_id) brimel::test::parameterNumberFor ("gain");
    ASSERT_TRUE (input.dragGainUp());
    ASSERT_TRUE (pumpUntil (hosted, [&] { return std::abs (hosted.parameterValue (gain) - saved[gain]) > 1.0e-3; }));
    clap::EventList fromPlugin;
    hosted.flush ({}, &fromPlugin);
    EXPECT_GE (fromPlugin.countOfType (CLAP_EVENT_PARAM_GESTURE_BEGIN), 1);
    EXPECT_GE (fromPlugin.countOfType (CLAP_EVENT_PARAM_GESTURE_END), 1);
    EXPECT_FALSE (fromPlugin.valuesOf (gain).empty());

    // And a preset the user picks afterwards marks the state dirty.
    ASSERT_TRUE (input.nextPreset());
    EXPECT_TRUE (pumpUntil (hosted, [&] { return hosted.dirtyMarks.load() > 0; }));

    EXPECT_EQ (hosted.threadViolations, 0);
    hosted.gui->destroy (hosted.plugin);
    hosted.pumpMainThread (50);
}

//==============================================================================
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

//==============================================================================
/** A host's audio thread for the CLAP instance: blocks of a tone, about in real time, until stopped. */
class ClapAudio
{
public:
    explicit ClapAudio (clap::HostedClap& h)
        : hosted (h)
        , thread ([this] { run(); })
    {
    }
    ~ClapAudio()
    {
        stop = true;
        thread.join();
    }

private:
    void run()
    {
        std::vector<float> left (blockSize), right (blockSize);
        for (long block = 0; !stop; ++block)
        {
            for (int i = 0; i < blockSize; ++i)
                left[(size_t) i] = right[(size_t) i] = 0.2f * std::sin (0.03f * (float) (block * blockSize + i));
            hosted.process ({left.data(), right.data()}, {left.data(), right.data()}, (uint32_t) blockSize);
            std::this_thread::sleep_for (std::chrono::milliseconds (8));
        }
    }

    clap::HostedClap& hosted;
    std::atomic<bool> stop{false};
    std::thread thread;
};

/** One block of a tone through the CLAP instance, with the host's parameter events in it. */
void processClap (clap::HostedClap& hosted, const clap::EventList& events)
{
    std::vector<float> left (blockSize, 0.1f), right (blockSize, 0.1f);
    hosted.process ({left.data(), right.data()}, {left.data(), right.data()}, (uint32_t) blockSize, &events);
}

TEST (HostClapEditor, AfterPresetArrowStepsWhileAudioRunsTheModuleRestoresWhatTheHostReadRightAfterItsSave)
{
    if (!brimel::test::hasDisplay())
        GTEST_SKIP() << "no display";

    brimel::test::ClapInstance instance;
    ASSERT_NE (instance.hosted, nullptr) << instance.module.error();
    auto& hosted = *instance.hosted;
    ASSERT_NE (hosted.gui, nullptr);

    const juce::Rectangle<int> area{30, 30, 1000, 346};
    const brimel::test::NativeHostWindow parent (area);
    ASSERT_NE (parent.id(), 0u);
    ASSERT_TRUE (showEmbedded (hosted, parent));
    const auto end = juce::Time::getMillisecondCounter() + 20000u;
    while (brimel::test::grabScreen (area).getPixelAt (500, 300).getBrightness() <= 0.3f &&
           juce::Time::getMillisecondCounter() < end)
        hosted.pumpMainThread (20);
    ASSERT_GT (brimel::test::grabScreen (area).getPixelAt (500, 300).getBrightness(), 0.3f) << "the editor is painted";

    // The top bar's preset arrows, in design pixels of an editor at scale 1. The pointer comes from
    // the panel each time, since xdotool's synced move waits for a movement.
    const auto arrow = [&] (int direction)
    {
        const auto from = area.getPosition() + juce::Point<int> (500, 200);
        const auto at = area.getPosition() + (direction > 0 ? juce::Point<int> (435, 19) : juce::Point<int> (125, 19));
        return brimel::test::runXdotoolFor (hosted, {"mousemove", "--sync", juce::String (from.x),
                                                     juce::String (from.y), "mousemove", "--sync", juce::String (at.x),
                                                     juce::String (at.y), "click", "1"});
    };

    std::vector<clap_param_info_t> parameters;
    for (const auto& info : hosted.parameterInfos())
        if (info.id != (clap_id) brimel::test::parameterNumberFor ("bypass"))
            parameters.push_back (info);
    const auto read = [&] (const clap_param_info_t& info)
    { return clap::normalisedValue (info, hosted.parameterValue (info.id)); };

    // As a plug-in validator checks state restoration after five program changes and one back: five
    // steps with the arrows, then one the other way, while audio runs; then the host saves, reads
    // every parameter and for each one sets a random value and restores; every value must read as
    // it did right after the save. CLAP hosts have no program list: the user's arrows are the way.
    struct Case
    {
        std::vector<int> steps;
        bool audioBetween; // the host keeps playing through its checks, a block after each step
    };
    const Case cases[] = {
        {{1, 1, 1, 1, 1}, false}, {{1, 1, 1, 1, 1}, true}, {{1, 1, -1, 1, 1}, false}, {{1, 1, -1, 1, 1}, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.steps[2]) + " third, " + (c.audioBetween ? "audio between" : "no audio between"));
        juce::Random random (0x2db41a7d);
        ASSERT_TRUE (hosted.activate (sampleRate, 1, (uint32_t) blockSize));

        // Earlier checks left values of their own, set by the host while audio ran.
        clap::EventList earlier;
        for (const auto& info : parameters)
            earlier.addParamValue (0, info.id, clap::plainValue (info, random.nextFloat()));
        processClap (hosted, earlier);

        {
            // Audio runs through the steps, so each waits for its fade.
            const ClapAudio audio (hosted);
            for (const auto direction : c.steps)
                ASSERT_TRUE (arrow (direction));
            ASSERT_TRUE (arrow (-c.steps.back()));
        }
        if (!c.audioBetween)
            hosted.deactivate(); // the host stops; it sets values through flush on its main thread

        const auto state = hosted.saveState();
        std::vector<double> firstReads;
        for (const auto& info : parameters)
            firstReads.push_back (read (info));
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.data(), (int) state.size());
        ASSERT_NE (xml, nullptr);
        EXPECT_NE (xml->getStringAttribute ("presetName"), "Default") << "the arrows stepped";

        for (size_t i = 0; i < parameters.size(); ++i)
        {
            const auto& info = parameters[i];
            clap::EventList set;
            set.addParamValue (0, info.id, clap::plainValue (info, random.nextFloat()));
            if (c.audioBetween)
                processClap (hosted, set);
            else
                hosted.flush (set);
            ASSERT_TRUE (hosted.loadState (state));
            if (c.audioBetween)
                processClap (hosted, {});
            EXPECT_NEAR (read (info), firstReads[i], 1.0e-4) << info.name << " after the restore";
        }

        hosted.deactivate();
        hosted.pumpMainThread (50);
    }

    EXPECT_EQ (hosted.threadViolations, 0);
    EXPECT_TRUE (hosted.gui->hide (hosted.plugin));
    hosted.gui->destroy (hosted.plugin);
    hosted.pumpMainThread (50);
}

} // namespace
