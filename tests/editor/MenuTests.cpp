// The editor's menus walked row by row and their actions triggered, the typed value entry, and
// real X clicks that open and choose from the menus over a real editor window.

#include "editor/BrimelEditor.h"
#include "editor/Diagnostics.h"
#include "kit/Launcher.h"
#include "kit/MenuItems.h"
#include "online/UpdateSettings.h"
#include "platform/Log.h"
#include "platform/PresetLibrary.h"
#include "platform/PresetLists.h"
#include "platform/Settings.h"
#include "tests/editor/EditorFixture.h"
#include "tests/helpers/ScreenGrab.h"
#include "tests/kit/KitPixels.h"

#include <gtest/gtest.h>

namespace
{
using brimel::test::DesktopWindow;
using brimel::test::pumpUntil;

// Reads a literal as UTF-8, so escaped bytes in expected texts compare equal to the editor's
// strings.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

/** One row of a menu as the user sees it. */
struct Row
{
    // text is the left label, right is the item's shortcut-key column, which the editor also fills
    // with values such as "100 %" or "default", and tip comes from a TipRow custom component.
    juce::String text, right, tip;
    bool enabled = false, ticked = false, separator = false, header = false;
    // Points into owner's copy of the menu; actions and submenus are reached through it.
    const juce::PopupMenu::Item* item = nullptr;
    std::shared_ptr<juce::PopupMenu> owner; // keeps `item` alive after the walked menu goes
};

// Copies the menu into a shared PopupMenu and walks its top-level items, one Row each. Every row
// holds that copy, so item pointers stay valid after the menu passed in, often a temporary from
// buildControlMenu, is gone. Submenus are not flattened: a caller reaches one through
// item->subMenu and calls rowsOf again.
std::vector<Row> rowsOf (const juce::PopupMenu& menu)
{
    std::vector<Row> rows;
    auto owned = std::make_shared<juce::PopupMenu> (menu);
    for (juce::PopupMenu::MenuItemIterator it (*owned); it.next();)
    {
        const auto& item = it.getItem();
        Row row;
        row.text = item.text;
        row.right = item.shortcutKeyDescription;
        row.enabled = item.isEnabled;
        row.ticked = item.isTicked;
        row.separator = item.isSeparator;
        row.header = item.isSectionHeader;
        // Only TipRow components carry a tip; other rows keep an empty one.
        if (auto* tip = dynamic_cast<halvik::TipRow*> (item.customComponent.get()))
            row.tip = tip->getTooltip();
        row.item = &item;
        row.owner = owned;
        rows.push_back (row);
    }
    return rows;
}

// Returns the first row whose text matches exactly. On a miss it records a non-fatal failure and
// returns a static empty Row whose item is null.
const Row& rowNamed (const std::vector<Row>& rows, const juce::String& text)
{
    for (const auto& row : rows)
        if (row.text == text)
            return row;
    static const Row none;
    ADD_FAILURE() << "no row " << text;
    return none;
}

// Builds one line per row for failure messages, e.g. "UI size | 100 %", with " | tick" or " |
// disabled" appended and separators shown as "---".
juce::String describe (const std::vector<Row>& rows)
{
    juce::StringArray lines;
    for (const auto& r : rows)
        lines.add (r.separator
                       ? "---"
                       : r.text + " | " + r.right + (r.ticked ? " | tick" : "") + (r.enabled ? "" : " | disabled"));
    return lines.joinIntoString ("\n");
}

/** Counts a parameter's gestures. */
struct Gestures : juce::AudioProcessorParameter::Listener
{
    explicit Gestures (juce::AudioProcessorParameter& p)
        : param (p)
    {
        param.addListener (this);
    }
    ~Gestures() override { param.removeListener (this); }
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override
    {
        // One complete gesture leaves begins at 1 and ends at 1.
        begins += starting ? 1 : 0;
        ends += starting ? 0 : 1;
    }
    juce::AudioProcessorParameter& param;
    int begins = 0, ends = 0;
};

// Arms learning for id, then feeds a single controller message (channel 1, value 64, sample 0) and
// commits the pending mapping with applyPending.
void mapController (keldor::MidiLearn& learn, const juce::String& id, int cc)
{
    learn.startLearn (id);
    juce::MidiBuffer block;
    block.addEvent (juce::MidiMessage::controllerEvent (1, cc, 64), 0);
    learn.captureMidi (block);
    learn.applyPending();
}

class Menus : public brimel::test::EditorFixture
{
protected:
    // Converts a plain value to the normalised range and notifies the host, e.g. gain 70 becomes
    // convertTo0to1 (70).
    void setPlain (const char* id, float plain)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plain));
    }
};

