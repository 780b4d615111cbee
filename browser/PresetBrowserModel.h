#pragma once

// The data side of the preset browser: the rows and callbacks its owner hands over, and the
// category list, search, filter, selection and favourites computed from them, without a view.

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

namespace halvik
{
/** The preset browser's model. It never reads a file, a setting or a parameter itself: all it
    shows and does goes through one record of callbacks that its owner fills. PresetBrowser is
    the component around it; tests and the glue that fills the callbacks need only this part. */
class PresetBrowserModel
{
public:
    /** One row of the list; every field is a value. */
    struct Item
    {
        bool isUser = false;
        int index = -1;
        juce::String name;
        juce::String category;
        juce::String description;
        juce::StringArray tags;
        bool hidden = false;
        int quickStartIndex = -1;
        juce::String summary;
        juce::String chipText;

        /** "U:" + name for a user preset, "F:" + name for a factory preset. */
        juce::String key() const;

        /** Every term, ignoring case, in the name, the category, the description or the tags. */
        bool matches (const juce::StringArray& terms) const;
    };

    /** The colours of one row's chip. */
    struct ChipLook
    {
        juce::Colour fill;
        juce::Colour text;
    };

    /** What the browser shows and does. Any function may be empty; the browser tests each
        before calling it (its button or menu entry then does nothing or is left out). */
    struct Callbacks
    {
        std::function<std::vector<Item>()> items;
        juce::StringArray categoryOrder;
        bool hasQuickStart = false;
        juce::String chipTitle;
        std::function<ChipLook (const Item&)> chipLook;
        std::function<juce::StringArray()> favourites;
        std::function<void (const juce::StringArray&)> setFavourites;
        std::function<juce::String (const Item&, const juce::String&)> renameItem;
        std::function<bool (const Item&)> removeItem;
        std::function<void (const Item&)> revealItem;
        std::function<juce::String()> currentKey;
        std::function<void (const Item&)> loadItem;
        std::function<void (const Item&)> editItemMeta;
        std::function<void (const Item&, bool)> setItemHidden;
        std::function<juce::StringArray()> recent;
        std::function<void()> saveAs;
        std::function<void()> close;
        std::function<bool()> getKeepOpen;
        std::function<void (bool)> setKeepOpen;
    };

    /** Takes the callbacks and selects the owner's current preset; refresh() reads the rows
        (the view calls it once it is built). */
    explicit PresetBrowserModel (Callbacks callbacksToUse);
    virtual ~PresetBrowserModel() = default;

    //==============================================================================
    /** Re-reads the rows and favourites and rebuilds the categories; the selection stays. */
    void refresh();

    /** The rows the list shows now: category, search text and side switches applied. */
    std::vector<Item> visibleItems() const;

    static std::vector<Item> filterItems (const std::vector<Item>& all, const juce::String& category,
                                          const juce::String& searchText, const juce::StringArray& favouriteKeys,
                                          const juce::StringArray& recentKeys);
    static juce::StringArray buildCategoryList (const std::vector<Item>& all, const juce::StringArray& categoryOrder,
                                                bool hasQuickStart);
    static juce::StringArray searchTerms (const juce::String& searchText);

    /** The footer's tags: "#tag" for each non-blank tag, lower case, joined with single spaces. */
    static juce::String tagLine (const Item& item);

    /** The number of rows a sidebar category holds, whatever the search text and side switches. */
    int categoryCount (const juce::String& categoryName) const;

    /** The first of all rows whose key is the selected key, or null. */
    const Item* selectedItem() const;
    void select (const Item& item);
    void loadSelected();
    void toggleFavourite (const Item& item);

    /** The two side switches; a click never leaves both sides off. */
    void clickFactorySide();
    void clickUserSide();

    void chooseCategory (const juce::String& categoryName);

    /** Rows that fit in the list at the current height (at least one). */
    int visibleRowCount() const;

    /** The chip colours of a row: the owner's, or the default look. */
    ChipLook chipLookOf (const Item& item) const;

    //==============================================================================
    // What the buttons show (updateButtons hands these to the view).
    bool factoryLit() const { return showFactory; }
    bool userLit() const { return showUser; }
    bool canDelete() const;
    bool canLoad() const { return selectedItem() != nullptr; }
    bool keepOpen() const { return callbacks.getKeepOpen != nullptr && callbacks.getKeepOpen(); }

    const std::vector<Item>& allItems() const { return items; }
    const juce::StringArray& categoryList() const { return categories; }
    const juce::StringArray& favouriteKeys() const { return favourites; }
    const juce::String& currentCategory() const { return category; }
    const juce::String& selection() const { return selectedKey; }
    int firstVisibleRow() const { return scroll; }

protected:
    /** The search box's text; the model alone has none. */
    virtual juce::String searchText() const { return {}; }

    /** The height the rows are laid out in. */
    virtual int viewHeight() const { return 0; }

    /** Shows the button states and repaints. */
    virtual void updateButtons() {}

    /** Repaints the list. */
    virtual void changed() {}

    juce::StringArray recentKeys() const;
    void clampScroll();

    Callbacks callbacks;

    std::vector<Item> items;
    juce::StringArray categories;
    juce::StringArray favourites;
    juce::String category{"All"};
    juce::String selectedKey;
    bool showFactory = true, showUser = true;
    bool laidOut = false;
    int scroll = 0;
    int hoverCategory = -1, hoverRow = -1;
};
} // namespace halvik
