/*
 * Draws the preset list card and turns mouse, wheel and key input into actions on the model it
 * derives from: a search box, a category sidebar, a scrolling table of rows with a star column,
 * and footer buttons. Painting and hit testing share the fixed geometry constants below, so
 * categoryAt and rowAt find exactly the boxes that paintSidebar and paintRows draw. The scroll
 * field is the index of the first drawn row and is clamped on layout, wheel and arrow moves;
 * hoverRow is counted from it. Every callback is optional and is tested before use. The dialogs
 * and menu actions hold a SafePointer because they finish after the call that opened them.
 */
#include "browser/PresetBrowser.h"
#include "kit/HostKeys.h"

#include "kit/Drawing.h"
#include "kit/Fonts.h"
#include "kit/GlassField.h"
#include "kit/Palette.h"

namespace halvik
{
namespace
{
    // Fixed geometry of the card, in the browser's own pixels.
    constexpr int sidebarX = 28, sidebarRight = 238, sidebarTop = 108, sidebarStep = 31, sidebarHeight = 29;
    // Row k spans y from 140 + 40k to 178 + 40k, so k = 2 covers 220..258; the two pixels between
    // rows belong to no row.
    constexpr int rowsX = 262, rowsTop = 140, rowStep = 40, rowHeight = 38;
    // The leftmost 34 pixels of a row are the favourite star, a width shared by inStarArea and
    // paintRow.
    constexpr int starWidth = 34;

    const juce::Colour white = juce::Colours::white;

    juce::String middleDot()
    {
        return juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));
    }

    juce::String withTitle (const char* title, const char* sentence)
    {
        return juce::String (title) + middleDot() + sentence;
    }

    // Only Shift, Ctrl and Alt are tested here; Command is not.
    bool isPlain (const juce::KeyPress& key)
    {
        const auto mods = key.getModifiers();
        return !mods.isShiftDown() && !mods.isCtrlDown() && !mods.isAltDown();
    }

    void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, juce::Font font,
                   juce::Colour colour, juce::Justification justification, bool ellipsis = true)
    {
        g.setFont (font);
        g.setColour (colour);
        g.drawText (text, box, justification, ellipsis);
    }
} // namespace

// Sets up the search box and wires each footer button from the table below, calling refresh() only
// once every child exists.
PresetBrowser::PresetBrowser (Callbacks callbacksToUse)
    : PresetBrowserModel (std::move (callbacksToUse))
{
    styleTextField (searchBox, "Search presets, tags, descriptions...", true);
    searchBox.applyFontToAllText (font (1, 17.0f, 0.02f));
    searchBox.setTextToShowWhenEmpty ("Search presets, tags, descriptions...",
                                      palette::inkSoft.withAlpha ((std::uint8_t) 0xbf));
    searchBox.addListener (this);
    addAndMakeVisible (searchBox);

    // Holds each button's tooltip and click action in one table, which the loop that follows
    // applies.
    const struct
    {
        GlassButton& button;
        juce::String tip;
        std::function<void()> onClick;
    } buttons[] = {
        {factoryButton, withTitle ("FACTORY", "Show the factory presets."), [this] { clickFactorySide(); }},
        {userButton, withTitle ("USER", "Show your own presets."), [this] { clickUserSide(); }},
        {deleteButton, withTitle ("DELETE", "Move the selected user preset to the recycle bin."),
         [this]
         {
             // Delete acts only on a selected user row; with a factory row or no selection the
             // click does nothing.
             if (const auto* item = selectedItem(); item != nullptr && item->isUser)
                 remove (*item);
         }},
        {saveAsButton, withTitle ("SAVE AS", "Save the current settings as a new user preset."),
         [this]
         {
             if (callbacks.saveAs)
                 callbacks.saveAs();
         }},
        {loadButton, withTitle ("LOAD", "Load the selected preset and close the list."),
         [this]
         {
             // LOAD always closes the list afterwards, whatever KEEP OPEN says.
             loadSelected();
             closeIfSet();
         }},
        {keepOpenButton,
         withTitle ("KEEP OPEN", "On: a click loads the preset and the list stays open, the arrow keys load as you go. "
                                 "Off: a click loads it and closes the list."),
         [this] { toggleKeepOpen(); }},
    };

    for (const auto& b : buttons)
    {
        b.button.setTooltip (b.tip);
        b.button.onClick = b.onClick;
        // The keep-open button is added only below, when setKeepOpen exists. Otherwise it stays
        // hidden, and paintFooter gives the footer text its full 520 pixels.
        if (&b.button != &keepOpenButton)
            addAndMakeVisible (b.button);
    }

    loadButton.setAccent (true);

    if (callbacks.setKeepOpen)
    {
        keepOpenButton.setLit (keepOpen());
        addAndMakeVisible (keepOpenButton);
    }

    // Keyboard focus lets keyPressed receive Escape, the arrows, Return and the typing that goes
    // to the search box.
    setWantsKeyboardFocus (true);
    refresh();
}