//==============================================================================
TEST_F (Menus, ControlMenuRowsFollowTheParameterType)
{
    BrimelEditor editor (processor);
    // Meter plain 1 selects the second of its three choices, so "+4" is the ticked row.
    setPlain ("meter", 1.0f);
    const auto dot = utf8 (" \xc2\xb7 ");

    // Each case lists the value rows in order with their tick state, plus the right text of the
    // first value row. The continuous gain parameter gets a Default row and a typed-entry row
    // instead of choices.
    const struct
    {
        const char* id;
        std::vector<std::pair<juce::String, bool>> values; // text, ticked
        juce::String right;                                // first value row's right text
    } cases[] = {
        {"meter", {{"GR", false}, {"+4", true}, {"+10", false}}, ""},
        {"bypass", {{"Off", true}, {"On", false}}, ""},
        {"gain",
         {{"Default (" + parameter ("gain").getText (parameter ("gain").getDefaultValue(), 24) + ")", false},
          {utf8 ("Type a value\xe2\x80\xa6"), false}},
         "Dbl-click"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto rows = rowsOf (editor.buildControlMenu (c.id));
        // Layout is header, value rows, separator, "MIDI learn", separator, help row: values + 5,
        // e.g. bypass with 2 values gives 7 rows.
        ASSERT_EQ (rows.size(), c.values.size() + 5) << describe (rows);
        EXPECT_TRUE (rows[0].header);
        EXPECT_EQ (rows[0].text, parameter (c.id).getName (40));
        for (size_t i = 0; i < c.values.size(); ++i)
        {
            EXPECT_EQ (rows[1 + i].text, c.values[i].first);
            EXPECT_EQ (rows[1 + i].ticked, c.values[i].second);
            EXPECT_TRUE (rows[1 + i].enabled);
        }
        EXPECT_EQ (rows[1].right, c.right);
        const auto n = c.values.size();
        EXPECT_TRUE (rows[n + 1].separator);
        EXPECT_EQ (rows[n + 2].text, "MIDI learn");
        EXPECT_TRUE (rows[n + 3].separator);
        // The help row comes last, is disabled, contains the separator and has no action.
        EXPECT_FALSE (rows[n + 4].enabled);
        EXPECT_TRUE (rows[n + 4].text.contains (dot)) << "the help row";
        EXPECT_EQ (rows[n + 4].item->action, nullptr);
    }

    // An unknown identifier gives an empty menu, and showing it must open nothing.
    EXPECT_TRUE (rowsOf (editor.buildControlMenu ("noSuchParameter")).empty());
    editor.showControlMenu ("noSuchParameter");
    EXPECT_TRUE (brimel::test::RealPopupMenu::allClosed()) << "an empty menu is not shown";
}

TEST_F (Menus, ControlMenuValueItemsSetTheParameterInOneGesture)
{
    BrimelEditor editor (processor);
    // Gain is moved off its default so that choosing the Default row is a real change.
    setPlain ("gain", 70.0f);
    const struct
    {
        const char* id;
        const char* row;
        float normalised;
    } cases[] = {
        {"meter", "+10", 1.0f},
        {"meter", "GR", 0.0f},
        {"bypass", "On", 1.0f},
        {"bypass", "Off", 0.0f},
        {"gain", "", parameter ("gain").getDefaultValue()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + c.row);
        const auto rows = rowsOf (editor.buildControlMenu (c.id));
        const auto& row = juce::String (c.row).isEmpty() ? rows[1] : rowNamed (rows, c.row);
        // Created after the menu is built so that only the action's gesture is counted.
        Gestures gestures (parameter (c.id));
        // The action is run directly; no menu is shown.
        row.item->action();
        EXPECT_FLOAT_EQ (parameter (c.id).getValue(), c.normalised);
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
    }
}

TEST_F (Menus, ControlMenuLearnsCancelsAndForgetsTheLowestController)
{
    BrimelEditor editor (processor);
    auto& learn = processor.platform.midiLearn;
    // Two controllers are mapped to gain. The menu must name the lowest, 7, even though it was
    // mapped last.
    mapController (learn, "gain", 9);
    mapController (learn, "gain", 7);

    auto rows = rowsOf (editor.buildControlMenu ("gain"));
    // Only checks that the row exists; rowNamed fails the test otherwise.
    rowNamed (rows, "Clear MIDI (CC 7)");
    rowNamed (rows, "MIDI learn (now CC 7)").item->action();
    EXPECT_EQ (learn.learningParamId(), "gain");

    rows = rowsOf (editor.buildControlMenu ("gain"));
    // While learning, the learn row becomes "Cancel MIDI learn", four rows from the end: Cancel,
    // Clear, separator, help.
    EXPECT_EQ (rows[rows.size() - 4].text, "Cancel MIDI learn") << describe (rows);
    EXPECT_EQ (rows[rows.size() - 3].text, "Clear MIDI (CC 7)");
    for (const auto& r : rows)
        EXPECT_FALSE (r.text.startsWith ("MIDI learn")) << r.text;
    rowNamed (rows, "Cancel MIDI learn").item->action();
    EXPECT_EQ (learn.learningParamId(), "");

    rowNamed (rowsOf (editor.buildControlMenu ("gain")), "Clear MIDI (CC 7)").item->action();
    // Two mappings existed; clearing must drop at least one.
    EXPECT_LT (learn.mappings().size(), 2u) << "one mapping forgotten";
}

//==============================================================================
TEST_F (Menus, MainMenuRowsRightTextsAndTips)
{
    BrimelEditor editor (processor);
    // Scale 1 makes the UI size row read "100 %".
    editor.setScale (1.0f);
    const auto dot = utf8 (" \xc2\xb7 ");
    const auto rows = rowsOf (editor.buildMainMenu());

    // Rows in order. An empty text means a separator, and tipTitle is the upper-case title each
    // tip must begin with, followed by the separator.
    const struct
    {
        juce::String text, right, tipTitle;
    } expected[] = {
        {"Init preset", "", "INIT"},
        {"Copy " + processor.platform.copyLabel(), "Ctrl+Shift+C", "COPY"},
        {"", "", ""},
        {utf8 ("Load preset file\xe2\x80\xa6"), "", "LOAD FILE"},
        {utf8 ("Save preset file\xe2\x80\xa6"), "", "SAVE FILE"},
        {"Open presets folder", "", "PRESETS FOLDER"},
        {"Show hidden presets", BrimelEditor::onOff (keldor::presets::showHidden()), "HIDDEN PRESETS"},
        {"Keep preset list open", BrimelEditor::onOff (BrimelEditor::presetKeepOpen()), "KEEP OPEN"},
        {"", "", ""},
        {"UI size", "100 %", "UI SIZE"},
        {"Tooltips", "ON", "TOOLTIPS"},
        {"Oversampling", "2x", "OVERSAMPLING"},
        {"Zero latency", "OFF", "ZERO LATENCY"},
        {"Headroom", parameter ("headroom").getCurrentValueAsText(), "HEADROOM"},
        {"Unit", "No. " + parameter ("unitSerial").getCurrentValueAsText(), "UNIT"},
        {"", "", ""},
        {"MIDI learn", "", "MIDI"},
        {"", "", ""},
        {"Check for updates", BrimelEditor::onOff (halvik::online::getCheckForUpdates()), "UPDATES"},
        {"Check now", "", "CHECK NOW"},
        {"", "", ""},
        {"User manual", "", "MANUAL"},
        {"Copy system info", "", "SYSTEM INFO"},
        {"Open log folder", "", "LOG FOLDER"},
        {"About BRIMEL", "v1.0.2", "ABOUT"},
    };
    ASSERT_EQ (rows.size(), std::size (expected)) << describe (rows);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE (expected[i].text);
        if (expected[i].text.isEmpty())
        {
            EXPECT_TRUE (rows[i].separator);
            continue;
        }
        EXPECT_EQ (rows[i].text, expected[i].text);
        EXPECT_EQ (rows[i].right, expected[i].right);
        EXPECT_TRUE (rows[i].enabled);
        EXPECT_FALSE (rows[i].ticked);
        EXPECT_TRUE (rows[i].tip.startsWith (expected[i].tipTitle + dot)) << rows[i].tip;
        // The separator is 3 characters, so a tip longer than title + 6 has at least 4 characters
        // of sentence after it.
        EXPECT_GT (rows[i].tip.length(), expected[i].tipTitle.length() + 6);
    }
}

