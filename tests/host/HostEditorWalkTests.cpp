// One user's walk through the whole editor of the built modules, in real windows with real X input:
// the browser from the name box, a preset loaded, SAVE AS with typed tags, the REPLACE question,
// SAVE, the details edited and the preset renamed from the browser's row menu, A/B and copy, undo
// and redo, the about card, the editor closed by the host with the browser open, and the CLAP module
// opening the same editor.
// Each step is checked through what the host sees (parameters, the preset identity in the saved
// state, the preset files in the walk's own home folder) and through the pixels the X server shows.

#include "ClapHost.h"
#include "HostTestHome.h"
#include "HostedEditor.h"
#include "helpers/NativeHostWindow.h"
#include "helpers/ScreenGrab.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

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
const juce::Point<float> saveKey{502.0f, 19.5f}, saveAsKey{555.0f, 19.5f};
const juce::Point<float> userCategory{60.0f, 283.0f}, firstRow{300.0f, 101.0f};
const juce::Rectangle<float> rowsArea{175.0f, 112.0f, 600.0f, 170.0f};
// Inside the row menu, which opens right of and below the pointer: its dark glass covers the light
// list there, which neither the clicked row's highlight nor the row's light tooltip reaches.
const juce::Point<float> inRowMenu{420.0f, 230.0f};

// The name box lies under the about card and under the details plate: light while either shows.
const juce::Point<float> underCard{300.0f, 20.0f};
// The browser's category list, left of the plate: light in the open browser (and so is underCard
// there), dimmed once the details plate opens over the browser.
const juce::Point<float> browserList{150.0f, 250.0f};

// The details plate covers the editor at 10/9 of the design scale; its tags well spans the plate
// from x0 + 34 to x0 + 446 at y0 + 139 to y0 + 169 in the plate's own pixels, with x0 = 210 and
// y0 = 8 in the closed editor. A click at its right end, beyond every chip, opens the tag input.
const juce::Point<float> tagsWellEnd{(210.0f + 443.0f) * 10.0f / 9.0f, (8.0f + 154.0f) * 10.0f / 9.0f};
const juce::Rectangle<float> tagChips{(210.0f + 39.0f) * 10.0f / 9.0f, (8.0f + 144.0f) * 10.0f / 9.0f, 300.0f, 22.0f};
const juce::Point<float> descriptionBox{(210.0f + 240.0f) * 10.0f / 9.0f, (8.0f + 212.0f) * 10.0f / 9.0f};

constexpr int deadlineMs = 20000;

/** A click right after another one at the same place would make a double-click of the two. */
void waitPastDoubleClickTime()
{
    const auto due =
        juce::Time::getMillisecondCounter() + (juce::uint32) juce::MouseEvent::getDoubleClickTimeout() + 50u;
    pumpUntil ([due] { return juce::Time::getMillisecondCounter() >= due; }, 5000);
}

/** Waits until the screen inside `area` stays the same over two looks, so that a picture or a
    reference taken now is of a finished paint, not of one under way. */
bool waitForStill (juce::Rectangle<int> area)
{
    auto last = grabScreen (area);
    return pumpUntil (
        [&]
        {
            auto now = grabScreen (area);
            const auto still = samePixels (now, last);
            last = now;
            return still;
        },
        deadlineMs);
}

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

