// The details plate without a window: the tag parser, the chip row's layout, the completion
// hint, what the plate starts with and what it saves, and its lifetime against its parent.

#include "browser/PresetMetaPlate.h"
#include "helpers/GuiHarness.h"
#include "kit/Drawing.h"
#include "kit/Fonts.h"

#include <gtest/gtest.h>

namespace
{
using Plate = halvik::PresetMetaPlate;

// Builds a StringArray from UTF-8 literals, so cases may hold text beyond ASCII.
juce::StringArray list (std::initializer_list<const char*> items)
{
    juce::StringArray result;
    for (auto* item : items)
        result.add (juce::String::fromUTF8 (item));
    return result;
}

TEST (PresetMetaPlateTags, SplitTagsTrimsStripsHashesLowersAndDropsEmptiesAndRepeats)
{
    // The cases show the rules: each piece is trimmed, its leading run of hashes is dropped, and
    // it is trimmed again and lowered, so "# # x" keeps its inner "# x". Empty pieces and repeats
    // are dropped, and the first occurrence keeps its place, so "b,a,b" gives b, a.
    const struct
    {
        const char* text;
        juce::StringArray expected;
    } cases[] = {
        {"", {}},
        {",, ,", {}},
        {"#Warm, vocal", list ({"warm", "vocal"})},
        {"a,,b", list ({"a", "b"})},
        {"  ## Deep ,deep,DEEP,#deep", list ({"deep"})},
        {"# # x", list ({"# x"})},
        {"#", {}},
        {"Lo-Fi , lo-fi, Tape Hiss", list ({"lo-fi", "tape hiss"})},
        {"b,a,b", list ({"b", "a"})},
    };
    for (const auto& c : cases)
        EXPECT_EQ (Plate::splitTags (juce::String::fromUTF8 (c.text)), c.expected) << c.text;
}

TEST (PresetMetaPlateTags, SuggestionCompletesTheTypedTextWithANewKnownTag)
{
    // "Vintage" is capitalised on purpose, to show that the known tags are not lowered before
    // matching.
    const auto known = list ({"warm", "warmer", "wash", "Vintage", "vocal"});
    // Each case traces the same rule: the result is the first known tag, in list order, that
    // starts with the trimmed, lowered typed text, differs from it and is not chosen yet; for
    // example "wa" with "warm" chosen gives "warmer".
    const struct
    {
        const char* typed;
        juce::StringArray chosen;
        const char* expected;
    } cases[] = {
        {"", {}, ""},
        {"   ", {}, ""},
        {"wa", {}, "warm"},
        {"wa", list ({"warm"}), "warmer"},
        {"wa", list ({"warm", "warmer"}), "wash"},
        {"warm", {}, "warmer"}, // never the typed text itself
        {"wash", {}, ""},       // equal to the only match
        {"  WA ", {}, "warm"},  // typed text is trimmed and lowered
        {"vin", {}, ""},        // known tags compare case-sensitively
        {"x", {}, ""},
        {"vo", list ({"vocal"}), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ (Plate::tagSuggestion (c.typed, known, c.chosen), juce::String (c.expected))
            << "typed '" << c.typed << "'";
}

// Mirrors the plate's chip width: the ceiling of the upper-cased tag's width in the condensed
// semi-bold 11-point font, plus 26 for padding.
float chipWidth (const juce::String& tag)
{
    return std::ceil (halvik::textWidth (halvik::font (halvik::condensedSemiBold, 11.0f, 0.12f), tag.toUpperCase())) +
           26.0f;
}

// Makes count distinct tags, "tag 0" to "tag (count-1)", so no repeat is dropped.
juce::StringArray manyTags (int count)
{
    juce::StringArray tags;
    for (int i = 0; i < count; ++i)
        tags.add ("tag " + juce::String (i));
    return tags;
}

TEST (PresetMetaPlateTags, ChipsFillTheRowLeftToRightAndLeaveRoomForTheAddAndOverflowChips)
{
    const juce::Point<float> origin (260.0f, 25.0f);
    // The row may reach 441 to the right of the origin and no further.
    const float rightLimit = origin.x + 441.0f;
    // The closed add chip is its label's width, rounded up, plus 16; an open one is a fixed 120
    // wide.
    const float closedAddWidth =
        std::ceil (halvik::textWidth (halvik::font (halvik::condensedSemiBold, 11.0f, 0.12f), "+ ADD TAG")) + 16.0f;

    const struct
    {
        juce::StringArray tags;
        bool open;
    } cases[] = {
        {{}, false},
        {{}, true},
        {list ({"warm"}), false},
        {list ({"warm", "vocal", "bright"}), true},
        {manyTags (8), false},
        {manyTags (8), true},
        {manyTags (30), false},
        {list ({"an extremely long tag name of 32c", "short"}), true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tags.joinIntoString ("|") + (c.open ? " open" : " closed"));
        const auto layout = Plate::chipLayout (c.tags, c.open, origin);
        const float addWidth = c.open ? 120.0f : closedAddWidth;

        ASSERT_EQ (layout.chips.size(), layout.shown);
        // Chips start 39 right of the origin and 144 below it, each 20 high with a 6 gap after it.
        float x = origin.x + 39.0f;
        for (int i = 0; i < layout.shown; ++i)
        {
            EXPECT_EQ (layout.chips[i], juce::Rectangle<float> (x, origin.y + 144.0f, chipWidth (c.tags[i]), 20.0f));
            x += chipWidth (c.tags[i]) + 6.0f;
        }

        // The first tag left out is the first that would leave no room for what follows it.
        if (layout.shown < c.tags.size())
        {
            // The 40 reserve for the overflow chip, a 34-wide chip plus its 6 gap, is needed only
            // when more tags follow the candidate.
            const bool last = layout.shown == c.tags.size() - 1;
            EXPECT_GT (x + chipWidth (c.tags[layout.shown]) + 6.0f + addWidth + (last ? 0.0f : 40.0f), rightLimit);
            ASSERT_TRUE (layout.hasOverflow);
            EXPECT_EQ (layout.overflow, juce::Rectangle<float> (x, origin.y + 144.0f, 34.0f, 20.0f));
            // The add chip comes after the overflow chip and its gap.
            x += 40.0f;
        }
        else
        {
            EXPECT_FALSE (layout.hasOverflow);
        }

        EXPECT_EQ (layout.add, juce::Rectangle<float> (x, origin.y + 144.0f, addWidth, 20.0f));
        // Whatever the tag count, the add chip never passes the right limit.
        EXPECT_LE (layout.add.getRight(), rightLimit);
    }
}

TEST (PresetMetaPlateTags, TheLastTagNeedsNoRoomForAnOverflowChip)
{
    // Two tags where the second fits only because nothing follows it.
    const juce::Point<float> origin (0.0f, 0.0f);
    // A layout with no tags gives the closed add chip's width.
    const float closedAddWidth = Plate::chipLayout ({}, false, origin).add.getWidth();
    // The width left for chips and their gaps once the start offset, the add chip and its gap are
    // taken.
    const float room = 441.0f - 39.0f - closedAddWidth - 6.0f; // for the chips and their gaps

    juce::String second ("w");
    const auto first = juce::String ("a");
    // Grows the second tag one 'w' at a time until one more letter would no longer fit beside the
    // first.
    while (chipWidth (first) + 6.0f + chipWidth (second + "w") <= room)
        second << "w";
    // Guards the test itself: with the overflow reserve added, the pair would not fit.
    ASSERT_GT (chipWidth (first) + 6.0f + chipWidth (second) + 40.0f, room) << "the tag must need the reserve";

    // With nothing after it the second tag shows, but adding "x" brings in the reserve and pushes
    // it out.
    EXPECT_EQ (Plate::chipLayout ({first, second}, false, origin).shown, 2);
    EXPECT_EQ (Plate::chipLayout ({first, second, "x"}, false, origin).shown, 1);
}

//==============================================================================
struct Host : juce::Component
{
    // At the 10/9 scale the tests pass, this 1000 by 346 host gives the plate bounds of 900 by
    // 311.
    Host() { setSize (1000, 346); }
    // Paints shapes of its own so the backdrop holds more than one flat colour.
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::darkslateblue);
        g.setColour (juce::Colours::orange);
        g.fillRect (100, 100, 300, 100);
    }
};

struct Saved
{
    int calls = 0;
    Plate::Values last;
    // The lambda captures this, so the Saved object must outlive the plate that holds the
    // callback.
    Plate::SaveCallback callback()
    {
        return [this] (const Plate::Values& v)
        {
            ++calls;
            last = v;
        };
    }
};

// The SafePointer turns null once the plate is deleted, so this waits for its deferred deletion.
bool pumpUntilGone (juce::Component::SafePointer<Plate>& plate)
{
    return brimel::test::pumpUntil ([&plate] { return plate == nullptr; });
}

TEST (PresetMetaPlateForm, StartsFromTheGivenValuesAndSavesThemBackTrimmed)
{
    // A category must match exactly to be chosen; otherwise the first one is used, and "User" when
    // the list is empty.
    const struct
    {
        juce::StringArray categories;
        const char* category;
        const char* expectedCategory;
        int expectedIndex;
    } cases[] = {
        {list ({"Vocals", "Drums", "Bass"}), "Drums", "Drums", 1},
        {list ({"Vocals", "Drums", "Bass"}), "drums", "Vocals", 0}, // exact match only
        {list ({"Vocals", "Drums", "Bass"}), "Ideas", "Vocals", 0},
        {{}, "Anything", "User", 0},
        {{}, "", "User", 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.category);
        Host host;
        Saved saved;
        // Name, category, tags and description, in that order; "#Warm" and "warm" parse to the
        // same tag, so two remain.
        Plate::Values in{"  My Lead ", c.category, list ({"#Warm", "warm", "Vocal"}), "  A lead.  "};
        juce::Component::SafePointer<Plate> plate (
            Plate::show (host, "Save preset", true, in, {c.categories, {}, {}}, saved.callback(), 10.0f / 9.0f));

        EXPECT_EQ (plate->getCategoryIndex(), c.expectedIndex);
        EXPECT_EQ (plate->getTags(), list ({"warm", "vocal"}));
        EXPECT_EQ (plate->getBounds(), juce::Rectangle<int> (0, 0, 900, 311));
        EXPECT_EQ (plate->getParentComponent(), &host);
        EXPECT_EQ (plate->plateOrigin(), juce::Point<int> (210, 8));
        // The backdrop is half the host's size in each dimension, 500 by 173.
        EXPECT_EQ (plate->getBackdrop().getWidth(), 500);
        EXPECT_EQ (plate->getBackdrop().getHeight(), 173);

        // Return saves once, with the name and description trimmed and the chosen category spelled
        // as in the list.
        plate->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_EQ (saved.calls, 1);
        EXPECT_EQ (saved.last.name, "My Lead");
        EXPECT_EQ (saved.last.category, juce::String (c.expectedCategory));
        EXPECT_EQ (saved.last.tags, list ({"warm", "vocal"}));
        EXPECT_EQ (saved.last.description, "A lead.");

        // The plate hides at once and deletes itself later, and the callback is not called again.
        EXPECT_FALSE (plate->isVisible()) << "hidden at once";
        EXPECT_TRUE (pumpUntilGone (plate)) << "deleted on a later turn";
        EXPECT_EQ (saved.calls, 1);
    }
}

TEST (PresetMetaPlateForm, AnEmptyNameBlocksOnlyASaveAs)
{
    const struct
    {
        // In save-as mode an empty or blank name blocks saving, while the fixed name in edit mode
        // never does.
        bool saveAs;
        const char* name;
        bool saves;
    } cases[] = {
        {true, "", false}, {true, "   ", false}, {true, "x", true}, {false, "", true}, {false, "  ", true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.saveAs ? "save-as '" : "edit '") + c.name + "'");
        Host host;
        Saved saved;
        juce::Component::SafePointer<Plate> plate (
            Plate::show (host, "T", c.saveAs, {c.name, {}, {}, {}}, {}, saved.callback(), 1.0f));

        // In edit mode the name box is read-only and shows no caret.
        EXPECT_EQ (plate->getNameBox().isReadOnly(), !c.saveAs);
        EXPECT_EQ (plate->getNameBox().isCaretVisible(), c.saveAs);

        plate->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_EQ (saved.calls, c.saves ? 1 : 0);
        EXPECT_EQ (plate->isVisible(), !c.saves);
        // A blocked plate stays open, so it is deleted here before the next case builds a new
        // host.
        if (c.saves)
            EXPECT_TRUE (pumpUntilGone (plate));
        else
            delete plate.getComponent();
    }
}