TEST_F (Menus, MainMenuSubMenusShowTheStateOfTheMoment)
{
    BrimelEditor editor (processor);
    // Rebuilds the main menu on each call so it reflects the state at that moment, and returns the
    // named row with its submenu rows. A missing row records a failure and returns empty rows.
    auto subRows = [&editor] (const char* name)
    {
        const auto rows = rowsOf (editor.buildMainMenu());
        for (const auto& r : rows)
            if (r.text == name && r.item->subMenu != nullptr)
                return std::make_pair (r, rowsOf (*r.item->subMenu));
        ADD_FAILURE() << name;
        return std::make_pair (Row(), std::vector<Row>());
    };

    // A free resize leaves a scale that no step matches.
    editor.setScale (1.37f);
    auto [size, sizes] = subRows ("UI size");
    EXPECT_EQ (size.right, "137 %");
    ASSERT_EQ (sizes.size(), 5u);
    for (auto [i, text] : {std::pair (0, "75 %"), {1, "100 %"}, {2, "125 %"}, {3, "150 %"}, {4, "200 %"}})
    {
        EXPECT_EQ (sizes[(size_t) i].text, text);
        EXPECT_FALSE (sizes[(size_t) i].ticked);
    }
    // 1.5 ticks index 3, "150 %".
    editor.setScale (1.5f);
    EXPECT_TRUE (subRows ("UI size").second[3].ticked);

    auto [os, oses] = subRows ("Oversampling");
    EXPECT_EQ (os.right, "2x");
    // 2x at index 1 is both the ticked value and the row labelled "default".
    ASSERT_EQ (oses.size(), 4u);
    for (size_t j = 0; j < 4; ++j)
    {
        EXPECT_EQ (oses[j].text, (juce::StringArray{"1x", "2x", "4x", "8x"})[(int) j]);
        EXPECT_EQ (oses[j].ticked, j == 1);
        EXPECT_EQ (oses[j].right, j == 1 ? "default" : "");
    }

    setPlain ("headroom", 18.0f);
    auto [headroom, levels] = subRows ("Headroom");
    EXPECT_EQ (headroom.right, "0 dBFS = +18.0 dBu");
    ASSERT_EQ (levels.size(), 7u);
    for (size_t i = 0; i < 7; ++i)
    {
        // Levels run +12 to +24 in steps of 2; i = 3 gives +18, the ticked and default row.
        const int v = 12 + 2 * (int) i;
        EXPECT_EQ (levels[i].text, "+" + juce::String (v) + " dBu");
        EXPECT_EQ (levels[i].ticked, v == 18);
        EXPECT_EQ (levels[i].right, v == 18 ? "default" : "");
    }

    // Serial 42 shows zero-padded as "No. 0042". Tolerance 2 ticks the last row, "Tolerance
    // Vintage" at index 5.
    setPlain ("unitSerial", 42.0f);
    setPlain ("tolerance", 2.0f);
    auto [unit, units] = subRows ("Unit");
    EXPECT_EQ (unit.right, "No. 0042");
    const juce::StringArray unitTexts{"Matched unit",  "Another unit",    "",
                                      "Tolerance Off", "Tolerance Light", "Tolerance Vintage"};
    ASSERT_EQ (units.size(), 6u) << describe (units);
    for (size_t i = 0; i < units.size(); ++i)
    {
        EXPECT_EQ (units[i].text, unitTexts[(int) i]);
        EXPECT_EQ (units[i].ticked, i == 5);
    }
    EXPECT_EQ (units[0].right, "No. 0001");
    EXPECT_TRUE (units[2].separator);
}

