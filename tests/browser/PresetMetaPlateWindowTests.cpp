// The details plate over a host view in a real window, driven with real X key strokes and clicks:
// the name and tag entry as a user types them, the keys of each box, the chip row with many tags,
// the category menu, deletion with the host, and snapshots of the plate.

#include "browser/PresetMetaPlate.h"
#include "helpers/GuiHarness.h"
#include "kit/Fonts.h"
#include "kit/Palette.h"

#include <gtest/gtest.h>

namespace
{
using Plate = halvik::PresetMetaPlate;
using namespace brimel::test;

// Builds a StringArray from plain ASCII literals.
juce::StringArray list (std::initializer_list<const char*> items)
{
    juce::StringArray result;
    for (auto* item : items)
        result.add (item);
    return result;
}

void flushMessages()
{
    // The assertion ends only this helper on failure, but the test is still marked failed.
    ASSERT_TRUE (runPostedMessages());
}

/** Waits on `done` with a deadline generous enough for a loaded machine and sanitizer builds. */
bool waitFor (const std::function<bool()>& done)
{
    return pumpUntil (done, 20000);
}

/** A stand-in for the editor view: dark, with light shapes and text for the blur to soften. */
struct HostView : juce::Component
{
    HostView() { setSize (1000, 346); }

    void paint (juce::Graphics& g) override
    {
        // Fills with a gradient and draws light shapes and text over it, so a softened backdrop
        // shows in snapshots.
        g.setGradientFill ({halvik::palette::barTop, 0.0f, 0.0f, halvik::palette::stripBottom, 0.0f, 346.0f, false});
        g.fillAll();
        g.setColour (halvik::palette::silver);
        g.fillRoundedRectangle (40.0f, 60.0f, 920.0f, 240.0f, 12.0f);
        for (int i = 0; i < 4; ++i)
        {
            g.setColour (halvik::palette::window);
            g.fillEllipse (110.0f + (float) i * 220.0f, 110.0f, 120.0f, 120.0f);
            g.setColour (halvik::palette::amber);
            g.fillRect (165.0f + (float) i * 220.0f, 115.0f, 10.0f, 50.0f);
        }
        g.setColour (halvik::palette::text);
        g.setFont (halvik::font (halvik::condensedBold, 28.0f, 0.2f));
        g.drawText ("BRIMEL", 40, 10, 300, 40, juce::Justification::centredLeft);
    }
};

class PlateWindow : public ::testing::Test
{
protected:
    // Skips the suite without a display, then moves the real pointer to (1900, 1060), away from
    // where the window opens, before creating it.
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "no display";
        ASSERT_TRUE (xdotoolMove ({1900, 1060}));
        host = std::make_unique<HostView>();
        window = std::make_unique<DesktopWindow> (*host);
    }

    void TearDown() override
    {
        // Closes any menu first, then the window before the host it shows, then runs posted
        // messages so that pending deletions finish inside this test.
        juce::PopupMenu::dismissAllActiveMenus();
        window.reset();
        host.reset();
        flushMessages();
    }

    // Opens the plate at the 10/9 scale, records each save, and focuses the box real keys go to:
    // the name box in save-as mode, the description box otherwise.
    Plate& open (bool saveAs, Plate::Values values, Plate::Options options = {})
    {
        plate = Plate::show (
            *host, saveAs ? "Save preset" : "Edit preset", saveAs, std::move (values), std::move (options),
            [this] (const Plate::Values& v)
            {
                ++saves;
                saved = v;
            },
            10.0f / 9.0f);
        EXPECT_TRUE (focusForRealKeys (saveAs ? plate->getNameBox() : plate->getDescriptionBox()));
        return *plate;
    }

    // Sends real key strokes through xdotool and then runs the messages already posted; the text
    // may still arrive later, so callers wait for it.
    void type (const juce::String& text)
    {
        ASSERT_TRUE (xdotoolType (text));
        flushMessages();
    }

    void key (const juce::String& name)
    {
        ASSERT_TRUE (xdotoolKey (name));
        flushMessages();
    }

    // The point is in the plate's coordinates.
    void clickAt (juce::Point<float> inPlate)
    {
        window->click (*plate, inPlate);
        flushMessages();
    }

    void openTagInput()
    {
        // A click on the tags well opens the input and must give it keyboard focus.
        clickAt (plate->tagsWellBounds().getCentre());
        ASSERT_TRUE (plate->isTagInputOpen());
        ASSERT_TRUE (plate->getTagInput().hasKeyboardFocus (false));
    }

    bool waitUntilDeleted()
    {
        return waitFor ([this] { return plate == nullptr; });
    }