PresetBrowser::~PresetBrowser()
{
    // Undoes the addListener made in the constructor.
    searchBox.removeListener (this);
}

//==============================================================================
juce::String PresetBrowser::searchText() const
{
    return searchBox.getText();
}

// The scrollable view is the whole component's height.
int PresetBrowser::viewHeight() const
{
    return getHeight();
}

// The lit states mirror showFactory and showUser, and delete and load are enabled from canDelete
// and canLoad; the whole browser is then repainted.
void PresetBrowser::updateButtons()
{
    factoryButton.setLit (showFactory);
    userButton.setLit (showUser);
    deleteButton.setEnabled (canDelete());
    loadButton.setEnabled (canLoad());
    factoryButton.repaint();
    userButton.repaint();
    repaint();
}

void PresetBrowser::changed()
{
    repaint();
}

void PresetBrowser::closeIfSet()
{
    if (callbacks.close)
        callbacks.close();
}

// Flips KEEP OPEN through the callback and reads keepOpen() back for the lit state, so the button
// shows what the owner stored; without the callback nothing happens.
void PresetBrowser::toggleKeepOpen()
{
    if (!callbacks.setKeepOpen)
        return;

    callbacks.setKeepOpen (!keepOpen());
    keepOpenButton.setLit (keepOpen());
    keepOpenButton.repaint();
}

//==============================================================================
void PresetBrowser::resized()
{
    // The top row is laid out from the right edge. At a width of 900 the user button sits at 780
    // and the factory button at 680, and the search box runs from 28 with a width of 636, ending
    // 16 pixels before it. The footer buttons likewise step leftwards from LOAD.
    const auto w = getWidth(), h = getHeight();

    userButton.setBounds (w - 120, 58, 92, 34);
    factoryButton.setBounds (userButton.getX() - 100, 58, 92, 34);
    searchBox.setBounds (28, 58, factoryButton.getX() - 44, 34);
    loadButton.setBounds (w - 138, h - 50, 110, 36);
    saveAsButton.setBounds (loadButton.getX() - 134, h - 50, 124, 36);
    deleteButton.setBounds (saveAsButton.getX() - 110, h - 50, 100, 36);
    keepOpenButton.setBounds (deleteButton.getX() - 134, h - 50, 124, 36);

    const auto visible = visibleItems();

    // The first real layout puts the owner's current preset third from the top.
    if (!laidOut && h > 0)
    {
        laidOut = true;
        // The first layout with a real height scrolls so the selected row is drawn third. A
        // selection at index 10 gives scroll 8; one at index 0 or 1 gives a negative value that
        // the clamp below turns into 0.
        for (size_t i = 0; i < visible.size(); ++i)
            if (visible[i].key() == selectedKey)
                scroll = (int) i - 2;
    }

    // Keeps scroll between 0 and the item count minus the rows that fit: 25 items with 10 rows
    // allow 0..15, and a list shorter than the view pins it at 0.
    scroll = juce::jlimit (0, std::max (0, (int) visible.size() - visibleRowCount()), scroll);
}

// Column 0 is the name, 1 the category, 2 the chip and 3 the settings summary. Each starts at 296
// plus the preceding fractions of the width left after 334 pixels. At width 1000 with a chip the
// extent is 666, giving name 296..522.44, category to 642.32, chip to 735.56, and settings (the
// remaining 0.34) to 962. Without a chip title the chip column has length 0.
juce::Range<float> PresetBrowser::column (int index) const
{
    const auto hasChip = callbacks.chipTitle.isNotEmpty();
    const float fractions[] = {hasChip ? 0.34f : 0.4f, hasChip ? 0.18f : 0.2f, hasChip ? 0.14f : 0.0f, 0.0f};
    const float settings = 1.0f - fractions[0] - fractions[1] - fractions[2];
    const auto extent = (float) getWidth() - 334.0f;

    float start = 296.0f;
    for (int c = 0; c < index; ++c)
        start += extent * fractions[c];

    const auto fraction = index == 3 ? settings : fractions[index];
    return juce::Range<float>::withStartAndLength (start, std::max (0.0f, extent * fraction));
}

