// The GUI harness itself: a real window on the (virtual) desktop, events through its peer, a
// real popup menu clicked with xdotool, and a snapshot written as PNG.

#include "tests/helpers/GuiHarness.h"

#include <gtest/gtest.h>

namespace
{
// Test component that counts each kind of input it receives, so a test can tell whether an
// injected event arrived. It paints orange once it has seen a press, which makes a landed click
// visible in a snapshot.
struct ClickPad : juce::Component
{
    // Incremented by the handlers below and read directly by the assertions.
    int downs = 0, ups = 0, wheels = 0, keys = 0;
    // Modifiers of the latest press, so the right-click case can check the popup-menu flag.
    juce::ModifierKeys lastMods;

    ClickPad()
    {
        setSize (200, 120);
        // Without this, grabKeyboardFocus cannot give the pad focus and key presses would not
        // reach keyPressed.
        setWantsKeyboardFocus (true);
    }
    void paint (juce::Graphics& g) override
    {
        g.fillAll (downs > 0 ? juce::Colours::orange : juce::Colours::darkslategrey);
    }
    void mouseDown (const juce::MouseEvent& e) override
    {
        ++downs;
        lastMods = e.mods;
        // Repaint so the colour switch to orange shows up in the snapshot.
        repaint();
    }
    void mouseUp (const juce::MouseEvent&) override { ++ups; }
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
    bool keyPressed (const juce::KeyPress&) override
    {
        ++keys;
        // Returning true marks the key as consumed.
        return true;
    }
};

// Every test in this fixture needs a real window, so each one is skipped when no display is
// available.
class GuiHarness : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!brimel::test::hasDisplay())
            GTEST_SKIP() << "no display";
    }
};

TEST_F (GuiHarness, InjectsMouseAndKeyEventsThroughThePeer)
{
    ClickPad pad;
    brimel::test::DesktopWindow window (pad);
    // Events are injected through the peer, so there must be one before any click.
    ASSERT_NE (pad.getPeer(), nullptr);

    // One click must produce exactly one press and one release.
    window.click (pad, {20, 20});
    EXPECT_EQ (pad.downs, 1);
    EXPECT_EQ (pad.ups, 1);

    // The right-button flag is what makes isPopupMenu true on the received modifiers.
    window.click (pad, {30, 30}, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (pad.lastMods.isPopupMenu());

    window.wheel (pad, {40, 40}, 0.25f);
    EXPECT_EQ (pad.wheels, 1);

    pad.grabKeyboardFocus();
    // Focus arrives asynchronously. Pumping until the pad reports focus keeps the key press from
    // going to another component.
    ASSERT_TRUE (brimel::test::pumpUntil ([&pad] { return pad.hasKeyboardFocus (false); }));
    window.pressKey (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 'z'));
    EXPECT_EQ (pad.keys, 1);

    // The snapshot is taken at scale 2 and written as PNG; only the file's existence is checked.
    const auto png = brimel::test::savePng (brimel::test::snapshot (pad, 2.0f), "gui-harness-pad");
    EXPECT_TRUE (png.existsAsFile());
}

TEST_F (GuiHarness, ClicksARealPopupMenuWithXdotool)
{
    ClickPad pad;
    brimel::test::DesktopWindow window (pad);

    int chosen = -1;
    juce::PopupMenu menu;
    menu.addItem (1, "First");
    menu.addItem (2, "Second");
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&pad),
                        [&chosen] (int result) { chosen = result; });

    // The menu is a top-level window of its own on the desktop.
    brimel::test::RealPopupMenu shown;
    ASSERT_TRUE (shown.isOpen());
    // The menu's component must be a separate desktop window, not the pad itself.
    EXPECT_NE (&shown.component(), &pad);
    EXPECT_TRUE (shown.component().isOnDesktop());
    ASSERT_EQ (shown.rows().size(), 2);

    // Row indices start at zero, so row 1 is "Second" with item id 2. The result callback runs
    // asynchronously, hence the pump of up to 5000 ms.
    ASSERT_TRUE (shown.click (1));
    ASSERT_TRUE (brimel::test::pumpUntil ([&chosen] { return chosen >= 0; }, 5000));
    EXPECT_EQ (chosen, 2);
    // Choosing a row must close every menu window.
    EXPECT_TRUE (brimel::test::pumpUntil (brimel::test::RealPopupMenu::allClosed));
}

// A menu parented to a component is a child of it, not a window of its own: clicks still work.
TEST_F (GuiHarness, ClicksARealPopupMenuParentedToAComponent)
{
    ClickPad pad;
    pad.setSize (300, 200);
    brimel::test::DesktopWindow window (pad);

    int chosen = -1;
    juce::PopupMenu menu;
    for (int id = 1; id <= 3; ++id)
        menu.addItem (id, "Row " + juce::String (id));
    // withParentComponent puts the menu inside the pad as a child rather than on the desktop.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&pad).withParentComponent (&pad),
                        [&chosen] (int result) { chosen = result; });

    brimel::test::RealPopupMenu shown;
    ASSERT_TRUE (shown.isOpen());
    EXPECT_EQ (shown.component().getParentComponent(), &pad);
    // Row 2 is the third row, item id 3.
    ASSERT_TRUE (shown.click (2));
    ASSERT_TRUE (brimel::test::pumpUntil ([&chosen] { return chosen >= 0; }, 5000));
    EXPECT_EQ (chosen, 3);
}
} // namespace
