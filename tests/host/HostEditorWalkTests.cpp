// One user's walk through the whole editor of the built modules, in real windows with real X input:
// the browser from the name box, a preset loaded, A/B and copy, undo and redo, the about card, the
// editor closed by the host with the browser open, and the CLAP module opening the same editor.
// Each step is checked through what the host sees (parameters, the preset identity in the saved
// state, the preset files in the home folder) and through the pixels the X server shows.

#include "ClapHost.h"
#include "HostedEditor.h"
#include "helpers/NativeHostWindow.h"
#include "helpers/ScreenGrab.h"
#include "helpers/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using namespace brimel::test;

// Design positions in the editor: the top bar's keys and name box, the gain knob, and the browser's
// rows on its card as the editor scales it into the closed editor.
const juce::Point<float> besideName{100.0f, 20.0f}, nameBox{280.0f, 19.0f};
const juce::Point<float> undoKey{602.0f, 20.0f}, redoKey{636.0f, 20.0f};
const juce::Point<float> slotAKey{851.4f, 19.5f}, slotBKey{881.3f, 19.5f}, copyKey{925.2f, 19.5f};
const juce::Point<float> menuKey{973.7f, 19.5f};
const juce::Point<float> gainKnob{318.0f, 192.0f};
const juce::Point<float> secondRow{300.0f, 124.0f};
const juce::Point<float> aboutCardArea{300.0f, 20.0f}; // the name box, under the about card's left half

constexpr int deadlineMs = 20000;

/** Parameter values as the host sees them, by hosted parameter id. */
using Values = std::map<juce::String, float>;

Values hostValues (juce::AudioPluginInstance& plugin)
{
    Values values;
    for (auto* p : hostParameters (plugin))
        values[parameterId (*p)] = p->getValue();
    return values;
}

bool sameValues (const Values& a, const Values& b)
{
    if (a.size() != b.size())
        return false;
    for (const auto& [id, value] : a)
        if (std::abs (b.at (id) - value) > 1.0e-4f)
            return false;
    return true;
}

/** The walk's own home folder, so the user presets it saves are the only ones there. The settings
    file of the tests' home comes along: it points update checks at a closed local port. */
class OwnHome
{
public:
    OwnHome()
    {
        const juce::File original (juce::String (std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : ""));
        const auto settings = original.getChildFile (".config/Halvik DSP/BRIMEL/settings.xml");
        const auto copy = home.getChildFile (".config/Halvik DSP/BRIMEL/settings.xml");
        copy.getParentDirectory().createDirectory();
        if (settings.existsAsFile())
            settings.copyFileTo (copy);
        else
            copy.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE "
                                  "name=\"updateUrl\" val=\"http://127.0.0.1:9/updates/brimel.json\"/>\n</PROPERTIES>\n");
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
    }

    ~OwnHome() { home.deleteRecursively(); }

    juce::File presetsFolder() const { return home.getChildFile ("Documents/Halvik DSP/BRIMEL/Presets"); }

private:
    const juce::File home = testing_helpers::uniqueTempFolder ("brimel-walk-");
};

class HostEditorWalk : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ownHome = std::make_unique<OwnHome>(); }
    static void TearDownTestSuite() { ownHome.reset(); }

    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "no display";
    }

    void TearDown() override { pumpMessages (20); }

    /** Writes the picture of a state into the artefacts folder for a person to look at. */
    static void keep (const juce::Image& image, const juce::String& name)
    {
        ASSERT_TRUE (image.isValid()) << name;
        EXPECT_TRUE (savePng (image, "walk-" + name).existsAsFile()) << name;
    }

    static std::unique_ptr<OwnHome> ownHome;
};

std::unique_ptr<OwnHome> HostEditorWalk::ownHome;

/** The hosted VST3 editor with the checks the walk makes through it. */
struct Walker
{
    juce::AudioPluginInstance& plugin;
    HostWindow& window;

    juce::AudioProcessorParameter& parameter (const char* id) { return hostedParameter (plugin, id); }

    bool waitForValue (const char* id, float normalised)
    {
        return pumpUntil ([&] { return std::abs (parameter (id).getValue() - normalised) < 1.0e-4f; }, deadlineMs);
    }

    bool waitForValues (const Values& expected)
    {
        return pumpUntil ([&] { return sameValues (hostValues (plugin), expected); }, deadlineMs);
    }

