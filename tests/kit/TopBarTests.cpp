// The tool keys, the top bar and the drawing helpers they share, without a window: layout,
// state, clicks and hover through synthetic events, pixels of the painted bar.

#include "KitPixels.h"
#include "kit/Drawing.h"
#include "kit/Fonts.h"
#include "kit/Palette.h"
#include "kit/TopBar.h"
#include "tests/helpers/GuiHarness.h"

#include <gtest/gtest.h>

namespace
{
using brimel::test::channelDistance;
using brimel::test::render;
using halvik::TopBar;
namespace palette = halvik::palette;

// An opaque colour built from three channel values, used for expected pixels.
juce::Colour rgb (int r, int g, int b)
{
    return juce::Colour ((juce::uint8) r, (juce::uint8) g, (juce::uint8) b);
}

// Wraps UTF-8 byte literals as juce::String, so the tables can be compared with labels, glyphs and
// tooltips.
juce::String utf8 (const char* text)
{
    return juce::CharPointer_UTF8 (text);
}

/** A mouse event at `position` on `bar`, as the framework would deliver it. */
juce::MouseEvent eventAt (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods = {},
                          bool dragged = false)
{
    // Both event times are now, with one click and the mouse-down position equal to the position.
    // dragged sets whether the mouse counts as having moved since the press.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, position, now, 1, dragged);
}

// A new bar is 1000 by 40 with the default preset and bank, no badge, slot A lit, nothing hovered
// and no background cache. Each of the eleven keys is then checked in child order.
TEST (TopBar, StartsWithDefaultsAndTheElevenKeys)
{
    TopBar bar ("BRIMEL");
    EXPECT_EQ (bar.getWidth(), 1000);
    EXPECT_EQ (bar.getHeight(), 40);
    EXPECT_EQ (bar.presetName(), "Default");
    EXPECT_EQ (bar.bankLabel(), "FACTORY");
    EXPECT_EQ (bar.badgeText(), "");
    EXPECT_TRUE (bar.badgeBounds().isEmpty());
    EXPECT_EQ (bar.activeSlot(), 0);
    EXPECT_TRUE (bar.key (TopBar::slotAKey).getToggleState());
    EXPECT_FALSE (bar.key (TopBar::slotBKey).getToggleState());
    EXPECT_EQ (bar.copyLabel(), utf8 ("A \xe2\x86\x92 B"));
    EXPECT_EQ (bar.key (TopBar::copyKey).getButtonText(), utf8 ("A \xe2\x86\x92 B"));
    // The copy key's component name is a plain ASCII form, while its button text is the UTF-8
    // label, which setSlot changes.
    EXPECT_EQ (bar.key (TopBar::copyKey).getName(), "A > B");
    EXPECT_FALSE (bar.isNameHovered());
    EXPECT_TRUE (bar.backgroundCache().isNull());

    struct Key
    {
        TopBar::Key key;
        const char* name;
        const char* glyph;
        float glyphHeight;
        bool accent;
        const char* tooltip;
    };
    // An empty glyph means the key draws its button text. Prev and next use a taller glyph (17),
    // default a smaller one (14).
    const Key keys[] = {
        {TopBar::prevKey, "prev", "\xe2\x80\xb9", 17, false,
         "PRESETS \xc2\xb7 Click the name for the list; the arrows step through."},
        {TopBar::nextKey, "next", "\xe2\x80\xba", 17, false,
         "PRESETS \xc2\xb7 Click the name for the list; the arrows step through."},
        {TopBar::defaultKey, "default", "\xe2\x9f\xb2", 14, false, "LOAD DEFAULT \xc2\xb7 Back to the default preset."},
        {TopBar::saveKey, "SAVE", "", 15, false, "SAVE \xc2\xb7 Save over your user preset, or as a new one."},
        {TopBar::saveAsKey, "SAVE AS", "", 15, false,
         "SAVE AS \xc2\xb7 Save the current settings as a new user preset."},
        {TopBar::undoKey, "undo", "\xe2\x86\xb6", 15, false, "UNDO \xc2\xb7 Undo the last change (Ctrl/Cmd+Z)."},
        {TopBar::redoKey, "redo", "\xe2\x86\xb7", 15, false, "REDO \xc2\xb7 Redo the last undone change (Ctrl/Cmd+Y)."},
        {TopBar::slotAKey, "A", "", 15, true, "A \xc2\xb7 Settings slot A. Click to switch."},
        {TopBar::slotBKey, "B", "", 15, true, "B \xc2\xb7 Settings slot B. Click to switch."},
        {TopBar::copyKey, "A > B", "", 15, false, "COPY \xc2\xb7 Copy the current settings to the other slot."},
        {TopBar::menuKey, "menu", "\xe2\x98\xb0", 15, false,
         "MENU \xc2\xb7 Window size, presets, MIDI, tooltips and more."},
    };
    // The bar's only children are its keys, one for each Key value.
    ASSERT_EQ (bar.getNumChildComponents(), TopBar::numKeys);
    for (const auto& k : keys)
    {
        SCOPED_TRACE (k.name);
        auto& key = bar.key (k.key);
        // Key values double as child indexes, so the enum's order must match the order in which
        // the keys are added.
        EXPECT_EQ (bar.getChildComponent ((int) k.key), &key) << "children in table order";
        EXPECT_EQ (key.getName(), k.name);
        EXPECT_EQ (key.glyph, utf8 (k.glyph));
        EXPECT_FLOAT_EQ (key.glyphHeight, k.glyphHeight);
        EXPECT_EQ (key.isAccentToggle(), k.accent);
        EXPECT_EQ (key.getTooltip(), utf8 (k.tooltip));
        EXPECT_TRUE (key.isVisible());
        EXPECT_EQ (key.getMouseCursor(), juce::MouseCursor::PointingHandCursor);
        // The copy key's text follows the slot label, so its button text is not checked against
        // the table name.
        if (k.key != TopBar::copyKey)
        {
            EXPECT_EQ (key.getButtonText(), k.name);
        }
    }
}

// The seven left keys keep fixed positions at every width. The four right keys (A, B, copy, menu)
// follow the right edge, shifting by exactly the change in width: 200 to the right at 1200, 100 to
// the left at 900.
TEST (TopBar, KeysKeepTheLeftGroupAndFollowTheRightEdge)
{
    // Prev sits at 114, before the name box. The other six left keys start at 424, after it.
    const juce::Rectangle<int> left[] = {{114, 8, 22, 23}, {424, 8, 22, 23}, {452, 8, 24, 23}, {482, 8, 40, 23},
                                         {528, 8, 54, 23}, {588, 8, 28, 24}, {622, 8, 28, 24}};
    struct Width
    {
        int width;
        juce::Rectangle<int> right[4];
    };
    // The menu key ends 12 pixels short of the right edge at each width: 988, 1188 and 888.
    const Width widths[] = {
        {1000, {{839, 8, 24, 23}, {869, 8, 24, 23}, {899, 8, 52, 23}, {959, 7, 29, 25}}},
        {1200, {{1039, 8, 24, 23}, {1069, 8, 24, 23}, {1099, 8, 52, 23}, {1159, 7, 29, 25}}},
        {900, {{739, 8, 24, 23}, {769, 8, 24, 23}, {799, 8, 52, 23}, {859, 7, 29, 25}}},
    };
    TopBar bar ("BRIMEL");
    for (const auto& w : widths)
    {
        SCOPED_TRACE (w.width);
        bar.setSize (w.width, 40);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ (bar.key ((TopBar::Key) i).getBounds(), left[i]) << i;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (bar.key ((TopBar::Key) (TopBar::slotAKey + i)).getBounds(), w.right[i]) << i;
    }
}

// setSlot switches the lit key and the copy label. showCopied shows COPIED for about 900 ms, and a
// label stored during that time waits until it ends.
TEST (TopBar, SlotAndCopiedFeedback)
{
    TopBar bar ("BRIMEL");
    bar.setSlot (1, utf8 ("B \xe2\x86\x92 A"));
    EXPECT_FALSE (bar.key (TopBar::slotAKey).getToggleState());
    EXPECT_TRUE (bar.key (TopBar::slotBKey).getToggleState());
    EXPECT_EQ (bar.key (TopBar::copyKey).getButtonText(), utf8 ("B \xe2\x86\x92 A"));

    // "COPIED" for 900 ms; a slot change meanwhile waits for the end of the feedback.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    bar.showCopied();
    EXPECT_EQ (bar.key (TopBar::copyKey).getButtonText(), "COPIED");
    bar.setSlot (0, utf8 ("A \xe2\x86\x92 B"));
    // The label from this setSlot is held back, while the toggle keys change at once.
    EXPECT_EQ (bar.key (TopBar::copyKey).getButtonText(), "COPIED");
    EXPECT_TRUE (bar.key (TopBar::slotAKey).getToggleState());

    ASSERT_TRUE (
        brimel::test::pumpUntil ([&bar] { return bar.key (TopBar::copyKey).getButtonText() != "COPIED"; }, 10000));
    // 890 instead of 900 allows for the timer's resolution.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 890.0) << "never earlier than the feedback time";
    // When the feedback ends, the copy key shows the label stored last, not the one shown before
    // showCopied.
    EXPECT_EQ (bar.key (TopBar::copyKey).getButtonText(), utf8 ("A \xe2\x86\x92 B")) << "the label stored last";
}

// Schedules two restores and deletes the bar. The test passes when both restores come due after
// the bar is gone without failing.
TEST (TopBar, DeletingTheBarWhileCopiedIsPendingIsSafe)
{
    auto bar = std::make_unique<TopBar> ("BRIMEL");
    bar->showCopied();
    bar->showCopied();
    bar.reset();

    // Timers of equal delay fire in order: once this one has run, the bar's restores have too.
    bool later = false;
    // 950 ms is longer than the feedback's 900, so by the time this runs the bar's restores have
    // run too.
    juce::Timer::callAfterDelay (950, [&later] { later = true; });
    EXPECT_TRUE (brimel::test::pumpUntil ([&later] { return later; }, 10000));
}

// The setters store what they are given. The preset name is compared case-sensitively, so a change
// of case alone is stored.
TEST (TopBar, SettersStoreOnlyRealChanges)
{
    TopBar bar ("BRIMEL");
    bar.setPreset ("Vocal Glue", "USER");
    EXPECT_EQ (bar.presetName(), "Vocal Glue");
    EXPECT_EQ (bar.bankLabel(), "USER");
    bar.setPreset ("vocal glue", "USER");
    EXPECT_EQ (bar.presetName(), "vocal glue") << "exact comparison";

    bar.setUndoRedo (false, true);
    EXPECT_FALSE (bar.key (TopBar::undoKey).isEnabled());
    EXPECT_TRUE (bar.key (TopBar::redoKey).isEnabled());

    bar.setBadge ("UPDATE 1.3.0");
    EXPECT_EQ (bar.badgeText(), "UPDATE 1.3.0");
    // Clearing the badge empties its bounds, the state other tests treat as having no badge.
    bar.setBadge ({});
    EXPECT_TRUE (bar.badgeBounds().isEmpty());
}

/** Records every area the bar is asked to repaint, its keys' repaints included. */
struct RepaintRecorder : juce::CachedComponentImage
{
    // Collects every area passed to invalidate, in bar coordinates. A full invalidation adds one
    // huge rectangle, so any case that expects a smaller area fails.
    juce::RectangleList<int> requested;
    // Nothing is drawn; the recorder only collects repaint requests.
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        requested.add ({-1, -1, 100000, 100000});
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        requested.add (area);
        return true;
    }
    void releaseResources() override {}
};

