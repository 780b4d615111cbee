// The preset browser in a real window over a real instance and real preset files in a temporary
// home: clicks, double-clicks, the wheel and keys through the window's peer, the row menu and
// the dialogs with real X clicks, and snapshots of its states.

#include "BrowserFixture.h"

#include "browser/PresetBrowser.h"
#include "helpers/GuiHarness.h"
#include "kit/Launcher.h"
#include "kit/Looks.h"
#include "kit/Palette.h"
#include "platform/UserTrash.h"

namespace
{
using Item = halvik::PresetBrowserModel::Item;
using namespace brimel::test;

void flushMessages()
{
    ASSERT_TRUE (runPostedMessages());
}

/** Real keys and menus need the window to have the X input focus (see focusForRealKeys). */
bool focus (juce::Component& component)
{
    return focusForRealKeys (component);
}

/** Moves the real pointer off the browser's window after a real click, so that the window's own
    pointer events cannot land between the events a test sends through the window's peer. */
void parkPointer()
{
    ASSERT_TRUE (xdotoolMove ({1900, 1060}));
    flushMessages();
}

class BrowserWindow : public BrowserFixture
{
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "no display";

        writeUserPreset ("My Lead", {{"peakReduction", 33.0}}, "Vocals", "A lead I made.", {"mine", "lead"});
        writeUserPreset ("My Bass", {{"peakReduction", 21.0}}, "Bass");
        writeUserPreset ("Sketch", {{"peakReduction", 12.0}}, "Ideas");

        launcher = std::make_unique<halvik::Launcher::ScopedOverride> (
            [this] (const juce::String& target)
            {
                revealed.add (target);
                return true;
            });
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        closeDialogs();
        window.reset();
        if (browser != nullptr)
            browser->setLookAndFeel (nullptr);
        browser.reset();
        launcher.reset();
    }

    void open()
    {
        parkPointer();
        auto c = keldor::ui::presetCallbacks (processor);
        c.loadItem = [this] (const Item& item)
        {
            const auto ok = item.isUser ? processor.platform.loadUserPreset (item.name)
                                        : processor.platform.loadFactoryByName (item.name);
            EXPECT_TRUE (ok) << item.name;
            loaded.add (item.key());
        };
        c.close = [this] { ++closes; };
        c.getKeepOpen = [this] { return keepOpen; };
        c.setKeepOpen = [this] (bool on) { keepOpen = on; };
        c.saveAs = [this] { ++saveAsCalls; };
        c.editItemMeta = [this] (const Item& item) { edited.add (item.key()); };

        browser = std::make_unique<halvik::PresetBrowser> (std::move (c));
        browser->setLookAndFeel (&look); // the editor's look, which the browser's menu and dialogs take
        browser->setSize (1610, 560);
        window = std::make_unique<DesktopWindow> (*browser);
        ASSERT_TRUE (focusBrowser());
    }

    bool focusBrowser() { return focus (*browser); }