    /** The preset the saved state names: its name and its bank. */
    std::pair<juce::String, juce::String> presetIdentity()
    {
        const auto state = ourState (plugin);
        if (state == nullptr)
            return {};
        return {state->getStringAttribute ("presetName"), state->getStringAttribute ("presetBank")};
    }

    juce::Colour pixelAt (juce::Point<float> design)
    {
        const auto picture = window.screenshot();
        const auto p = (design * window.scale()).roundToInt();
        return picture.getPixelAt (p.x, p.y);
    }

    /** Whether the screen is light at a point of the dark top bar: an overlay's card covers it. */
    bool lightAt (juce::Point<float> design) { return pixelAt (design).getBrightness() > 0.6f; }

    bool waitForLight (juce::Point<float> design, bool light)
    {
        return pumpUntil ([&] { return lightAt (design) == light; }, deadlineMs);
    }

    /** The browser's wide card covers the top bar beside the name box; the about card does not. */
    bool overlayShows() { return lightAt (besideName); }
    bool waitForOverlay (bool shown) { return waitForLight (besideName, shown); }

    /** Waits until the editor's pixels are on the screen: the brushed panel, not the host's black. */
    bool waitForPaint()
    {
        return pumpUntil ([&] { return pixelAt ({500.0f, 300.0f}).getBrightness() > 0.3f; }, deadlineMs);
    }

    /** Whether the screen inside `area` (design pixels) differs from `before` anywhere. */
    bool changedWithin (const juce::Image& before, juce::Rectangle<float> area)
    {
        const auto now = window.screenshot();
        const auto pixels = (area * window.scale()).getSmallestIntegerContainer().getIntersection (now.getBounds());
        for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
            for (int x = pixels.getX(); x < pixels.getRight(); ++x)
                if (now.getPixelAt (x, y) != before.getPixelAt (x, y))
                    return true;
        return false;
    }
};

/** Runs xdotool while the CLAP host's main thread keeps running, so the X events it causes reach
    the plug-in meanwhile. */
bool runXdotoolFor (clap::HostedClap& hosted, const juce::StringArray& arguments)
{
    juce::ChildProcess xdotool;
    auto args = arguments;
    args.insert (0, "xdotool");
    if (!xdotool.start (args))
        return false;
    const auto end = juce::Time::getMillisecondCounter() + 30000u;
    while (xdotool.isRunning() && juce::Time::getMillisecondCounter() < end)
        hosted.pumpMainThread (10);
    return !xdotool.isRunning() && xdotool.getExitCode() == 0;
}

