#include "kit/MenuItems.h"

namespace halvik
{
TipRow::TipRow (const juce::PopupMenu::Item& itemToShow)
    : juce::PopupMenu::CustomComponent (true)
    , item (itemToShow)
{
    item.customComponent = nullptr;
}

TipRow::~TipRow()
{
    if (listeningMenu != nullptr)
        removeMouseListener (listeningMenu);
}

void TipRow::paint (juce::Graphics& g)
{
    getLookAndFeel().drawPopupMenuItemWithOptions (g, getLocalBounds(), isItemHighlighted() && item.isEnabled, item,
                                                   juce::PopupMenu::Options());
}

void TipRow::getIdealSize (int& idealWidth, int& idealHeight)
{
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
    passMouseEventsToMenu();
}

// A menu parented to a component sees only the mouse events of its own rows, not of the
// components inside them, and would miss a quick click on this row. The menu's rows hand their
// events to the menu window as listeners; this row does the same. A menu on the desktop
// listens to every mouse event already, so it must not hear them twice.
void TipRow::passMouseEventsToMenu()
{
    juce::Component* menu = nullptr;
    if (auto* row = getParentComponent())
        if (auto* window = row->getParentComponent(); window != nullptr && !window->isOnDesktop())
            menu = window;

    if (menu == listeningMenu)
        return;
    // The row leaves its menu while the menu window is still alive (the window deletes its rows first).
    if (listeningMenu != nullptr)
        removeMouseListener (listeningMenu);
    listeningMenu = menu;
    if (listeningMenu != nullptr)
        addMouseListener (listeningMenu, false);
}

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
    item.subMenu = std::make_unique<juce::PopupMenu> (subMenu);
    item.shortcutKeyDescription = shortcut;
    return item;
}
} // namespace halvik
