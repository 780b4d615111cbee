// The editor frame in a real window over a real processor: sizes, scaling and its storage, the
// drawer, keys, the default look, tooltips, the shared art cache and the panel's pixels.

#include "editor/BrimelEditor.h"
#include "editor/BrimelEditorDrawer.h"
#include "editor/BrimelEditorStrip.h"
#include "platform/Settings.h"
#include "tests/editor/EditorFixture.h"

#include <gtest/gtest.h>

namespace
{
using brimel::test::DesktopWindow;
using brimel::test::pumpUntil;

class Editor : public brimel::test::EditorFixture
{
protected:
    /** The scale the display fitting gives a stored scale on this screen. */
    static float fitted (float stored, int designHeight)
    {
        const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        // The fit starts from 1 and is raised only to one of the three steps below, never to a
        // value in between.
        float result = 1.0f;
        // Steps are tried in ascending order, so the last step that passes wins. A step passes
        // when the stored scale reaches it, with 0.0001 of slack for float error, and the primary
        // display's user area still leaves 40 pixels of width and 120 of height around the scaled
        // design size. For example, stored 1.8 on a 1920 x 1040 user area: 1.25 gives 1880 >= 1250
        // and 920 >= 432.5; 1.5 gives 1880 >= 1500 and 920 >= 519; 2.0 is never reached by 1.8.
        // The result is 1.5.
        for (auto step : {1.25f, 1.5f, 2.0f})
            if (stored + 0.0001f >= step && area.getWidth() - 40 >= 1000.0f * step &&
                area.getHeight() - 120 >= (float) designHeight * step)
                result = step;
        return result;
    }
};

TEST_F (Editor, OpensAtTheStoredScaleClampedAndFittedAndLeavesTheStoredValueAlone)
{
    // Each row pairs a stored scale with the scale the editor is expected to open at. 0 opens at
    // 1, 0.5 is raised to 0.75, and 3.0 is fitted as if it were 2.0. Only the rows above 1 depend
    // on the screen, through fitted().
    const struct
    {
        float stored;
        float scale;
    } rows[] = {
        {0.0f, 1.0f},
        {0.5f, 0.75f},
        {0.75f, 0.75f},
        {1.0f, 1.0f},
        {1.25f, fitted (1.25f, 346)},
        {1.8f, fitted (1.8f, 346)},
        {3.0f, fitted (2.0f, 346)},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE ("stored " + juce::String (row.stored));
        processor.platform.setUiScale (row.stored);
        // The value read back is the one the platform keeps, so the check after the editor opens
        // compares against that rather than against row.stored.
        const auto stored = processor.platform.getUiScale();

        BrimelEditor editor (processor);
        EXPECT_FLOAT_EQ (editor.getScale(), row.scale);
        // The design size 1000 x 346 times the scale, rounded. At 0.75 the height is 259.5, which
        // rounds to 260.
        EXPECT_EQ (editor.getWidth(), juce::roundToInt (1000.0f * row.scale));
        EXPECT_EQ (editor.getHeight(), juce::roundToInt (346.0f * row.scale));
        // Opening an editor may choose a smaller or fitted scale, but it must not write that
        // choice back over the stored one.
        EXPECT_EQ (processor.platform.getUiScale(), stored) << "the editor's own size is never stored";
    }
}

/** The window a host wraps an editor in. */
struct HostFrame : juce::Component
{
    explicit HostFrame (juce::Component& editor)
    {
        addAndMakeVisible (editor);
        // The frame is larger than the editor's maximum of 2000 x 692, so it never limits the
        // editor's own size.
        setSize (2100, 1000);
    }
};

TEST_F (Editor, UserAndHostResizesStoreTheScaleAndTheLimitsKeepTheAspect)
{
    BrimelEditor editor (processor);
    HostFrame frame (editor);
    DesktopWindow window (frame);
    ASSERT_EQ (editor.getWidth(), 1000);
    ASSERT_EQ (editor.getHeight(), 346);

    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The limits are 0.75x and 2x of the design size: 750 to 2000 wide, and 259.5 (rounded to 260)
    // to 692 high.
    EXPECT_EQ (constrainer->getMinimumWidth(), 750);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2000);
    EXPECT_EQ (constrainer->getMinimumHeight(), 260);
    EXPECT_EQ (constrainer->getMaximumHeight(), 692);
    // The fixed aspect ratio is the design width over the design height.
    EXPECT_NEAR (constrainer->getFixedAspectRatio(), 1000.0 / 346.0, 1.0e-9);

