// The editor's overlays in a real window over a real processor: the card fit scales, opening,
// replacing and the deferred closes, the keyboard after Escape, the browser over the open drawer,
// a double-click on a browser row over a knob, and the pictures of both cards over the editor.

#include "browser/PresetBrowser.h"
#include "editor/BrimelEditor.h"
#include "kit/AboutCard.h"
#include "kit/AboutInfo.h"
#include "kit/GlassOverlay.h"
#include "kit/TopBar.h"
#include "platform/Settings.h"
#include "tests/editor/EditorFixture.h"
#include "tests/helpers/GuiHarness.h"

#include <gtest/gtest.h>

namespace
{
using brimel::test::DesktopWindow;
using brimel::test::pumpUntil;

using EditorOverlay = brimel::test::EditorFixture;

TEST_F (EditorOverlay, CardsFitTheEditorAtTheirScale)
{
    const struct
    {
        const char* card;
        bool drawer;
        float scale;
        int overlayW, overlayH;
    } rows[] = {
        {"browser", false, 334.0f / 560.0f, 1677, 580},
        {"browser", true, 976.0f / 1610.0f, 1650, 818},
        {"about", false, 334.0f / 438.0f, 1311, 454},
        {"about", true, 6.0f / 7.0f, 1167, 579},
    };
    // Without a credits line the about card is 420 high.
    const bool credits = keldor::ui::aboutInfo().credits.isNotEmpty();
    const float aboutClosed = credits ? 334.0f / 438.0f : 334.0f / 420.0f;
    const int aboutClosedW = credits ? 1311 : 1257, aboutClosedH = credits ? 454 : 435;

    BrimelEditor editor (processor);
    DesktopWindow window (editor);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.card) + (row.drawer ? " drawer open" : " drawer closed"));
        editor.setDrawerOpen (row.drawer);
        const bool browser = juce::String (row.card) == "browser";
        if (browser)
            editor.showPresetBrowser (true);
        else
            editor.showAbout();

        const bool aboutClosedRow = !browser && !row.drawer;
        const float scale = aboutClosedRow ? aboutClosed : row.scale;
        const auto bounds = aboutClosedRow ? juce::Rectangle<int> (0, 0, aboutClosedW, aboutClosedH)
                                           : juce::Rectangle<int> (0, 0, row.overlayW, row.overlayH);

        auto* overlay = editor.getOverlay();
        ASSERT_NE (overlay, nullptr);
        EXPECT_EQ (overlay->getParentComponent(), &editor.getView());
        EXPECT_EQ (overlay->getBounds(), bounds);

        const auto t = overlay->getTransform();
        EXPECT_NEAR (t.mat00, scale, 1.0e-6f);
        EXPECT_NEAR (t.mat11, scale, 1.0e-6f);
        EXPECT_EQ (t.mat02, 0.0f);
        EXPECT_EQ (t.mat12, 0.0f);

        // The overlay covers the view's whole design area, give or take its rounding.
        const auto covered = editor.getView().getLocalArea (overlay, overlay->getLocalBounds());
        EXPECT_NEAR (covered.getWidth(), 1000, 1);
        EXPECT_NEAR (covered.getHeight(), row.drawer ? 496 : 346, 1);

        const auto* content = overlay->getContent();
        ASSERT_NE (content, nullptr);
        EXPECT_EQ (content->getWidth(), browser ? 1610 : 960);
        EXPECT_EQ (content, browser ? static_cast<juce::Component*> (editor.getBrowser())
                                    : static_cast<juce::Component*> (editor.getAboutCard()));

        editor.closeOverlay();
    }

    // The fit scale itself at the sizes the editor uses and a card too wide to fit at 6/7.
    const struct
    {
        int w, h, designHeight;
        float scale;
    } fits[] = {
        {1610, 560, 346, 0.59642857f}, {1610, 560, 496, 0.60621118f}, {960, 438, 346, 0.76255708f},
        {960, 438, 496, 0.85714287f},  {960, 420, 346, 0.79523809f},  {1200, 100, 496, 0.81333333f},
    };
    for (const auto& f : fits)
        EXPECT_NEAR (BrimelEditor::cardFitScale ({f.w, f.h}, f.designHeight), f.scale, 1.0e-6f)
            << f.w << " x " << f.h << " over " << f.designHeight;
}

