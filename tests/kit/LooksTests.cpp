// The kit's looks and menu rows: colour tables, row drawing, ideal sizes and the item builders.

#include "KitPixels.h"
#include "kit/Drawing.h"
#include "kit/Fonts.h"
#include "kit/Looks.h"
#include "kit/MenuItems.h"
#include "kit/Palette.h"

#include <gtest/gtest.h>

namespace
{
using brimel::test::channelDistance;
using brimel::test::render;
namespace palette = halvik::palette;

// The sub-menu arrow text. SubMenuArrowFollowsTheShortcutText appends it to a shortcut text after
// one space, so that a plain row can be compared pixel for pixel with a real sub-menu row.
const juce::String arrow = juce::CharPointer_UTF8 ("\xe2\x96\xb8");

// First checks each slot of the base look's colour scheme. Then it checks the component colour ids
// the look sets one by one. Last, it checks that a framework id the look does not set still
// resolves through the scheme.
TEST (Looks, BaseLookHasTheKitsSchemeAndColours)
{
    halvik::HalvikLookAndFeel look;
    using Scheme = juce::LookAndFeel_V4::ColourScheme;
    // Several slots share one palette entry. menuBackground and highlightedText both expect ink,
    // and outline and defaultFill both expect outline.
    const std::pair<Scheme::UIColour, juce::Colour> scheme[] = {{Scheme::windowBackground, palette::window},
                                                                {Scheme::widgetBackground, palette::widget},
                                                                {Scheme::menuBackground, palette::ink},
                                                                {Scheme::outline, palette::outline},
                                                                {Scheme::defaultText, palette::text},
                                                                {Scheme::defaultFill, palette::outline},
                                                                {Scheme::highlightedText, palette::ink},
                                                                {Scheme::highlightedFill, palette::accent},
                                                                {Scheme::menuText, palette::text}};
    // The slot is streamed as an int, so a failure names the entry that differed.
    for (const auto& [id, colour] : scheme)
        EXPECT_EQ (look.getCurrentColourScheme().getUIColour (id), colour) << (int) id;

    // These are the ids the look sets on its own. The slider track is the only entry given as a
    // literal colour instead of a palette name. The tooltip outline is expected to be fully
    // transparent, which hides it.
    const std::pair<int, juce::Colour> ids[] = {
        {juce::Slider::thumbColourId, palette::accent},
        {juce::Slider::trackColourId, juce::Colour (0x99e4a43c)},
        {juce::Slider::rotarySliderFillColourId, palette::accent},
        {juce::ToggleButton::tickColourId, palette::accent},
        {juce::TooltipWindow::backgroundColourId, palette::tooltipFill},
        {juce::TooltipWindow::textColourId, palette::tooltipText},
        {juce::TooltipWindow::outlineColourId, juce::Colours::transparentBlack}};
    // Failures print the id in hex, which names the entry that differed.
    for (const auto& [id, colour] : ids)
        EXPECT_EQ (look.findColour (id), colour) << juce::String::toHexString (id);

    // The scheme reaches the framework's own colour ids too.
    EXPECT_EQ (look.findColour (juce::ResizableWindow::backgroundColourId), palette::window.colour());
}

// MenuLook must set the popup colours, border and font, and still carry the base look's ids.
// TooltipLook sets only the three tooltip ids and otherwise keeps the framework's dark scheme.
TEST (Looks, MenuAndTooltipLooksSetTheirColours)
{
    halvik::MenuLook menu;
    // The menu background is an exact translucent colour. The next line asserts it is not opaque,
    // so whatever is painted under the menu shows through.
    EXPECT_EQ (menu.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xe63a4650));
    EXPECT_FALSE (menu.findColour (juce::PopupMenu::backgroundColourId).isOpaque());
    EXPECT_EQ (menu.findColour (juce::PopupMenu::textColourId), palette::menuText.colour());
    EXPECT_EQ (menu.findColour (juce::PopupMenu::highlightedTextColourId), palette::highlightText.colour());
    // The highlight wash. The MenuRow backgrounds test composites this same colour over its dark
    // background to predict a highlighted row.
    EXPECT_EQ (menu.findColour (juce::PopupMenu::highlightedBackgroundColourId), juce::Colour (0x0dffffff));
    EXPECT_EQ (menu.findColour (juce::Slider::thumbColourId), palette::accent.colour()) << "built on the base look";
    // The border, in pixels, that the look puts around the popup's rows when the options are
    // defaulted.
    EXPECT_EQ (menu.getPopupMenuBorderSizeWithOptions ({}), 10);

