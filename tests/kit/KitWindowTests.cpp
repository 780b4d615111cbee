// The kit on a real desktop: the top bar's keys, repaints and tooltips in a window, and a glass
// popup menu opened from the bar, driven with real X input, with a row's tooltip on screen.

#include "KitPixels.h"
#include "kit/Looks.h"
#include "kit/MenuItems.h"
#include "kit/Palette.h"
#include "kit/TopBar.h"
#include "tests/helpers/GuiHarness.h"

#include <gtest/gtest.h>

namespace
{
using halvik::TopBar;

juce::String utf8 (const char* text)
{
    return juce::CharPointer_UTF8 (text);
}

class KitWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!brimel::test::hasDisplay())
            GTEST_SKIP() << "no display";
        // Keep the real pointer off the windows so no hover repaints or tooltips interfere.
        ASSERT_TRUE (brimel::test::xdotoolMove ({1900, 1060}));
    }
};

TEST_F (KitWindow, EachKeyFiresOnlyItsOwnCallback)
{
    TopBar bar ("BRIMEL");
    brimel::test::DesktopWindow window (bar);

    std::map<juce::String, int> calls;
    auto count = [&calls] (const char* what) { return [&calls, what] { ++calls[what]; }; };
    bar.onPrev = count ("prev");
    bar.onNext = count ("next");
    bar.onDefault = count ("default");
    bar.onSave = count ("save");
    bar.onSaveAs = count ("save as");
    bar.onUndo = count ("undo");
    bar.onRedo = count ("redo");
    bar.onCopy = count ("copy");
    bar.onMenu = count ("menu");
    bar.onName = count ("name");
    bar.onBadge = count ("badge");
    bar.onSlot = [&calls] (int slot) { ++calls["slot " + juce::String (slot)]; };

    const std::pair<TopBar::Key, const char*> keys[] = {
        {TopBar::prevKey, "prev"}, {TopBar::nextKey, "next"},      {TopBar::defaultKey, "default"},
        {TopBar::saveKey, "save"}, {TopBar::saveAsKey, "save as"}, {TopBar::undoKey, "undo"},
        {TopBar::redoKey, "redo"}, {TopBar::slotAKey, "slot 0"},   {TopBar::slotBKey, "slot 1"},
        {TopBar::copyKey, "copy"}, {TopBar::menuKey, "menu"}};
    for (const auto& [key, expected] : keys)
    {
        SCOPED_TRACE (expected);
        calls.clear();
        auto& k = bar.key (key);
        window.click (k, k.getLocalBounds().getCentre().toFloat());
        EXPECT_EQ (calls.size(), 1u);
        EXPECT_EQ (calls[expected], 1);
    }

    // Clicks on the bar itself: the name area and the badge.
    bar.setBadge ("UPDATE 1.3.0");
    calls.clear();
    window.click (bar, {200, 20});
    window.click (bar, bar.badgeBounds().getCentre());
    EXPECT_EQ (calls, (std::map<juce::String, int>{{"name", 1}, {"badge", 1}}));

    // A disabled key and a key without a callback do nothing.
    bar.setUndoRedo (false, true);
    bar.onRedo = nullptr;
    calls.clear();
    window.click (bar.key (TopBar::undoKey), {14, 12});
    window.click (bar.key (TopBar::redoKey), {14, 12});
    EXPECT_TRUE (calls.empty());
    // The slot keys do not switch themselves: the owner pushes the slot back.
    EXPECT_TRUE (bar.key (TopBar::slotAKey).getToggleState());
}

TEST_F (KitWindow, BarTooltipsFollowThePointer)
{
    TopBar bar ("BRIMEL");
    brimel::test::DesktopWindow window (bar);
    bar.setBadge ("UPDATE 1.3.0");

    struct Case
    {
        const char* what;
        juce::Point<int> at;
        juce::String tip;
    };
    const Case cases[] = {
        {"badge", bar.badgeBounds().getCentre().roundToInt(),
         utf8 ("UPDATE \xc2\xb7 A newer version is available: what is new, and the download link.")},
        {"name", {200, 20}, utf8 ("PRESETS \xc2\xb7 Click the name for the list; the arrows step through.")},
        {"empty part of the bar", {700, 20}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (brimel::test::xdotoolMove (brimel::test::screenPositionOf (bar, c.at)));
        EXPECT_EQ (bar.getTooltip(), c.tip);
    }

    // A badge that is not an update notice has no tooltip of its own: the name's one shows.
    bar.setBadge ("BETA");
    ASSERT_TRUE (
        brimel::test::xdotoolMove (brimel::test::screenPositionOf (bar, bar.badgeBounds().getCentre().roundToInt())));
    EXPECT_EQ (bar.getTooltip(), utf8 ("PRESETS \xc2\xb7 Click the name for the list; the arrows step through."));
}

/** What the editor will be: the bar at the top of a 1000 x 346 view with the menu look and a
    tooltip window of its own; menus are parented to it, so their rows' tips show. */
struct EditorStandIn : juce::Component
{
    halvik::MenuLook look;
    halvik::TooltipLook tipLook;
    TopBar bar{"BRIMEL"};
    juce::TooltipWindow tips{this, 400};

    EditorStandIn()
    {
        // As the editor does: its look on itself and as the default, which menus use.
        setLookAndFeel (&look);
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        tips.setLookAndFeel (&tipLook);
        addAndMakeVisible (bar);
        bar.setBounds (0, 0, 1000, 40);
        setSize (1000, 346);
    }
    ~EditorStandIn() override
    {
        tips.setLookAndFeel (nullptr);
        setLookAndFeel (nullptr);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff2a2c30)); }
};