    /** Two left clicks through the window's peer with one time stamp, so that they make a
        double-click however slowly the events are handled. */
    void doubleClick (juce::Point<float> at)
    {
        auto& peer = window->peer();
        const auto time = juce::Time::currentTimeMillis();
        const auto inPeer = browser->getLocalPoint (browser.get(), at);
        const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
        for (const auto mods : {juce::ModifierKeys(), left, juce::ModifierKeys(), left, juce::ModifierKeys()})
        {
            peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, mods,
                                   juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                   time);
            flushMessages();
        }
    }

    /** The centre of the visible row k (counted from the top of the list) in the name column. */
    static juce::Point<float> rowPoint (int k) { return {600.0f, 140.0f + 40.0f * (float) k + 19.0f}; }
    static juce::Point<float> starPoint (int k) { return {279.0f, 140.0f + 40.0f * (float) k + 19.0f}; }
    static juce::Point<float> categoryPoint (int i) { return {100.0f, 108.0f + 31.0f * (float) i + 14.0f}; }

    /** The row of a key in the visible list, from the top of the list; -1 when not in view. */
    int shownRowOf (const juce::String& key) const
    {
        const auto visible = browser->visibleItems();
        for (size_t i = 0; i < visible.size(); ++i)
            if (visible[i].key() == key)
            {
                const auto k = (int) i - browser->firstVisibleRow();
                return k < browser->visibleRowCount() ? k : -1;
            }
        return -1;
    }

    void chooseCategory (const juce::String& name)
    {
        const auto index = browser->categoryList().indexOf (name);
        ASSERT_GE (index, 0) << name;
        window->click (*browser, categoryPoint (index));
        ASSERT_EQ (browser->currentCategory(), name);
    }

    /** Opens the row menu of a shown row with a real right click, where the menu then opens. */
    std::unique_ptr<RealPopupMenu> openRowMenu (int k)
    {
        if (!focusBrowser())
            return nullptr;
        // The menu opens at the real pointer. The right button is pressed and released through
        // the window's peer at once: a real release that a loaded server delivers more than
        // 250 ms after the menu opened would count as a click on the menu and close it.
        if (!xdotoolMove (screenPositionOf (*browser, rowPoint (k).toInt())))
            return nullptr;
        flushMessages();
        window->click (*browser, rowPoint (k), juce::ModifierKeys::rightButtonModifier);
        auto menu = std::make_unique<RealPopupMenu>();
        return menu->isOpen() ? std::move (menu) : nullptr;
    }

    /** The index of an entry in a row's menu (separators and the heading count). */
    int entryIndex (const Item& item, const juce::String& text)
    {
        int index = 0;
        const auto menu = browser->rowMenu (item);
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next(); ++index)
            if (it.getItem().text == text)
                return index;
        return -1;
    }

    /** The menu entries of a row, as the browser builds them. */
    juce::StringArray menuTexts (const Item& item)
    {
        juce::StringArray texts;
        const auto menu = browser->rowMenu (item);
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            texts.add (it.getItem().isSeparator ? "---" : it.getItem().text);
        return texts;
    }

    /** Runs one row-menu entry of a shown row with real clicks. */
    void runMenuEntry (const juce::String& key, const juce::String& text)
    {
        const auto k = shownRowOf (key);
        ASSERT_GE (k, 0) << key;
        const auto item = browser->visibleItems()[(size_t) (k + browser->firstVisibleRow())];
        auto menu = openRowMenu (k);
        ASSERT_NE (menu, nullptr);
        EXPECT_EQ (browser->selection(), key);
        const auto index = entryIndex (item, text);
        ASSERT_GE (index, 0) << text;
        // On a heavily loaded server a real click now and then never reaches the menu; click
        // again only while the menu is still open, so an entry never runs twice.
        for (int attempt = 0; attempt < 3 && !RealPopupMenu::allClosed(); ++attempt)
        {
            ASSERT_TRUE (menu->click (index)) << text;
            pumpUntil ([] { return RealPopupMenu::allClosed(); }, 1500);
        }
        ASSERT_TRUE (RealPopupMenu::allClosed()) << text;
        parkPointer();
    }

    static juce::AlertWindow* dialog()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i));
                alert != nullptr && alert->isShowing())
                return alert;
        return nullptr;
    }

    static juce::AlertWindow* waitForDialog()
    {
        juce::AlertWindow* alert = nullptr;
        pumpUntil ([&] { return (alert = dialog()) != nullptr; }, 5000);
        return alert;
    }

    static juce::Button* dialogButton (juce::AlertWindow& alert, const juce::String& text)
    {
        for (auto* child : alert.getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child);
                button != nullptr && button->getButtonText() == text)
                return button;
        return nullptr;
    }

    /** Clicks a dialog button with a real click once X has the dialog's window under the pointer
        (a click before that would land on whatever lies beneath). */
    static bool clickDialogButton (juce::AlertWindow& alert, const juce::String& text)
    {
        auto* button = dialogButton (alert, text);
        auto* peer = alert.getPeer();
        if (button == nullptr || peer == nullptr)
            return false;

        const auto at = screenPositionOf (*button, button->getLocalBounds().getCentre());
        const auto windowId = (juce::uint64) (juce::pointer_sized_uint) peer->getNativeHandle();
        juce::Component::SafePointer<juce::Component> alive (&alert);
        focus (alert); // as a window manager would when the dialog opens over a closed browser
        const auto moved = xdotoolMove (at);
        const auto under = moved && pumpUntil ([windowId] { return xWindowUnderPointer() == windowId; }, 5000);
        const auto xclicked = under && xdotoolClick (at);
        const auto clicked = xclicked && pumpUntil ([&] { return alive == nullptr; }, 5000);
        parkPointer();
        return clicked;
    }

    /** Types into the dialog's focused text box through its window's peer. */
    static void typeIntoDialog (juce::AlertWindow& alert, const juce::String& text)
    {
        auto* box = alert.getTextEditor ("name");
        ASSERT_NE (box, nullptr);
        ASSERT_TRUE (focus (*box));

        auto* peer = alert.getPeer();
        peer->handleKeyPress (juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 0));
        for (auto c : text)
            peer->handleKeyPress (juce::KeyPress ((int) c, {}, c));
        flushMessages();
    }

    static void closeDialogs()
    {
        while (auto* alert = dialog())
        {
            juce::Component::SafePointer<juce::Component> alive (alert);
            alert->exitModalState (0);
            pumpUntil ([&] { return alive == nullptr; }, 2000);
        }
    }

    void savePicture (const juce::String& name, juce::Component* overlay = nullptr)
    {
        // The browser on the tint of the glass card it sits on in the editor.
        juce::Image image (juce::Image::ARGB, browser->getWidth(), browser->getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (halvik::palette::silver);
        g.drawImageAt (snapshot (*browser, 1.0f), 0, 0);
        if (overlay != nullptr)
        {
            // A dialog is a window of its own: draw it where it sits over the browser.
            const auto at = browser->getLocalPoint (overlay, juce::Point<int>());
            g.drawImageAt (snapshot (*overlay, 1.0f), at.x, at.y);
        }
        EXPECT_TRUE (savePng (image, name).existsAsFile());
    }

    halvik::MenuLook look;
    std::unique_ptr<halvik::PresetBrowser> browser;
    std::unique_ptr<DesktopWindow> window;
    std::unique_ptr<halvik::Launcher::ScopedOverride> launcher;

    juce::StringArray loaded, edited, revealed;
    int closes = 0, saveAsCalls = 0;
    bool keepOpen = false;
};