    // The popup font must hold the very same typeface object as the kit's condensed bold. The
    // pointer comparison fails if the look loads an equal typeface of its own.
    const auto f = menu.getPopupMenuFont();
    EXPECT_EQ (f.getTypefacePtr().get(), halvik::typeface (halvik::condensedBold).get());
    // Height 11.5 and kerning 0.12 are the values IdealRowSizes uses to measure text, so the
    // widths measured there match the font the rows are drawn with.
    EXPECT_FLOAT_EQ (f.getHeight(), 11.5f);
    EXPECT_FLOAT_EQ (f.getExtraKerningFactor(), 0.12f);

    // TooltipLook is a separate look: it sets only the tooltip colours and takes nothing else from
    // the base look's scheme.
    halvik::TooltipLook tips;
    EXPECT_EQ (tips.findColour (juce::TooltipWindow::backgroundColourId), palette::tooltipFill.colour());
    EXPECT_EQ (tips.findColour (juce::TooltipWindow::textColourId), palette::tooltipText.colour());
    EXPECT_EQ (tips.findColour (juce::TooltipWindow::outlineColourId), juce::Colours::transparentBlack);
    // Otherwise the framework's default scheme.
    EXPECT_EQ (
        tips.getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::windowBackground),
        juce::LookAndFeel_V4::getDarkColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::windowBackground));
}

// Separators come out 50 by 9 whatever their label or standard height. Ordinary rows are 21 high
// and as wide as the measured name plus 90. Both the standard height and any shortcut after the
// name are ignored.
TEST (Looks, IdealRowSizes)
{
    halvik::MenuLook look;
    // Built with the same typeface, height and kerning as getPopupMenuFont, so textWidth measures
    // the name exactly as the row draws it.
    const auto rowFont = halvik::font (halvik::condensedBold, 11.5f, 0.12f);
    struct Case
    {
        juce::String text;
        bool separator;
        int standardHeight;
        int width, height;
    };
    // Example: a name measured at 60.4 pixels gives roundToInt(60.4) + 90 = 150. An empty
    // non-separator row therefore gets 90, the allowance alone.
    const int loadWidth = juce::roundToInt (halvik::textWidth (rowFont, "LOAD PRESET")) + 90;
    // The shortcut texts follow three spaces ('   OFF', '   Ctrl+Shift+L'). They must keep the
    // width of 'LOAD PRESET' alone, so the expected width always comes from the name alone.
    const Case cases[] = {
        {"", true, 24, 50, 9},
        {"A LONG SEPARATOR LABEL", true, 30, 50, 9},
        {"LOAD PRESET", false, 24, loadWidth, 21},
        {"LOAD PRESET", false, 40, loadWidth, 21},       // the standard height is ignored
        {"LOAD PRESET   OFF", false, 24, loadWidth, 21}, // the shortcut never widens a row
        {"LOAD PRESET   Ctrl+Shift+L", false, 24, loadWidth, 21},
        {"", false, 24, 90, 21},
    };
    for (const auto& c : cases)
    {
        int w = 0, h = 0;
        // Options are defaulted. w and h start at zero, so a look that set neither value would
        // fail both checks.
        look.getIdealPopupMenuItemSizeWithOptions (c.text, c.separator, c.standardHeight, w, h, {});
        EXPECT_EQ (w, c.width) << c.text;
        EXPECT_EQ (h, c.height) << c.text;
    }
    // This guards loadWidth itself. If the font measured nothing, every row case would still pass
    // with a width of 90.
    EXPECT_GT (loadWidth, 120);
}