TEST (PresetMetaPlateForm, SavesAndClosesAtMostOnceAndCustomParserShapesEveryTag)
{
    Host host;
    Saved saved;
    Plate::Options options;
    // Splits on commas and semicolons and upper-cases each piece; it also parses the starting
    // tags, so "a;b" becomes "A" and "B".
    options.tagParser = [] (const juce::String& text)
    {
        juce::StringArray out;
        for (auto& piece : juce::StringArray::fromTokens (text, ",;", {}))
            if (piece.trim().isNotEmpty())
                out.addIfNotAlreadyThere (piece.trim().toUpperCase());
        return out;
    };
    juce::Component::SafePointer<Plate> plate (Plate::show (
        host, "Save preset", true, {"N", {}, list ({"a;b", "c"}), {}}, std::move (options), saved.callback(), 1.0f));

    EXPECT_EQ (plate->getTags(), list ({"A", "B", "C"}));
    // Leaves text in the tag input without committing it.
    plate->getTagInput().setText ("b;d", false);
    plate->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // The second Return and the Escape come after the plate has closed and must not save or close
    // it again.
    plate->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    plate->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (saved.calls, 1);
    EXPECT_EQ (saved.last.tags, list ({"A", "B", "C", "D"})) << "uncommitted text is saved too";
    EXPECT_TRUE (pumpUntilGone (plate));
    EXPECT_EQ (saved.calls, 1);
}