    juce::String inputText() { return plate->getTagInput().getText(); }

    std::unique_ptr<HostView> host;
    std::unique_ptr<DesktopWindow> window;
    juce::Component::SafePointer<Plate> plate;
    int saves = 0;
    Plate::Values saved;
};

TEST_F (PlateWindow, SaveAsNameAndTagsTypedForReal)
{
    // The options hold the categories and, as their third member, the known tags that feed the
    // hint.
    open (true, {"Init", "Vocals", {}, {}},
          {list ({"Vocals", "Bass"}), {}, list ({"warm", "vocal", "vintage", "vinyl"})});
    ASSERT_TRUE (plate->getNameBox().hasKeyboardFocus (false));

    type ("Lead Vox");
    // The starting name is selected, so what is typed replaces it.
    ASSERT_TRUE (waitFor ([this] { return plate->getNameBox().getText() == "Lead Vox"; }))
        << "the whole name is selected at first, so typing replaces it: " << plate->getNameBox().getText();

    openTagInput();
    // Each key's text reaches the plate a few messages late: a comma is typed only once the
    // text before it has arrived, as a person would type it.
    type ("#Warm");
    ASSERT_TRUE (waitFor ([this] { return inputText() == "#Warm"; }));
    type (",");
    // A comma commits the tag, lowered and without its hash.
    ASSERT_TRUE (waitFor ([this] { return plate->getTags() == list ({"warm"}); }));
    EXPECT_EQ (inputText(), "") << "a comma commits and empties the input";

    type ("vocal");
    ASSERT_TRUE (waitFor ([this] { return inputText() == "vocal"; }));
    // Return with text in the input commits it and keeps the plate open.
    key ("Return");
    ASSERT_TRUE (waitFor ([this] { return plate->getTags() == list ({"warm", "vocal"}); }));
    EXPECT_FALSE (plate->isClosed()) << "Return with text commits instead of saving";
    EXPECT_TRUE (plate->isTagInputOpen());
    EXPECT_TRUE (plate->getTagInput().hasKeyboardFocus (false));

    type ("WARM");
    ASSERT_TRUE (waitFor ([this] { return inputText() == "WARM"; }));
    type (",");
    // "WARM" lowers to "warm", which is chosen already, so the tag list stays the same.
    ASSERT_TRUE (waitFor ([this] { return inputText().isEmpty(); }));
    EXPECT_EQ (plate->getTags(), list ({"warm", "vocal"})) << "a chosen tag in other letter case adds nothing";

    type ("vi");
    // The first known tag starting with "vi" and not yet chosen is "vintage".
    ASSERT_TRUE (waitFor ([this] { return plate->tagSuggestion() == "vintage"; }));
    key ("Tab");
    ASSERT_TRUE (waitFor ([this] { return plate->getTags().contains ("vintage"); }));
    EXPECT_EQ (inputText(), "");

    type ("vi");
    ASSERT_TRUE (waitFor ([this] { return plate->tagSuggestion() == "vinyl"; }));
    const auto add = plate->chipLayout().add;
    // A click to the right of the add chip, on its bottom edge, accepts the hint.
    clickAt ({add.getRight() + 30.0f, add.getBottom()}); // the hint's line, its bottom edge included
    ASSERT_TRUE (waitFor ([this] { return plate->getTags().contains ("vinyl"); }));
    flushMessages();
    EXPECT_TRUE (plate->isTagInputOpen()) << "accepting the hint keeps the input open";
    EXPECT_TRUE (plate->getTagInput().hasKeyboardFocus (false));

    type ("v");
    ASSERT_TRUE (waitFor ([this] { return inputText() == "v"; }));
    // "vintage" and "vinyl" are both chosen, so no known tag completes "v".
    EXPECT_EQ (plate->tagSuggestion(), "") << "every completion of v is chosen already";
    key ("Tab");
    EXPECT_EQ (inputText(), "v") << "Tab without a hint does nothing";
    EXPECT_TRUE (plate->getTagInput().hasKeyboardFocus (false)) << "and does not move the focus";

    key ("Escape");
    ASSERT_TRUE (waitFor ([this] { return inputText().isEmpty(); }));
    EXPECT_FALSE (plate->isClosed()) << "the first Escape only clears the half-typed tag";

    type ("half typed");
    ASSERT_TRUE (waitFor ([this] { return inputText() == "half typed"; }));
    // Host coordinates: the plate may be gone by the second click.
    const auto save = host->getLocalPoint (plate, plate->saveButtonBounds().getCentre());
    // A press, a Return during the press, a release and another click could each save; exactly one
    // save must result, and it includes the uncommitted "half typed".
    window->mouseDown (*host, save);
    if (plate != nullptr)
        plate->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    window->mouseUp (*host, save);
    window->click (*host, save);
    EXPECT_TRUE (waitUntilDeleted());

    EXPECT_EQ (saves, 1);
    EXPECT_EQ (saved.name, "Lead Vox");
    EXPECT_EQ (saved.category, "Vocals");
    EXPECT_EQ (saved.tags, list ({"warm", "vocal", "vintage", "vinyl", "half typed"}));
}