TEST_F (BrowserWindow, AClickLoadsAndClosesUnlessKeepOpen)
{
    open();
    chooseCategory ("Vocals");

    // The star toggles the favourite without selecting or loading; a double-click there does nothing.
    const auto star = starPoint (shownRowOf ("F:Vocal - Smooth Lead"));
    window->click (*browser, star);
    EXPECT_TRUE (keldor::presets::favourites().contains ("F:Vocal - Smooth Lead"));
    window->click (*browser, star);
    EXPECT_FALSE (keldor::presets::favourites().contains ("F:Vocal - Smooth Lead"));
    EXPECT_TRUE (loaded.isEmpty());
    EXPECT_EQ (browser->selection(), "F:Default");

    // KEEP OPEN off: the click loads the preset and asks to close.
    window->click (*browser, rowPoint (shownRowOf ("F:Vocal - Gentle Ride")));
    EXPECT_EQ (processor.platform.currentPresetName(), "Vocal - Gentle Ride");
    EXPECT_EQ (browser->selection(), "F:Vocal - Gentle Ride");
    EXPECT_EQ (closes, 1);

    // KEEP OPEN on through its button: a click loads and stays, a double-click then closes.
    window->click (browser->keepOpenButton, {60.0f, 18.0f});
    ASSERT_TRUE (keepOpen);
    EXPECT_TRUE (browser->keepOpenButton.lit);
    chooseCategory ("User");
    doubleClick (rowPoint (shownRowOf ("U:My Lead")));
    EXPECT_EQ (processor.platform.currentPresetName(), "My Lead");
    EXPECT_EQ (closes, 2);
    EXPECT_EQ (loaded, juce::StringArray ({"F:Vocal - Gentle Ride", "U:My Lead", "U:My Lead"}));

    // LOAD closes whatever KEEP OPEN says; SAVE AS... asks the owner.
    window->click (browser->loadButton, {50.0f, 18.0f});
    EXPECT_EQ (closes, 3);
    window->click (browser->saveAsButton, {50.0f, 18.0f});
    EXPECT_EQ (saveAsCalls, 1);
}