    editor.setSize (1500, 519); // the host or the resizer corner
    // The scale follows the width: 1500 / 1000 = 1.5.
    EXPECT_FLOAT_EQ (editor.getScale(), 1.5f);
    EXPECT_FLOAT_EQ (processor.platform.getUiScale(), 1.5f);
    // The view keeps its design size and is scaled by a transform, so its x scale equals the
    // editor's scale.
    EXPECT_EQ (editor.getView().getTransform().mat00, 1.5f);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    // The scale is written into the processor's state as the uiSize attribute, so a host session
    // restores it.
    EXPECT_DOUBLE_EQ (xml->getDoubleAttribute ("uiSize"), 1.5) << "the scale travels in the host state";

    // A zero size is ignored: neither the editor's scale nor the stored scale moves.
    editor.setSize (0, 0);
    EXPECT_FLOAT_EQ (editor.getScale(), 1.5f) << "a width of 0 changes nothing";
    EXPECT_FLOAT_EQ (processor.platform.getUiScale(), 1.5f);

    editor.setScale (1.25f); // the menu's UI size
    EXPECT_EQ (editor.getWidth(), 1250);
    // 346 x 1.25 = 432.5, which roundToInt takes to 432.
    EXPECT_EQ (editor.getHeight(), 432); // 432.5 rounds to even
    EXPECT_FLOAT_EQ (processor.platform.getUiScale(), 1.25f);

    // A host that runs that size through the aspect ratio hands back 1249 x 432: not a choice.
    editor.setSize (1249, 432);
    EXPECT_FLOAT_EQ (processor.platform.getUiScale(), 1.25f);
    editor.setSize (1252, 433);
    EXPECT_FLOAT_EQ (processor.platform.getUiScale(), 1.252f);
}

/** The component a VST3 wrapper puts the editor in, as the framework's does: a host's new size
    goes to the editor unasked (a host such as Ardour never asks the editor first), and a change of
    the editor's own size, outside that, is asked of the host, which here gives it. */
struct Vst3Wrapper : juce::Component
{
    // The editor this wrapper sizes and is sized by.
    juce::Component& editor;
    // Each size the editor asked for on its own, in order. Sizes that came from the host are not
    // recorded here.
    std::vector<juce::Point<int>> asked;
    // True while the wrapper itself is setting a size, so that the resulting child callback is not
    // recorded as the editor asking.
    bool sizingEditor = false;

    explicit Vst3Wrapper (juce::Component& e)
        : editor (e)
    {
        addAndMakeVisible (editor);
        // The wrapper starts at the editor's size, so opening the editor makes no request.
        setSize (editor.getWidth(), editor.getHeight());
    }

    void resized() override
    {
        // setBounds below fires childBoundsChanged. The guard keeps that host-driven change out of
        // `asked`.
        const juce::ScopedValueSetter<bool> sizing (sizingEditor, true);
        editor.setBounds (getLocalBounds());
    }

    void childBoundsChanged (juce::Component*) override
    {
        // Returns early for changes the wrapper made itself. This also stops the setSize below
        // from recursing back in through resized.
        if (sizingEditor)
            return;
        asked.push_back ({editor.getWidth(), editor.getHeight()});
        const juce::ScopedValueSetter<bool> sizing (sizingEditor, true);
        // The wrapper grants the request by taking the editor's size. Its resized then sets the
        // same bounds on the editor under the guard.
        setSize (editor.getWidth(), editor.getHeight());
    }
};