class GlassMenuOnScreen : public KitWindow
{
protected:
    const juce::String tipText = utf8 ("TOOLTIPS \xc2\xb7 Show a short help when the mouse rests on a control.");
    juce::StringArray actions;

    juce::PopupMenu buildMenu()
    {
        juce::PopupMenu sizes;
        sizes.addItem (halvik::menuItem ("100%", {}, [this] { actions.add ("100%"); }));
        sizes.addItem (halvik::menuItem (
            "150%", {}, [this] { actions.add ("150%"); }, true, true));
        sizes.addItem (halvik::menuItem ("200%", {}, [this] { actions.add ("200%"); }));

        juce::PopupMenu menu;
        menu.addSectionHeader ("SETTINGS");
        menu.addItem (
            halvik::withTip (halvik::menuItem ("TOOLTIPS", "ON", [this] { actions.add ("tooltips"); }), tipText));
        menu.addItem (halvik::menuItem ("MIDI LEARN", "OFF", [this] { actions.add ("midi"); }));
        menu.addItem (halvik::menuItem (
            "SLOT A", {}, [this] { actions.add ("slot a"); }, true, true));
        menu.addSeparator();
        menu.addItem (halvik::menuItem (
            "PASTE SETTINGS", {}, [this] { actions.add ("paste"); }, false));
        menu.addItem (halvik::subMenuItem ("WINDOW SIZE", sizes, "150%"));
        return menu;
    }

    void openFromMenuKey (EditorStandIn& editor)
    {
        editor.bar.onMenu = [this, &editor]
        {
            buildMenu().showMenuAsync (juce::PopupMenu::Options()
                                           .withTargetComponent (&editor.bar.key (TopBar::menuKey))
                                           .withParentComponent (&editor));
        };
        // A real click on the bar's menu key opens it, as a user would.
        auto& key = editor.bar.key (TopBar::menuKey);
        ASSERT_TRUE (
            brimel::test::xdotoolClick (brimel::test::screenPositionOf (key, key.getLocalBounds().getCentre())));
    }

    /** Waits until the X server shows `area` (screen coordinates) in mostly `colour`. */
    static bool screenShows (juce::Rectangle<int> area, juce::Colour colour)
    {
        return brimel::test::pumpUntil (
            [&]
            {
                const auto grab = brimel::test::grabScreen (area);
                if (!grab.isValid())
                    return false;
                int matching = 0;
                for (int y = 0; y < grab.getHeight(); ++y)
                    for (int x = 0; x < grab.getWidth(); ++x)
                        matching += brimel::test::channelDistance (grab.getPixelAt (x, y), colour) <= 3 ? 1 : 0;
                return matching * 2 > grab.getWidth() * grab.getHeight();
            },
            10000);
    }

    static juce::Component* tipRowOf (juce::Component& row)
    {
        for (auto* c : row.getChildren())
            if (dynamic_cast<halvik::TipRow*> (c) != nullptr)
                return c;
        return nullptr;
    }
};