int PresetBrowser::categoryAt (juce::Point<int> p) const
{
    int found = -1;

    // Each category box is 29 pixels tall on a 31-pixel step from y = 108, so y = 140 hits
    // category 1 and y = 137 hits none; the boxes never overlap, so at most one matches.
    for (int i = 0; i < categories.size(); ++i)
        if (p.x >= sidebarX && p.x < sidebarRight && p.y >= sidebarTop + sidebarStep * i &&
            p.y < sidebarTop + sidebarHeight + sidebarStep * i)
            found = i;

    return found;
}

// Returns the index into the visible list, which is scroll plus the on-screen row. It returns -1
// left of the rows, in the 38 pixels at the right edge, in the gaps between rows, and below the
// last drawn row.
int PresetBrowser::rowAt (juce::Point<int> p) const
{
    const auto count = (int) visibleItems().size();
    const auto rows = visibleRowCount();

    if (p.x < rowsX || p.x >= getWidth() - 38)
        return -1;

    for (int k = 0; k < rows && scroll + k < count; ++k)
        if (p.y >= rowsTop + rowStep * k && p.y < rowsTop + rowHeight + rowStep * k)
            return scroll + k;

    return -1;
}

bool PresetBrowser::inStarArea (juce::Point<int> p) const
{
    // Only x is tested here; callers check rowAt first. The width is capped at getWidth() - 300 so
    // it matches the star box that paintRow draws.
    return p.x >= rowsX && p.x < rowsX + std::min (starWidth, getWidth() - 300);
}

//==============================================================================
void PresetBrowser::mouseMove (const juce::MouseEvent& event)
{
    const auto p = event.getPosition();
    const auto newCategory = categoryAt (p);
    const auto row = rowAt (p);
    // hoverRow is kept relative to scroll, and a repaint happens only when the hovered category or
    // row changes.
    const auto newRow = row >= 0 ? row - scroll : -1;

    if (newCategory != hoverCategory || newRow != hoverRow)
    {
        hoverCategory = newCategory;
        hoverRow = newRow;
        repaint();
    }
}

void PresetBrowser::mouseExit (const juce::MouseEvent&)
{
    hoverCategory = -1;
    hoverRow = -1;
    repaint();
}

void PresetBrowser::mouseDown (const juce::MouseEvent& event)
{
    const auto p = event.getPosition();

    // The order matters: the sidebar is tested first, then a row. A popup-menu click selects the
    // row and opens its menu, and a star click toggles the favourite without selecting or loading.
    // Any other click selects and loads, then closes unless KEEP OPEN is on.
    if (const auto c = categoryAt (p); c >= 0)
    {
        chooseCategory (categories[c]);
        return;
    }

    const auto visible = visibleItems();
    const auto index = rowAt (p);

    if (index < 0)
        return;

    const auto item = visible[(size_t) index];

    if (event.mods.isPopupMenu())
    {
        select (item);
        // The menu opens asynchronously, so its actions run after this call has returned.
        rowMenu (item).showMenuAsync (
            juce::PopupMenu::Options().withMousePosition().withParentComponent (getTopLevelComponent()));
        return;
    }

    if (inStarArea (p))
    {
        toggleFavourite (item);
        return;
    }

    select (item);
    loadSelected();
    if (!keepOpen())
        closeIfSet();
}

void PresetBrowser::mouseDoubleClick (const juce::MouseEvent& event)
{
    const auto p = event.getPosition();

    // Popup clicks, clicks outside any row and clicks on the star are ignored, so a double-click
    // there never closes the list.
    if (event.mods.isPopupMenu() || rowAt (p) < 0 || inStarArea (p))
        return;

    // The first click has loaded the preset already (and closed the list unless KEEP OPEN is on).
    if (keepOpen())
        closeIfSet();
}

void PresetBrowser::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const auto count = (int) visibleItems().size();
    // Each wheel event moves exactly one row whatever its size; a downward scroll (negative
    // deltaY) brings later rows in, clamped as in resized.
    scroll = juce::jlimit (0, std::max (0, count - visibleRowCount()), scroll + (wheel.deltaY < 0.0f ? 1 : -1));
    repaint();
}

