// The browser's model on rows made by hand: search, categories, filters, switches and selection.

#include "browser/PresetBrowserModel.h"

#include "Printers.h"

#include <gtest/gtest.h>

namespace
{
using Model = halvik::PresetBrowserModel;
using Item = Model::Item;

Item factory (const juce::String& name, const juce::String& category, int quickStart = -1)
{
    Item item;
    item.name = name;
    item.category = category;
    item.quickStartIndex = quickStart;
    return item;
}

Item user (const juce::String& name, const juce::String& category)
{
    auto item = factory (name, category);
    item.isUser = true;
    return item;
}

juce::StringArray namesOf (const std::vector<Item>& rows)
{
    juce::StringArray names;
    for (const auto& row : rows)
        names.add (row.key());
    return names;
}

/** The model with a search text and a height of its own, over a list that the test changes. */
struct TestModel : Model
{
    explicit TestModel (Callbacks c)
        : Model (std::move (c))
    {
    }

    juce::String search;
    int height = 560;
    int buttonUpdates = 0;

    juce::String searchText() const override { return search; }
    int viewHeight() const override { return height; }
    void updateButtons() override { ++buttonUpdates; }

    using Model::scroll;
};

struct Rows
{
    std::vector<Item> all{factory ("Default", "Init"),    factory ("Vocal A", "Vocals", 1),
                          factory ("Drum A", "Drums", 0), factory ("Vocal B", "Vocals", 1),
                          factory ("Odd", "Extra"),       user ("Vocal A", "Vocals"),
                          user ("Mine", "My Own")};
    juce::StringArray favourites{"F:Drum A"};
    juce::StringArray recent{"U:Vocal A", "F:Gone", "F:Vocal A"};
    juce::String current{"F:Vocal B"};

