// The browser's rows from the real factory bank and real preset files in a temporary home.

#include "BrowserFixture.h"

#include "browser/PresetBrowserModel.h"
#include "platform/Settings.h"

namespace
{
using brimel::test::BrowserFixture;
using Model = halvik::PresetBrowserModel;

/** The model over a real instance's callbacks, with a search text the test sets. */
struct SearchableModel : Model
{
    using Model::Model;
    // The search text the model's filter reads through searchText(), so setting it after refresh
    // still changes what visibleItems() finds.
    juce::String search;
    juce::String searchText() const override { return search; }
};

TEST_F (BrowserFixture, FactoryBankAloneGivesTheSidebarCounts)
{
    SearchableModel model (keldor::ui::presetCallbacks (processor));
    model.refresh();

    const juce::StringArray expectedCategories{"All",  "Favourites",    "Recent",  "Quick Start", "Vocals",   "Drums",
                                               "Bass", "Guitar & Keys", "Mix Bus", "Mastering",   "Creative", "User"};
    // Counts line up with expectedCategories by position. The seven factory categories hold 67
    // rows, and the "Init" row makes 68 under "All". A fresh home has no favourites, recent keys
    // or user files, hence the zeros.
    const int expectedCounts[] = {68, 0, 0, 4, 16, 11, 8, 11, 9, 6, 6, 0};

    ASSERT_EQ (model.categoryList(), expectedCategories);
    for (int i = 0; i < expectedCategories.size(); ++i)
        EXPECT_EQ (model.categoryCount (expectedCategories[i]), expectedCounts[i]) << expectedCategories[i];

    // The "#" and the doubled space are dropped, leaving the terms "vocal" and "warm", and only
    // one factory row matches both.
    model.search = "# vocal  warm";
    const auto found = model.visibleItems();
    ASSERT_EQ (found.size(), 1u);
    EXPECT_EQ (found[0].name, "Vocal - Warm Tube");
}

TEST_F (BrowserFixture, SummaryAndChipOfEachRow)
{
    // Values sit around rounding points. A peakReduction of 50.5 gives PEAK 50 and 51.5 gives 52.
    // A mix of 99.6 shows no MIX part while 99.4 shows "MIX 99 %". An hf of 0.6 gives HF 1, while
    // a catch of 0.4 adds nothing. A cell of 7 and a cell of 0 pick the SWIFT and AGED chips.
    writeUserPreset ("Mix 99.6", {{"mix", 99.6}, {"peakReduction", 50.5}});
    writeUserPreset ("Mix 99.4", {{"mix", 99.4}, {"peakReduction", 51.5}, {"hf", 0.6}, {"catch", 0.4}});
    writeUserPreset ("Cell 7", {{"cell", 7}});
    writeUserPreset ("Cell 0", {{"cell", 0}, {"mode", 1}});

    // row() returns pointers into this vector, so it must outlive every lookup below.
    const auto all = rows();
    const struct
    {
        const char* key;
        const char* summary;
        const char* chip;
    } cases[] = {
        {"F:Default", "PEAK 44 \xc2\xb7 COMP", "CLASSIC"},
        {"F:Vocal - Smooth Lead", "PEAK 67 \xc2\xb7 COMP \xc2\xb7 HF 15", "CLASSIC"},
        {"F:Vocal - Parallel Lift", "PEAK 95 \xc2\xb7 COMP \xc2\xb7 MIX 45 %", "CLASSIC"},
        {"F:FX - Tape Crush", "PEAK 100 \xc2\xb7 LIMIT \xc2\xb7 MIX 55 %", "CLASSIC"},
        {"F:Bass - Pick Control", "PEAK 84 \xc2\xb7 COMP \xc2\xb7 CATCH 45", "SWIFT"},
        {"U:Mix 99.6", "PEAK 50 \xc2\xb7 COMP", "CLASSIC"}, // halves round to even
        {"U:Mix 99.4", "PEAK 52 \xc2\xb7 COMP \xc2\xb7 HF 1 \xc2\xb7 MIX 99 %", "CLASSIC"},
        {"U:Cell 7", "PEAK 44 \xc2\xb7 COMP", "SWIFT"}, // clamped into the range
        {"U:Cell 0", "PEAK 44 \xc2\xb7 LIMIT", "AGED"},
    };

    for (const auto& c : cases)
    {
        const auto* item = row (all, c.key);
        ASSERT_NE (item, nullptr) << c.key;
        // The expected summaries hold the separator as UTF-8 bytes, so they are decoded as UTF-8
        // before comparing.
        EXPECT_EQ (item->summary, juce::String (juce::CharPointer_UTF8 (c.summary))) << c.key;
        EXPECT_EQ (item->chipText, c.chip) << c.key;
    }

    // The loop above has already asserted that "F:Default" exists, so init is not null here.
    const auto* init = row (all, "F:Default");
    EXPECT_EQ (init->category, "Init");
    EXPECT_EQ (init->index, 0);
}

TEST_F (BrowserFixture, QuickStartListsTheStartersInTableOrder)
{
    const auto all = rows();
    // With no search, favourites or recent keys, only the category rule applies, and rows come out
    // ordered by quickStartIndex.
    const auto starters = Model::filterItems (all, "Quick Start", {}, {}, {});
    const char* expected[] = {"Vocal - Smooth Lead", "Bass - DI Level", "Drums - Bus Smooth", "Mix - Opto Glue"};

    ASSERT_EQ (starters.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (starters[(size_t) i].name, expected[i]);
        EXPECT_EQ (starters[(size_t) i].quickStartIndex, i);
    }

    int others = 0;
    for (const auto& item : all)
        others += item.quickStartIndex < 0 ? 1 : 0;
    // 68 rows minus the 4 starters leaves 64 with a negative index.
    EXPECT_EQ (others, 64);
}

TEST_F (BrowserFixture, HiddenPresetsShowOnlyWhileHiddenOnesAreShown)
{
    // The stored list gets a name of no preset appended, and that name must change no count: 68 −
    // 2 = 66.
    keldor::presets::setHidden ("Vocal - Smooth Lead", true);
    keldor::presets::setHidden ("Drums - Bus Smooth", true);
    halvik::settings::setList (keldor::presets::listKeys::hiddenPresets,
                               keldor::presets::hidden().joinIntoString ("\n") + "\nNo Such Preset");

    auto all = rows();
    EXPECT_EQ (all.size(), 66u);
    EXPECT_EQ (row (all, "F:Vocal - Smooth Lead"), nullptr);
    // Two of the four starters are hidden.
    EXPECT_EQ (Model::filterItems (all, "Quick Start", {}, {}, {}).size(), 2u);

    // Showing hidden presets brings back all 68 rows, with the hidden ones flagged and keeping
    // their Quick Start place.
    keldor::presets::setShowHidden (true);
    all = rows();
    ASSERT_EQ (all.size(), 68u);
    const auto* hidden = row (all, "F:Vocal - Smooth Lead");
    ASSERT_NE (hidden, nullptr);
    EXPECT_TRUE (hidden->hidden);
    EXPECT_EQ (hidden->quickStartIndex, 0);
    EXPECT_FALSE (row (all, "F:Vocal - Warm Tube")->hidden);
    EXPECT_EQ (Model::filterItems (all, "Quick Start", {}, {}, {}).size(), 4u);
}

TEST_F (BrowserFixture, UserRowsAreNamedAfterTheirFilesAndUnreadableFilesAreLeftOut)
{
    // The name stored inside the file differs from the file name, and the row must take the file
    // name.
    writeUserPreset ("Alpha", {}, "Vocals", "First one", {"soft", "lead"}, "Something Else");
    // Beta's file cannot be read, so it gives no row, yet Gamma's index of 2 shows it is still
    // counted.
    keldor::presets::userFolder().getChildFile ("Beta.brimel").replaceWithText ("<not a preset");
    writeUserPreset ("Gamma", {}, "My Own");

    const auto all = rows();
    ASSERT_EQ (all.size(), 70u);

    // User rows follow the 68 factory rows.
    const auto& alpha = all[68];
    EXPECT_TRUE (alpha.isUser);
    EXPECT_EQ (alpha.name, "Alpha");
    EXPECT_EQ (alpha.index, 0);
    EXPECT_EQ (alpha.category, "Vocals");
    EXPECT_EQ (alpha.description, "First one");
    EXPECT_EQ (alpha.tags, juce::StringArray ({"soft", "lead"}));
    EXPECT_EQ (alpha.quickStartIndex, -1);

    EXPECT_EQ (all[69].name, "Gamma");
    EXPECT_EQ (all[69].index, 2); // the unreadable file still counts

    // A user category equal to a factory one lists the row there; one of its own adds no category.
    EXPECT_EQ (Model::filterItems (all, "Vocals", {}, {}, {}).size(), 17u);
    // Alpha joins the 16 factory "Vocals" rows, making 17, while Gamma's own category adds no
    // entry to the list.
    EXPECT_FALSE (Model::buildCategoryList (all, keldor::presets::factoryCategories(), true).contains ("My Own"));
}
} // namespace