bool PresetBrowser::keyPressed (const juce::KeyPress& key)
{
    // Escape closes the list only when a close callback exists; otherwise it returns false so the
    // key can reach other handlers.
    if (key == juce::KeyPress::escapeKey && isPlain (key))
    {
        if (!callbacks.close)
            return false;
        callbacks.close();
        return true;
    }

    // Typing is tried before the list keys; the arrows and Return produce no printable character,
    // so they fall through to the code below.
    if (typeIntoSearch (key))
        return true;

    const auto visible = visibleItems();
    const auto count = (int) visible.size();

    if (count == 0)
        return false;

    const auto code = key.getKeyCode();

    if ((code == juce::KeyPress::upKey || code == juce::KeyPress::downKey) && isPlain (key))
    {
        // i stays at count when the selection is not in the filtered list, and the target is then
        // the first row. Otherwise the move is clamped, so Up on row 0 stays on row 0.
        int i = count;
        for (int k = 0; k < count; ++k)
            if (visible[(size_t) k].key() == selectedKey)
            {
                i = k;
                break;
            }

        const auto target = i == count ? 0 : juce::jlimit (0, count - 1, i + (code == juce::KeyPress::upKey ? -1 : 1));
        select (visible[(size_t) target]);
        if (keepOpen())
            loadSelected();

        // lowest is the scroll at which the target is the last visible row. With 10 rows and
        // target 14 it is 5, so a scroll of 2 becomes 5; a target of 6 under scroll 7 pulls scroll
        // back to 6.
        const auto lowest = std::max (0, target - visibleRowCount() + 1);
        scroll = scroll < lowest ? lowest : std::min (scroll, target);
        repaint();
        return true;
    }

    // Return loads and closes whether or not KEEP OPEN is on.
    if (code == juce::KeyPress::returnKey && isPlain (key))
    {
        loadSelected();
        closeIfSet();
        return true;
    }

    return false;
}

bool PresetBrowser::typeIntoSearch (const juce::KeyPress& key)
{
    // Typing while the list has the keys searches: the text goes to the search box, and the
    // arrows and Return go on working on the list it filters.
    const auto mods = key.getModifiers();
    // Shortcuts with Ctrl, Alt or Command are left alone; Shift is allowed so that capitals reach
    // the box.
    if (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;

    const auto text = searchBox.getText();
    // With empty text, Backspace falls through to the character test below, which refuses it as a
    // control character.
    if (key.isKeyCode (juce::KeyPress::backspaceKey) && text.isNotEmpty())
    {
        searchBox.setText (text.dropLastCharacters (1), true);
        return true;
    }

    const auto typed = key.getTextCharacter();
    // Control characters and DEL are refused. The text is set with notification, so
    // textEditorTextChanged resets the scroll.
    if (typed < ' ' || typed == 0x7f)
        return false;
    searchBox.setText (text + juce::String::charToString (typed), true);
    return true;
}

juce::String PresetBrowser::getTooltip()
{
    if (hoverRow < 0)
        return {};

    const auto visible = visibleItems();
    // hoverRow is counted from scroll, so scroll is added back. An index past the end, as when the
    // list has shrunk since the hover, gives no tooltip.
    const auto index = (size_t) (scroll + hoverRow);
    return index < visible.size() ? visible[index].description : juce::String();
}

void PresetBrowser::textEditorTextChanged (juce::TextEditor&)
{
    // The filtered list changes with the search, so the view returns to its first row.
    scroll = 0;
    repaint();
}

void PresetBrowser::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    // closeIfSet does nothing when the owner gave no close callback.
    closeIfSet();
}