TEST_F (Editor, AHostsWidthIsTakenAtTheAspectRatioAndTheHostIsAskedForTheSizeSettledOn)
{
    // The host's width wins, and the height follows from the design height and the limits. 1200
    // wide gives 1200 x 346 / 1000 = 415.2, which becomes 415. 1300 gives 449.8, which becomes
    // 450. 600 x 300 is raised to the minimum, 750 x 260. With the drawer open the design height
    // is 496, so 1500 wide gives 744.
    const struct
    {
        const char* what;
        bool drawerOpen;
        juce::Point<int> host, settled;
    } rows[] = {
        {"wider", false, {1200, 346}, {1200, 415}},
        {"taller", false, {1000, 500}, {1000, 346}},
        {"both, at the aspect ratio", false, {1200, 415}, {1200, 415}},
        {"both, wider than the aspect ratio", false, {1300, 400}, {1300, 450}},
        {"smaller", false, {800, 277}, {800, 277}},
        {"below the limits", false, {600, 300}, {750, 260}},
        {"with the drawer", true, {1500, 600}, {1500, 744}},
        // A size from before the drawer opened, which a host hands over late.
        {"with the drawer, the host late", true, {1000, 346}, {1000, 496}},
        // A session saved with the drawer open: the host restores its window for it, while the
        // drawer, which is not saved, comes back closed.
        {"reload: the window for the drawer, the drawer closed", false, {1000, 496}, {1000, 346}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // Each row starts from scale 1 and its own drawer state, because a resize in the row
        // before stores a new scale.
        processor.platform.setUiScale (1.0f);
        processor.drawerOpen.store (row.drawerOpen);
        BrimelEditor editor (processor);
        Vst3Wrapper wrapper (editor);
        DesktopWindow window (wrapper);

        wrapper.setSize (row.host.x, row.host.y); // the host's onSize
        const auto settled = [&] { return juce::Point<int> (editor.getWidth(), editor.getHeight()) == row.settled; };
        // The editor may settle on a later message-loop turn, so the test waits for the expected
        // size instead of checking at once.
        EXPECT_TRUE (pumpUntil (settled, 5000)) << editor.getBounds().toString();
        // When the host's size is off, the editor asks exactly once, for the settled size. When it
        // already fits, the editor asks nothing.
        if (row.host != row.settled)
            EXPECT_EQ (wrapper.asked, std::vector<juce::Point<int>> ({row.settled}));
        else
            EXPECT_TRUE (wrapper.asked.empty());

        // The whole view shows, filling the editor: neither cut off nor short of its bottom.
        const auto view = editor.getView().getBoundsInParent();
        // One pixel of slack allows for rounding the scaled view's bounds.
        EXPECT_LE (std::abs (view.getBottom() - editor.getHeight()), 1) << view.toString();
        EXPECT_LE (std::abs (view.getRight() - editor.getWidth()), 1) << view.toString();
    }
    processor.drawerOpen.store (false);
}

TEST_F (Editor, TheDrawerChangesOnlyTheHeightAndOutlivesTheEditor)
{
    {
        BrimelEditor editor (processor);
        DesktopWindow window (editor);
        EXPECT_FALSE (editor.getDrawer().isVisible());

        // A real click on the strip's ADVANCED pill.
        window.click (editor.getStrip().advanced, {60.0f, 9.0f});
        EXPECT_TRUE (editor.isDrawerOpen());
        EXPECT_TRUE (editor.getDrawer().isVisible());
        // Opening the drawer keeps the width and adds 150 to the design height: 346 becomes 496.
        EXPECT_EQ (editor.getWidth(), 1000);
        EXPECT_EQ (editor.getHeight(), 496);
        EXPECT_NEAR (editor.getConstrainer()->getFixedAspectRatio(), 1000.0 / 496.0, 1.0e-9);
        // The limits follow the taller design: 0.75 x 496 = 372 and 2 x 496 = 992.
        EXPECT_EQ (editor.getConstrainer()->getMinimumHeight(), 372);
        EXPECT_EQ (editor.getConstrainer()->getMaximumHeight(), 992);

        editor.setScale (1.5f);
        // 496 x 1.5 = 744.
        EXPECT_EQ (editor.getHeight(), 744);
        editor.setScale (1.0f);
    }
    // The drawer state lives on the processor, so it outlasts the editor and a new editor opens
    // with the drawer shown.
    EXPECT_TRUE (processor.drawerOpen.load());

    BrimelEditor reopened (processor);
    EXPECT_TRUE (reopened.isDrawerOpen());
    EXPECT_EQ (reopened.getHeight(), 496);
    reopened.setDrawerOpen (false);
    EXPECT_EQ (reopened.getHeight(), 346);
    EXPECT_FALSE (processor.drawerOpen.load());
}

TEST_F (Editor, KeysUndoRedoAndCopyWithCtrlAndLeaveTheRestToTheHost)
{
    BrimelEditor editor (processor);
    auto& gain = parameter ("gain");

    // keyPressed is called directly, so no window or focus is involved in this test.
    const auto press = [&] (int key, int mods)
    { return editor.keyPressed (juce::KeyPress (key, juce::ModifierKeys (mods), 0)); };
    constexpr int ctrl = juce::ModifierKeys::ctrlModifier, shift = juce::ModifierKeys::shiftModifier;

    // Two separate gestures give two undo steps, 0.3 and then 0.8.
    gesture ("gain", 0.3f);
    gesture ("gain", 0.8f);

    EXPECT_TRUE (press ('z', ctrl));
    EXPECT_FLOAT_EQ (gain.getValue(), 0.3f) << "Ctrl+Z";
    EXPECT_TRUE (press ('Z', ctrl | shift));
    EXPECT_FLOAT_EQ (gain.getValue(), 0.8f) << "Ctrl+Shift+Z";
    // This undoes back to 0.3, so that Ctrl+Y below has a step to redo to 0.8.
    EXPECT_TRUE (press ('Z', ctrl));
    EXPECT_TRUE (press ('y', ctrl));
    EXPECT_FLOAT_EQ (gain.getValue(), 0.8f) << "Ctrl+Y";

    const struct
    {
        int key, mods;
    } ignored[] = {{'y', ctrl | shift}, {'c', ctrl}, {'z', 0}, {'z', shift}, {'x', ctrl}, {'y', 0}};
    for (const auto& k : ignored)
    {
        EXPECT_FALSE (press (k.key, k.mods)) << (char) k.key << " with " << k.mods;
        EXPECT_FLOAT_EQ (gain.getValue(), 0.8f);
    }

    // Ctrl+Shift+C copies slot A over B: B then holds 0.8 whatever A does next.
    EXPECT_TRUE (press ('C', ctrl | shift));
    gesture ("gain", 0.1f);
    // Slot B, at index 1, received the copy of 0.8 before A moved to 0.1.
    processor.platform.selectSlot (1);
    EXPECT_FLOAT_EQ (gain.getValue(), 0.8f);
}

TEST_F (Editor, AClickOnTheStripLeavesReturnEscapeAndSpaceUnhandled)
{
    BrimelEditor editor (processor);
    DesktopWindow window (editor);
    editor.toFront (true);
    // Keys are sent through the window's peer, so the editor has to hold focus before any key goes
    // to it.
    ASSERT_TRUE (pumpUntil ([&] { return editor.getPeer()->isFocused(); }, 5000));
    auto& strip = editor.getStrip();

    // The drawer's pill and the stereo pill, clicked as a user does: the editor keeps the keys.
    window.click (strip.advanced, strip.advanced.getLocalBounds().getCentre().toFloat());
    ASSERT_TRUE (editor.isDrawerOpen());
    window.click (*strip.stereoMode, strip.stereoMode->getLocalBounds().getCentre().toFloat());
    // The value after the click, used to show that no later key toggles the pill again.
    const auto stereo = parameter ("stereoMode").getValue();

    for (const auto key : {juce::KeyPress::returnKey, juce::KeyPress::escapeKey, juce::KeyPress::spaceKey})
    {
        EXPECT_FALSE (window.pressKey (juce::KeyPress (key))) << "key " << key << " is the host's";
        // Anything a key posted for a later turn is run here, so a delayed reaction to the key
        // would show in the checks below.
        brimel::test::runPostedMessages();
        EXPECT_TRUE (editor.isDrawerOpen());
        EXPECT_EQ (parameter ("stereoMode").getValue(), stereo);
    }
}

TEST_F (Editor, InstallsItsLookAsTheDefaultAndResetsItOnlyWhileItIsStillItsOwn)
{
    BrimelProcessor second;
    auto first = std::make_unique<BrimelEditor> (processor);
    auto* firstLook = &first->getLookAndFeel();
    // Creating an editor makes its look the process-wide default.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), firstLook);

    auto other = std::make_unique<BrimelEditor> (second);
    auto* otherLook = &other->getLookAndFeel();
    // A second editor replaces the default with its own look.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), otherLook);

    first.reset();
    // Destroying the first editor must not reset the default while it belongs to the other editor.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), otherLook) << "the other editor keeps its look";

    other.reset();
    // Once the last editor is gone, the default is no longer the editor's MenuLook.
    EXPECT_EQ (dynamic_cast<halvik::MenuLook*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST_F (Editor, TooltipsFollowTheSettingAndEveryControlCarriesItsHelp)
{
    // The stored setting is set to off before the editor is created, so the editor can be seen to
    // read it.
    halvik::settings::setValue (halvik::settings::keys::tooltips, false);
    {
        BrimelEditor editor (processor);
        EXPECT_FALSE (editor.areTooltipsEnabled());
        // Changing the setting through the editor also writes the stored value, which the next
        // editor reads.
        editor.setTooltipsSetting (true);
        EXPECT_TRUE (editor.areTooltipsEnabled());
        EXPECT_TRUE (halvik::settings::getBool (halvik::settings::keys::tooltips));
    }
    BrimelEditor editor (processor);
    EXPECT_TRUE (editor.areTooltipsEnabled());

    std::vector<brimel::ui::Control*> controls;
    for (auto& c : editor.getPanel().getControls())
        controls.push_back (c.get());
    controls.push_back (editor.getStrip().autoGain.get());
    controls.push_back (editor.getStrip().stereoMode.get());
    for (auto& row : editor.getDrawer().rows)
        controls.push_back (row.control.get());
    // The panel's controls, the strip's two pills and the drawer's rows come to twenty controls.
    ASSERT_EQ (controls.size(), 20u);

    for (auto* c : controls)
    {
        const auto tip = c->getTooltip();
        // Every control's tip contains the separator written as UTF-8 bytes between two spaces.
        EXPECT_TRUE (tip.contains (juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")))) << c->partName;
    }
    EXPECT_EQ (editor.getStrip().advanced.getTooltip(), "Show the ADVANCED drawer");
}

TEST_F (Editor, TwoEditorsShareOneArtCacheWhichGoesWithTheLast)
{
    // A weak pointer watches the cache without keeping it alive, so the test can see it released.
    std::weak_ptr<brimel::ui::ArtCache> watched;
    {
        BrimelProcessor second;
        BrimelEditor first (processor);
        watched = brimel::ui::sharedArtCache();
        // A snapshot paints the editor, which decodes its art into the cache.
        brimel::test::snapshot (first);
        const auto decoded = watched.lock()->images.size();
        EXPECT_GE (decoded, 10u);

        BrimelEditor other (second);
        // The second editor gets the same cache object, and painting it decodes nothing more.
        EXPECT_EQ (brimel::ui::sharedArtCache(), watched.lock());
        brimel::test::snapshot (other);
        EXPECT_EQ (watched.lock()->images.size(), decoded) << "the second editor decoded nothing new";
    }
    // With both editors destroyed, the last shared owner has gone and the cache is freed.
    EXPECT_TRUE (watched.expired());
}

/** The pixels of a film-strip frame drawn at 1:1 where the frame is opaque, against the snapshot. */
int mismatchedOpaquePixels (const juce::Image& drawn, juce::Point<int> at, const juce::Image& strip, int index,
                            int frames)
{
    // The strip stacks its frames vertically at equal height. A 128-frame strip 10,496 pixels tall
    // has frames 82 pixels high.
    const int frameHeight = strip.getHeight() / frames;
    int mismatched = 0;
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < strip.getWidth(); ++x)
        {
            const auto art = strip.getPixelAt (x, index * frameHeight + y);
            // Only fully opaque art pixels are compared, because edges with partial alpha blend
            // with whatever is drawn beneath them.
            if (art.getAlpha() < 255)
                continue;
            const auto seen = drawn.getPixelAt (at.x + x, at.y + y);
            // Each channel may differ by one step to allow for rounding when blending.
            if (std::abs (art.getRed() - seen.getRed()) > 1 || std::abs (art.getGreen() - seen.getGreen()) > 1 ||
                std::abs (art.getBlue() - seen.getBlue()) > 1)
                ++mismatched;
        }
    return mismatched;
}

TEST_F (Editor, DefaultKnobFramesAtScaleOneAreTheStripsOwnPixels)
{
    BrimelEditor editor (processor);
    auto& panel = editor.getPanel();
    // Drawn over a memory bar: the images keep their full opacity whatever colour was set last.
    processor.cellMemory.store (0.8f);
    ASSERT_TRUE (pumpUntil ([&] { return panel.getMemoryLevel() > 0.5f; }, 10000));
    const auto picture = brimel::test::snapshot (panel);

    const struct
    {
        const char* part;
        const char* paramId;
        juce::Point<int> box;
    } knobs[] = {{"gain", "gain", {277, 111}}, {"peak", "peakReduction", {641, 111}}, {"hf", "hf", {163, 175}}};
    for (const auto& knob : knobs)
    {
        SCOPED_TRACE (knob.part);
        const auto strip = brimel::ui::ArtCache::getImage (knob.part, "png", false);
        ASSERT_TRUE (strip.isValid());
        // The normalised default is mapped onto frames 0 to 127. A default of 0.5 gives 63.5,
        // which roundToInt takes to 64.
        const int index = juce::roundToInt (parameter (knob.paramId).getDefaultValue() * 127.0f);
        EXPECT_EQ (mismatchedOpaquePixels (picture, knob.box, strip, index, 128), 0);
        // A frame 40 steps away must differ in more than 20 pixels, which shows the comparison can
        // tell frames apart.
        EXPECT_GT (mismatchedOpaquePixels (picture, knob.box, strip, (index + 40) % 128, 128), 20)
            << "the check tells frames apart";
    }
}

/** Mean difference of the drawn gain knob from the 1x and the 2x frame each resampled to the screen. */
std::pair<double, double> distanceToEachArtSize (const juce::Image& drawn, float scale, int index)
{
    const auto frameFrom = [&] (bool hiRes)
    {
        const auto strip = brimel::ui::ArtCache::getImage ("gain", "png", hiRes);
        const int frameHeight = strip.getHeight() / 128;
        // An 82-pixel frame at scale 1.25 is 102.5, which becomes 102 pixels on screen.
        const int side = juce::roundToInt (82.0f * scale);
        juce::Image out (juce::Image::ARGB, side, side, true);
        juce::Graphics g (out);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        // The chosen frame is resampled from each strip to the same on-screen size, so the two can
        // be compared pixel for pixel.
        g.drawImage (strip, 0, 0, side, side, 0, index * frameHeight, strip.getWidth(), frameHeight);
        return out;
    };
    const auto lo = frameFrom (false), hi = frameFrom (true);
    // The knob's panel position moved 40 design pixels down into editor coordinates, then
    // multiplied by the scale.
    const auto origin = juce::Point<float> (277.0f, 111.0f + 40.0f) * scale;
    double dLo = 0.0, dHi = 0.0;
    int counted = 0;
    // A four-pixel border is skipped, where resampling smears the frame's edge.
    for (int y = 4; y < lo.getHeight() - 4; ++y)
        for (int x = 4; x < lo.getWidth() - 4; ++x)
        {
            if (hi.getPixelAt (x, y).getAlpha() < 255 || lo.getPixelAt (x, y).getAlpha() < 255)
                continue;
            const auto seen = drawn.getPixelAt (juce::roundToInt (origin.x) + x, juce::roundToInt (origin.y) + y);
            dLo += std::abs (seen.getBrightness() - lo.getPixelAt (x, y).getBrightness());
            dHi += std::abs (seen.getBrightness() - hi.getPixelAt (x, y).getBrightness());
            ++counted;
        }
    // jmax stops a division by zero when no pixel was opaque in both frames. Both distances are
    // then 0.
    return {dLo / juce::jmax (1, counted), dHi / juce::jmax (1, counted)};
}

TEST_F (Editor, AboveADisplayScaleOfOnePointZeroOneTheTwoTimesArtIsDrawn)
{
    BrimelEditor editor (processor);
    DesktopWindow window (editor);
    const auto cache = brimel::ui::sharedArtCache();

    brimel::test::snapshot (editor.getPanel());
    EXPECT_EQ (cache->images.count ("gain_2x.png"), 0u) << "a scale of 1 reads the 1x files";

    editor.setScale (1.25f);
    // A snapshot at scale factor 1 holds screen pixels, not design pixels, so the resampled frames
    // line up with it.
    const auto drawn = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (cache->images.count ("gain_2x.png"), 1u);
    EXPECT_EQ (cache->images.count ("bg_2x.jpg"), 1u);

    const int index = juce::roundToInt (parameter ("gain").getValue() * 127.0f);
    const auto [fromLo, fromHi] = distanceToEachArtSize (drawn, 1.25f, index);
    EXPECT_LT (fromHi, fromLo) << "the knob on screen is the 2x frame scaled down";
    // The scale is set back to 1, so the stored scale ends the test at 1.
    editor.setScale (1.0f);
}

TEST_F (Editor, TheNeedleReadsGainReductionAndRestsWithTheLampLitWhenBypassed)
{
    BrimelEditor editor (processor);
    auto& panel = editor.getPanel();
    // The needle counts as settled only when it is within 0.02 of the target and nearly stopped,
    // so a swing passing through the target does not count.
    const auto settledAt = [&] (float vu)
    {
        return pumpUntil (
            [&] {
                return std::abs (panel.getNeedle().position - vu) < 0.02f &&
                       std::abs (panel.getNeedle().velocity) < 0.05f;
            },
            10000);
    };

    processor.gainReductionDb.store (6.0f);
    processor.cellMemory.store (0.5f);
    // 6 dB of gain reduction puts the needle at -6.
    EXPECT_TRUE (settledAt (-6.0f)) << panel.getNeedle().position;
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (panel.getMemoryLevel() - 0.5f) < 0.01f; }, 10000));

    const auto lamp = brimel::ui::ArtCache::getImage ("lamp", "png", false);
    const auto lampShows = [&] (int frame) {
        return mismatchedOpaquePixels (brimel::test::snapshot (panel), {798, 182}, lamp, frame, 2) == 0;
    };
    // The lamp strip has two frames. Frame 0, drawn here, is the lit one.
    EXPECT_TRUE (lampShows (0)) << "lit, and at full opacity under a memory bar";

    gesture ("bypass", 1.0f);
    // While bypassed, the needle ignores the stored 6 dB and rests at 0 in gain-reduction mode.
    EXPECT_TRUE (settledAt (0.0f)) << "bypassed on GR: rests at 0 VU";
    EXPECT_TRUE (pumpUntil ([&] { return panel.getMemoryLevel() < 0.003f; }, 10000)) << "the memory bar empties";
    EXPECT_TRUE (lampShows (1));
    EXPECT_FALSE (lampShows (0));

    gesture ("meter", 0.5f);
    // The meter parameter at 0.5 selects the +4 reading, and there the bypassed needle rests at
    // -20.
    EXPECT_TRUE (settledAt (-20.0f)) << "bypassed on +4: rests at the left end";
}

TEST_F (Editor, MidiLearnRingAndControllerLabelsAreDrawnOnTheirControl)
{
    BrimelEditor editor (processor);
    auto& panel = editor.getPanel();
    const auto plain = brimel::test::snapshot (panel);

    processor.platform.midiLearn.startLearn ("gain");
    // The pixel is on the ring's left edge: 276 - 4 = 272 across, and about halfway down the knob.
    EXPECT_TRUE (pumpUntil (
        [&]
        {
            // The ring around the gain knob (bounds 276, 110, 84, 84 grown by 4) on its left edge.
            return brimel::test::snapshot (panel).getPixelAt (272, 152) != plain.getPixelAt (272, 152);
        }));

    // An empty learn target with two controller mappings on HF: the labels appear and the ring
    // goes.
    panel.setLearnState ("", {{7, "hf"}, {9, "hf"}});
    const auto labelled = brimel::test::snapshot (panel);
    int changed = 0;
    // The strip of pixels checked here is where the labels are drawn, under the HF knob.
    for (int y = 208; y < 220; ++y)
        for (int x = 158; x < 198; ++x)
            changed += labelled.getPixelAt (x, y) != plain.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (changed, 10) << "\"CC 7\" and \"CC 9\" under the HF knob";
    EXPECT_EQ (labelled.getPixelAt (272, 152), plain.getPixelAt (272, 152)) << "no ring without a learn target";
}
} // namespace
