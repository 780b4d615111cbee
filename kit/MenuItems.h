#pragma once

// Popup-menu items the editor builds its menus from: a row that carries its own tooltip, and
// builders that make a whole item (text, right-hand text, action, flags) in one call.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace halvik
{
/** A popup-menu row drawn by its look exactly like a plain row, but with a tooltip of its own.
    It triggers its item as a plain row would. Its tooltip shows through a tooltip window that
    serves the menu's window, so open such menus parented to the editor. */
class TipRow : public juce::PopupMenu::CustomComponent, public juce::SettableTooltipClient
{
public:
    /** Keeps a copy of `item` without its custom component, so the row never holds itself. */
    explicit TipRow (const juce::PopupMenu::Item& item);

    void paint (juce::Graphics&) override;
    void getIdealSize (int& idealWidth, int& idealHeight) override;

    const juce::PopupMenu::Item& getItem() const noexcept { return item; }

private:
    // The menu insets custom rows by its border; a tip row covers the whole row like a plain one.
    void parentSizeChanged() override;
    void parentHierarchyChanged() override;
    void fillParent();

    juce::PopupMenu::Item item;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TipRow)
};

/** `item` drawn and triggered as before, now showing `tooltip` while the mouse is over it. */
juce::PopupMenu::Item withTip (juce::PopupMenu::Item item, const juce::String& tooltip);

/** An item with `text`, a right-hand `shortcut` text ("ON", "OFF", a key), an action and flags. */
juce::PopupMenu::Item menuItem (const juce::String& text, const juce::String& shortcut, std::function<void()> action,
                                bool enabled = true, bool ticked = false);

/** An item that opens a copy of `subMenu`, with an optional right-hand text before its arrow. */
juce::PopupMenu::Item subMenuItem (const juce::String& text, const juce::PopupMenu& subMenu,
                                   const juce::String& shortcut = {});
} // namespace halvik