TEST_F (BrowserWindow, KeysMoveLoadAndClose)
{
    processor.platform.loadFactoryByName ("Drums - Room Squash");
    open();
    chooseCategory ("Quick Start");

    // The selection is filtered out of view: Up selects the first row; without KEEP OPEN nothing loads.
    const auto loads = loaded.size();
    EXPECT_TRUE (window->pressKey (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (browser->selection(), "F:Vocal - Smooth Lead");
    EXPECT_EQ (loaded.size(), loads);

    // With KEEP OPEN each move loads; Down on the last row stays there.
    keepOpen = true;
    const char* expected[] = {"Bass - DI Level", "Drums - Bus Smooth", "Mix - Opto Glue", "Mix - Opto Glue"};
    for (auto* name : expected)
    {
        EXPECT_TRUE (window->pressKey (juce::KeyPress (juce::KeyPress::downKey)));
        EXPECT_EQ (processor.platform.currentPresetName(), name);
    }
    EXPECT_FALSE (window->pressKey (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (closes, 0);

    // Return loads and closes, KEEP OPEN or not; Escape closes.
    EXPECT_TRUE (window->pressKey (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (window->pressKey (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (processor.platform.currentPresetName(), "Drums - Bus Smooth");
    EXPECT_EQ (closes, 1);
    EXPECT_TRUE (window->pressKey (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (closes, 2);

    // Down through a long list keeps the selection in view.
    chooseCategory ("All");
    for (int i = 0; i < 12; ++i)
        window->pressKey (juce::KeyPress (juce::KeyPress::downKey));
    const auto shown = shownRowOf (browser->selection());
    EXPECT_GE (shown, 0);
    EXPECT_LT (shown, browser->visibleRowCount());
}

TEST_F (BrowserWindow, TheWheelMovesOneRowPerEvent)
{
    open();
    // The current preset, "Default", is the first row: the list starts at the top.
    ASSERT_EQ (browser->firstVisibleRow(), 0);

    const struct
    {
        float deltaY;
        int scroll;
    } steps[] = {{-0.1f, 1}, {-5.0f, 2}, {-0.5f, 3}, {0.8f, 2}, {0.0f, 1}, {0.1f, 0}, {0.1f, 0}};

    for (const auto& step : steps)
    {
        window->wheel (*browser, rowPoint (2), step.deltaY);
        EXPECT_EQ (browser->firstVisibleRow(), step.scroll) << step.deltaY;
    }

    // At the bottom of a short list it stops.
    chooseCategory ("User");
    window->wheel (*browser, rowPoint (0), -1.0f);
    EXPECT_EQ (browser->firstVisibleRow(), 0);
}

TEST_F (BrowserWindow, TheTooltipIsTheDescriptionOfTheRowUnderThePointer)
{
    open();
    chooseCategory ("User");
    const auto k = shownRowOf ("U:My Lead");
    window->mouseMove (*browser, rowPoint (k));
    EXPECT_EQ (browser->getTooltip(), "A lead I made.");

    window->wheel (*browser, rowPoint (k), -1.0f); // nothing to scroll: the same row stays under it
    EXPECT_EQ (browser->getTooltip(), "A lead I made.");

    for (const auto point : {categoryPoint (0), juce::Point<float> (600.0f, 130.0f), rowPoint (7)})
    {
        window->mouseMove (*browser, point);
        EXPECT_EQ (browser->getTooltip(), "");
    }
}

TEST_F (BrowserWindow, OpensOnTheCurrentPresetAsTheThirdRow)
{
    processor.platform.loadFactoryByName ("Drums - Bus Smooth");
    open();
    EXPECT_EQ (browser->selection(), "F:Drums - Bus Smooth");
    EXPECT_EQ (shownRowOf ("F:Drums - Bus Smooth"), 2);
}

TEST_F (BrowserWindow, RowMenuOfAFactoryPreset)
{
    open();
    chooseCategory ("Vocals");
    const auto key = juce::String ("F:Vocal - Gentle Ride");
    const auto item = browser->visibleItems()[(size_t) shownRowOf (key)];

    EXPECT_EQ (menuTexts (item),
               juce::StringArray ({"Vocal - Gentle Ride", "Load", "Add to favourites", "---", "Hide"}));

    keepOpen = false;
    runMenuEntry (key, "Load");
    EXPECT_EQ (processor.platform.currentPresetName(), "Vocal - Gentle Ride");
    EXPECT_EQ (closes, 0); // the menu's Load never closes

    runMenuEntry (key, "Add to favourites");
    EXPECT_TRUE (keldor::presets::favourites().contains (key));
    EXPECT_EQ (menuTexts (item)[2], "Remove from favourites");
    runMenuEntry (key, "Remove from favourites");
    EXPECT_FALSE (keldor::presets::favourites().contains (key));

    runMenuEntry (key, "Hide");
    EXPECT_TRUE (keldor::presets::hidden().contains ("Vocal - Gentle Ride"));
    EXPECT_LT (shownRowOf (key), 0);

    // Shown again while hidden presets are shown, faded and offered "Unhide".
    keldor::presets::setShowHidden (true);
    browser->refresh();
    ASSERT_GE (shownRowOf (key), 0);
    runMenuEntry (key, "Unhide");
    EXPECT_FALSE (keldor::presets::hidden().contains ("Vocal - Gentle Ride"));

    // "Default" is never hidden.
    chooseCategory ("All");
    EXPECT_EQ (menuTexts (browser->visibleItems()[0]), juce::StringArray ({"Default", "Load", "Add to favourites"}));
}

TEST_F (BrowserWindow, RowMenuOfAUserPresetWithItsDialogs)
{
    processor.platform.loadUserPreset ("My Lead");
    open();
    chooseCategory ("User");

    const auto item = browser->visibleItems()[(size_t) shownRowOf ("U:My Lead")];
    EXPECT_EQ (menuTexts (item),
               juce::StringArray ({"My Lead", "Load", "Add to favourites", "---", "Edit category / tags...",
                                   "Rename...", "Delete...", "Show in folder"}));

    runMenuEntry ("U:Sketch", "Edit category / tags...");
    EXPECT_EQ (edited, juce::StringArray ("U:Sketch"));

    runMenuEntry ("U:Sketch", "Show in folder");
    EXPECT_EQ (revealed, juce::StringArray (keldor::presets::userFolder().getFullPathName()));

    // Rename the selected current preset: Return confirms, the file and the selection follow.
    runMenuEntry ("U:My Lead", "Rename...");
    auto* rename = waitForDialog();
    ASSERT_NE (rename, nullptr);
    EXPECT_EQ (rename->getName(), "Rename preset");
    EXPECT_EQ (rename->getTextEditorContents ("name"), "My Lead");
    // It opens ready for the new name: its field has the keys, the old name selected to be typed over.
    auto* field = rename->getTextEditor ("name");
    ASSERT_NE (field, nullptr);
    EXPECT_TRUE (pumpUntil ([field] { return field->hasKeyboardFocus (false); }));
    EXPECT_EQ (field->getHighlightedRegion().getLength(), field->getText().length());
    typeIntoDialog (*rename, "  Lead: take 2 ");
    savePicture ("preset-browser-rename-dialog", rename);
    juce::Component::SafePointer<juce::Component> renameAlive (rename);
    rename->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (pumpUntil ([&] { return renameAlive == nullptr; }));

    EXPECT_FALSE (keldor::presets::userFile ("My Lead").exists());
    EXPECT_TRUE (keldor::presets::userFile ("Lead take 2").existsAsFile());
    EXPECT_EQ (browser->selection(), "U:Lead take 2");
    EXPECT_EQ (processor.platform.currentPresetName(), "Lead take 2");
    EXPECT_GE (shownRowOf ("U:Lead take 2"), 0);

    // Renaming to spaces only changes nothing.
    runMenuEntry ("U:Sketch", "Rename...");
    rename = waitForDialog();
    ASSERT_NE (rename, nullptr);
    typeIntoDialog (*rename, "   ");
    ASSERT_TRUE (clickDialogButton (*rename, "Rename"));
    EXPECT_TRUE (keldor::presets::userFile ("Sketch").existsAsFile());

    // Delete: Return does not delete (the focus rests on Cancel), Escape cancels too, and
    // "Delete" moves the file to the Trash.
    for (const auto key : {juce::KeyPress::returnKey, juce::KeyPress::escapeKey})
    {
        runMenuEntry ("U:Sketch", "Delete...");
        auto* remove = waitForDialog();
        ASSERT_NE (remove, nullptr);
        EXPECT_EQ (remove->getName(), "Delete preset");
        juce::Component::SafePointer<juce::Component> alive (remove);
        remove->getPeer()->handleKeyPress (juce::KeyPress (key));
        flushMessages();
        EXPECT_TRUE (keldor::presets::userFile ("Sketch").existsAsFile());
        if (key == juce::KeyPress::escapeKey)
        {
            EXPECT_TRUE (pumpUntil ([&] { return alive == nullptr; }));
        }
        else if (alive != nullptr) // Return reached the dialog itself, not the focused Cancel
        {
            ASSERT_TRUE (clickDialogButton (*remove, "Cancel"));
        }
    }

    runMenuEntry ("U:Sketch", "Delete...");
    auto* remove = waitForDialog();
    ASSERT_NE (remove, nullptr);
    ASSERT_TRUE (clickDialogButton (*remove, "Delete"));
    EXPECT_FALSE (keldor::presets::userFile ("Sketch").exists());
    EXPECT_TRUE (keldor::userTrashFolder().getChildFile ("files/Sketch.brimel").existsAsFile());
    EXPECT_TRUE (keldor::userTrashFolder().getChildFile ("info/Sketch.brimel.trashinfo").existsAsFile());
    EXPECT_LT (shownRowOf ("U:Sketch"), 0);

    // The DELETE button deletes the selected user preset through the same dialog.
    window->click (*browser, rowPoint (shownRowOf ("U:My Bass")));
    ASSERT_EQ (browser->selection(), "U:My Bass");
    ASSERT_TRUE (browser->deleteButton.isEnabled());
    window->click (browser->deleteButton, {50.0f, 18.0f});
    remove = waitForDialog();
    ASSERT_NE (remove, nullptr);
    ASSERT_TRUE (clickDialogButton (*remove, "Delete"));
    EXPECT_FALSE (keldor::presets::userFile ("My Bass").exists());
    EXPECT_FALSE (browser->deleteButton.isEnabled());
}

TEST_F (BrowserWindow, ADialogAnsweredAfterTheBrowserClosedDoesNothing)
{
    open();
    chooseCategory ("User");
    window->click (*browser, rowPoint (shownRowOf ("U:Sketch")));
    window->click (browser->deleteButton, {50.0f, 18.0f});
    auto* remove = waitForDialog();
    ASSERT_NE (remove, nullptr);

    window.reset();
    browser.reset();
    ASSERT_TRUE (clickDialogButton (*remove, "Delete"));
    EXPECT_TRUE (keldor::presets::userFile ("Sketch").existsAsFile());
}

TEST_F (BrowserWindow, FavouritesAndRecentsReachAnotherProcess)
{
    open();
    chooseCategory ("User");
    window->click (*browser, starPoint (shownRowOf ("U:My Bass")));
    window->click (*browser, rowPoint (shownRowOf ("U:Sketch")));
    chooseCategory ("Mastering");
    window->click (*browser, starPoint (1));
    window->click (*browser, rowPoint (0));

    juce::ChildProcess peer;
    ASSERT_TRUE (peer.start (BRIMEL_LISTS_PEER));
    // Only its list lines: a debug build of the framework prints a banner of its own.
    juce::StringArray lines;
    for (const auto& line : juce::StringArray::fromLines (peer.readAllProcessOutput()))
        if (line.startsWith ("favourite ") || line.startsWith ("recent "))
            lines.add (line);
    const auto mastering = Item (browser->visibleItems()[1]).key();
    const auto first = Item (browser->visibleItems()[0]).key();
    const juce::StringArray expected{juce::String ("favourite U:My Bass"), "favourite " + mastering, "recent " + first,
                                     juce::String ("recent U:Sketch")};
    EXPECT_EQ (lines, expected);

    // The browser shows what it stored: Favourites and Recent in their own order.
    chooseCategory ("Favourites");
    EXPECT_EQ (browser->visibleItems().size(), 2u);
    chooseCategory ("Recent");
    EXPECT_EQ (browser->visibleItems()[0].key(), first);
}

TEST_F (BrowserWindow, PicturesOfItsStates)
{
    processor.platform.loadFactoryByName ("Vocal - Warm Tube");
    keldor::presets::setFavourites ({"F:Vocal - Warm Tube", "F:Vocal - Smooth Lead", "U:My Lead"});
    keepOpen = true;
    open();

    window->mouseMove (*browser, rowPoint (4));
    savePicture ("preset-browser-all");

    chooseCategory ("User");
    window->click (*browser, rowPoint (shownRowOf ("U:My Lead")));
    savePicture ("preset-browser-user");

    chooseCategory ("Favourites");
    browser->searchBox.setText ("no such thing", true);
    flushMessages();
    EXPECT_TRUE (browser->visibleItems().empty());
    savePicture ("preset-browser-no-match");

    chooseCategory ("All");
    browser->searchBox.setText ("lead", true);
    flushMessages();
    auto menu = openRowMenu (shownRowOf ("U:My Lead"));
    ASSERT_NE (menu, nullptr);
    savePicture ("preset-browser-row-menu");
}

} // namespace