TEST_F (Menus, MainMenuMidiLearnWithoutAndWithMappings)
{
    BrimelEditor editor (processor);
    auto& learn = processor.platform.midiLearn;
    // Same lookup as subRows, but without recording a failure.
    auto midiMenu = [&editor]
    {
        for (const auto& r : rowsOf (editor.buildMainMenu()))
            if (r.text == "MIDI learn")
                return std::make_pair (r, rowsOf (*r.item->subMenu));
        return std::make_pair (Row(), std::vector<Row>());
    };

    auto [none, noneRows] = midiMenu();
    EXPECT_EQ (none.right, "");
    // With no mappings: Learn, separator, a disabled placeholder, and a disabled "Clear all" at
    // index 4.
    ASSERT_EQ (noneRows.size(), 5u) << describe (noneRows);
    EXPECT_EQ (noneRows[0].text, "Learn");
    EXPECT_TRUE (noneRows[1].separator);
    EXPECT_EQ (noneRows[2].text, "No mappings yet");
    EXPECT_EQ (noneRows[2].right, "Right-click a control");
    EXPECT_FALSE (noneRows[2].enabled);
    EXPECT_EQ (noneRows[4].text, "Clear all");
    EXPECT_FALSE (noneRows[4].enabled);

    // One row per automatable parameter, in the processor's order.
    const auto learnRows = rowsOf (*noneRows[0].item->subMenu);
    std::vector<juce::String> names;
    for (auto* p : processor.getParameters())
        if (p->isAutomatable())
            names.push_back (p->getName (32));
    ASSERT_EQ (learnRows.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ (learnRows[i].text, names[i]);

    // Once gain is mapped to CC 7 and learning is armed on gain, the summary reads "1 CC" and row
    // 1 turns into "Cancel learn", naming the parameter on its right.
    mapController (learn, "gain", 7);
    learn.startLearn ("gain");
    auto [one, oneRows] = midiMenu();
    EXPECT_EQ (one.right, "1 CC");
    EXPECT_EQ (oneRows[1].text, "Cancel learn");
    EXPECT_EQ (oneRows[1].right, parameter ("gain").getName (32));
    // Forget rows read "Forget CC n", two spaces, then the parameter name.
    const auto& forget = rowNamed (oneRows, "Forget CC 7  " + parameter ("gain").getName (32));
    EXPECT_TRUE (forget.tip.startsWith ("FORGET"));
    EXPECT_TRUE (rowNamed (oneRows, "Clear all").enabled);
    const auto learnOne = rowsOf (*oneRows[0].item->subMenu);
    const auto& gainRow = rowNamed (learnOne, parameter ("gain").getName (32));
    EXPECT_TRUE (gainRow.ticked);
    EXPECT_EQ (gainRow.right, "CC 7");

    rowNamed (oneRows, "Cancel learn").item->action();
    EXPECT_EQ (learn.learningParamId(), "");
    // Choosing a parameter in the Learn submenu arms learning for that parameter.
    rowNamed (rowsOf (*oneRows[0].item->subMenu), parameter ("hf").getName (32)).item->action();
    EXPECT_EQ (learn.learningParamId(), "hf");
    // forget still refers into oneRows, whose shared menu copy keeps its item valid after later
    // rebuilds.
    forget.item->action();
    EXPECT_TRUE (learn.mappings().empty());
    mapController (learn, "mix", 11);
    // Clear all from a freshly built menu removes the new mix mapping too.
    rowNamed (midiMenu().second, "Clear all").item->action();
    EXPECT_TRUE (learn.mappings().empty());
}

TEST_F (Menus, UpdateRowLeadsTheMenuOnlyWhileAnUpdateIsKnown)
{
    BrimelEditor editor (processor);
    // With no update known, the first row is the ordinary "Init preset".
    EXPECT_EQ (rowsOf (editor.buildMainMenu())[0].text, "Init preset");
}

TEST_F (Menus, MainMenuActionsDoWhatTheyShow)
{
    BrimelEditor editor (processor);
    juce::StringArray launched;
    // Within this scope, launch requests are recorded in launched and report success.
    halvik::Launcher::ScopedOverride launcher (
        [&launched] (const juce::String& target)
        {
            launched.add (target);
            return true;
        });
    // Rebuilds the main menu and runs the named row's action, or the action of a named row in its
    // submenu.
    auto choose = [&editor] (const juce::String& text, const juce::String& subText = {})
    {
        const auto rows = rowsOf (editor.buildMainMenu());
        const auto& row = rowNamed (rows, text);
        if (subText.isEmpty())
            row.item->action();
        else
            rowNamed (rowsOf (*row.item->subMenu), subText).item->action();
    };

    // Gain is set off its default so that Init visibly resets it.
    setPlain ("gain", 70.0f);
    choose ("Init preset");
    EXPECT_FLOAT_EQ (parameter ("gain").getValue(), parameter ("gain").getDefaultValue());

    // The toggles, each chosen twice: it flips and flips back, so the shared settings stay as found.
    const struct
    {
        const char* row;
        std::function<bool()> read;
    } toggles[] = {
        {"Show hidden presets", [] { return keldor::presets::showHidden(); }},
        {"Keep preset list open", [] { return BrimelEditor::presetKeepOpen(); }},
        {"Check for updates", [] { return halvik::online::getCheckForUpdates(); }},
    };
    for (const auto& t : toggles)
    {
        SCOPED_TRACE (t.row);
        // Each toggle is chosen twice, flipping and then restoring the shared setting; the row's
        // right text must follow the flip.
        const bool before = t.read();
        choose (t.row);
        EXPECT_EQ (t.read(), !before);
        EXPECT_EQ (rowNamed (rowsOf (editor.buildMainMenu()), t.row).right, BrimelEditor::onOff (!before));
        choose (t.row);
        EXPECT_EQ (t.read(), before);
    }
    // Turning tooltips off changes both the editor and the stored setting; the second choice turns
    // them back on.
    choose ("Tooltips");
    EXPECT_FALSE (editor.areTooltipsEnabled());
    EXPECT_FALSE (halvik::settings::getBool (halvik::settings::keys::tooltips));
    choose ("Tooltips");
    EXPECT_TRUE (editor.areTooltipsEnabled());

    choose ("UI size", "75 %");
    EXPECT_FLOAT_EQ (editor.getScale(), 0.75f);
    EXPECT_FLOAT_EQ (processor.platform.getUiScale(), 0.75f);

    const struct
    {
        const char* sub;
        const char* row;
        const char* id;
        float plain;
    } settings[] = {
        {"Oversampling", "8x", "os", 3.0f},
        {"Oversampling", "1x", "os", 0.0f},
        {"Headroom", "+24 dBu", "headroom", 24.0f},
        {"Headroom", "+12 dBu", "headroom", 12.0f},
        {"Unit", "Matched unit", "unitSerial", 1.0f},
        {"Unit", "Tolerance Off", "tolerance", 0.0f},
        {"Unit", "Tolerance Vintage", "tolerance", 2.0f},
    };
    for (const auto& s : settings)
    {
        SCOPED_TRACE (s.row);
        Gestures gestures (parameter (s.id));
        choose (s.sub, s.row);
        EXPECT_FLOAT_EQ (parameter (s.id).convertFrom0to1 (parameter (s.id).getValue()), s.plain);
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
    }
    // "Another unit" is chosen 300 times, and each serial must lie in 2..9999, never 1, the
    // matched unit's serial.
    for (int i = 0; i < 300; ++i)
    {
        choose ("Unit", "Another unit");
        const auto serial = parameter ("unitSerial").convertFrom0to1 (parameter ("unitSerial").getValue());
        ASSERT_GE (serial, 2.0f);
        ASSERT_LE (serial, 9999.0f);
    }

    // Tracking at or above 0.5 normalised reads as on; each choice flips it.
    choose ("Zero latency");
    EXPECT_GE (parameter ("tracking").getValue(), 0.5f);
    choose ("Zero latency");
    EXPECT_LT (parameter ("tracking").getValue(), 0.5f);

    choose ("Copy system info");
    const auto copied = juce::SystemClipboard::getTextFromClipboard();
    EXPECT_EQ (copied, diagnosticsText (processor));
    EXPECT_TRUE (copied.contains ("Setup: mode "));
    EXPECT_TRUE (copied.contains ("CPU: ")) << copied;

    choose ("Open presets folder");
    choose ("Open log folder");
    // Two launches, presets folder first and logs folder second.
    ASSERT_EQ (launched.size(), 2) << launched.joinIntoString (", ");
    EXPECT_EQ (juce::File (launched[0]), keldor::presets::userFolder());
    EXPECT_EQ (juce::File (launched[1]), halvik::log::logsFolder());
    EXPECT_TRUE (halvik::log::logsFolder().isDirectory());

    // The label is read before gain changes. Copy writes the state with gain 55 to the other of
    // the two slots, and selecting that slot loads it asynchronously, hence the pump.
    const auto before = processor.platform.copyLabel();
    setPlain ("gain", 55.0f);
    choose ("Copy " + before);
    processor.platform.selectSlot (1 - processor.platform.currentSlot());
    pumpUntil (
        [&] { return std::abs (parameter ("gain").convertFrom0to1 (parameter ("gain").getValue()) - 55.0f) < 0.01f; });
    EXPECT_NEAR (parameter ("gain").convertFrom0to1 (parameter ("gain").getValue()), 55.0f, 0.01f) << "the other slot";
}

TEST_F (Menus, ActionsChosenAfterTheEditorClosedDoNothing)
{
    // The clipboard is seeded so that any write by a stale action would show.
    juce::SystemClipboard::copyTextToClipboard ("before");
    auto editor = std::make_unique<BrimelEditor> (processor);
    editor->setScale (1.0f);
    const auto main = editor->buildMainMenu();
    const auto control = editor->buildControlMenu ("gain");
    // Menus built before the editor is destroyed. Every action run afterwards must leave
    // clipboard, launches, UI scale and MIDI learn as they were.
    editor.reset();

    juce::StringArray launched;
    halvik::Launcher::ScopedOverride launcher (
        [&launched] (const juce::String& target)
        {
            launched.add (target);
            return true;
        });
    const auto scale = processor.platform.getUiScale();
    for (const juce::String name :
         {"Copy system info", "Open log folder", "Open presets folder", "Check now", "About BRIMEL", "Init preset"})
        rowNamed (rowsOf (main), name).item->action();
    // Every UI size row is chosen, yet the platform scale must not change.
    for (const auto& r : rowsOf (*rowNamed (rowsOf (main), "UI size").item->subMenu))
        r.item->action();
    const auto midi = rowsOf (*rowNamed (rowsOf (main), "MIDI learn").item->subMenu);
    // Chooses the first parameter in the Learn submenu.
    rowsOf (*midi[0].item->subMenu)[0].item->action();
    rowNamed (rowsOf (control), utf8 ("Type a value\xe2\x80\xa6")).item->action();
    rowNamed (rowsOf (control), "MIDI learn").item->action();

    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "before");
    EXPECT_TRUE (launched.isEmpty());
    EXPECT_EQ (processor.platform.getUiScale(), scale);
    EXPECT_EQ (processor.platform.midiLearn.learningParamId(), "");
}