//==============================================================================
juce::PopupMenu PresetBrowser::rowMenu (const Item& item)
{
    // Menu actions run after the menu closes, possibly after the browser is gone. Each lambda
    // therefore holds a SafePointer and its own copy of the item, and rechecks its callback when
    // clicked.
    juce::Component::SafePointer<PresetBrowser> self (this);
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addSectionHeader (item.name);

    menu.addItem ("Load",
                  [self, item]
                  {
                      if (self != nullptr && self->callbacks.loadItem)
                      {
                          self->callbacks.loadItem (item);
                          self->repaint();
                      }
                  });

    // The label is fixed when the menu is built; the action toggles whatever the state is at click
    // time.
    menu.addItem (favourites.contains (item.key()) ? "Remove from favourites" : "Add to favourites",
                  [self, item]
                  {
                      if (self != nullptr)
                          self->toggleFavourite (item);
                  });

    if (item.isUser)
    {
        menu.addSeparator();
        if (callbacks.editItemMeta)
            menu.addItem ("Edit category / tags...",
                          [self, item]
                          {
                              if (self != nullptr && self->callbacks.editItemMeta)
                                  self->callbacks.editItemMeta (item);
                          });
        menu.addItem ("Rename...",
                      [self, item]
                      {
                          if (self != nullptr)
                              self->rename (item);
                      });
        menu.addItem ("Delete...",
                      [self, item]
                      {
                          if (self != nullptr)
                              self->remove (item);
                      });
        if (callbacks.revealItem)
            menu.addItem ("Show in folder",
                          [self, item]
                          {
                              if (self != nullptr && self->callbacks.revealItem)
                                  self->callbacks.revealItem (item);
                          });
    }
    else if (item.category != "Init" && callbacks.setItemHidden)
    {
        // Factory rows outside the Init category get Hide or Unhide, but only when setItemHidden
        // exists; the change is followed by refresh().
        menu.addSeparator();
        menu.addItem (item.hidden ? "Unhide" : "Hide",
                      [self, item]
                      {
                          if (self != nullptr && self->callbacks.setItemHidden)
                          {
                              self->callbacks.setItemHidden (item, !item.hidden);
                              self->refresh();
                          }
                      });
    }

    return menu;
}

void PresetBrowser::remove (const Item& item)
{
    // The alert is created with new and handed to enterModalState with deletion on dismissal (its
    // last argument), so it deletes itself once closed.
    auto* alert = new juce::AlertWindow ("Delete preset", "Move \"" + item.name + "\" to the recycle bin?",
                                         juce::MessageBoxIconType::NoIcon, this);
    alert->setLookAndFeel (&getLookAndFeel());
    alert->addButton ("Delete", 1);
    // Escape maps to Cancel, result 0; only result 1, from the Delete button, removes the item.
    alert->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // An alert's first button takes the keyboard focus, and a focused button clicks on Return:
    // keep "Delete" out of the focus so that Return never deletes.
    for (auto* child : alert->getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child);
            button != nullptr && button->getButtonText() == "Delete")
            button->setWantsKeyboardFocus (false);

    juce::Component::SafePointer<PresetBrowser> self (this);
    alert->enterModalState (true,
                            juce::ModalCallbackFunction::create (
                                [self, item] (int result)
                                {
                                    if (self == nullptr)
                                        return;
                                    // The keys are taken back whichever button closed the dialog,
                                    // before the result is checked.
                                    self->takeKeysBack();
                                    if (result != 1)
                                        return;
                                    if (self->callbacks.removeItem)
                                        self->callbacks.removeItem (item);
                                    self->refresh();
                                }),
                            true);
}

void PresetBrowser::takeKeysBack()
{
    // A dialog's window had the keys; when it goes, they would go to no window of the plug-in (or
    // to the host), and the list's keys (Escape, the arrows) would stop working until a click.
    // With no window manager they went to no window at all: the plug-in's window takes them back.
    if (isShowing())
    {
        takeBackKeysLeftNowhere (*this);
        grabKeyboardFocus();
    }
}

void PresetBrowser::rename (const Item& item)
{
    auto* alert = new juce::AlertWindow ("Rename preset", "New name:", juce::MessageBoxIconType::NoIcon, this);
    alert->setLookAndFeel (&getLookAndFeel());
    alert->addTextEditor ("name", item.name, {}, false);
    // Return maps to Rename (result 1), so a name typed in the field is confirmed with Return.
    alert->addButton ("Rename", 1, juce::KeyPress (juce::KeyPress::returnKey));
    alert->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The dialog is there to take a name: its field has the keys, the old name selected so that
    // typing replaces it. The window hands the keys to its first component in focus order whenever
    // it takes them (as it opens, and again when the window system's focus-in arrives); the field
    // goes before the buttons, which would otherwise come first.
    auto* field = alert->getTextEditor ("name");
    field->setExplicitFocusOrder (1);

    juce::Component::SafePointer<PresetBrowser> self (this);
    juce::Component::SafePointer<juce::AlertWindow> dialog (alert);
    alert->enterModalState (true,
                            juce::ModalCallbackFunction::create (
                                [self, dialog, item] (int result)
                                {
                                    if (self == nullptr)
                                        return;
                                    self->takeKeysBack();
                                    // The dialog is read through its own SafePointer and skipped
                                    // if it is already gone.
                                    if (result != 1 || dialog == nullptr)
                                        return;

                                    const auto newName = dialog->getTextEditorContents ("name").trim();
                                    // A blank or unchanged name (after trimming), or a missing
                                    // rename callback, leaves everything as it was.
                                    if (newName.isEmpty() || newName == item.name || !self->callbacks.renameItem)
                                        return;

                                    const auto renamed = self->callbacks.renameItem (item, newName);
                                    // An empty result from renameItem leaves the selection alone.
                                    // Otherwise, if the renamed row was selected, the selection
                                    // follows it under the user key "U:" plus the returned name.
                                    if (renamed.isNotEmpty() && item.key() == self->selectedKey)
                                        self->selectedKey = "U:" + renamed;
                                    self->refresh();
                                }),
                            true);
    // Selecting the old name after entering the modal state lets the first keystroke replace it.
    field->selectAll();
}

