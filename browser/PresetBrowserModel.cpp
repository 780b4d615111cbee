/*
 * Turns the owner's callbacks into what the browser shows. refresh() pulls the rows and favourites
 * and rebuilds the sidebar categories, and visibleItems() runs filterItems() and then drops rows
 * whose side switch is off. The selection is kept as a key string, not a pointer, so it survives a
 * refresh; selectedItem() looks it up again on each call. The view supplies the search text and
 * height through the virtual hooks and is told to repaint through updateButtons() and changed().
 * Rows appear only after refresh(), since the constructor reads nothing but the current key.
 */
#include "browser/PresetBrowserModel.h"

#include "kit/Palette.h"

#include <algorithm>

namespace halvik
{
namespace
{
    // Four of these sidebar names select rows by a rule rather than by matching a row's own
    // category; Recent is routed separately in filterItems.
    constexpr const char* allCategory = "All";
    constexpr const char* favouritesCategory = "Favourites";
    constexpr const char* recentCategory = "Recent";
    constexpr const char* quickStartCategory = "Quick Start";
    constexpr const char* userCategory = "User";

    // Recent is not handled here, so passing "Recent" would fall through to a plain category
    // comparison.
    bool passesCategory (const PresetBrowserModel::Item& item, const juce::String& category,
                         const juce::StringArray& favouriteKeys)
    {
        if (category == allCategory)
            return true;
        if (category == favouritesCategory)
            return favouriteKeys.contains (item.key());
        if (category == quickStartCategory)
            return item.quickStartIndex >= 0;
        if (category == userCategory)
            return item.isUser;
        return item.category == category;
    }
} // namespace

// The prefix keeps a user preset and a factory preset of the same name apart in favourites, recent
// and selection, e.g. "U:Pad" and "F:Pad".
juce::String PresetBrowserModel::Item::key() const
{
    return (isUser ? "U:" : "F:") + name;
}

// Terms combine with AND: each term must be found in at least one field, and an empty term list
// matches every item.
bool PresetBrowserModel::Item::matches (const juce::StringArray& terms) const
{
    const auto tagText = tags.joinIntoString (" ");

    for (const auto& term : terms)
        if (!name.containsIgnoreCase (term) && !category.containsIgnoreCase (term) &&
            !description.containsIgnoreCase (term) && !tagText.containsIgnoreCase (term))
            return false;

    return true;
}

PresetBrowserModel::PresetBrowserModel (Callbacks callbacksToUse)
    : callbacks (std::move (callbacksToUse))
{
    if (callbacks.currentKey)
        selectedKey = callbacks.currentKey();
}

//==============================================================================
void PresetBrowserModel::refresh()
{
    // An empty callback gives an empty list rather than an error.
    items = callbacks.items ? callbacks.items() : std::vector<Item>();
    favourites = callbacks.favourites ? callbacks.favourites() : juce::StringArray();
    categories = buildCategoryList (items, callbacks.categoryOrder, callbacks.hasQuickStart);

    // If the chosen category has vanished, for instance because its last preset was removed, the
    // list falls back to All rather than staying empty.
    if (!categories.contains (category))
        category = allCategory;

    // The scroll is clamped after the rows change so it never points past the end. The buttons are
    // then updated because canLoad and canDelete depend on whether the selected key still exists.
    clampScroll();
    updateButtons();
}

std::vector<PresetBrowserModel::Item> PresetBrowserModel::visibleItems() const
{
    auto rows = filterItems (items, category, searchText(), favourites, recentKeys());
    // The side switches are applied only here, so categoryCount, which calls filterItems directly,
    // ignores them.
    rows.erase (std::remove_if (rows.begin(), rows.end(),
                                [this] (const Item& item) { return item.isUser ? !showUser : !showFactory; }),
                rows.end());
    return rows;
}

std::vector<PresetBrowserModel::Item> PresetBrowserModel::filterItems (const std::vector<Item>& all,
                                                                       const juce::String& category,
                                                                       const juce::String& searchText,
                                                                       const juce::StringArray& favouriteKeys,
                                                                       const juce::StringArray& recentKeys)
{
    const auto terms = searchTerms (searchText);
    std::vector<Item> result;

    // A recent key with no matching row adds nothing, and a key listed twice gives two rows.
    if (category == recentCategory)
    {
        // The recent list's order, newest first, not the bank's.
        for (const auto& key : recentKeys)
            for (const auto& item : all)
                if (item.key() == key && item.matches (terms))
                    result.push_back (item);
        return result;
    }

    for (const auto& item : all)
        if (passesCategory (item, category, favouriteKeys) && item.matches (terms))
            result.push_back (item);

    // stable_sort keeps the bank order among rows with equal quickStartIndex.
    if (category == quickStartCategory)
        std::stable_sort (result.begin(), result.end(),
                          [] (const Item& a, const Item& b) { return a.quickStartIndex < b.quickStartIndex; });

    return result;
}

juce::StringArray PresetBrowserModel::buildCategoryList (const std::vector<Item>& all,
                                                         const juce::StringArray& categoryOrder, bool hasQuickStart)
{
    juce::StringArray list{allCategory, favouritesCategory, recentCategory};

    if (hasQuickStart)
        list.add (quickStartCategory);

    // The owner's order comes first, then any leftover factory categories in the order they first
    // appear in the rows.
    for (const auto& name : categoryOrder)
        list.addIfNotAlreadyThere (name);

    // User rows never bring a category of their own, and the "Init" row is no category.
    for (const auto& item : all)
        if (!item.isUser && item.category != "Init" && item.category.isNotEmpty())
            list.addIfNotAlreadyThere (item.category);

    // Removing the name and adding it again puts User last, even when categoryOrder or a factory
    // row named it earlier.
    list.removeString (userCategory);
    list.add (userCategory);
    return list;
}

juce::StringArray PresetBrowserModel::searchTerms (const juce::String& searchText)
{
    juce::StringArray terms;

    for (auto piece : juce::StringArray::fromTokens (searchText.trim(), " ", {}))
    {
        // All leading '#' are stripped, so "##pad" searches for "pad", and a lone "#" becomes
        // empty and is dropped.
        piece = piece.trimCharactersAtStart ("#").trim();
        if (piece.isNotEmpty())
            terms.add (piece);
    }

    return terms;
}

juce::String PresetBrowserModel::tagLine (const Item& item)
{
    juce::StringArray pieces;

    for (const auto& tag : item.tags)
        if (const auto trimmed = tag.trim(); trimmed.isNotEmpty())
            pieces.add ("#" + trimmed.toLowerCase());

    return pieces.joinIntoString (" ");
}

int PresetBrowserModel::categoryCount (const juce::String& categoryName) const
{
    // The search text is passed empty, so the count does not depend on the search box.
    return (int) filterItems (items, categoryName, {}, favourites, recentKeys()).size();
}

//==============================================================================
const PresetBrowserModel::Item* PresetBrowserModel::selectedItem() const
{
    // The returned pointer points into items and is invalidated by the next refresh.
    for (const auto& item : items)
        if (item.key() == selectedKey)
            return &item;

    return nullptr;
}

void PresetBrowserModel::select (const Item& item)
{
    selectedKey = item.key();
    updateButtons();
}

void PresetBrowserModel::loadSelected()
{
    const auto* item = selectedItem();

    if (item == nullptr || !callbacks.loadItem)
        return;

    // A copy: loading may refresh the rows the pointer points into.
    const auto chosen = *item;
    callbacks.loadItem (chosen);
    changed();
}

void PresetBrowserModel::toggleFavourite (const Item& item)
{
    const auto key = item.key();

    // Another instance or process may have changed the list since the last refresh.
    if (callbacks.favourites)
        favourites = callbacks.favourites();

    if (favourites.contains (key))
        favourites.removeString (key);
    else
        favourites.add (key);

    if (callbacks.setFavourites)
        callbacks.setFavourites (favourites);

    changed();
}

void PresetBrowserModel::clickFactorySide()
{
    // With both sides lit, a click turns factory off and leaves user alone. In every other case
    // factory ends up lit: with factory on and user off, !(true && false) keeps it on.
    showFactory = !(showFactory && showUser);
    scroll = 0;
    updateButtons();
}

void PresetBrowserModel::clickUserSide()
{
    showUser = !(showUser && showFactory);
    scroll = 0;
    updateButtons();
}

void PresetBrowserModel::chooseCategory (const juce::String& categoryName)
{
    category = categoryName;
    scroll = 0;
    changed();
}

int PresetBrowserModel::visibleRowCount() const
{
    // The rows fit in the height less 212, at 40 each: a height of 560 gives (560 - 212) / 40 =
    // 8.7, so 8. The model's default height of 0 goes negative and is raised to 1.
    return std::max (1, (int) ((float) (viewHeight() - 212) / 40.0f));
}

PresetBrowserModel::ChipLook PresetBrowserModel::chipLookOf (const Item& item) const
{
    if (callbacks.chipLook)
        return callbacks.chipLook (item);

    return {palette::window.withAlpha (0.12f), palette::window};
}

bool PresetBrowserModel::canDelete() const
{
    const auto* item = selectedItem();
    // Only a user preset can be deleted, and only when the selected key still exists.
    return item != nullptr && item->isUser;
}

//==============================================================================
juce::StringArray PresetBrowserModel::recentKeys() const
{
    // The recent list is fetched fresh on each call, not cached.
    return callbacks.recent ? callbacks.recent() : juce::StringArray();
}

void PresetBrowserModel::clampScroll()
{
    const auto count = (int) visibleItems().size();
    // The upper limit keeps the last page full. With 20 rows and 8 that fit, scroll stays within 0
    // to 12, and with fewer rows than fit the limit is 0.
    scroll = juce::jlimit (0, std::max (0, count - visibleRowCount()), scroll);
}
} // namespace halvik