    Model::Callbacks callbacks()
    {
        Model::Callbacks c;
        c.items = [this] { return all; };
        c.categoryOrder = {"Vocals", "User", "Drums", "Empty"};
        c.hasQuickStart = true;
        c.favourites = [this] { return favourites; };
        c.setFavourites = [this] (const juce::StringArray& keys) { favourites = keys; };
        c.recent = [this] { return recent; };
        c.currentKey = [this] { return current; };
        return c;
    }
};

TEST (PresetBrowserModel, SearchTermsDropHashSignsAndEmptyPieces)
{
    const struct
    {
        const char* text;
        juce::StringArray terms;
    } cases[] = {
        {"# vocal  warm", {"vocal", "warm"}},
        {"  ## #  # ", {}},
        {"", {}},
        {"##Drum #bus tight", {"Drum", "bus", "tight"}},
        {"a#b", {"a#b"}},
    };

    for (const auto& c : cases)
        EXPECT_EQ (Model::searchTerms (c.text), c.terms) << c.text;
}

TEST (PresetBrowserModel, EveryTermMustBeFoundInSomeFieldIgnoringCase)
{
    Item item = factory ("Vocal - Warm Tube", "Vocals");
    item.description = "Gentle levelling with the tubes pushed.";
    item.tags = {"vocal", "drive"};

    const struct
    {
        juce::StringArray terms;
        bool matches;
    } cases[] = {
        {{}, true},
        {{"VOCAL", "gentle"}, true}, // name and description
        {{"vocals"}, true},          // category
        {{"vocal drive"}, true},     // tags joined with single spaces
        {{"warm", "bass"}, false},
        {{"tube", "xyz"}, false},
    };

    for (const auto& c : cases)
        EXPECT_EQ (item.matches (c.terms), c.matches) << c.terms.joinIntoString ("|");
}

TEST (PresetBrowserModel, CategoryListKeepsOrderAndEndsWithOneUser)
{
    Rows rows;
    const auto list = Model::buildCategoryList (rows.all, {"Vocals", "User", "Drums", "Empty", "Vocals"}, true);
    EXPECT_EQ (list, juce::StringArray (
                         {"All", "Favourites", "Recent", "Quick Start", "Vocals", "Drums", "Empty", "Extra", "User"}));

    // Without a Quick Start and without an order: factory categories by first appearance, no "Init",
    // and user rows add nothing of their own.
    EXPECT_EQ (Model::buildCategoryList (rows.all, {}, false),
               juce::StringArray ({"All", "Favourites", "Recent", "Vocals", "Drums", "Extra", "User"}));
}

TEST (PresetBrowserModel, FilterFollowsEachCategoryRule)
{
    Rows rows;
    const struct
    {
        const char* category;
        const char* search;
        juce::StringArray keys;
    } cases[] = {
        {"All", "", {"F:Default", "F:Vocal A", "F:Drum A", "F:Vocal B", "F:Odd", "U:Vocal A", "U:Mine"}},
        {"Vocals", "", {"F:Vocal A", "F:Vocal B", "U:Vocal A"}}, // user rows of a factory category too
        {"My Own", "", {"U:Mine"}},
        {"User", "", {"U:Vocal A", "U:Mine"}},
        {"Favourites", "", {"F:Drum A"}},
        {"Recent", "", {"U:Vocal A", "F:Vocal A"}}, // the recent order; a key without a row adds nothing
        {"Recent", "drum", {}},
        {"Quick Start", "", {"F:Drum A", "F:Vocal A", "F:Vocal B"}}, // by index, equal ones stay in order
        {"vocals", "", {}},                                          // categories are case-sensitive
        {"All", "# vocal  b", {"F:Vocal B"}},
        {"All", "###", {"F:Default", "F:Vocal A", "F:Drum A", "F:Vocal B", "F:Odd", "U:Vocal A", "U:Mine"}},
    };

    for (const auto& c : cases)
        EXPECT_EQ (namesOf (Model::filterItems (rows.all, c.category, c.search, rows.favourites, rows.recent)), c.keys)
            << c.category << " / " << c.search;
}

TEST (PresetBrowserModel, TagLineIsLowerCaseHashTagsWithoutBlanks)
{
    Item item;
    item.tags = {"Warm", "  ", " Big Drums ", ""};
    EXPECT_EQ (Model::tagLine (item), "#warm #big drums");
    EXPECT_EQ (Model::tagLine ({}), "");
}

TEST (PresetBrowserModel, SideSwitchesAreNeverBothOff)
{
    Rows rows;
    TestModel model (rows.callbacks());
    model.refresh();

    // Each step: which switch is clicked, then the state of FACTORY and USER.
    const struct
    {
        bool clickFactory;
        bool factory, user;
    } steps[] = {
        {true, false, true}, {false, false, true}, {true, true, true},  {false, true, false},
        {false, true, true}, {false, true, false}, {true, true, false},
    };

    for (const auto& step : steps)
    {
        model.scroll = 2;
        step.clickFactory ? model.clickFactorySide() : model.clickUserSide();
        EXPECT_EQ (model.factoryLit(), step.factory);
        EXPECT_EQ (model.userLit(), step.user);
        EXPECT_EQ (model.scroll, 0);
    }

    // With USER off only factory rows are visible.
    for (const auto& row : model.visibleItems())
        EXPECT_FALSE (row.isUser);
}

TEST (PresetBrowserModel, SelectionAndFavouritesAreKeysThatSurviveRefreshes)
{
    Rows rows;
    TestModel model (rows.callbacks());
    model.refresh();

    EXPECT_EQ (model.selection(), "F:Vocal B");
    ASSERT_NE (model.selectedItem(), nullptr);
    EXPECT_TRUE (model.canLoad());
    EXPECT_FALSE (model.canDelete());

    model.select (rows.all[5]);
    EXPECT_EQ (model.selection(), "U:Vocal A");
    EXPECT_TRUE (model.canDelete());

    // A favourite added is appended; removing drops every copy. Each change starts from the
    // owner's list as it is now, not as the last refresh saw it.
    rows.favourites = {"F:Drum A", "U:Mine", "F:Drum A"};
    model.toggleFavourite (rows.all[1]);
    EXPECT_EQ (rows.favourites, juce::StringArray ({"F:Drum A", "U:Mine", "F:Drum A", "F:Vocal A"}));
    model.toggleFavourite (rows.all[2]);
    EXPECT_EQ (rows.favourites, juce::StringArray ({"U:Mine", "F:Vocal A"}));

    // The selected preset disappears: the selection stays, but nothing is selected any more.
    model.chooseCategory ("My Own");
    rows.all.erase (rows.all.begin() + 5, rows.all.end());
    model.refresh();
    EXPECT_EQ (model.selection(), "U:Vocal A");
    EXPECT_EQ (model.selectedItem(), nullptr);
    EXPECT_FALSE (model.canLoad());
    EXPECT_EQ (model.currentCategory(), "All"); // "My Own" is gone
}

TEST (PresetBrowserModel, LoadingHandsOverACopyOfTheSelectedRow)
{
    Rows rows;
    auto callbacks = rows.callbacks();
    juce::StringArray loaded;
    callbacks.loadItem = [&] (const Item& item)
    {
        loaded.add (item.key());
        rows.all.clear(); // a load that changes the rows behind the browser
    };
    TestModel model (std::move (callbacks));
    model.refresh();

    model.loadSelected();
    EXPECT_EQ (loaded, juce::StringArray ("F:Vocal B"));

    // The selected row may be filtered out of view and is still loaded.
    TestModel filtered (rows.callbacks());
    rows.all = Rows().all;
    filtered.refresh();
    filtered.search = "drum";
    EXPECT_EQ (filtered.visibleItems().size(), 1u);
    EXPECT_NE (filtered.selectedItem(), nullptr);
}

TEST (PresetBrowserModel, RowCountAndScrollFollowTheHeight)
{
    const struct
    {
        int height, rows;
    } cases[] = {{560, 8}, {252, 1}, {251, 1}, {0, 1}, {-500, 1}, {292, 2}, {291, 1}, {1000, 19}};

    Rows rows;
    TestModel model (rows.callbacks());
    for (const auto& c : cases)
    {
        model.height = c.height;
        EXPECT_EQ (model.visibleRowCount(), c.rows) << c.height;
    }

    // Seven rows in a list of eight: nothing to scroll.
    model.height = 560;
    model.scroll = 5;
    model.refresh();
    EXPECT_EQ (model.firstVisibleRow(), 0);

    // Three rows in a list of seven: at most four rows down.
    model.height = 340;
    model.scroll = 9;
    model.refresh();
    EXPECT_EQ (model.firstVisibleRow(), 4);
}

TEST (PresetBrowserModel, EmptyCallbacksLeaveAWorkingEmptyBrowser)
{
    TestModel model ({});
    model.refresh();
    EXPECT_TRUE (model.allItems().empty());
    EXPECT_EQ (model.categoryList(), juce::StringArray ({"All", "Favourites", "Recent", "User"}));
    EXPECT_EQ (model.selection(), "");

    Item item = factory ("X", "Y");
    model.select (item);
    model.loadSelected();
    model.toggleFavourite (item);
    EXPECT_EQ (model.favouriteKeys(), juce::StringArray ("F:X"));

    const auto look = model.chipLookOf (item);
    EXPECT_EQ (look.fill, juce::Colour (0xff172036).withAlpha (0.12f));
    EXPECT_EQ (look.text, juce::Colour (0xff172036));
}
} // namespace