TEST_F (GlassMenuOnScreen, RowsSizesSubMenuTipAndRealChoice)
{
    EditorStandIn editor;
    brimel::test::DesktopWindow window (editor, {40, 40});
    openFromMenuKey (editor);

    brimel::test::RealPopupMenu menu;
    ASSERT_TRUE (menu.isOpen());
    EXPECT_EQ (menu.component().getParentComponent(), &editor) << "parented to the editor";

    // Sizes: header, four rows of 21, a separator of 9, the sub-menu row; a border of 10 around.
    const auto rows = menu.rows();
    ASSERT_EQ (rows.size(), 7);
    const int heights[] = {31, 21, 21, 21, 9, 21, 21};
    int total = 0;
    for (int i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ (rows[i]->getHeight(), heights[i]) << i;
        total += rows[i]->getHeight();
    }
    EXPECT_EQ (menu.component().getHeight(), total + 20);
    int widest = 0;
    for (const auto* text : {"TOOLTIPS", "MIDI LEARN", "SLOT A", "PASTE SETTINGS", "WINDOW SIZE"})
    {
        int w = 0, h = 0;
        editor.look.getIdealPopupMenuItemSizeWithOptions (text, false, 0, w, h, {});
        widest = std::max (widest, w);
    }
    int headerWidth = 0, headerHeight = 0;
    editor.look.getIdealPopupMenuItemSizeWithOptions ("SETTINGS", false, -1, headerWidth, headerHeight, {});
    widest = std::max (widest, headerWidth + headerWidth / 4);
    EXPECT_EQ (menu.component().getWidth(), widest + 20) << "the widest row, \"OFF\" not counted, plus the border";

    // The tip row fills its row like a plain row.
    auto* tipRow = tipRowOf (*rows[1]);
    ASSERT_NE (tipRow, nullptr);
    EXPECT_EQ (tipRow->getBounds(), rows[1]->getLocalBounds());

    // Hovering the sub-menu row opens the sub-menu, also inside the editor.
    ASSERT_TRUE (menu.hover (6));
    brimel::test::RealPopupMenu sizes (1);
    ASSERT_TRUE (sizes.isOpen());
    EXPECT_EQ (sizes.component().getParentComponent(), &editor);
    EXPECT_EQ (sizes.rows().size(), 3);
    ASSERT_TRUE (brimel::test::pumpUntil ([&] { return sizes.component().isShowing(); }));
    EXPECT_TRUE (brimel::test::savePng (brimel::test::snapshot (editor), "glass-menu-open").existsAsFile());
    const auto menusArea = menu.component().getBounds().getUnion (sizes.component().getBounds()).expanded (6);
    EXPECT_TRUE (brimel::test::savePng (editor.createComponentSnapshot (menusArea, true, 2.0f), "glass-menu-open-2x")
                     .existsAsFile());

    // Resting on the tip row shows its tooltip over the menu, through the editor's tooltip window.
    ASSERT_TRUE (menu.hover (1));
    ASSERT_TRUE (brimel::test::pumpUntil ([&] { return editor.tips.isVisible(); }, 10000));
    EXPECT_EQ (editor.tips.getTipFor (*tipRow), tipText);
    EXPECT_EQ (editor.tips.getParentComponent(), &editor);
    EXPECT_GT (editor.tips.getWidth(), 200) << "the whole sentence, not a stub";
    // On screen: the X server shows the tooltip's fill where the tooltip window lies.
    const auto tipOnScreen = editor.tips.getScreenBounds().reduced (4, 3);
    EXPECT_TRUE (screenShows (tipOnScreen.withHeight (2), halvik::palette::tooltipFill));
    EXPECT_TRUE (brimel::test::savePng (brimel::test::snapshot (editor), "glass-menu-tip").existsAsFile());
    const auto screen = brimel::test::grabScreen (editor.getScreenBounds());
    EXPECT_TRUE (brimel::test::savePng (screen, "glass-menu-tip-screen").existsAsFile());

    // The disabled row takes no click; the tip row does, with its own action.
    ASSERT_TRUE (menu.click (4));
    EXPECT_TRUE (actions.isEmpty());
    EXPECT_FALSE (brimel::test::RealPopupMenu::allClosed());
    ASSERT_TRUE (menu.click (1));
    ASSERT_TRUE (brimel::test::pumpUntil ([this] { return !actions.isEmpty(); }, 5000));
    EXPECT_EQ (actions, juce::StringArray ("tooltips"));
    EXPECT_TRUE (brimel::test::pumpUntil (brimel::test::RealPopupMenu::allClosed));
}

TEST_F (GlassMenuOnScreen, ChoosesARowOfTheSubMenu)
{
    EditorStandIn editor;
    brimel::test::DesktopWindow window (editor, {40, 40});
    openFromMenuKey (editor);

    brimel::test::RealPopupMenu menu;
    ASSERT_TRUE (menu.isOpen());
    ASSERT_TRUE (menu.hover (6));
    brimel::test::RealPopupMenu sizes (1);
    ASSERT_TRUE (sizes.isOpen());
    ASSERT_TRUE (sizes.click (2));
    ASSERT_TRUE (brimel::test::pumpUntil ([this] { return !actions.isEmpty(); }, 5000));
    EXPECT_EQ (actions, juce::StringArray ("200%"));
    EXPECT_TRUE (brimel::test::pumpUntil (brimel::test::RealPopupMenu::allClosed));
}
} // namespace