// Each call must repaint exactly its listed area: nothing when the value is unchanged, the name
// area for preset, badge and hover changes, and only the affected keys for undo, redo and slot
// changes. The cases run in order, each starting from the state the previous one left.
TEST (TopBar, SettersRepaintOnlyOnARealChange)
{
    TopBar bar ("BRIMEL");
    // Made visible, so that repaint requests reach the cached image.
    bar.setVisible (true);
    // The bar owns the recorder from here on. Setting null at the end deletes it.
    auto* recorder = new RepaintRecorder();
    bar.setCachedComponentImage (recorder);

    // The name box, x 141 to 418 and y 6 to 33. It is the hover area from NameAreaHoverAndCursor
    // rounded outwards.
    const juce::Rectangle<int> nameArea (141, 6, 277, 27);
    const auto keyArea = [&bar] (TopBar::Key k) { return bar.key (k).getBounds(); };
    // Key repaints pass to the bar's cached image in bar coordinates, so key bounds serve as the
    // expected areas.
    juce::RectangleList<int> slotKeys (keyArea (TopBar::slotAKey));
    slotKeys.add (keyArea (TopBar::slotBKey));
    juce::RectangleList<int> slotAndCopyKeys (slotKeys);
    slotAndCopyKeys.add (keyArea (TopBar::copyKey));
    const auto copyLabelAB = utf8 ("A \xe2\x86\x92 B");
    const auto copyLabelBA = utf8 ("B \xe2\x86\x92 A");

    struct Case
    {
        const char* what;
        std::function<void()> call;
        juce::RectangleList<int> repainted; // empty: nothing at all
    };
    // The bar starts at Default in FACTORY, with no badge, undo and redo enabled, and slot 0 with
    // the A-to-B label. So the first call of each kind changes nothing.
    const Case cases[] = {
        {"same preset", [&] { bar.setPreset ("Default", "FACTORY"); }, {}},
        {"new name", [&] { bar.setPreset ("Vocal Glue", "FACTORY"); }, nameArea},
        {"new bank", [&] { bar.setPreset ("Vocal Glue", "USER"); }, nameArea},
        {"same preset again", [&] { bar.setPreset ("Vocal Glue", "USER"); }, {}},
        {"same badge", [&] { bar.setBadge ({}); }, {}},
        {"new badge", [&] { bar.setBadge ("UPDATE 1.3.0"); }, nameArea},
        {"same badge again", [&] { bar.setBadge ("UPDATE 1.3.0"); }, {}},
        {"same undo and redo", [&] { bar.setUndoRedo (true, true); }, {}},
        {"undo off", [&] { bar.setUndoRedo (false, true); }, keyArea (TopBar::undoKey)},
        {"redo off", [&] { bar.setUndoRedo (false, false); }, keyArea (TopBar::redoKey)},
        {"same slot and label", [&] { bar.setSlot (0, copyLabelAB); }, {}},
        {"other slot", [&] { bar.setSlot (1, copyLabelAB); }, slotKeys},
        {"other label", [&] { bar.setSlot (1, copyLabelBA); }, keyArea (TopBar::copyKey)},
        {"both", [&] { bar.setSlot (0, copyLabelAB); }, slotAndCopyKeys},
        {"hover into the name area",
         [&] {
             bar.mouseMove (eventAt (bar, {200, 20}));
         },
         nameArea},
        {"hover within it",
         [&] {
             bar.mouseMove (eventAt (bar, {300, 20}));
         },
         {}},
        {"leave the bar",
         [&] {
             bar.mouseExit (eventAt (bar, {300, 20}));
         },
         nameArea},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        recorder->requested.clear();
        c.call();
        // Checked both ways: nothing repainted outside the expected list, and no part of the list
        // left unrepainted.
        auto extra = recorder->requested;
        extra.subtract (c.repainted);
        EXPECT_TRUE (extra.isEmpty()) << "repainted beyond its area: " << extra.getBounds().toString();
        auto missing = c.repainted;
        missing.subtract (recorder->requested);
        EXPECT_TRUE (missing.isEmpty()) << "not repainted: " << missing.getBounds().toString();
    }
    // Deletes the recorder while the bar is still alive.
    bar.setCachedComponentImage (nullptr);
}