TEST (PresetMetaPlateLifetime, ASaveWhoseCallbackDeletesTheParentTouchesNothingAfterIt)
{
    // SAVE's callback may close the view the plate lies on (an editor closed by the host from it, a
    // save that ends in a new window): the plate goes with its parent inside the callback.
    for (const bool byKey : {false, true})
    {
        SCOPED_TRACE (byKey ? "Return on the plate" : "Return in the name box");
        // The host is held in a unique_ptr so that the callback can delete it.
        auto host = std::make_unique<Host>();
        int calls = 0;
        juce::Component::SafePointer<Plate> plate (Plate::show (
            *host, "Save preset", true, {"Name", {}, {}, {}}, {},
            [&] (const Plate::Values&)
            {
                ++calls;
                // Deleting the host inside the callback also deletes the plate, its child, while
                // the save is still under way.
                host.reset();
            },
            1.0f));
        // Covers both paths to a save: Return on the plate and Return in the name box.
        if (byKey)
            plate->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        else
            plate->textEditorReturnKeyPressed (plate->getNameBox());

        EXPECT_EQ (calls, 1);
        EXPECT_EQ (host, nullptr);
        EXPECT_EQ (plate, nullptr);
        // Runs any posted work, which must find no deleted plate to touch.
        brimel::test::pumpMessages (20);
    }
}

TEST (PresetMetaPlateLifetime, DeletedWithItsParentWithoutSaving)
{
    for (const bool closeFirst : {false, true})
    {
        SCOPED_TRACE (closeFirst ? "closed, deletion still pending" : "open");
        Saved saved;
        auto host = std::make_unique<Host>();
        juce::Component::SafePointer<Plate> plate (
            Plate::show (*host, "Save preset", true, {"Name", {}, {}, {}}, {}, saved.callback(), 1.0f));
        // Escape closes the plate and leaves its deletion pending.
        if (closeFirst)
            plate->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));

        // The host's deletion takes the plate with it before the pending deletion runs.
        host.reset();
        EXPECT_EQ (plate, nullptr);
        brimel::test::pumpMessages (20); // the pending deletion finds nothing left to delete
        EXPECT_EQ (saved.calls, 0);
    }
}
} // namespace