TEST_F (PlateWindow, TextTypedPastACommaBeforeTheBoxReportsItStartsTheNextTag)
{
    open (true, {"Quick", {}, {}, {}});
    openTagInput();

    // Keys that reach the box before its first change message: a quick typist on a busy host.
    plate->getTagInput().insertTextAtCaret ("#Warm,ai");
    ASSERT_TRUE (waitFor ([this] { return plate->getTags() == list ({"warm"}); }));
    flushMessages();
    EXPECT_EQ (inputText(), "ai") << "what follows the comma stays in the input";

    type ("ry");
    ASSERT_TRUE (waitFor ([this] { return inputText() == "airy"; })) << inputText();
    key ("Return");
    ASSERT_TRUE (waitFor ([this] { return plate->getTags() == list ({"warm", "airy"}); }))
        << plate->getTags().joinIntoString (", ");
}

TEST_F (PlateWindow, TagInputTakesAtMost32CharactersAndEscapeClearsThenCloses)
{
    open (true, {"Keep", {}, {}, {}});
    openTagInput();

    // Types 40 characters, and the input keeps only the first 32.
    type (juce::String::repeatedString ("x", 40));
    ASSERT_TRUE (waitFor ([this] { return inputText().length() >= 32; }));
    flushMessages();
    EXPECT_EQ (inputText(), juce::String::repeatedString ("x", 32));

    // The first Escape clears the input, and the second closes the plate without saving.
    type ("   ");
    key ("Escape");
    ASSERT_TRUE (waitFor ([this] { return inputText().isEmpty(); }));
    EXPECT_FALSE (plate->isClosed());

    key ("Escape");
    EXPECT_TRUE (waitUntilDeleted());
    EXPECT_EQ (saves, 0);
}

TEST_F (PlateWindow, ReturnSavesAndEscapeClosesFromEveryBox)
{
    const struct
    {
        bool saveAs;
        bool inName;
        const char* key;
        bool saves;
        const char* name;
        const char* description;
    } cases[] = {
        {true, true, "Return", true, "zz", ""}, // typing replaces the selected name
        {true, false, "Return", true, "Keep", "zz"},
        {true, true, "Escape", false, "", ""},
        {true, false, "Escape", false, "", ""},
        {false, true, "Return", true, "Keep", ""}, // the name is fixed in edit mode
        {false, false, "Return", true, "Keep", "zz"},
        {false, false, "Escape", false, "", ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.saveAs ? "save-as, " : "edit, ") + (c.inName ? "name, " : "description, ") +
                      c.key);
        saves = 0;
        saved = {};
        open (c.saveAs, {"Keep", {}, {}, {}});
        // In edit mode the read-only name box takes no keys, so after the click the plate itself
        // is focused to get them.
        if (c.inName && !c.saveAs)
        {
            // The fixed name takes no keys: they reach the plate.
            clickAt (plate->getNameBox().getBounds().getCentre().toFloat());
            ASSERT_TRUE (focusForRealKeys (*plate));
        }
        else
        {
            ASSERT_TRUE (focusForRealKeys (c.inName ? plate->getNameBox() : plate->getDescriptionBox()));
        }

        type ("zz");
        auto& typedInto = c.inName ? plate->getNameBox() : plate->getDescriptionBox();
        // A read-only box gets no text, so there is nothing to wait for.
        if (!typedInto.isReadOnly())
        {
            ASSERT_TRUE (waitFor ([&typedInto] { return typedInto.getText().endsWith ("zz"); }));
        }
        EXPECT_EQ (plate->getNameBox().getText(), juce::String (c.saveAs && c.inName ? "zz" : "Keep"));
        key (c.key);
        // Return saves and Escape only closes, and either way the plate deletes itself.
        EXPECT_TRUE (waitUntilDeleted());
        ASSERT_EQ (saves, c.saves ? 1 : 0);
        if (c.saves)
        {
            EXPECT_EQ (saved.name, juce::String (c.name));
            EXPECT_EQ (saved.description, juce::String (c.description));
        }
    }
}