//==============================================================================
void PresetBrowser::paint (juce::Graphics& g)
{
    // The visible list is built once and shared by the rows and by the empty text or scroll thumb;
    // the layers are painted back to front.
    const auto visible = visibleItems();

    paintPanel (g);
    drawText (g, "PRESETS", {28.0f, 22.0f, 300.0f, 22.0f}, font (2, 16.0f, 0.3f), palette::inkSoft,
              juce::Justification::centredLeft);
    paintSearchWell (g);
    paintSidebar (g);

    // A one-pixel divider between the sidebar and the rows.
    g.setColour (palette::window.withAlpha (0.08f));
    g.fillRect (juce::Rectangle<float> (250.0f, 108.0f, 1.0f, (float) getHeight() - 180.0f));

    paintHeadings (g);
    paintRows (g, visible);
    paintEmptyTextOrThumb (g, visible);
    paintFooter (g);
}

void PresetBrowser::paintPanel (juce::Graphics& g) const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The panel leaves 18 pixels at each side and runs from y = 98 to 70 pixels above the bottom.
    const juce::Rectangle<float> panel (18.0f, 98.0f, w - 36.0f, h - 168.0f);

    g.setColour (palette::paper.withAlpha (0.76f));
    g.fillRoundedRectangle (panel, 8.0f);
    // A white sheen that fades out over the panel's top 120 pixels.
    g.setGradientFill (juce::ColourGradient::vertical (white.withAlpha (0.3f), 98.0f, white.withAlpha (0.0f), 218.0f));
    g.fillRoundedRectangle (panel, 8.0f);

    g.setColour (palette::window.withAlpha (0.08f));
    // The outline sits on half pixels so its one-pixel stroke falls on whole pixels; the sizes are
    // clamped so a tiny window never gets a negative box.
    g.drawRoundedRectangle ({18.5f, 98.5f, std::max (0.0f, w - 37.0f), std::max (0.0f, h - 169.0f)}, 8.0f, 1.0f);
    g.setColour (white.withAlpha (0.6f));
    g.fillRect (juce::Rectangle<float> (26.0f, 98.5f, w - 52.0f, 1.0f));
}

void PresetBrowser::paintSearchWell (juce::Graphics& g) const
{
    const auto box = searchBox.getBounds().toFloat();
    paintFieldWell (g, box);

    // A hand-drawn magnifier: a 12-pixel circle centred 17 pixels in from the box's left edge,
    // with a short diagonal handle.
    const auto cx = box.getX() + 17.0f, cy = box.getY() + box.getHeight() / 2.0f - 1.0f;
    g.setColour (palette::inkFaint);
    g.drawEllipse (cx - 6.0f, cy - 6.0f, 12.0f, 12.0f, 1.6f);
    g.drawLine (cx + 4.3f, cy + 4.3f, cx + 8.5f, cy + 8.5f, 1.8f);
}

void PresetBrowser::paintSidebar (juce::Graphics& g) const
{
    for (int i = 0; i < categories.size(); ++i)
    {
        const auto y = (float) (sidebarTop + sidebarStep * i);
        const auto isCurrent = categories[i] == category;

        // The current category gets the stronger fill and a hovered one the lighter; the count is
        // right-aligned in the same 198-pixel box as the name.
        if (isCurrent || i == hoverCategory)
        {
            g.setColour (palette::window.withAlpha (isCurrent ? 0.14f : 0.08f));
            g.fillRoundedRectangle ({(float) sidebarX, y, 210.0f, (float) sidebarHeight}, 6.0f);
        }

        drawText (g, categories[i], {40.0f, y, 198.0f, (float) sidebarHeight}, font (1, 18.0f, 0.03f),
                  isCurrent ? palette::window.colour() : palette::window.withAlpha (0.92f),
                  juce::Justification::centredLeft);
        drawText (g, juce::String (categoryCount (categories[i])), {(float) sidebarX, y, 198.0f, (float) sidebarHeight},
                  font (1, 16.0f, 0.0f), palette::inkSoft.withAlpha (0.8f), juce::Justification::centredRight);
    }
}