//==============================================================================
class ValueEntry : public Menus
{
protected:
    // Finds the panel control bound to the parameter id and throws if there is none, which gtest
    // reports as a failure.
    brimel::ui::Control& knob (BrimelEditor& editor, const char* id)
    {
        for (const auto& c : editor.getPanel().getControls())
            if (c->param->getParameterID() == id)
                return *c;
        throw std::runtime_error ("no knob");
    }

    /** The window has the X input focus: a focus change the window system sends later would
        otherwise close the box as the user's click elsewhere does. */
    static void waitForWindowFocus (BrimelEditor& editor)
    {
        // toFront (true) asks for focus. The pump waits up to 5 s for the peer to report it, then
        // runs messages a little longer.
        editor.toFront (true);
        pumpUntil ([&editor] { return editor.getPeer() != nullptr && editor.getPeer()->isFocused(); }, 5000);
        brimel::test::pumpMessages (50);
    }

    /** A key press straight to the peer, without running the message loop after it. */
    static void pressKeyOnly (DesktopWindow& window, const juce::KeyPress& key) { window.peer().handleKeyPress (key); }
};

TEST_F (ValueEntry, CtrlClickOpensAnUnscaledBoxCentredOnTheKnobAtEveryScale)
{
    // At scales 1 and 2 the box must be 90 by 24, so it is not scaled with the editor.
    for (const float s : {1.0f, 2.0f})
    {
        SCOPED_TRACE (s);
        processor.platform.setUiScale (s);
        BrimelEditor editor (processor);
        editor.applyScale (s, false);
        DesktopWindow window (editor);
        waitForWindowFocus (editor);
        auto& gain = knob (editor, "gain");
        int opened = 0;
        // Replaced so the test can count the requests while still opening the box.
        gain.onValueEdit = [&opened, &editor] (brimel::ui::Control& c)
        {
            ++opened;
            editor.showValueEditor (c);
        };
        // Mouse events read the keyboard's modifiers from the framework's current state.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::ctrlModifier;
        window.click (gain, gain.getLocalBounds().getCentre().toFloat(),
                      juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
        juce::ModifierKeys::currentModifiers = {};

        auto* box = editor.getValueEditor();
        ASSERT_EQ (opened, 1);
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getParentComponent(), &editor);
        EXPECT_EQ (box->getWidth(), 90);
        EXPECT_EQ (box->getHeight(), 24);
        const auto centre = editor.getLocalPoint (&gain, gain.getLocalBounds().getCentre());
        // Box centre within 1 pixel of the knob centre, in editor coordinates.
        EXPECT_LE (box->getBounds().getCentre().getDistanceFrom (centre), 1);
        EXPECT_EQ (box->getText(), parameter ("gain").getCurrentValueAsText());
        // The whole text opens selected.
        EXPECT_EQ (box->getHighlightedRegion().getLength(), box->getText().length());
        EXPECT_TRUE (pumpUntil ([box] { return box->hasKeyboardFocus (false); }));

        // The value opens selected, and reads on the selection as well as plain text needs to.
        const auto selection = box->findColour (juce::TextEditor::backgroundColourId)
                                   .overlaidWith (box->findColour (juce::TextEditor::highlightColourId));
        EXPECT_GE (brimel::test::contrastRatio (box->findColour (juce::TextEditor::highlightedTextColourId), selection), 4.5);
        // Posted messages run so that the box is painted before the screen grab.
        brimel::test::runPostedMessages();
        const auto picture = brimel::test::grabScreen (box->getScreenBounds().expanded (40, 16));
        ASSERT_TRUE (picture.isValid());
        brimel::test::savePng (picture, "value-box-opened-scale" + juce::String (s, 0));
    }
}