TEST_F (HostEditorWalk, TheWholeEditorThroughTheVst3ModuleWithRealInput)
{
    auto plugin = loadBrimel();
    ASSERT_NE (plugin, nullptr);
    RealtimeAudio audio (*plugin);

    auto window = std::make_unique<HostWindow> (*plugin);
    ASSERT_TRUE (window->waitForSize (1000, 346));
    Walker walk{*plugin, *window};
    ASSERT_TRUE (walk.waitForPaint());
    ASSERT_FALSE (walk.overlayShows());
    keep (window->screenshot(), "01-editor");

    // The name box opens the browser over the editor.
    {
        SCOPED_TRACE ("browser from the name box");
        ASSERT_TRUE (window->click (nameBox));
        ASSERT_TRUE (walk.waitForOverlay (true)) << "the browser opens over the editor";
        keep (window->screenshot(), "02-browser-over-editor");
    }

    // A click on a row loads its preset into the instance and, with KEEP OPEN off, closes the list.
    Values preset;
    {
        SCOPED_TRACE ("a preset loaded from the browser");
        const auto before = hostValues (*plugin);
        ASSERT_TRUE (window->click (secondRow));
        ASSERT_TRUE (pumpUntil ([&] { return plugin->getCurrentProgram() == 1; }, deadlineMs))
            << plugin->getCurrentProgram();
        EXPECT_EQ (plugin->getProgramName (1), "Vocals - Vocal - Smooth Lead");
        EXPECT_TRUE (pumpUntil ([&] { return walk.presetIdentity().first == "Vocal - Smooth Lead"; }, deadlineMs))
            << walk.presetIdentity().first;
        EXPECT_TRUE (walk.waitForOverlay (false)) << "the browser closes after the load";
        preset = hostValues (*plugin);
        EXPECT_FALSE (sameValues (before, preset)) << "the preset's values reach the host";
        keep (window->screenshot(), "03-preset-loaded");
    }

    // A and B: B starts as a copy of A, each keeps its own settings, COPY makes them one again.
    {
        SCOPED_TRACE ("A/B and copy");
        const auto gainOnA = walk.parameter ("gain").getValue();
        ASSERT_TRUE (window->click (slotBKey));
        pumpMessages (450); // past the double-click time, so the next click is a click of its own
        EXPECT_TRUE (walk.waitForValues (preset)) << "B starts as A";

        const auto start = walk.parameter ("gain").getValue();
        ASSERT_TRUE (window->drag (gainKnob, start > 0.5f ? -60 : 60));
        ASSERT_TRUE (pumpUntil ([&] { return std::abs (walk.parameter ("gain").getValue() - start) > 0.05f; },
                                deadlineMs));
        const auto onB = hostValues (*plugin);
        keep (window->screenshot(), "04-slot-b-changed");

        ASSERT_TRUE (window->click (slotAKey));
        EXPECT_TRUE (walk.waitForValues (preset)) << "A keeps the preset";
        EXPECT_NEAR (walk.parameter ("gain").getValue(), gainOnA, 1.0e-4f);
        pumpMessages (450);

        ASSERT_TRUE (window->click (slotBKey));
        EXPECT_TRUE (walk.waitForValues (onB)) << "B keeps its own change";
        pumpMessages (450);

        const auto beforeCopy = window->screenshot();
        ASSERT_TRUE (window->click (copyKey));
        EXPECT_TRUE (pumpUntil ([&] { return walk.changedWithin (beforeCopy, {899.0f, 8.0f, 52.0f, 23.0f}); },
                                deadlineMs))
            << "the copy key says COPIED";
        keep (window->screenshot(), "05-copied");
        pumpMessages (450);

        ASSERT_TRUE (window->click (slotAKey));
        pumpMessages (450);
        EXPECT_TRUE (walk.waitForValues (onB)) << "A is now B's copy";
        preset = onB;
    }

    // The top bar's undo and redo keys step a knob's change back and forth.
    {
        SCOPED_TRACE ("undo and redo");
        const auto start = walk.parameter ("gain").getValue();
        ASSERT_TRUE (window->drag (gainKnob, start > 0.5f ? -40 : 40));
        ASSERT_TRUE (pumpUntil ([&] { return std::abs (walk.parameter ("gain").getValue() - start) > 0.03f; },
                                deadlineMs));
        const auto dragged = walk.parameter ("gain").getValue();

        ASSERT_TRUE (window->click (undoKey));
        EXPECT_TRUE (walk.waitForValue ("gain", start)) << walk.parameter ("gain").getValue();
        pumpMessages (450);
        ASSERT_TRUE (window->click (redoKey));
        EXPECT_TRUE (walk.waitForValue ("gain", dragged)) << walk.parameter ("gain").getValue();
        pumpMessages (450);
        ASSERT_TRUE (window->key ("ctrl+z"));
        EXPECT_TRUE (walk.waitForValue ("gain", start)) << "Ctrl+Z after the keys";
    }

    // The main menu's last item opens the about card; Escape closes it.
    {
        SCOPED_TRACE ("about card");
        // The menu opens below its key, over the panel's right half and beyond.
        const auto menuArea =
            window->editor().getScreenBounds().withTrimmedTop (40).withTrimmedLeft (600).withHeight (300);
        const auto beforeMenu = grabScreen (menuArea);
        ASSERT_TRUE (window->click (menuKey));
        const auto menuShows = [&]
        {
            const auto now = grabScreen (menuArea);
            for (int y = 0; y < now.getHeight(); y += 4)
                for (int x = 0; x < now.getWidth(); x += 4)
                    if (now.getPixelAt (x, y) != beforeMenu.getPixelAt (x, y))
                        return true;
            return false;
        };
        ASSERT_TRUE (pumpUntil (menuShows, deadlineMs)) << "the main menu opens";
        // The last row is "About BRIMEL": Up from no selection lands on it.
        ASSERT_TRUE (window->key ("Up"));
        ASSERT_TRUE (window->key ("Return"));
        ASSERT_TRUE (walk.waitForLight (aboutCardArea, true)) << "the about card opens";
        keep (window->screenshot(), "06-about-card");

        ASSERT_TRUE (window->key ("Escape"));
        EXPECT_TRUE (walk.waitForLight (aboutCardArea, false)) << "Escape closes the card";
        EXPECT_FALSE (walk.overlayShows());
    }

    // The host closes the editor while the browser is open; the instance plays on, unchanged.
    {
        SCOPED_TRACE ("editor closed with the browser open");
        pumpMessages (450);
        ASSERT_TRUE (window->click (nameBox));
        ASSERT_TRUE (walk.waitForOverlay (true));
        keep (window->screenshot(), "07-browser-before-close");
        const auto values = hostValues (*plugin);

        window.reset();
        const auto blocks = audio.blocks();
        EXPECT_TRUE (pumpUntil ([&] { return audio.blocks() > blocks + 20; }, deadlineMs)) << "audio plays on";
        EXPECT_TRUE (sameValues (hostValues (*plugin), values));

        HostWindow reopened (*plugin);
        EXPECT_TRUE (reopened.waitForSize (1000, 346)) << "the editor opens again";
        Walker again{*plugin, reopened};
        EXPECT_FALSE (again.overlayShows()) << "a new editor opens without the browser";
    }
}