TEST_F (EditorOverlay, OneOverlayAtATimeOpenedReplacedAndClosed)
{
    BrimelEditor editor (processor);
    DesktopWindow window (editor);

    editor.showPresetBrowser (true);
    auto* first = editor.getBrowser();
    ASSERT_NE (first, nullptr);
    editor.showPresetBrowser (true);
    EXPECT_EQ (editor.getBrowser(), first) << "a second open keeps the browser";
    EXPECT_EQ (editor.getView().getNumChildComponents(), 5) << "top bar, panel, strip, drawer, one overlay";

    editor.showPresetBrowser (false);
    EXPECT_EQ (editor.getOverlay(), nullptr) << "closing from the editor is at once";
    EXPECT_EQ (editor.getBrowser(), nullptr);
    editor.showPresetBrowser (false);

    editor.showPresetBrowser (true);
    ASSERT_NE (editor.getBrowser(), nullptr);

    // The about card replaces the browser; a second showAbout keeps the card.
    editor.showAbout();
    auto* card = editor.getAboutCard();
    ASSERT_NE (card, nullptr);
    EXPECT_EQ (editor.getBrowser(), nullptr);
    editor.showAbout();
    EXPECT_EQ (editor.getAboutCard(), card);
    editor.showPresetBrowser (false);
    EXPECT_EQ (editor.getAboutCard(), card) << "closing the browser leaves the about card";

    // The overlay's close button asks to close: on a later turn, not inside its own click.
    window.click (editor.getOverlay()->getCloseButton(), {14.0f, 14.0f});
    EXPECT_TRUE (closes (editor));
    EXPECT_EQ (editor.getAboutCard(), nullptr);

    // The browser's own close request is deferred too, and harmless once the browser is gone.
    editor.showPresetBrowser (true);
    ASSERT_NE (editor.getBrowser(), nullptr);
    const auto keepOpen = [] { return halvik::settings::getBool (halvik::settings::keys::presetKeepOpen); };
    editor.getBrowser()->keepOpenButton.triggerClick();
    EXPECT_TRUE (pumpUntil (keepOpen)) << "KEEP OPEN writes the setting";
    editor.getBrowser()->keepOpenButton.triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return !keepOpen(); }));

    editor.getBrowser()->loadButton.triggerClick();
    EXPECT_TRUE (closes (editor));

    // A close queued for a browser that the about card replaced leaves the card open.
    editor.showPresetBrowser (true);
    window.pressKey (juce::KeyPress (juce::KeyPress::escapeKey));
    editor.showAbout();
    brimel::test::pumpMessages (30);
    EXPECT_NE (editor.getAboutCard(), nullptr) << "the overlay's own close closes whatever is open";
}

TEST_F (EditorOverlay, EscapeClosesOnALaterTurnAndTheEditorTakesItsKeysBack)
{
    BrimelEditor editor (processor);
    DesktopWindow window (editor);
    ASSERT_TRUE (pumpUntil ([&] { return editor.isShowing(); }));

    gesture ("gain", 0.3f);
    gesture ("gain", 0.8f);

    for (const bool about : {false, true})
    {
        SCOPED_TRACE (about ? "about card" : "browser");
        if (about)
            editor.showAbout();
        else
            editor.showPresetBrowser (true);

        ASSERT_NE (editor.getOverlay(), nullptr);
        EXPECT_TRUE (editor.getOverlay()->hasKeyboardFocus (true)) << "the overlay takes the keys while open";

        // Escape to whatever has the keys in the overlay, with no message-loop turn after it.
        juce::Component::SafePointer<halvik::GlassOverlay> overlay (editor.getOverlay());
        EXPECT_TRUE (window.peer().handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
        EXPECT_NE (overlay.getComponent(), nullptr) << "not deleted inside its own key handler";
        EXPECT_TRUE (closes (editor));
        EXPECT_TRUE (editor.hasKeyboardFocus (false));

        const float before = parameter ("gain").getValue();
        EXPECT_TRUE (window.pressKey (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0)));
        EXPECT_NE (parameter ("gain").getValue(), before) << "Ctrl+Z right after the close";
        EXPECT_TRUE (window.pressKey (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier
                                                                | juce::ModifierKeys::shiftModifier, 0)));
        EXPECT_FLOAT_EQ (parameter ("gain").getValue(), before);
    }
}

TEST_F (EditorOverlay, TheNameBoxTogglesTheBrowserAndAClickOutsideTheCardClosesIt)
{
    BrimelEditor editor (processor);
    DesktopWindow window (editor);
    // With the drawer closed the browser's card reaches up over the name box; with it open the
    // card sits lower and the name box lies outside it.
    editor.setDrawerOpen (true);

    auto& topBar = editor.getTopBar();
    const auto name = halvik::TopBar::nameArea().getCentre();
    ASSERT_TRUE (pumpUntil ([&] { return editor.isShowing(); }));
    window.mouseMove (topBar, name);
    window.click (topBar, name);
    ASSERT_NE (editor.getBrowser(), nullptr) << "a click on the preset name opens the browser";

    // Now the overlay covers the top bar: the same spot lies outside the card.
    auto* overlay = editor.getOverlay();
    const auto onOverlay = overlay->getLocalPoint (&topBar, name);
    EXPECT_FALSE (overlay->getCardBounds().toFloat().contains (onOverlay));
    window.click (editor, editor.getLocalPoint (&topBar, name));
    EXPECT_TRUE (closes (editor));

    editor.showPresetBrowser (true);
    editor.getTopBar().onName();
    EXPECT_EQ (editor.getBrowser(), nullptr) << "the name toggles an open browser shut";
}