TEST_F (PlateWindow, ManyTagsShowAnOverflowChipAndARemovedChipLetsTheNextIn)
{
    // Twenty tags, "tag 10" to "tag 29", which is more than one row can show.
    juce::StringArray tags;
    for (int i = 10; i < 30; ++i)
        tags.add ("tag " + juce::String (i));
    open (false, {"Keep", {}, tags, {}});

    const auto before = plate->chipLayout();
    ASSERT_GT (before.shown, 0);
    ASSERT_LT (before.shown, tags.size());
    ASSERT_TRUE (before.hasOverflow);

    window->mouseMove (*plate, before.chips[1].getCentre());
    EXPECT_EQ (plate->getHover(), 11);
    window->mouseMove (*plate, before.add.getCentre());
    EXPECT_EQ (plate->getHover(), 3);

    // A click on the second chip removes "tag 11" and opens no input.
    clickAt (before.chips[1].getCentre());
    EXPECT_EQ (plate->getTags().size(), tags.size() - 1);
    EXPECT_FALSE (plate->getTags().contains ("tag 11"));
    EXPECT_EQ (plate->getHover(), 0);
    EXPECT_FALSE (plate->isTagInputOpen()) << "a click on a chip removes it and opens nothing";

    const auto after = plate->chipLayout();
    // The same number of chips shows, and the first tag hidden before now takes the last place.
    EXPECT_EQ (after.shown, before.shown) << "the first hidden tag moved in";
    EXPECT_EQ (plate->getTags()[after.shown - 1], tags[before.shown]);

    // Saves a snapshot of the host with the plate over it as a PNG.
    auto shot = snapshot (*host);
    savePng (shot, "meta-plate-edit-many-tags");

    plate->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (waitUntilDeleted());
    ASSERT_EQ (saves, 1);
    // Tags that stay hidden behind the overflow chip are saved too.
    EXPECT_EQ (saved.tags.size(), tags.size() - 1) << "hidden tags are saved as well";
}

TEST_F (PlateWindow, CategoryMenuPicksWithRealClicks)
{
    open (true, {"Keep", "Drums", {}, {}}, {list ({"Vocals", "Drums", "Bass"}), {}, {}});
    ASSERT_EQ (plate->getCategoryIndex(), 1);

    // A real click through xdotool on the category well opens the popup menu.
    ASSERT_TRUE (xdotoolClickOn (*plate, plate->categoryWellBounds().getCentre().toInt()));
    RealPopupMenu menu;
    ASSERT_TRUE (menu.isOpen());
    ASSERT_EQ (menu.rows().size(), 3);
    // The menu is a child of the plate, so it is drawn at the plate's scale.
    EXPECT_TRUE (plate->isParentOf (&menu.component())) << "drawn in the plate's scaled space";
    // Row 2 is "Bass".
    ASSERT_TRUE (menu.click (2));
    ASSERT_TRUE (waitFor ([this] { return plate->getCategoryIndex() == 2; }));

    plate->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (waitUntilDeleted());
    EXPECT_EQ (saved.category, "Bass");
}

TEST_F (PlateWindow, HostDeletedWhileTypingTakesThePlateWithItUnsaved)
{
    open (true, {"Keep", {}, {}, {}}, {{}, {}, list ({"warm"})});
    openTagInput();
    type ("wa");
    ASSERT_TRUE (waitFor ([this] { return plate->tagSuggestion() == "warm"; }));

    // The window goes before the host, as in TearDown; deleting the host then takes the plate with
    // it while its input is focused and a hint shows, without saving.
    window.reset();
    host.reset();
    EXPECT_EQ (plate, nullptr);
    flushMessages();
    EXPECT_EQ (saves, 0);
}

TEST_F (PlateWindow, SnapshotOfTheSaveAsPlateWithAHint)
{
    open (true, {"Lead Vox", "Vocals", list ({"warm", "vocal", "bright"}), "Upfront, smooth and close."},
          {list ({"Vocals", "Drums"}), {}, list ({"vintage"})});
    openTagInput();
    type ("vin");
    ASSERT_TRUE (waitFor ([this] { return plate->tagSuggestion() == "vintage"; }));
    // Hovers the save button so the snapshot shows its hover look.
    window->mouseMove (*plate, plate->saveButtonBounds().getCentre());

    const auto file = savePng (snapshot (*host), "meta-plate-save-as");
    EXPECT_TRUE (file.existsAsFile());
    // A second snapshot at twice the scale.
    savePng (snapshot (*host, 2.0f), "meta-plate-save-as-2x");
}
} // namespace