TEST_F (HostEditorWalk, TheClapModuleOpensTheSameEditorAndItsNameBoxOpensTheBrowser)
{
    // The VST3 editor's picture, to compare the CLAP one with.
    juce::Image vst3Picture;
    {
        auto plugin = loadBrimel();
        ASSERT_NE (plugin, nullptr);
        HostWindow window (*plugin, {30, 30});
        ASSERT_TRUE (window.waitForSize (1000, 346));
        pumpMessages (300);
        vst3Picture = window.screenshot();
    }
    pumpMessages (100);

    clap::ClapModule module (BRIMEL_CLAP_PATH);
    ASSERT_TRUE (module.isLoaded()) << module.error();
    clap::HostedClap hosted (module, "com.halvikdsp.brimel");
    ASSERT_TRUE (hosted.init());
    ASSERT_NE (hosted.gui, nullptr);

    const juce::Rectangle<int> area{30, 30, 1000, 346};
    const NativeHostWindow parent (area);
    ASSERT_NE (parent.id(), 0u);
    ASSERT_TRUE (hosted.gui->create (hosted.plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_TRUE (hosted.gui->set_scale (hosted.plugin, 1.0));
    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent.id();
    ASSERT_TRUE (hosted.gui->set_parent (hosted.plugin, &window));
    EXPECT_TRUE (hosted.gui->show (hosted.plugin));

    const auto lightBesideName = [&]
    { return grabScreen (area).getPixelAt ((int) besideName.x, (int) besideName.y).getBrightness() > 0.6f; };

    // The same editor: the top bar and the panel as the VST3 module shows them. The VU needle and
    // its lamp move with the audio, so the comparison leaves the meter out.
    const auto samePicture = [&]
    {
        const auto picture = grabScreen (area);
        int differing = 0;
        for (int y = 0; y < 346; y += 2)
            for (int x = 0; x < 1000; x += 2)
                if (!juce::Rectangle<int> (430, 40, 140, 150).contains (x, y) &&
                    picture.getPixelAt (x, y) != vst3Picture.getPixelAt (x, y))
                    ++differing;
        return differing < 200;
    };
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) deadlineMs;
    while (!samePicture() && juce::Time::getMillisecondCounter() < end)
        hosted.pumpMainThread (50);
    keep (grabScreen (area), "08-clap-editor");
    EXPECT_TRUE (samePicture()) << "the CLAP module shows the VST3 module's editor";

    const auto nameScreen = area.getPosition() + nameBox.roundToInt();
    ASSERT_TRUE (runXdotoolFor (hosted, {"mousemove", "--sync", juce::String (nameScreen.x), juce::String (nameScreen.y),
                                         "click", "1"}));
    while (!lightBesideName() && juce::Time::getMillisecondCounter() < end + (juce::uint32) deadlineMs)
        hosted.pumpMainThread (50);
    EXPECT_TRUE (lightBesideName()) << "the CLAP editor's name box opens the browser";
    keep (grabScreen (area), "09-clap-browser");

    EXPECT_TRUE (hosted.gui->hide (hosted.plugin));
    hosted.gui->destroy (hosted.plugin);
    hosted.pumpMainThread (50);
}
} // namespace