class HostEditorWalk : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { HostTestHome::create ("brimel-walk-"); }
    static void TearDownTestSuite() { HostTestHome::remove(); }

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
};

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

    /** Drags the gain knob as a hand does, up or down by `pixels` whichever moves it further from its
        end, and waits until the host has seen the whole gesture: the value is final then. */
    bool dragGain (int pixels)
    {
        struct GestureEnds : juce::AudioProcessorListener
        {
            int index, ends = 0;
            explicit GestureEnds (int i)
                : index (i)
            {
            }
            void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
            void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
            void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { ends += i == index; }
        } ear (parameter ("gain").getParameterIndex());

        const auto start = parameter ("gain").getValue();
        plugin.addListener (&ear);
        const bool dragged = window.drag (gainKnob, start > 0.5f ? -pixels : pixels) &&
                             pumpUntil ([&] { return ear.ends > 0; }, deadlineMs);
        plugin.removeListener (&ear);
        return dragged && std::abs (parameter ("gain").getValue() - start) > 0.03f;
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

    /** Waits until a light part of the browser darkens under the dimmed backdrop of a plate. */
    bool waitForDimmed (juce::Point<float> design)
    {
        return pumpUntil ([&] { return pixelAt (design).getBrightness() < 0.75f; }, deadlineMs);
    }

    /** The browser's wide card covers the top bar beside the name box; the about card does not. */
    bool overlayShows() { return lightAt (besideName); }
    bool waitForOverlay (bool shown) { return waitForLight (besideName, shown); }

    /** Waits until the top bar shows this slot key lit: the switch has landed, not only been asked
        for (it waits for a fade while audio runs, and two slots may hold the same values). */
    bool waitForSlotLit (juce::Point<float> key)
    {
        return waitForLight (key.translated (-6.0f, -6.0f), true);
    }

    /** Waits until the editor's pixels are on the screen: the brushed panel under the dark top
        bar, not what the host shows before the editor's first frame (black, or a JUCE 8 host's
        light grey embedding). */
    bool waitForPaint()
    {
        const auto painted = [&] { return pixelAt ({500.0f, 300.0f}).getBrightness() > 0.3f && !lightAt (besideName); };
        return pumpUntil (painted, deadlineMs);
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

/** A user preset file of the walk's home, read as the library writes it. */
std::unique_ptr<juce::XmlElement> userPresetFile (const juce::String& name)
{
    const auto file = HostTestHome::presetsFolder().getChildFile (name + ".brimel");
    return file.existsAsFile() ? juce::parseXML (file) : nullptr;
}

juce::StringArray tagsOf (const juce::XmlElement& preset)
{
    auto tags = juce::StringArray::fromTokens (preset.getStringAttribute ("presetTags"), ",", {});
    tags.trim();
    return tags;
}

bool waitForUserPreset (const juce::String& name, const std::function<bool (const juce::XmlElement&)>& holds)
{
    return pumpUntil (
        [&]
        {
            const auto xml = userPresetFile (name);
            return xml != nullptr && holds (*xml);
        },
        deadlineMs);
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

    // SAVE AS opens the details plate over the editor; a new name and two typed tags make a user
    // preset that the instance then names as its own.
    {
        SCOPED_TRACE ("save as a user preset with tags");
        ASSERT_TRUE (window->click (saveAsKey));
        ASSERT_TRUE (walk.waitForLight (underCard, true)) << "the details plate opens";
        ASSERT_FALSE (walk.overlayShows()) << "the editor lies dimmed under the plate";

        // The name box has the keys, its text selected: typing replaces the preset's name.
        ASSERT_TRUE (window->type ("Walk Lead"));
        ASSERT_TRUE (window->click (tagsWellEnd));
        ASSERT_TRUE (window->type ("#Warm,airy"));
        const auto typed = window->screenshot();
        ASSERT_TRUE (window->key ("Return")); // commits "airy"; the comma committed "warm"
        ASSERT_TRUE (pumpUntil ([&] { return walk.changedWithin (typed, tagChips); }, deadlineMs))
            << "Return in the tag input commits the tag: the chip row changes";
        keep (window->screenshot(), "04-save-as-plate");
        ASSERT_TRUE (window->key ("Return")); // in the empty tag input: saves

        const auto saved = waitForUserPreset ("Walk Lead", [] (const juce::XmlElement& xml)
                                              { return tagsOf (xml).contains ("warm") && tagsOf (xml).contains ("airy"); });
        if (!saved)
            keep (window->screenshot(), "04-not-saved");
        ASSERT_TRUE (saved) << "the user preset file holds both tags; the home holds: " << HostTestHome::files() << "\n"
            << HostTestHome::presetsFolder().getChildFile ("Walk Lead.brimel").loadFileAsString();
        EXPECT_TRUE (walk.waitForLight (underCard, false)) << "the plate closes";
        EXPECT_TRUE (pumpUntil (
            [&] { return walk.presetIdentity() == std::make_pair (juce::String ("Walk Lead"), juce::String ("user")); },
            deadlineMs))
            << walk.presetIdentity().first << " / " << walk.presetIdentity().second;
        EXPECT_EQ (userPresetFile ("Walk Lead")->getStringAttribute ("presetName"), "Walk Lead");
        keep (window->screenshot(), "05-saved-as-user-preset");
    }

    // SAVE AS under a name that exists asks before it replaces; REPLACE writes the new settings.
    {
        SCOPED_TRACE ("save as over an existing name: the REPLACE question");
        const auto gainBefore = userPresetFile ("Walk Lead")->getDoubleAttribute ("gain");
        ASSERT_TRUE (walk.dragGain (50));

        ASSERT_TRUE (window->click (saveAsKey));
        ASSERT_TRUE (walk.waitForLight (underCard, true));
        ASSERT_TRUE (window->key ("Return")); // the name stays "Walk Lead"

        const auto alert = waitForXWindow ("Save preset");
        ASSERT_TRUE (alert.has_value()) << "the REPLACE question shows";
        waitForStill (*alert);
        keep (grabScreen (window->editor().getScreenBounds().getUnion (*alert)), "06-replace-question");
        EXPECT_DOUBLE_EQ (userPresetFile ("Walk Lead")->getDoubleAttribute ("gain"), gainBefore)
            << "nothing is written before the answer";

        ASSERT_TRUE (window->key ("Return")); // REPLACE
        EXPECT_TRUE (waitForUserPreset ("Walk Lead", [&] (const juce::XmlElement& xml)
                                        { return std::abs (xml.getDoubleAttribute ("gain") - gainBefore) > 0.01; }))
            << "REPLACE writes the new gain";
        EXPECT_TRUE (pumpUntil ([&] { return !xWindowShows ("Save preset"); }, deadlineMs));
        const auto tags = tagsOf (*userPresetFile ("Walk Lead"));
        EXPECT_TRUE (tags.contains ("warm") && tags.contains ("airy")) << tags.joinIntoString (", ");
    }

    // SAVE writes the current settings over the user preset without asking.
    {
        SCOPED_TRACE ("quick save");
        waitPastDoubleClickTime();
        const auto gainBefore = userPresetFile ("Walk Lead")->getDoubleAttribute ("gain");
        ASSERT_TRUE (walk.dragGain (50));
        ASSERT_TRUE (window->click (saveKey));
        EXPECT_TRUE (waitForUserPreset ("Walk Lead", [&] (const juce::XmlElement& xml)
                                        { return std::abs (xml.getDoubleAttribute ("gain") - gainBefore) > 0.01; }));
        EXPECT_TRUE (!xWindowShows ("Save preset")) << "no question";
        EXPECT_FALSE (walk.lightAt (underCard)) << "no plate";
    }

    // The browser's row menu opens "Edit preset" for a user preset: its tags and description change,
    // its name and values stay.
    {
        SCOPED_TRACE ("edit the details from the browser");
        waitPastDoubleClickTime();
        const auto before = userPresetFile ("Walk Lead");
        ASSERT_TRUE (window->click (nameBox));
        ASSERT_TRUE (walk.waitForOverlay (true));
        waitForStill (window->editor().getScreenBounds());
        const auto allPresets = window->screenshot();
        ASSERT_TRUE (window->click (userCategory));
        ASSERT_TRUE (pumpUntil ([&] { return walk.changedWithin (allPresets, rowsArea); }, deadlineMs))
            << "the sidebar's User category lists the user presets";
        waitPastDoubleClickTime();

        ASSERT_TRUE (window->click (firstRow, 1, 3));
        ASSERT_TRUE (pumpUntil ([&] { return walk.pixelAt (inRowMenu).getBrightness() < 0.5f; }, deadlineMs))
            << "a right click on the row opens its menu";
        keep (window->screenshot(), "07-row-menu");
        // From Load, the favourite toggle, then (past the separator) the details.
        ASSERT_TRUE (window->pointAtFirstMenuRow (firstRow)) << "the menu lights Load under the pointer";
        ASSERT_TRUE (window->key ("Down"));
        ASSERT_TRUE (window->key ("Down"));
        ASSERT_TRUE (window->key ("Return"));
        ASSERT_TRUE (walk.waitForDimmed (browserList)) << "the details plate opens over the browser";
        ASSERT_TRUE (walk.lightAt (underCard)) << "the plate, not a question";
        keep (window->screenshot(), "07-edit-plate-opened");

        // A new description: a click into its box, everything in it selected, typed over.
        ASSERT_TRUE (window->click (descriptionBox));
        ASSERT_TRUE (window->key ("ctrl+a"));
        ASSERT_TRUE (window->type ("Close and bright"));
        ASSERT_TRUE (window->click (tagsWellEnd));
        ASSERT_TRUE (window->type ("edited"));
        const auto typed = window->screenshot();
        ASSERT_TRUE (window->key ("Return"));
        ASSERT_TRUE (pumpUntil ([&] { return walk.changedWithin (typed, tagChips); }, deadlineMs));
        keep (window->screenshot(), "08-edit-plate");
        ASSERT_TRUE (window->key ("Return"));

        const auto written = waitForUserPreset ("Walk Lead", [] (const juce::XmlElement& xml)
                                                { return xml.getStringAttribute ("presetDescription") == "Close and bright"; });
        if (!written)
            keep (window->screenshot(), "08-not-written");
        ASSERT_TRUE (written) << "the description is written";
        const auto after = userPresetFile ("Walk Lead");
        EXPECT_TRUE (tagsOf (*after).contains ("edited")) << tagsOf (*after).joinIntoString (", ");
        EXPECT_TRUE (tagsOf (*after).contains ("warm"));
        EXPECT_EQ (after->getStringAttribute ("presetName"), "Walk Lead");
        EXPECT_DOUBLE_EQ (after->getDoubleAttribute ("gain"), before->getDoubleAttribute ("gain"));
        EXPECT_EQ (HostTestHome::presetsFolder().getNumberOfChildFiles (juce::File::findFiles), 1)
            << "editing never writes another file";
        EXPECT_TRUE (walk.waitForOverlay (true)) << "the plate closes; the browser under it stays open";
    }

    // The row menu's "Rename..." opens a dialog that takes the new name as it is typed.
    {
        SCOPED_TRACE ("rename from the browser");
        waitPastDoubleClickTime();
        ASSERT_TRUE (window->click (firstRow, 1, 3));
        ASSERT_TRUE (pumpUntil ([&] { return walk.pixelAt (inRowMenu).getBrightness() < 0.5f; }, deadlineMs));
        // From Load, the favourite toggle, the details, then "Rename...".
        ASSERT_TRUE (window->pointAtFirstMenuRow (firstRow)) << "the menu lights Load under the pointer";
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE (window->key ("Down"));
        ASSERT_TRUE (window->key ("Return"));
        const auto dialog = waitForXWindow ("Rename preset");
        ASSERT_TRUE (dialog.has_value()) << "the rename dialog shows";
        waitForStill (*dialog);
        ASSERT_TRUE (window->type ("Walk Take Two"));
        waitForStill (*dialog);
        keep (grabScreen (*dialog), "08-rename-typed");
        ASSERT_TRUE (window->key ("Return"));
        EXPECT_TRUE (pumpUntil ([] { return userPresetFile ("Walk Take Two") != nullptr; }, deadlineMs))
            << "typing replaces the old name; the home holds: " << HostTestHome::files();
        EXPECT_EQ (userPresetFile ("Walk Lead"), nullptr);
        EXPECT_TRUE (pumpUntil ([&] { return !xWindowShows ("Rename preset"); }, deadlineMs));
        ASSERT_TRUE (window->key ("Escape"));
        ASSERT_TRUE (walk.waitForOverlay (false));
        preset = hostValues (*plugin);
    }

    // A and B: B starts as a copy of A, each keeps its own settings, COPY makes them one again.
    {
        SCOPED_TRACE ("A/B and copy");
        const auto gainOnA = walk.parameter ("gain").getValue();
        ASSERT_TRUE (window->click (slotBKey));
        ASSERT_TRUE (walk.waitForSlotLit (slotBKey));
        waitPastDoubleClickTime(); // so the next click is a click of its own
        EXPECT_TRUE (walk.waitForValues (preset)) << "B starts as A";

        ASSERT_TRUE (walk.dragGain (60));
        const auto onB = hostValues (*plugin);
        keep (window->screenshot(), "09-slot-b-changed");

        ASSERT_TRUE (window->click (slotAKey));
        ASSERT_TRUE (walk.waitForSlotLit (slotAKey));
        EXPECT_TRUE (walk.waitForValues (preset)) << "A keeps the preset";
        EXPECT_NEAR (walk.parameter ("gain").getValue(), gainOnA, 1.0e-4f);
        waitPastDoubleClickTime();

        ASSERT_TRUE (window->click (slotBKey));
        ASSERT_TRUE (walk.waitForSlotLit (slotBKey));
        EXPECT_TRUE (walk.waitForValues (onB)) << "B keeps its own change";
        waitPastDoubleClickTime();

        const auto beforeCopy = window->screenshot();
        ASSERT_TRUE (window->click (copyKey));
        EXPECT_TRUE (pumpUntil (
            [&] {
                return walk.changedWithin (beforeCopy, {899.0f, 8.0f, 52.0f, 23.0f});
            },
            deadlineMs))
            << "the copy key says COPIED";
        keep (window->screenshot(), "10-copied");
        waitPastDoubleClickTime();

        ASSERT_TRUE (window->click (slotAKey));
        ASSERT_TRUE (walk.waitForSlotLit (slotAKey));
        waitPastDoubleClickTime();
        EXPECT_TRUE (walk.waitForValues (onB)) << "A is now B's copy";
        preset = onB;
    }

    // The top bar's undo and redo keys step a knob's change back and forth.
    {
        SCOPED_TRACE ("undo and redo");
        const auto start = walk.parameter ("gain").getValue();
        ASSERT_TRUE (walk.dragGain (40));
        const auto dragged = walk.parameter ("gain").getValue();

        ASSERT_TRUE (window->click (undoKey));
        EXPECT_TRUE (walk.waitForValue ("gain", start))
            << walk.parameter ("gain").getValue() << " after undo, from " << start << " dragged to " << dragged;
        waitPastDoubleClickTime();
        ASSERT_TRUE (window->click (redoKey));
        EXPECT_TRUE (walk.waitForValue ("gain", dragged)) << walk.parameter ("gain").getValue() << " after redo";
        waitPastDoubleClickTime();
        ASSERT_TRUE (window->key ("ctrl+z"));
        EXPECT_TRUE (walk.waitForValue ("gain", start)) << "Ctrl+Z after the keys";
    }

    // The main menu's last item opens the about card; Escape closes it.
    {
        SCOPED_TRACE ("about card");
        // The menu opens below its key and reaches out past the editor's right edge, where the
        // screen is otherwise bare.
        const auto editorArea = window->editor().getScreenBounds();
        const juce::Rectangle<int> menuArea (editorArea.getRight(), editorArea.getY() + 60, 150, 200);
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
        ASSERT_TRUE (walk.waitForLight (underCard, true)) << "the about card opens";
        keep (window->screenshot(), "11-about-card");

        ASSERT_TRUE (window->key ("Escape"));
        EXPECT_TRUE (walk.waitForLight (underCard, false)) << "Escape closes the card";
        EXPECT_FALSE (walk.overlayShows());
    }

    // The host closes the editor while the browser is open; the instance plays on, unchanged.
    {
        SCOPED_TRACE ("editor closed with the browser open");
        waitPastDoubleClickTime();
        ASSERT_TRUE (window->click (nameBox));
        ASSERT_TRUE (walk.waitForOverlay (true));
        keep (window->screenshot(), "12-browser-before-close");
        const auto values = hostValues (*plugin);

        window.reset();
        const auto blocks = audio.blocks();
        EXPECT_TRUE (pumpUntil ([&] { return audio.blocks() > blocks + 20; }, deadlineMs)) << "audio plays on";
        EXPECT_TRUE (sameValues (hostValues (*plugin), values));

        HostWindow reopened (*plugin);
        EXPECT_TRUE (reopened.waitForSize (1000, 346)) << "the editor opens again";
        Walker again{*plugin, reopened};
        // Its picture, once drawn, has the dark top bar where the browser's card would lie.
        EXPECT_TRUE (again.waitForPaint()) << "a new editor opens without the browser";
        EXPECT_FALSE (again.overlayShows());
    }
}

TEST_F (HostEditorWalk, TheClapModuleOpensTheSameEditorAndItsNameBoxOpensTheBrowser)
{
    // The pointer rests off both editors, wherever the test before left it: over the name box it
    // lights the box, and whether each picture shows that depends on when its window learnt where
    // the pointer was.
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    ASSERT_TRUE (movePointerTo (screen.getBottomRight() - juce::Point<int> (10, 10)));

    // The VST3 editor's picture, to compare the CLAP one with.
    juce::Image vst3Picture;
    {
        auto plugin = loadBrimel();
        ASSERT_NE (plugin, nullptr);
        HostWindow window (*plugin, {30, 30});
        ASSERT_TRUE (window.waitForSize (1000, 346));
        Walker vst3{*plugin, window};
        ASSERT_TRUE (vst3.waitForPaint());
        waitForStill (window.editor().getScreenBounds());
        vst3Picture = window.screenshot();
    }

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
        if (picture.getPixelAt (500, 300).getBrightness() < 0.3f)
            return false; // the host's black: not painted yet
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
    keep (grabScreen (area), "13-clap-editor");
    EXPECT_TRUE (samePicture()) << "the CLAP module shows the VST3 module's editor";

    const auto nameScreen = area.getPosition() + nameBox.roundToInt();
    ASSERT_TRUE (runXdotoolFor (
        hosted, {"mousemove", "--sync", juce::String (nameScreen.x), juce::String (nameScreen.y), "click", "1"}));
    while (!lightBesideName() && juce::Time::getMillisecondCounter() < end + (juce::uint32) deadlineMs)
        hosted.pumpMainThread (50);
    EXPECT_TRUE (lightBesideName()) << "the CLAP editor's name box opens the browser";
    keep (grabScreen (area), "14-clap-browser");

    EXPECT_TRUE (hosted.gui->hide (hosted.plugin));
    hosted.gui->destroy (hosted.plugin);
    hosted.pumpMainThread (50);
}
} // namespace