// The badge grows to the left from a fixed right edge at 412.9. Its width is the text's width plus
// 16, and it runs from y 11.5 to 27.5.
TEST (TopBar, BadgeEndsAtItsRightEdge)
{
    TopBar bar ("BRIMEL");
    const auto badgeFont = halvik::font (halvik::condensedBold, 10.0f, 0.12f);
    for (const juce::String text : {"UPDATE 1.3.0", "UPDATE 12.40.7", "X"})
    {
        bar.setBadge (text);
        const auto b = bar.badgeBounds();
        // Example: a text 60 pixels wide gives a badge from 336.9 to 412.9.
        EXPECT_FLOAT_EQ (b.getRight(), 412.9f) << text;
        EXPECT_FLOAT_EQ (b.getWidth(), halvik::textWidth (badgeFont, text) + 16.0f) << text;
        EXPECT_FLOAT_EQ (b.getY(), 11.5f);
        EXPECT_FLOAT_EQ (b.getHeight(), 16.0f);
    }
}

// isInNameArea is a static point test, and mouseMove sets the hover flag and cursor to match it.
// The area runs from x 141.9 to just under 417.9 and from y 6.5 to just under 32.5: the left and
// top edges count as inside, the right and bottom edges do not.
TEST (TopBar, NameAreaHoverAndCursor)
{
    TopBar bar ("BRIMEL");
    struct Case
    {
        juce::Point<float> p;
        bool inside;
    };
    const Case cases[] = {
        {{141.9f, 6.5f}, true},   {{141.85f, 20.0f}, false}, {{417.89f, 20.0f}, true}, {{417.9f, 20.0f}, false},
        {{300.0f, 6.45f}, false}, {{300.0f, 32.49f}, true},  {{300.0f, 32.5f}, false}, {{50.0f, 20.0f}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.p.toString());
        EXPECT_EQ (TopBar::isInNameArea (c.p), c.inside);
        bar.mouseMove (eventAt (bar, c.p));
        EXPECT_EQ (bar.isNameHovered(), c.inside);
        EXPECT_EQ (bar.getMouseCursor(),
                   c.inside ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    }
    // Moving in and then leaving must clear the hover and restore the normal cursor.
    bar.mouseMove (eventAt (bar, {200, 20}));
    bar.mouseExit (eventAt (bar, {200, 20}));
    EXPECT_FALSE (bar.isNameHovered());
    EXPECT_EQ (bar.getMouseCursor(), juce::MouseCursor::NormalCursor);
}

// mouseUp calls onBadge for a plain left click inside the badge and onName for one elsewhere in
// the name area. Right clicks, drags and points outside both areas call neither.
TEST (TopBar, ClicksOnTheNameAreaAndTheBadge)
{
    TopBar bar ("BRIMEL");
    int names = 0, badges = 0;
    bar.setBadge ("UPDATE 1.3.0");
    const auto b = bar.badgeBounds();

    struct Case
    {
        const char* what;
        juce::Point<float> p;
        juce::ModifierKeys mods;
        bool dragged;
        int names, badges;
    };
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    // The badge lies inside the name area and takes priority over it. Its left edge counts as
    // inside; its right edge does not, so a click there falls back to the name.
    const Case cases[] = {
        {"name", {200, 20}, {}, false, 1, 0},
        {"badge, inside the name area", b.getCentre(), {}, false, 0, 1},
        {"badge's left edge", b.getTopLeft(), {}, false, 0, 1},
        {"just right of the badge", {b.getRight(), 20}, {}, false, 1, 0},
        {"right button on the name", {200, 20}, right, false, 0, 0},
        {"right button on the badge", b.getCentre(), right, false, 0, 0},
        {"dragged", {200, 20}, {}, true, 0, 0},
        {"outside both", {60, 20}, {}, false, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        names = badges = 0;
        // The callbacks are set again for each case, since the counters they capture were just
        // reset.
        bar.onName = [&names] { ++names; };
        bar.onBadge = [&badges] { ++badges; };
        bar.mouseUp (eventAt (bar, c.p, c.mods, c.dragged));
        EXPECT_EQ (names, c.names);
        EXPECT_EQ (badges, c.badges);
    }

    // Empty callbacks are simply not called.
    bar.onName = nullptr;
    bar.onBadge = nullptr;
    // With null callbacks both clicks must simply do nothing; there is nothing to assert.
    bar.mouseUp (eventAt (bar, {200, 20}));
    bar.mouseUp (eventAt (bar, b.getCentre()));
}

TEST (TopBar, MonogramIsTwoPolygonsOnA256Grid)
{
    // The monogram fills exactly 0 to 256 in both axes. The probe points lie either in the two
    // filled shapes or in the gaps between them.
    const auto path = TopBar::monogramPath();
    EXPECT_EQ (path.getBounds(), juce::Rectangle<float> (0, 0, 256, 256));
    struct Case
    {
        juce::Point<float> p;
        bool inside;
    };
    const Case cases[] = {{{10, 10}, true},    {{10, 200}, true},  {{100, 20}, true},   {{180, 100}, true},
                          {{100, 100}, false}, {{40, 60}, false},  {{200, 100}, false}, {{245, 10}, true},
                          {{150, 230}, true},  {{60, 150}, false}, {{210, 190}, false}};
    for (const auto& c : cases)
        EXPECT_EQ (path.contains (c.p), c.inside) << c.p.toString();
}

// The painted bar at scale 1: exact colours away from anti-aliased edges.
class PaintedBar : public ::testing::Test
{
protected:
    TopBar bar{"BRIMEL"};
    // Snapshots the bar and its keys at the given scale. Painting also builds the background cache
    // that CacheFollowsTheDeviceScaleAndWidth inspects.
    juce::Image paint (float scale = 1.0f) { return bar.createComponentSnapshot (bar.getLocalBounds(), true, scale); }

    // barShade is (19, 23, 34), and two thirds of each channel truncated gives (12, 15, 22).
    const juce::Colour boxFill{0xff0c0f16};    // barShade x 2/3, truncated
    // barBottom is (19, 23, 34), and 0.625 of each channel truncated gives (11, 14, 21).
    const juce::Colour bottomEdge{0xff0b0e15}; // barBottom x 0.625, truncated
};

// Checks samples of the shaded gradient, and that row 39 is the flat bottom edge across the whole
// bar.
TEST_F (PaintedBar, BackgroundRowsAndBottomEdge)
{
    const auto image = paint();
    ASSERT_EQ (image.getWidth(), 1000);
    ASSERT_EQ (image.getHeight(), 40);

    // Gradient from barTop to barBottom over 39 rows, shaded by the bands and the ramp.
    struct Pixel
    {
        int x, y;
        juce::Colour expected;
    };
    // Each sample is allowed 2 per channel. Columns near 700 and 900 are brighter than the left
    // end, following the bands that ShadeTopBar checks.
    const Pixel pixels[] = {
        {5, 0, rgb (30, 36, 51)},    {5, 20, rgb (24, 29, 42)},  {5, 38, rgb (19, 23, 33)},
        {450, 2, rgb (30, 36, 50)},  {700, 0, rgb (51, 56, 69)}, {700, 20, rgb (43, 47, 58)},
        {760, 30, rgb (40, 43, 54)}, {900, 3, rgb (59, 64, 76)}, {990, 10, rgb (44, 49, 61)},
    };
    for (const auto& p : pixels)
        EXPECT_LE (channelDistance (image.getPixelAt (p.x, p.y), p.expected), 2) << p.x << "," << p.y;

    // The bottom row is the unshaded dark edge, all the way across.
    for (const int x : {0, 5, 300, 700, 999})
        EXPECT_EQ (image.getPixelAt (x, 39), bottomEdge) << x;
}

TEST_F (PaintedBar, MonogramAndNameBox)
{
    // An empty preset and bank keep text away from the pixels being probed.
    bar.setPreset ({}, {});
    const auto image = paint();
    // Monogram: 20 x 20 at (14, 9.5); its left bar and top band cover these pixels fully.
    EXPECT_EQ (image.getPixelAt (14, 20), palette::text.colour());
    EXPECT_EQ (image.getPixelAt (20, 11), palette::text.colour());
    EXPECT_NE (image.getPixelAt (22, 15), palette::text.colour()) << "the gap between the two shapes";

    // Name box fill along its middle row, out of reach of the inner shadow's blur.
    for (const auto p : {juce::Point<int> (160, 19), juce::Point<int> (280, 19), juce::Point<int> (400, 19)})
        EXPECT_EQ (image.getPixelAt (p.x, p.y), boxFill) << p.toString();
    // The inner shadow darkens the top inside edge.
    EXPECT_LT (image.getPixelAt (280, 8).getBrightness(), boxFill.getBrightness());
    // The outline, one anti-aliased pixel wide at x 142.4 and y 7.
    EXPECT_LE (channelDistance (image.getPixelAt (142, 20), boxFill.interpolatedWith (palette::widget, 0.9f)), 4);

    // Hovering switches the outline to the outline colour and leaves the fill at (200, 20)
    // unchanged.
    bar.mouseMove (eventAt (bar, {200, 20}));
    const auto hovered = paint();
    EXPECT_LE (channelDistance (hovered.getPixelAt (142, 20), boxFill.interpolatedWith (palette::outline, 0.9f)), 4);
    EXPECT_EQ (hovered.getPixelAt (200, 20), boxFill);
}

TEST_F (PaintedBar, BankLabelAndPresetNameShareTheBox)
{
    // The bank label's width is its text width plus 8.
    const auto bankWidth = halvik::textWidth (halvik::font (halvik::condensedSemiBold, 10, 0.12f), "FACTORY") + 8.0f;
    const juce::String longName = "A very long preset name that cannot fit the box at all, not even close to it";
    struct Case
    {
        const char* what;
        juce::String name, bank, badge;
    };
    const Case cases[] = {
        {"bank, no badge", "", "FACTORY", ""},
        {"bank and badge", "", "FACTORY", "UPDATE 1.3.0"},
        {"long name, no bank: up to the right limit", longName, "", ""},
        {"long name and bank", longName, "FACTORY", ""},
        {"long name, bank and badge", longName, "FACTORY", "UPDATE 1.3.0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        bar.setPreset (c.name, c.bank);
        bar.setBadge (c.badge);
        const auto image = paint();
        const auto b = bar.badgeBounds();
        // The limit is 407.9 without a badge, or 8 pixels left of the badge with one. Example:
        // with no badge and a bank of width W, the name must end by 407.9 - W - 4.
        const float limit = b.isEmpty() ? 407.9f : b.getX() - 8.0f;
        const float bw = c.bank.isEmpty() ? 0.0f : bankWidth;
        // Rows 10 to 29, with no columns yet; each check widens this with withLeft and withRight.
        const juce::Rectangle<int> rows (0, 10, 0, 20);

        if (c.bank.isNotEmpty())
        {
            // The bank label ends at the limit; the letters keep a little tracking space after them.
            const int bankRight =
                brimel::test::rightmostInk (image, rows.withLeft (300).withRight ((int) limit + 2), boxFill);
            // The bank label's ink ends within 4 pixels to the left of the limit.
            EXPECT_LE (bankRight, (int) limit);
            EXPECT_GE (bankRight, (int) limit - 4);
        }
        if (c.name.isNotEmpty())
        {
            // The name is shortened before the bank label (or the limit) with 4 pixels to spare.
            const float nameRight = limit - bw - 4.0f;
            const int inkRight =
                brimel::test::rightmostInk (image, rows.withLeft (150).withRight ((int) nameRight + 6), boxFill);
            EXPECT_LE (inkRight, (int) nameRight);
            // The name's ink must end within 12 pixels before nameRight.
            EXPECT_GE (inkRight, (int) nameRight - 12);
            // The name starts near x 154: there must be ink in 154 to 159 and none between the
            // outline and 154 above a threshold of 40.
            EXPECT_TRUE (brimel::test::hasInk (image, rows.withLeft (154).withRight (160), boxFill));
            EXPECT_FALSE (brimel::test::hasInk (image, rows.withLeft (143).withRight (154), boxFill, 40));
        }
    }
}

// The badge pill is filled with translucent accent over the box fill. Nothing is drawn right of
// 412.9, column 412 is mostly outline, and the text uses the highlight colour.
TEST_F (PaintedBar, BadgePill)
{
    bar.setPreset ({}, {});
    bar.setBadge ("UPDATE 1.3.0");
    const auto image = paint();
    const auto b = bar.badgeBounds();
    const auto fill = boxFill.overlaidWith (palette::accent.withAlpha ((std::uint8_t) 0x29));
    // Probed 3 pixels in from the right edge, between the outline and the text.
    EXPECT_LE (channelDistance (image.getPixelAt ((int) b.getRight() - 3, 20), fill), 2);
    bar.setBadge ({});
    const auto withoutBadge = paint();
    // Columns 413 to 419 must be identical with and without the badge.
    for (int x = 413; x < 420; ++x)
        EXPECT_EQ (image.getPixelAt (x, 20), withoutBadge.getPixelAt (x, 20)) << "nothing right of 412.9: " << x;
    EXPECT_NE (image.getPixelAt (411, 20), withoutBadge.getPixelAt (411, 20));
    // The outline at x 412.4: the last pixel column is almost all outline.
    const auto edge = fill.interpolatedWith (palette::accent.withAlpha ((std::uint8_t) 0x99), 0.9f);
    // A loose tolerance of 24, since the expected edge only approximates how the two translucent
    // layers blend.
    EXPECT_LE (channelDistance (image.getPixelAt (412, 20), boxFill.overlaidWith (edge)), 24);
    // The text sits in the middle in the warm light colour.
    const auto textInk =
        brimel::test::strongestInk (image, {(int) b.getX() + 6, 12, (int) b.getWidth() - 12, 15}, fill);
    EXPECT_LE (channelDistance (textInk, palette::highlightText.colour()), 24);
}

// The background cache is built at the snapshot's scale and the bar's width. It is reused while
// both stay the same and rebuilt when either changes.
TEST_F (PaintedBar, CacheFollowsTheDeviceScaleAndWidth)
{
    paint (1.0f);
    EXPECT_EQ (bar.backgroundCache().getBounds(), juce::Rectangle<int> (0, 0, 1000, 40));
    EXPECT_FLOAT_EQ (bar.backgroundCacheScale(), 1.0f);
    // The pixel data pointer tells whether the same image was kept.
    const auto firstCache = bar.backgroundCache().getPixelData();
    paint (1.0f);
    EXPECT_EQ (bar.backgroundCache().getPixelData(), firstCache) << "reused while nothing changed";

    // At scale 2, 2 × 39 = 78 rows are shaded and the dark edge takes rows 78 and 79.
    const auto doubled = paint (2.0f);
    EXPECT_EQ (bar.backgroundCache().getBounds(), juce::Rectangle<int> (0, 0, 2000, 80));
    EXPECT_FLOAT_EQ (bar.backgroundCacheScale(), 2.0f);
    // At twice the resolution the shading covers 78 rows and the dark edge is two rows.
    EXPECT_LE (channelDistance (doubled.getPixelAt (10, 0), rgb (30, 36, 51)), 2);
    EXPECT_LE (channelDistance (doubled.getPixelAt (1400, 40), rgb (43, 47, 58)), 2);
    EXPECT_LE (channelDistance (doubled.getPixelAt (10, 77), rgb (19, 23, 33)), 2);
    EXPECT_EQ (doubled.getPixelAt (10, 78), bottomEdge);
    EXPECT_EQ (doubled.getPixelAt (10, 79), bottomEdge);

    // A new width rebuilds the cache: 2400 wide at scale 2, then 1200 back at scale 1.
    bar.setSize (1200, 40);
    paint (2.0f);
    EXPECT_EQ (bar.backgroundCache().getWidth(), 2400);
    paint (1.0f);
    EXPECT_EQ (bar.backgroundCache().getWidth(), 1200);
}

// Kept as artefacts for review: a user preset, an update badge, undo available and redo not.
TEST_F (PaintedBar, SnapshotsAtScaleOneAndTwo)
{
    // The state captured in the saved images. Each savePng must leave a file behind.
    bar.setPreset ("Vocal Glue (Slow Release)", "USER");
    bar.setBadge ("UPDATE 1.3.0");
    bar.setUndoRedo (true, false);
    bar.setSlot (1, juce::CharPointer_UTF8 ("B \xe2\x86\x92 A"));
    EXPECT_TRUE (brimel::test::savePng (paint (1.0f), "top-bar-1x").existsAsFile());
    EXPECT_TRUE (brimel::test::savePng (paint (2.0f), "top-bar-2x").existsAsFile());
    // The COPIED feedback shows at once, so this snapshot is taken before its timer ends.
    bar.showCopied();
    EXPECT_TRUE (brimel::test::savePng (paint (2.0f), "top-bar-copied-2x").existsAsFile());
}

// Shading a plain mid-grey image shows the formula on its own. It varies with the column, as x =
// (column + 0.5) / 1000, and with the row over 39 rows.
TEST (ShadeTopBar, FollowsTheBandsAndTheRamp)
{
    juce::Image image (juce::Image::ARGB, 1000, 40, false, juce::SoftwareImageType());
    image.clear (image.getBounds(), rgb (128, 128, 128));
    // A single transparent pixel, which the shading must leave untouched.
    image.setPixelAt (3, 3, juce::Colours::transparentBlack);
    // Shades rows 0 to 38; row 39 is past the limit.
    halvik::shadeTopBar (image, 39);

    struct Pixel
    {
        int x, y, r, g, b;
    };
    // Values of the shading formula on a mid grey (x = (column + 0.5) / 1000, 39 rows).
    const Pixel pixels[] = {{0, 0, 125, 125, 125},    {500, 20, 127, 127, 127}, {730, 0, 140, 140, 139},
                            {730, 38, 137, 137, 137}, {910, 0, 145, 145, 144},  {999, 10, 135, 135, 135},
                            {660, 5, 134, 134, 133}};
    for (const auto& p : pixels)
        EXPECT_LE (channelDistance (image.getPixelAt (p.x, p.y), rgb (p.r, p.g, p.b)), 1) << p.x << "," << p.y;
    EXPECT_EQ (image.getPixelAt (730, 39), rgb (128, 128, 128)) << "rows past the limit are untouched";
    EXPECT_EQ (image.getPixelAt (3, 3).getAlpha(), 0) << "transparent pixels are skipped";
}

TEST (ShadeTopBar, RowLimits)
{
    struct Case
    {
        int rows;
        bool row0Shaded, row39Shaded;
    };
    // 0 shades no rows, 1 shades only row 0, and -1 or a count beyond the height shades every row.
    const Case cases[] = {{0, false, false}, {-1, true, true}, {1, true, false}, {500, true, true}};
    for (const auto& c : cases)
    {
        juce::Image image (juce::Image::ARGB, 100, 40, false, juce::SoftwareImageType());
        image.clear (image.getBounds(), rgb (128, 128, 128));
        halvik::shadeTopBar (image, c.rows);
        EXPECT_EQ (image.getPixelAt (5, 0) != rgb (128, 128, 128), c.row0Shaded) << c.rows;
        EXPECT_EQ (image.getPixelAt (5, 39) != rgb (128, 128, 128), c.row39Shaded) << c.rows;
    }
    juce::Image empty;
    // An image with no pixels at all must pass through without failing.
    halvik::shadeTopBar (empty, 10);
}

// Tool keys drawn on their own.
class ToolKeyPaint : public ::testing::Test
{
protected:
    // Calls paintButton directly into an image of the key's size, with the given highlighted and
    // pressed flags.
    static juce::Image paintKey (halvik::parts::ToolKey& key, bool highlighted, bool down)
    {
        return render (key.getWidth(), key.getHeight(),
                       [&] (juce::Graphics& g) { key.paintButton (g, highlighted, down); });
    }
    // The highest alpha anywhere in the image.
    static int maxAlpha (const juce::Image& image)
    {
        int a = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                a = std::max (a, (int) image.getPixelAt (x, y).getAlpha());
        return a;
    }
    // An exact pixel comparison, iterating over a's size.
    static bool same (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }
    // Draws the image one pixel lower into a new image of the same size, dropping its bottom row.
    // An enabled key that is pressed must match this.
    static juce::Image shiftedDown (const juce::Image& image)
    {
        auto out =
            render (image.getWidth(), image.getHeight(), [&] (juce::Graphics& g) { g.drawImageAt (image, 0, 1); });
        return out;
    }
};

// A lit accent toggle fills silver with dark ink. Unlit, it has no fill. Hovered, it gets an
// outline on row 0. A text key draws its label centred, in the key-text colour.
TEST_F (ToolKeyPaint, LitHoveredAndPlainBackgrounds)
{
    halvik::parts::ToolKey slot ("A", true);
    slot.setSize (24, 23);
    slot.setToggleState (true, juce::dontSendNotification);
    auto lit = paintKey (slot, false, false);
    EXPECT_EQ (lit.getPixelAt (12, 2), palette::silver.colour());
    // The corner is not opaque, so the silver fill has rounded corners.
    EXPECT_EQ (lit.getPixelAt (0, 0).getAlpha() < 255, true) << "rounded corner";
    // Ink on a lit key is the dark ink.
    EXPECT_LE (channelDistance (brimel::test::strongestInk (lit, {2, 2, 20, 19}, palette::silver), palette::ink), 8);

    slot.setToggleState (false, juce::dontSendNotification);
    const auto plain = paintKey (slot, false, false);
    EXPECT_EQ (plain.getPixelAt (12, 2).getAlpha(), 0);
    const auto hovered = paintKey (slot, true, false);
    // The colour tolerance of 140 is loose; the alpha check on the next line is what demands a
    // visible outline.
    EXPECT_LE (channelDistance (hovered.getPixelAt (12, 0), palette::outline.withAlpha ((std::uint8_t) 0x80)), 140);
    EXPECT_GT (hovered.getPixelAt (12, 0).getAlpha(), 100);
    EXPECT_EQ (hovered.getPixelAt (12, 2).getAlpha(), 0);

    // A text key's label in the key-text ink, centred.
    halvik::parts::ToolKey save ("SAVE", false);
    save.setSize (40, 23);
    const auto label = paintKey (save, false, false);
    EXPECT_LE (channelDistance (brimel::test::strongestInk (label, label.getBounds(), {}), palette::keyText), 12);
    EXPECT_TRUE (brimel::test::hasInk (label, {10, 0, 20, 23}, {}));
    // No ink in the outer 8 columns on either side of the 40-wide key, so the label is centred.
    EXPECT_FALSE (brimel::test::hasInk (label, {0, 0, 8, 23}, {}));
    EXPECT_FALSE (brimel::test::hasInk (label, {32, 0, 8, 23}, {}));
}

// An enabled key reaches full opacity and drops one pixel when pressed. A disabled key peaks at
// 35% alpha and ignores both highlight and press. A disabled parent disables the key too.
TEST_F (ToolKeyPaint, DisabledKeysAreFaintAndNeverMoveDown)
{
    halvik::parts::ToolKey undo ("undo", false);
    undo.glyph = utf8 ("\xe2\x86\xb6");
    undo.setSize (28, 24);

    const auto up = paintKey (undo, false, false);
    const auto down = paintKey (undo, false, true);
    EXPECT_EQ (maxAlpha (up), 255);
    EXPECT_TRUE (same (down, shiftedDown (up))) << "an enabled key moves down by one pixel when pressed";

    undo.setEnabled (false);
    const auto faint = paintKey (undo, false, false);
    const auto faintDown = paintKey (undo, true, true);
    // 255 × 0.35 = 89.25, which rounds to 89, with 2 either side allowed.
    EXPECT_NEAR (maxAlpha (faint), juce::roundToInt (255 * 0.35f), 2);
    EXPECT_TRUE (same (faint, faintDown)) << "no outline and no movement when disabled";

    // A disabled parent disables the key too.
    undo.setEnabled (true);
    juce::Component parent;
    parent.addAndMakeVisible (undo);
    parent.setEnabled (false);
    EXPECT_NEAR (maxAlpha (paintKey (undo, false, false)), juce::roundToInt (255 * 0.35f), 2);
    // Detaches the key before either component is destroyed.
    parent.removeChildComponent (&undo);
}

// Every glyph the bar draws has a real shape: not a missing-glyph box, not nothing.
TEST_F (ToolKeyPaint, GlyphsAreRealShapes)
{
    // The missing key's glyph is a private-use code point. It takes each real key's size and glyph
    // height, so only the glyph differs between the two renderings.
    TopBar bar ("BRIMEL");
    halvik::parts::ToolKey missing ("missing", false);
    missing.glyph = juce::String::charToString (0xe123);
    for (const auto k :
         {TopBar::prevKey, TopBar::nextKey, TopBar::defaultKey, TopBar::undoKey, TopBar::redoKey, TopBar::menuKey})
    {
        auto& key = bar.key (k);
        SCOPED_TRACE (key.getName());
        missing.setSize (key.getWidth(), key.getHeight());
        missing.glyphHeight = key.glyphHeight;
        const auto image = paintKey (key, false, false);
        // Solid ink somewhere: a stroke a pixel wide covers more than half of some pixel wherever
        // the rasteriser places it (the thin chevrons come out at 70 to 95 %, depending on the JUCE).
        EXPECT_GT (maxAlpha (image), 128);
        // Each real glyph must differ from the private-use rendering.
        EXPECT_FALSE (same (image, paintKey (missing, false, false)));
    }
}

// drawTextAnchored with anchor 0 starts the text at x, with 1 centres it on x, and with 2 or 7
// ends it at x.
TEST (DrawingHelpers, TextAnchors)
{
    const auto f = halvik::font (halvik::condensedSemiBold, 11.0f, 0.08f);
    const float tw = halvik::textWidth (f, "SAVE AS");
    struct Case
    {
        int anchor;
        float left;
    };
    // tw is the measured text width. Anchor 7 is expected to place the text like anchor 2.
    const Case cases[] = {{0, 100.0f}, {1, 100.0f - tw / 2}, {2, 100.0f - tw}, {7, 100.0f - tw}};
    for (const auto& c : cases)
    {
        const auto image =
            render (200, 20,
                    [&] (juce::Graphics& g) {
                        halvik::drawTextAnchored (g, "SAVE AS", 100.0f, 0.0f, 20.0f, c.anchor, f, juce::Colours::white);
                    });
        int leftInk = -1;
        for (int x = 0; x < 200 && leftInk < 0; ++x)
            if (brimel::test::hasInk (image, {x, 0, 1, 20}, {}))
                leftInk = x;
        // The left ink must fall within 1.5 pixels of the expected edge and the right within 3,
        // allowing for tracking after the last letter.
        EXPECT_NEAR (leftInk, c.left, 1.5f) << c.anchor;
        EXPECT_NEAR (brimel::test::rightmostInk (image, image.getBounds(), {}), c.left + tw, 3.0f) << c.anchor;
    }
}

// dropShadow and innerShadow on a 20-pixel square at (20, 20), with radius 0 and radius 3.
TEST (DrawingHelpers, ShadowsFallOutsideAndInsideTheShape)
{
    juce::Path square;
    square.addRectangle (20.0f, 20.0f, 20.0f, 20.0f);
    for (const float radius : {0.0f, 3.0f})
    {
        SCOPED_TRACE (radius);
        const auto drop = render (60, 60,
                                  [&] (juce::Graphics& g)
                                  { halvik::dropShadow (g, square, juce::Colours::black, 4.0f, 4.0f, radius); });
        // The 4, 4 offset carries the shadow past the square's right and bottom edges at 40, so
        // (42, 42) is shaded.
        EXPECT_GT (drop.getPixelAt (42, 42).getAlpha(), 60) << "the offset copy lies below and right";
        EXPECT_EQ (drop.getPixelAt (18, 18).getAlpha(), 0) << "nothing above and left";
        // The shadow stays visible inside the square, so dropShadow does not paint the shape over
        // it.
        EXPECT_GT (drop.getPixelAt (30, 30).getAlpha(), 200) << "the shape itself is not drawn over it";

        const auto inner = render (60, 60,
                                   [&] (juce::Graphics& g)
                                   { halvik::innerShadow (g, square, juce::Colours::black, 0.0f, 2.0f, radius); });
        // The 0, 2 offset moves the inner shadow downwards. The top inside row (20) is shaded and
        // the bottom row (39) stays lighter.
        EXPECT_GT (inner.getPixelAt (30, 20).getAlpha(), 60) << "the top inside edge is shaded";
        EXPECT_EQ (inner.getPixelAt (30, 30).getAlpha(), 0) << "the middle stays clear";
        EXPECT_LT (inner.getPixelAt (30, 39).getAlpha(), inner.getPixelAt (30, 20).getAlpha() / 2)
            << "the bottom edge is in the light";
        // The inner shadow is kept within the square, so row 17 above it stays clear.
        EXPECT_EQ (inner.getPixelAt (30, 17).getAlpha(), 0) << "nothing outside the shape";
    }
}
} // namespace