void PresetBrowser::paintHeadings (juce::Graphics& g) const
{
    const auto headingFont = font (2, 14.0f, 0.2f);
    const auto ink = palette::inkSoft.withAlpha (0.85f);
    // Headings follow the row columns. The name heading is inset by 4 to line up with the names,
    // and the chip heading appears only with a chip title.
    const auto heading = [&] (const juce::String& text, juce::Range<float> c, float inset)
    {
        drawText (g, text, {c.getStart() + inset, 108.0f, std::max (0.0f, c.getLength() - inset), 26.0f}, headingFont,
                  ink, juce::Justification::centredLeft);
    };

    heading ("NAME", column (0), 4.0f);
    heading ("CATEGORY", column (1), 0.0f);
    if (callbacks.chipTitle.isNotEmpty())
        heading (callbacks.chipTitle, column (2), 0.0f);
    heading ("SETTINGS", column (3), 0.0f);

    g.setColour (palette::window.withAlpha (0.08f));
    g.fillRect (juce::Rectangle<float> ((float) rowsX, 136.0f, (float) getWidth() - 300.0f, 1.0f));
}

void PresetBrowser::paintRows (juce::Graphics& g, const std::vector<Item>& visible) const
{
    const auto rows = visibleRowCount();

    // Uses the same bounds as rowAt, so every drawn row is one that a click can hit.
    for (int k = 0; k < rows && scroll + k < (int) visible.size(); ++k)
    {
        const auto y = (float) (rowsTop + rowStep * k);
        const auto& item = visible[(size_t) (scroll + k)];
        const juce::Rectangle<float> box ((float) rowsX, y, (float) getWidth() - 300.0f, (float) rowHeight);

        // The selected row takes precedence over hover; its outline uses half-pixel coordinates
        // for a sharp one-pixel line.
        if (item.key() == selectedKey)
        {
            g.setColour (accentColour().withAlpha (0.3f));
            g.fillRoundedRectangle (box, 6.0f);
            g.setColour (accentColour().withAlpha (0.85f));
            g.drawRoundedRectangle ({262.5f, y + 0.5f, std::max (0.0f, (float) getWidth() - 301.0f), 37.0f}, 6.0f,
                                    1.0f);
        }
        else if (k == hoverRow)
        {
            g.setColour (palette::window.withAlpha (0.09f));
            g.fillRoundedRectangle (box, 6.0f);
        }

        paintRow (g, item, y);
    }
}

void PresetBrowser::paintRow (juce::Graphics& g, const Item& item, float y) const
{
    const auto favourite = favourites.contains (item.key());
    // Draws one glyph for a favourite and another otherwise, without ellipsis, inside the star
    // box.
    drawText (g, juce::String (juce::CharPointer_UTF8 (favourite ? "\xe2\x98\x85" : "\xe2\x98\x86")),
              {(float) rowsX, y, std::min ((float) getWidth() - 300.0f, (float) starWidth), (float) rowHeight},
              font (2, 19.0f, 0.0f), favourite ? palette::accent.colour() : palette::inkFaint.withAlpha (0.8f),
              juce::Justification::centred, false);

    const auto name = column (0), cat = column (1), chip = column (2), settings = column (3);
    const auto left = juce::Justification::centredLeft;

    // Hidden presets draw their names at half alpha.
    drawText (g, item.name, {name.getStart() + 4.0f, y, std::max (0.0f, name.getLength() - 4.0f), (float) rowHeight},
              font (1, 19.0f, 0.02f),
              item.hidden ? palette::window.withAlpha ((std::uint8_t) 0x80) : palette::window.colour(), left);
    drawText (g, item.category, {cat.getStart(), y, cat.getLength(), (float) rowHeight}, font (1, 17.0f, 0.03f),
              palette::outline, left);

    if (callbacks.chipTitle.isNotEmpty() && item.chipText.isNotEmpty())
    {
        const auto look = chipLookOf (item);
        const auto chipFont = font (2, 12.5f, 0.12f);
        // The chip is the text's width plus 14 pixels of padding, capped 4 pixels short of the
        // column: text 40 pixels wide in a 93.24-pixel column gives a 54-pixel chip.
        const auto width = std::min (chip.getLength() - 4.0f, textWidth (chipFont, item.chipText) + 14.0f);
        const juce::Rectangle<float> box (chip.getStart(), y + 9.0f, std::max (0.0f, width), 20.0f);

        g.setColour (look.fill);
        g.fillRoundedRectangle (box, 4.0f);
        drawText (g, item.chipText, box, chipFont, look.text, juce::Justification::centred, false);
    }

    drawText (g, item.summary,
              {settings.getStart(), y, std::max (0.0f, settings.getLength() - 8.0f), (float) rowHeight},
              font (1, 17.0f, 0.03f), palette::outline.withAlpha ((std::uint8_t) 0xe6), left);
}