TEST_F (EditorOverlay, ADoubleClickOnARowOverAKnobLoadsOnceAndLeavesTheKnobAlone)
{
    // A double-click time long enough that a loaded machine still clicks twice within it.
    const int systemTime = juce::MouseEvent::getDoubleClickTimeout();
    juce::MouseEvent::setDoubleClickTimeout (4000);
    const auto restore = juce::ScopeGuard{[systemTime] { juce::MouseEvent::setDoubleClickTimeout (systemTime); }};

    BrimelEditor editor (processor);
    DesktopWindow window (editor);
    ASSERT_TRUE (pumpUntil ([&] { return editor.isShowing(); }));
    editor.showPresetBrowser (true);
    auto* browser = editor.getBrowser();
    ASSERT_NE (browser, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return browser->visibleItems().size() > 2; }));

    // A knob of the panel whose centre lies under a row of the browser.
    brimel::ui::Control* knob = nullptr;
    juce::Point<float> onBrowser;
    for (auto& c : editor.getPanel().getControls())
    {
        if (c->kind != brimel::ui::Control::Kind::Knob)
            continue;
        const auto p = browser->getLocalPoint (c.get(), c->getLocalBounds().getCentre()).toFloat();
        if (browser->rowAt (p.toInt()) > 0)
        {
            knob = c.get();
            onBrowser = p;
            break;
        }
    }
    ASSERT_NE (knob, nullptr) << "no knob lies under a row";
    // Clicks go to the editor's window at the spot: the browser is gone before the first mouse-up.
    const auto spot = editor.getLocalPoint (browser, onBrowser);
    EXPECT_LT (spot.getDistanceFrom (editor.getLocalPoint (knob, knob->getLocalBounds().getCentre().toFloat())), 1.0f);

    const auto row = browser->visibleItems()[(size_t) browser->rowAt (onBrowser.toInt())];
    window.mouseMove (editor, spot);
    window.click (editor, spot);
    EXPECT_TRUE (closes (editor)) << "KEEP OPEN off: the first click loads and closes";
    EXPECT_EQ (processor.platform.currentPresetName(), row.name);

    // A value away from the default, so that a reset would show.
    const float loaded = knob->param->getValue();
    const float kept = std::abs (loaded - knob->param->getDefaultValue()) > 0.05f ? loaded : 0.93f;
    knob->param->setValueNotifyingHost (kept);

    // The double-click's second click, at the same spot, within the double-click time.
    ASSERT_TRUE (editor.isIgnoringPanelClicks());
    window.click (editor, spot);
    EXPECT_FLOAT_EQ (knob->param->getValue(), kept) << "the second click of the double-click reached the knob";

    // Once the double-click time has passed, the panel is the user's again: a double-click resets.
    ASSERT_TRUE (pumpUntil ([&] { return !editor.isIgnoringPanelClicks(); }, 10000));
    window.click (editor, spot);
    window.click (editor, spot);
    EXPECT_FLOAT_EQ (knob->param->getValue(), knob->param->getDefaultValue());
}

TEST_F (EditorOverlay, TheCardsOverTheEditorDrawerOpenAndClosed)
{
    BrimelEditor editor (processor);
    DesktopWindow window (editor);

    editor.setDrawerOpen (true);
    editor.showPresetBrowser (true);
    ASSERT_NE (editor.getBrowser(), nullptr);
    brimel::test::pumpMessages (50);
    ASSERT_NE (editor.getOverlay(), nullptr) << "nothing closes the browser meanwhile";

    // Over the open drawer the card reaches the drawer's rows: its bottom lies below the strip.
    const auto card = editor.getView().getLocalArea (editor.getOverlay(), editor.getOverlay()->getCardBounds());
    EXPECT_GT (card.getBottom(), 346 + 10);
    EXPECT_NEAR (card.getWidth(), 976, 1);
    brimel::test::savePng (brimel::test::snapshot (editor), "editor-browser-over-open-drawer");

    editor.setDrawerOpen (false);
    editor.showPresetBrowser (false);
    editor.showPresetBrowser (true);
    brimel::test::pumpMessages (50);
    brimel::test::savePng (brimel::test::snapshot (editor), "editor-browser");

    editor.showAbout();
    brimel::test::pumpMessages (50);
    brimel::test::savePng (brimel::test::snapshot (editor), "editor-about");
}

TEST_F (EditorOverlay, ClosingTheEditorWithTheBrowserOpenAndACloseQueued)
{
    for (const bool queued : {false, true})
    {
        SCOPED_TRACE (queued ? "close queued" : "open");
        {
            auto editor = std::make_unique<BrimelEditor> (processor);
            DesktopWindow window (*editor);
            editor->showPresetBrowser (true);
            ASSERT_NE (editor->getBrowser(), nullptr);
            if (queued)
                window.pressKey (juce::KeyPress (juce::KeyPress::escapeKey));
        }
        brimel::test::pumpMessages (50);
    }
    SUCCEED() << "the queued close found no editor and did nothing";
}
} // namespace
