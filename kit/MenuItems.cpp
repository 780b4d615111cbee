/*
 * Builds popup-menu items: plain and submenu items set up in one call, and a row that carries its
 * own tooltip. withTip copies the item into a TipRow and attaches that row as the returned item's
 * custom component. The row paints and sizes itself through the look's ordinary row methods, so it
 * looks like a plain row while the item keeps its action and flags.
 */
#include "kit/MenuItems.h"

namespace halvik
{
TipRow::TipRow (const juce::PopupMenu::Item& itemToShow)
    : juce::PopupMenu::CustomComponent (true)
    , item (itemToShow)
{
    // The copy may still point at an earlier custom component; clearing it keeps the row from ever
    // referring to itself once withTip attaches it.
    item.customComponent = nullptr;
}

void TipRow::paint (juce::Graphics& g)
{
    getLookAndFeel().drawPopupMenuItemWithOptions (g, getLocalBounds(), isItemHighlighted() && item.isEnabled, item,
                                                   juce::PopupMenu::Options());
}

void TipRow::getIdealSize (int& idealWidth, int& idealHeight)
{
    // The look ignores the -1 standard height; it measures the name alone and returns a height of
    // 21.
    getLookAndFeel().getIdealPopupMenuItemSizeWithOptions (item.text, false, -1, idealWidth, idealHeight,
                                                           juce::PopupMenu::Options());
}

void TipRow::parentSizeChanged()
{
    fillParent();
}

void TipRow::parentHierarchyChanged()
{
    fillParent();
}

// Both parent callbacks end here, so the row spans its parent's whole bounds after a resize or a
// reparent.
void TipRow::fillParent()
{
    if (auto* row = getParentComponent())
        setBounds (row->getLocalBounds());
}

juce::PopupMenu::Item withTip (juce::PopupMenu::Item item, const juce::String& tooltip)
{
    auto* row = new TipRow (item);
    row->setTooltip (tooltip);
    item.customComponent = row;
    return item;
}

juce::PopupMenu::Item menuItem (const juce::String& text, const juce::String& shortcut, std::function<void()> action,
                                bool enabled, bool ticked)
{
    juce::PopupMenu::Item item (text);
    item.shortcutKeyDescription = shortcut;
    item.action = std::move (action);
    item.isEnabled = enabled;
    item.isTicked = ticked;
    return item;
}

juce::PopupMenu::Item subMenuItem (const juce::String& text, const juce::PopupMenu& subMenu,
                                   const juce::String& shortcut)
{
    juce::PopupMenu::Item item (text);
    // The submenu is copied, so later changes to the caller's menu do not reach this item.
    item.subMenu = std::make_unique<juce::PopupMenu> (subMenu);
    item.shortcutKeyDescription = shortcut;
    return item;
}
} // namespace halvik