// Row drawing, on a known dark background so fills and washes show as exact colours.
class MenuRow : public ::testing::Test
{
protected:
    // The height of 21 is the ideal row height that IdealRowSizes expects, so the rows are drawn
    // at their real size.
    static constexpr int w = 200, h = 21;
    // An opaque dark grey background. Every expected fill is computed with overlaidWith on this
    // colour, so translucent fills and washes come out as exact, predictable colours.
    const juce::Colour under{0xff202020};
    halvik::MenuLook look;

    // Renders the item through the menu look over the whole row rectangle, with default options,
    // passing the highlighted flag on unchanged.
    juce::Image row (const juce::PopupMenu::Item& item, bool highlighted)
    {
        return render (
            w, h,
            [&] (juce::Graphics& g) {
                look.drawPopupMenuItemWithOptions (g, {0, 0, w, h}, highlighted, item, {});
            },
            under);
    }
    /** A pixel of the row where no text is drawn. */
    static juce::Point<int> emptySpot() { return {100, 2}; }
};

// Checks the fill of five row states at an empty spot and at the bottom-right corner. Ticked rows
// must also show a two-pixel accent bar at the left edge, with the fill resuming at x 2.
TEST_F (MenuRow, BackgroundsOfTickedHighlightedAndDisabledRows)
{
    // The expected highlight: the MenuLook highlighted background composited on the dark
    // background.
    const auto wash = under.overlaidWith (juce::Colour (0x0dffffff));
    // Ticked rows get their own darker overlay. The 'ticked and highlighted' case shows that it
    // replaces the highlight wash and does not add to it.
    const auto tickFill = under.overlaidWith (juce::Colour (0x38000000));
    struct Case
    {
        const char* what;
        bool enabled, ticked, highlighted;
        juce::Colour fill;
        bool accentBar;
    };
    const Case cases[] = {
        {"plain", true, false, false, under, false},
        {"highlighted", true, false, true, wash, false},
        {"ticked", true, true, false, tickFill, true},
        {"ticked and highlighted: no wash", true, true, true, tickFill, true},
        {"disabled, mouse over it: never washed", false, false, true, under, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The builder's arguments are name, shortcut text, action, enabled and ticked.
        auto item = halvik::menuItem ("ROW", {}, nullptr, c.enabled, c.ticked);
        const auto image = row (item, c.highlighted);
        // A tolerance of one per channel absorbs rounding when the translucent overlays are
        // composited.
        EXPECT_LE (channelDistance (image.getPixelAt (emptySpot().x, emptySpot().y), c.fill), 1);
        EXPECT_LE (channelDistance (image.getPixelAt (w - 2, h - 1), c.fill), 1);
        if (c.accentBar)
        {
            // Columns 0 and 1 at mid-height must be exactly the accent colour, so the bar is
            // opaque and two pixels wide.
            EXPECT_EQ (image.getPixelAt (0, 10), palette::accent.colour());
            EXPECT_EQ (image.getPixelAt (1, 10), palette::accent.colour());
        }
        // Column 2 is checked for every case. For ticked rows this bounds the bar from the right;
        // for the others it shows that no bar is drawn.
        EXPECT_LE (channelDistance (image.getPixelAt (2, 10), c.fill), 1);
    }
}

// Checks the text colour chosen for the name and for the right-hand text in each state. The name
// is taken as the strongest ink in x 9 to 48. The right-hand text is taken from x 120 to 9 pixels
// short of the right edge.
TEST_F (MenuRow, NameAndRightHandTextColours)
{
    struct Case
    {
        const char* what;
        bool enabled, ticked;
        juce::String shortcut;
        bool withSubMenu;
        juce::Colour name;
        juce::Colour right; // transparent: no right-hand text
    };
    // The dimmed right-hand colour, used for OFF, for shortcut text and for the sub-menu arrow.
    // The table expects the text ON alone to get the bright highlight colour.
    const auto dim = palette::menuHeader.withAlpha ((std::uint8_t) 0x8c);
    const Case cases[] = {
        {"plain", true, false, {}, false, palette::menuText, {}},
        {"ticked", true, true, {}, false, palette::highlightText, {}},
        {"disabled", false, false, {}, false, palette::menuHeader.withAlpha ((std::uint8_t) 0x66), {}},
        {"ON", true, false, "ON", false, palette::menuText, palette::highlightText},
        {"OFF", true, false, "OFF", false, palette::menuText, dim},
        {"shortcut", true, false, "CTRL+Z", false, palette::menuText, dim},
        {"sub-menu", true, false, {}, true, palette::menuText, dim},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // MMMM is used for its wide, solid strokes, so that some pixels are fully covered and show
        // the pure text colour.
        auto item = halvik::menuItem ("MMMM", c.shortcut, nullptr, c.enabled, c.ticked);
        if (c.withSubMenu)
            item.subMenu = std::make_unique<juce::PopupMenu>();
        const auto image = row (item, false);
        // Ticked rows are measured against the ticked overlay, as in the background test.
        const auto fill = c.ticked ? under.overlaidWith (juce::Colour (0x38000000)) : under;

        // Bold capitals at 11.5 pixels have fully covered pixels: their colour is the text colour.
        const auto nameInk = brimel::test::strongestInk (image, {9, 0, 40, h}, fill);
        // The name is allowed only 3 per channel because its fully covered pixels take the text
        // colour exactly. The right-hand text is given 12.
        EXPECT_LE (channelDistance (nameInk, fill.overlaidWith (c.name)), 3);

        // A transparent expected colour in the table means there must be no ink at all in the
        // right-hand area.
        const bool hasRight = !c.right.isTransparent();
        EXPECT_EQ (brimel::test::hasInk (image, {120, 0, w - 9 - 120, h}, fill), hasRight);
        if (hasRight)
        {
            const auto rightInk = brimel::test::strongestInk (image, {120, 0, w - 9 - 120, h}, fill);
            EXPECT_LE (channelDistance (rightInk, fill.overlaidWith (c.right)), 12);
            // The rightmost ink anywhere in the row must be at or left of w - 9 = 191, which keeps
            // a 9-pixel right margin.
            EXPECT_LE (brimel::test::rightmostInk (image, {0, 0, w, h}, fill), w - 9);
        }
    }
}

// The sub-menu arrow: alone, or after the shortcut text with one space.
TEST_F (MenuRow, SubMenuArrowFollowsTheShortcutText)
{
    // A plain row whose shortcut text is 2X, one space and the arrow must draw exactly what a
    // sub-menu row with the shortcut 2X draws.
    auto textOnly = halvik::menuItem ("ROW", "2X " + arrow, nullptr);
    auto withSub = halvik::subMenuItem ("ROW", juce::PopupMenu(), "2X");
    const auto a = row (textOnly, false), b = row (withSub, false);
    // ASSERT stops at the first pixel that differs, so a mismatch does not flood the log with up
    // to 4200 failures.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ (a.getPixelAt (x, y), b.getPixelAt (x, y)) << x << "," << y;

    // An arrow alone, right-aligned, not a missing-glyph box.
    const auto arrowOnly = row (halvik::subMenuItem ("ROW", juce::PopupMenu()), false);
    // A row whose text is one private-use code point. It shows how a character the font cannot
    // draw comes out, for comparison with the arrow.
    const auto boxLike = row (halvik::menuItem ("ROW", juce::String::charToString (0xe123), nullptr), false);
    // The arrow must leave ink in the 21 columns from w - 30, that is x 170 to 190, which stops
    // just before the 9-pixel margin.
    EXPECT_TRUE (brimel::test::hasInk (arrowOnly, {w - 30, 0, 21, h}, under));
    bool same = true;
    for (int y = 0; y < h && same; ++y)
        for (int x = w - 30; x < w && same; ++x)
            same = arrowOnly.getPixelAt (x, y) == boxLike.getPixelAt (x, y);
    // The arrow area must differ somewhere from the private-use row, so the arrow is drawn as a
    // real shape.
    EXPECT_FALSE (same);
}

// A separator ignores its text, its tick and the highlight flag. It paints only two horizontal
// lines in a 9-pixel row.
TEST_F (MenuRow, SeparatorIsTwoLinesOnly)
{
    juce::PopupMenu::Item separator;
    separator.isSeparator = true;
    separator.text = "IGNORED";
    separator.isTicked = true;
    const auto image = render (
        100, 9,
        [&] (juce::Graphics& g) {
            look.drawPopupMenuItemWithOptions (g, {0, 0, 100, 9}, true, separator, {});
        },
        under);
    // floor(0 + 4.5) = 4: a dark line, then a light one below it, inset 6 on both sides.
    for (int y = 0; y < 9; ++y)
    {
        SCOPED_TRACE (y);
        // The rectangle's top (0) plus half its height (4.5), floored, gives row 4 for the dark
        // line. The light line is the row after it, row 5.
        const auto expected = y == 4   ? under.overlaidWith (juce::Colour (0x87000000))
                              : y == 5 ? under.overlaidWith (juce::Colour (0x12ffffff))
                                       : under;
        EXPECT_LE (channelDistance (image.getPixelAt (50, y), expected), 1);
        // Columns 5 and 94 stay exactly the background while column 6 carries the lines, so they
        // run from x 6 to 93, inset 6 from each side of 100.
        EXPECT_EQ (image.getPixelAt (5, y), under);
        EXPECT_LE (channelDistance (image.getPixelAt (6, y), expected), 1);
        EXPECT_EQ (image.getPixelAt (94, y), under);
    }
}

// Paints the glass panel on a 120 by 60 image with no background. It then probes the corners, the
// bottom edge, the top highlight, the body's gradient and alternating scan-line rows.
TEST (MenuGlass, PanelEdgesAndBody)
{
    // No background colour is passed. The corner checks below need the pixels outside the panel to
    // keep zero alpha.
    const auto image = render (120, 60, [] (juce::Graphics& g) { halvik::paintMenuGlass (g, {0, 0, 120, 60}); });
    // Outside the rounded corner nothing is painted: the window stays see-through there.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (119, 59).getAlpha(), 0);
    // The outer edge is the deep shadow colour.
    EXPECT_LE (channelDistance (image.getPixelAt (60, 59), palette::menuGlassDeep.colour()), 40);
    EXPECT_GT (image.getPixelAt (60, 59).getAlpha(), 200);
    // The top highlight row is brighter than the body beneath it; the body darkens downwards.
    EXPECT_GT (image.getPixelAt (60, 1).getBrightness(), image.getPixelAt (60, 6).getBrightness());
    EXPECT_GT (image.getPixelAt (100, 10).getBrightness(), image.getPixelAt (100, 50).getBrightness());
    // The body is translucent glass.
    EXPECT_LT (image.getPixelAt (60, 30).getAlpha(), 255);
    EXPECT_GT (image.getPixelAt (60, 30).getAlpha(), 200);
    // Scan lines: odd rows carry the faint white line, even rows do not.
    const auto odd = image.getPixelAt (100, 31), even = image.getPixelAt (100, 30);
    // Subtracting 0.001 lets the two be equal. So this only requires that an odd row is not darker
    // than the even row above it.
    EXPECT_GT (odd.getBrightness(), even.getBrightness() - 0.001f);
}

// The painter must cope with degenerate panel sizes, zero by zero included. The panel starts at 2,
// 2 inside an image at least 5 by 5.
TEST (MenuGlass, TinyPanelsStillPaint)
{
    for (const auto size :
         {juce::Point<int> (1, 40), juce::Point<int> (40, 1), juce::Point<int> (0, 0), juce::Point<int> (2, 2)})
    {
        SCOPED_TRACE (size.toString());
        // std::max keeps the image dimensions positive for the zero-size case.
        const auto image = render (std::max (size.x, 1) + 4, std::max (size.y, 1) + 4,
                                   [&] (juce::Graphics& g) {
                                       halvik::paintMenuGlass (g, {2.0f, 2.0f, (float) size.x, (float) size.y});
                                   });
        // Only the image's existence is checked. The test catches failures inside the painter, not
        // faults in what it paints.
        EXPECT_TRUE (image.isValid());
    }
}

// drawMenuText draws a black copy of the text one pixel above it, at 55% of the text's opacity.
// This is checked for opaque white and for half-transparent white.
TEST (MenuText, DarkCopyOnePixelAboveAtFiftyFivePercent)
{
    // The half-alpha white shows that the ratio is taken relative to the text colour's own alpha.
    for (const auto colour : {juce::Colours::white, juce::Colour (0x80ffffff)})
    {
        const auto image =
            render (60, 30,
                    [&] (juce::Graphics& g) {
                        halvik::drawMenuText (g, "I", {0, 0, 60, 30}, juce::Justification::centredLeft, colour, 20.0f);
                    });
        // The dark copy shows only where it sticks out above the text: its top row.
        int top = -1;
        // Finds the first row with any ink at all. A threshold of 0 counts any difference from
        // transparent.
        for (int y = 0; y < 30 && top < 0; ++y)
            if (brimel::test::hasInk (image, {0, y, 60, 1}, juce::Colours::transparentBlack, 0))
                top = y;
        ASSERT_GE (top, 0);
        // The row below the top row must exist, because the coverage comparison reads it.
        ASSERT_LT (top, 29);
        const auto shade = brimel::test::strongestInk (image, {0, top, 60, 1}, juce::Colours::transparentBlack);
        // The top row holds only the copy, so its strongest pixel must be nearly black.
        EXPECT_LT (shade.getBrightness(), 0.05f);

        // The copy is the text's own shape one pixel higher, so the copy's top row and the text's
        // are covered alike, wherever the rasteriser puts the glyph's anti-aliased top edge: the
        // copy alone makes the first, and the text's light (the black copy adds none) the second.
        int x = 0;
        // Picks the most opaque pixel in the top row, where the copy covers most.
        for (int i = 1; i < 60; ++i)
            if (image.getPixelAt (i, top).getAlpha() > image.getPixelAt (x, top).getAlpha())
                x = i;
        const auto copyCover = image.getPixelAt (x, top).getFloatAlpha();
        // Premultiplied red grows with the white text's coverage times its alpha, and the black
        // copy adds none. For 0x80 white, the copy's alpha is 0.55 × 0.5 × coverage and the red is
        // 0.5 × coverage, so the ratio stays 0.55.
        const auto textCover = (float) image.getPixelAt (x, top + 1).getPixelARGB().getRed() / 255.0f;
        // Guards against dividing by a coverage near zero.
        ASSERT_GT (textCover, 0.1f);
        EXPECT_NEAR (copyCover / textCover, 0.55f, 0.03f) << "the copy is 55 % of the text's opacity";
    }
}

// menuItem fills in the text, shortcut text, action, enabled and ticked, with defaults of enabled,
// unticked and no action. subMenuItem copies the menu it is given.
TEST (MenuItems, BuildersFillTheItem)
{
    int runs = 0;
    auto item = halvik::menuItem (
        "TOOLTIPS", "ON", [&runs] { ++runs; }, false, true);
    EXPECT_EQ (item.text, "TOOLTIPS");
    // Both builders leave the item id at -1.
    EXPECT_EQ (item.itemID, -1);
    EXPECT_EQ (item.shortcutKeyDescription, "ON");
    EXPECT_FALSE (item.isEnabled);
    EXPECT_TRUE (item.isTicked);
    ASSERT_TRUE (item.action);
    item.action();
    EXPECT_EQ (runs, 1);

    const auto defaults = halvik::menuItem ("PLAIN", {}, nullptr);
    EXPECT_TRUE (defaults.isEnabled);
    EXPECT_FALSE (defaults.isTicked);
    EXPECT_FALSE (defaults.action);

    juce::PopupMenu sizes;
    sizes.addItem (1, "100%");
    sizes.addItem (2, "150%");
    halvik::MenuLook look;
    // The look is set on the source menu and cleared at the end, before the look is destroyed.
    sizes.setLookAndFeel (&look);
    const auto sub = halvik::subMenuItem ("WINDOW SIZE", sizes, "150%");
    EXPECT_EQ (sub.itemID, -1);
    EXPECT_TRUE (sub.isEnabled);
    EXPECT_EQ (sub.shortcutKeyDescription, "150%");
    ASSERT_NE (sub.subMenu, nullptr);
    EXPECT_EQ (sub.subMenu->getNumItems(), 2);
    // Adding to the source after building must not change the item's sub-menu.
    sizes.addItem (3, "200%");
    EXPECT_EQ (sub.subMenu->getNumItems(), 2) << "the item holds a copy";
    sizes.setLookAndFeel (nullptr);
}

// withTip puts a TipRow custom component into the item. The row carries the tip text, is triggered
// automatically and keeps its own copy of the item.
TEST (MenuItems, TipRowCarriesACopyOfItsItem)
{
    int runs = 0;
    const juce::String tip = juce::CharPointer_UTF8 ("MIDI LEARN \xc2\xb7 Move a control, then a knob.");
    auto item = halvik::withTip (halvik::menuItem (
                                     "MIDI LEARN", "OFF", [&runs] { ++runs; }, true, true),
                                 tip);
    auto* row = dynamic_cast<halvik::TipRow*> (item.customComponent.get());
    ASSERT_NE (row, nullptr);
    // Triggered automatically, so choosing the row picks the item and closes the menu, as a plain
    // row would.
    EXPECT_TRUE (row->isTriggeredAutomatically());
    EXPECT_EQ (row->getTooltip(), tip);
    EXPECT_EQ (row->getItem().text, "MIDI LEARN");
    EXPECT_EQ (row->getItem().shortcutKeyDescription, "OFF");
    EXPECT_TRUE (row->getItem().isTicked);
    // The stored copy has no custom component. Otherwise the row would hold a reference to itself
    // and never be freed.
    EXPECT_EQ (row->getItem().customComponent, nullptr) << "the row never holds itself";
    // The item keeps its action, so choosing the row acts as a plain row would.
    ASSERT_TRUE (item.action);
    item.action();
    EXPECT_EQ (runs, 1);
    // The item's reference keeps the row alive after the builder's temporary is gone.
    EXPECT_EQ (row->getReferenceCount(), 1);
}

// A tip row sizes and draws itself through whatever look it finds, exactly as a plain row would.
TEST (MenuItems, TipRowDrawsWithItsLook)
{
    halvik::MenuLook menuLook;
    juce::LookAndFeel_V4 plainLook;
    // Uses both the menu look and the framework's V4 look, ticked and unticked, so the row must
    // follow whichever look it is given and not draw in one fixed style.
    for (juce::LookAndFeel* look : {(juce::LookAndFeel*) &menuLook, (juce::LookAndFeel*) &plainLook})
    {
        for (const bool ticked : {false, true})
        {
            const auto plain = halvik::menuItem ("SAVE AS", "CTRL+S", nullptr, true, ticked);
            auto tipped = halvik::withTip (halvik::menuItem ("SAVE AS", "CTRL+S", nullptr, true, ticked), "tip");
            auto& tipRow = *tipped.customComponent;
            tipRow.setLookAndFeel (look);

            int w = 0, h = 0, pw = 0, ph = 0;
            tipRow.getIdealSize (w, h);
            // The expected size comes from the look for a row that is not a separator, with
            // standard height -1.
            look->getIdealPopupMenuItemSizeWithOptions ("SAVE AS", false, -1, pw, ph, {});
            EXPECT_EQ (juce::Point<int> (w, h), juce::Point<int> (pw, ph));

            tipRow.setSize (w, h);
            // The row's snapshot must match, pixel for pixel, the look drawing the untipped item
            // directly into an image of the same size.
            const auto fromRow = tipRow.createComponentSnapshot (tipRow.getLocalBounds(), false);
            const auto direct = render (w, h,
                                        [&] (juce::Graphics& g) {
                                            look->drawPopupMenuItemWithOptions (g, {0, 0, w, h}, false, plain, {});
                                        });
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ (fromRow.getPixelAt (x, y), direct.getPixelAt (x, y)) << x << "," << y;
            // The look is cleared while it and the row are both still alive.
            tipRow.setLookAndFeel (nullptr);
        }
    }
}
} // namespace