void PresetBrowser::paintEmptyTextOrThumb (juce::Graphics& g, const std::vector<Item>& visible) const
{
    const auto count = (int) visible.size();
    const auto rows = visibleRowCount();

    if (count == 0)
    {
        // The empty message depends on the category; any other category, or a search that matches
        // nothing, shows "No presets match".
        const auto text = category == "Favourites" ? "Click a star to add favourites"
                          : category == "User"     ? "Save a preset to see it here"
                          : category == "Recent"   ? "Presets you load show up here"
                                                   : "No presets match";
        drawText (g, text, {(float) rowsX, (float) rowsTop, (float) getWidth() - 300.0f, 80.0f}, font (1, 17.0f, 0.0f),
                  palette::inkSoft, juce::Justification::centred);
        return;
    }

    if (count > rows)
    {
        const auto track = (float) (rows * rowStep);
        // The track is the height of the rows that fit, and the thumb is the visible share of it,
        // at least 24 pixels. With 10 rows of 50 items the track is 400 pixels and the thumb 80;
        // scroll 20 of the 40 possible puts its top at 140 + 320 × 20 / 40 = 300.
        const auto thumb = std::max (24.0f, (float) rows * track / (float) count);
        const auto top = (float) rowsTop + (track - thumb) * (float) scroll / (float) std::max (1, count - rows);
        g.setColour (palette::window.withAlpha (0.18f));
        g.fillRoundedRectangle ({(float) getWidth() - 32.0f, top, 3.0f, thumb}, 1.5f);
    }
}

void PresetBrowser::paintFooter (juce::Graphics& g) const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (palette::window.withAlpha ((std::uint8_t) 0x14));
    g.fillRect (juce::Rectangle<float> (28.0f, h - 68.0f, w - 56.0f, 1.0f));

    // The footer text stops 44 pixels before KEEP OPEN when that button shows, and never runs past
    // 520 pixels.
    const auto textWidthLimit =
        keepOpenButton.isVisible() ? std::min (520.0f, (float) keepOpenButton.getX() - 44.0f) : 520.0f;
    const auto* item = selectedItem();

    // A selected row with a description or tags shows them; the description line falls back to the
    // name when only tags exist.
    if (item != nullptr && (item->description.isNotEmpty() || !item->tags.isEmpty()))
    {
        drawText (g, item->description.isNotEmpty() ? item->description : item->name,
                  {28.0f, h - 66.0f, textWidthLimit, 34.0f}, font (1, 16.0f, 0.03f),
                  palette::window.withAlpha ((std::uint8_t) 0xd9), juce::Justification::bottomLeft);
        // Widens the gap before each tag by turning " #" into two spaces and "#".
        drawText (g, tagLine (*item).replace (" #", "  #"), {28.0f, h - 34.0f, textWidthLimit, 34.0f},
                  font (1, 14.0f, 0.04f), palette::inkSoft, juce::Justification::topLeft);
        return;
    }

    int factoryRows = 0, userRows = 0;
    // Otherwise the footer counts every row in items by kind, not only the filtered ones.
    for (const auto& row : items)
        ++(row.isUser ? userRows : factoryRows);

    drawText (g,
              juce::String (factoryRows) + " factory" + middleDot() + juce::String (userRows) + " user" + middleDot() +
                  "Double-click to load",
              {28.0f, h - 68.0f, textWidthLimit, 68.0f}, font (1, 16.0f, 0.03f), palette::inkSoft,
              juce::Justification::centredLeft);
}
} // namespace halvik