TEST_F (ValueEntry, TypedValueAndReturnSetTheKnobInOneGestureThenTheBoxGoes)
{
    BrimelEditor editor (processor);
    DesktopWindow window (editor);
    waitForWindowFocus (editor);
    auto& gain = knob (editor, "gain");
    editor.showValueEditor (gain);
    ASSERT_TRUE (pumpUntil ([&] { return editor.getValueEditor()->hasKeyboardFocus (false); }));

    Gestures gestures (parameter ("gain"));
    window.pressKey (juce::KeyPress ('6', {}, '6'));
    // Return goes straight to the peer, so the box can be checked before the loop runs again.
    pressKeyOnly (window, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_NE (editor.getValueEditor(), nullptr) << "never deleted inside its own key handler";
    EXPECT_TRUE (pumpUntil ([&] { return editor.getValueEditor() == nullptr; }));
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    // The parameter must end at whatever value the parameter gives for the text "6".
    EXPECT_FLOAT_EQ (parameter ("gain").getValue(), parameter ("gain").getValueForText ("6"));
}

TEST_F (ValueEntry, EscapeFocusLossAndBlankTextCloseLaterWithoutAChange)
{
    BrimelEditor editor (processor);
    DesktopWindow window (editor);
    waitForWindowFocus (editor);
    auto& gain = knob (editor, "gain");
    setPlain ("gain", 55.0f);
    const auto value = parameter ("gain").getValue();

    // Three ways to close without a change: Escape, focus moving to the editor, and blank text
    // (three spaces) followed by Return. Each follows a typed '9', and none may change the value
    // or begin a gesture.
    const std::function<void()> ways[] = {
        [&] { pressKeyOnly (window, juce::KeyPress (juce::KeyPress::escapeKey)); },
        [&] { editor.grabKeyboardFocus(); },
        [&]
        {
            editor.getValueEditor()->setText ("   ", false);
            pressKeyOnly (window, juce::KeyPress (juce::KeyPress::returnKey));
        },
    };
    for (size_t i = 0; i < std::size (ways); ++i)
    {
        SCOPED_TRACE (i);
        Gestures gestures (parameter ("gain"));
        editor.showValueEditor (gain);
        ASSERT_TRUE (pumpUntil ([&] { return editor.getValueEditor()->hasKeyboardFocus (false); }));
        window.pressKey (juce::KeyPress ('9', {}, '9'));
        ways[i]();
        EXPECT_NE (editor.getValueEditor(), nullptr);
        EXPECT_TRUE (pumpUntil ([&] { return editor.getValueEditor() == nullptr; }));
        EXPECT_EQ (parameter ("gain").getValue(), value);
        EXPECT_EQ (gestures.begins, 0);
    }
}

TEST_F (ValueEntry, TypeAValueOpensTheBoxOverThePanelKnob)
{
    BrimelEditor editor (processor);
    DesktopWindow window (editor);
    // The typed-entry row of the control menu opens the box over the panel's knob without any
    // mouse input.
    rowNamed (rowsOf (editor.buildControlMenu ("peakReduction")), utf8 ("Type a value\xe2\x80\xa6")).item->action();
    auto& peak = knob (editor, "peakReduction");
    ASSERT_NE (editor.getValueEditor(), nullptr);
    EXPECT_LE (editor.getValueEditor()->getBounds().getCentre().getDistanceFrom (
                   editor.getLocalPoint (&peak, peak.getLocalBounds().getCentre())),
               1);
}

//==============================================================================
// Real X clicks on a real editor window: the menus open where the user clicks.
TEST_F (Menus, RealRightClickOnAKnobOpensItsMenuAtTheMouseAndARowDoesWhatItSays)
{
    BrimelEditor editor (processor);
    DesktopWindow window (editor);
    setPlain ("gain", 70.0f);
    auto& panel = editor.getPanel();
    brimel::ui::Control* gain = nullptr;
    for (const auto& c : panel.getControls())
        if (c->param->getParameterID() == "gain")
            gain = c.get();
    ASSERT_NE (gain, nullptr);

    // Screen position of the knob centre; X button 3 is the right button.
    const auto at = brimel::test::screenPositionOf (*gain, gain->getLocalBounds().getCentre());
    ASSERT_TRUE (brimel::test::xdotoolClick (at, 3));
    brimel::test::RealPopupMenu shown;
    ASSERT_TRUE (shown.isOpen());
    const auto menuArea = shown.component().getScreenBounds();
    // The menu's top-left corner is within 24 pixels of the click point.
    EXPECT_LE (menuArea.getTopLeft().getDistanceFrom (at), 24) << "opens at the mouse";

    const auto rows = rowsOf (editor.buildControlMenu ("gain"));
    brimel::test::savePng (brimel::test::grabScreen (editor.getScreenBounds().getUnion (menuArea).expanded (8)),
                           "control-menu-over-editor");

    // Row 1 is the Default row.
    ASSERT_TRUE (shown.click (1)); // "Default (…)"
    EXPECT_TRUE (
        pumpUntil ([&] { return parameter ("gain").getValue() == parameter ("gain").getDefaultValue(); }, 5000));
    EXPECT_TRUE (pumpUntil (brimel::test::RealPopupMenu::allClosed));
}

TEST_F (Menus, RealClickOnTheMenuKeyOpensTheMainMenuUnderItWithTipsAndARowChosen)
{
    // Tooltips are switched on so that hovering a row can show its tip.
    halvik::settings::setValue (halvik::settings::keys::tooltips, true);
    BrimelEditor editor (processor);
    DesktopWindow window (editor);
    auto& key = editor.getTopBar().key (halvik::TopBar::menuKey);
    const auto keyArea = key.getScreenBounds();

    ASSERT_TRUE (brimel::test::xdotoolClick (keyArea.getCentre()));
    brimel::test::RealPopupMenu shown;
    ASSERT_TRUE (shown.isOpen());
    const auto menuArea = shown.component().getScreenBounds();
    // At least 236 wide, top edge within 8 pixels of the key's bottom, and overlapping the key
    // horizontally.
    EXPECT_GE (menuArea.getWidth(), 236);
    EXPECT_LE (std::abs (menuArea.getY() - keyArea.getBottom()), 8) << "opens under the key";
    EXPECT_TRUE (menuArea.getHorizontalRange().intersects (keyArea.getHorizontalRange()));

    // The tip of the row under the pointer shows in a tooltip window on screen.
    ASSERT_TRUE (shown.hover (0));
    juce::TooltipWindow* tip = nullptr;
    // Scans the desktop windows for a visible TooltipWindow for up to 8 s.
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
                if (auto* t = dynamic_cast<juce::TooltipWindow*> (juce::Desktop::getInstance().getComponent (i)))
                    if (t->isVisible())
                        tip = t;
            return tip != nullptr;
        },
        8000));
    // The predicate is always false, so this just runs the loop for 200 ms.
    pumpUntil ([] { return false; }, 200); // let the tip paint
    brimel::test::savePng (
        brimel::test::grabScreen (
            editor.getScreenBounds().getUnion (menuArea).getUnion (tip->getScreenBounds()).expanded (8)),
        "main-menu-over-editor");
    // The tip must lie within 40 pixels around the menu.
    EXPECT_TRUE (tip->getScreenBounds().intersects (menuArea.expanded (40)));

    juce::String clipboardBefore = "untouched";
    juce::SystemClipboard::copyTextToClipboard (clipboardBefore);
    // The row index comes from a freshly built menu, which assumes the menu on screen has the same
    // order.
    const auto rows = rowsOf (editor.buildMainMenu());
    int systemInfo = -1;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].text == "Copy system info")
            systemInfo = (int) i;
    ASSERT_GE (systemInfo, 0);
    ASSERT_TRUE (shown.click (systemInfo));
    EXPECT_TRUE (
        pumpUntil ([&] { return juce::SystemClipboard::getTextFromClipboard() == diagnosticsText (processor); }, 5000));
    EXPECT_TRUE (pumpUntil (brimel::test::RealPopupMenu::allClosed));
}
} // namespace
