// What opens after a menu takes the keys, in the hosted editor with real X input: a table of what
// came before (nothing, a control menu closed with Escape, the main menu closed with Escape, a UI
// size chosen from the main menu) by what opens then (the browser, the SAVE AS plate, the about
// card, "Save preset file..." and "Rename..."), each cell driven by the keys a user presses there;
// and the clicks that choose where keys go (the plate's DESCRIPTION, the browser's search box, a click
// away from an open value box) and Escape in the file dialog. One row runs in the CLAP module too.
// A second table leaves a menu, a file dialog or a question every way a user does (an item picked
// with the mouse, Escape, Cancel) right after a change, and types Ctrl+Z and Space at once: the
// change is undone and the host gets Space once, in both modules. A click that closes a dialog or
// a question is answered late by a stand-in for the window manager, as on a busy desktop.
// The tables run without a window manager and again under one (tools/with-wm.sh), as on a desktop.

#include "ClapHost.h"
#include "ClapInstance.h"
#include "HostTestHome.h"
#include "HostedEditor.h"
#include "helpers/LateActivation.h"
#include "helpers/NativeHostWindow.h"
#include "helpers/ScreenGrab.h"

#include <gtest/gtest.h>

#include <iostream>
#include <algorithm>
#include <map>
#include <vector>

namespace
{
using namespace brimel::test;

// Design positions in the closed editor: the top bar's name box, a point beside it, the save-as and
// menu keys, and the gain knob.
const juce::Point<float> nameBox{280.0f, 19.0f}, besideName{100.0f, 20.0f};
const juce::Point<float> saveAsKey{555.0f, 19.5f}, menuKey{973.7f, 19.5f};
const juce::Point<float> gainKnob{318.0f, 192.0f};
// The name box lies under the about card and under the details plate: light while either shows.
const juce::Point<float> underCard{300.0f, 20.0f};
// Outside the browser's card and the about card on the overlay: a click there closes either.
const juce::Point<float> outsideCards{8.0f, 170.0f};
// The plate's name box, at 10/9 of the design scale with the plate at (210, 8) of its own pixels.
const juce::Point<float> plateNameBox{(210.0f + 159.0f) * 10.0f / 9.0f, (8.0f + 96.0f) * 10.0f / 9.0f};
// The browser's User category and its first row, on its card as the closed editor scales it.
const juce::Point<float> userCategory{60.0f, 283.0f}, firstRow{300.0f, 101.0f}, secondRow{300.0f, 124.0f};
const juce::Rectangle<float> rowsArea{175.0f, 112.0f, 600.0f, 170.0f};
// Inside the row menu, which opens right of and below the pointer: its dark glass covers the list.
const juce::Point<float> inRowMenu{420.0f, 230.0f};
// The plate's DESCRIPTION box, below its name box, on the same 10/9 scale.
const juce::Point<float> plateDescriptionBox{(210.0f + 240.0f) * 10.0f / 9.0f, (8.0f + 212.0f) * 10.0f / 9.0f};
// The browser's search box, at its left end, on its card as the closed editor scales it.
const juce::Point<float> searchBox{96.0f, 51.0f};
// A blank part of the panel, away from every control.
const juce::Point<float> blankPanel{500.0f, 300.0f};
/** The value box's well: the kit's widget colour, which no knob or panel part shows. */
const juce::Colour boxWell (0xff222d48);

/** The middle of the main menu's UI size row, in design pixels below the menu's top. */
constexpr float uiSizeRowY = 10.0f + 7.0f * 21.0f + 2.0f * 9.0f + 10.5f;

/** A generous ceiling for anything that must happen; it only catches a hang. */
constexpr int deadlineMs = 20000;
/** How long a key is given to take effect before the cell counts it as lost. */
constexpr int keyEffectMs = 8000;

enum class Before
{
    nothing,
    controlMenu,
    mainMenu,
    uiSize
};

enum class Opens
{
    browserEscape,
    browserKeys,
    saveAs,
    about,
    saveFile,
    rename,
    saveFileEscape,
    saveAsDescription,
    browserSearchClick,
    valueBoxClickAway
};

const char* nameOf (Before b)
{
    switch (b)
    {
        case Before::nothing: return "nothing";
        case Before::controlMenu: return "control menu, Escape";
        case Before::mainMenu: return "main menu, Escape";
        case Before::uiSize: return "UI size from main menu";
    }
    return "";
}

const char* nameOf (Opens o)
{
    switch (o)
    {
        case Opens::browserEscape: return "browser: Escape";
        case Opens::browserKeys: return "browser: type, Down Down Return";
        case Opens::saveAs: return "SAVE AS: name, Return";
        case Opens::about: return "about card: Escape";
        case Opens::saveFile: return "Save preset file: name, Return";
        case Opens::rename: return "Rename: name, Return";
        case Opens::saveFileEscape: return "Save preset file: Escape";
        case Opens::saveAsDescription: return "SAVE AS: click DESCRIPTION, type, Return";
        case Opens::browserSearchClick: return "browser: click search, Ctrl+A, Home, type";
        case Opens::valueBoxClickAway: return "value box: type, click away, type, Return";
    }
    return "";
}

constexpr Opens everyCell[] = {Opens::browserEscape,  Opens::browserKeys,       Opens::saveAs,
                               Opens::about,          Opens::saveFile,          Opens::rename,
                               Opens::saveFileEscape, Opens::saveAsDescription, Opens::browserSearchClick,
                               Opens::valueBoxClickAway};

/** Told apart the screenshots of the run under a window manager. */
juce::String shotSuffix()
{
    return juce::SystemStats::getEnvironmentVariable ("BRIMEL_SHOT_SUFFIX", {});
}

/** A hosted editor of either module, as the cells drive it: X input, the screen, the state. */
class Driver
{
public:
    virtual ~Driver() = default;

    virtual const char* moduleName() const = 0;

    /** Runs the host's loop, which also runs the plug-in's, for a while. */
    virtual void pump (int ms) = 0;
    /** Runs xdotool while the host's loop keeps running. */
    virtual bool xdotool (const juce::StringArray& args) = 0;
    /** The editor's area on the screen. */
    virtual juce::Rectangle<int> editorArea() const = 0;
    /** The instance's saved state. */
    virtual std::unique_ptr<juce::XmlElement> savedState() = 0;

    /** An attribute of the instance's saved state: the preset's name, the UI size. */
    juce::String stateAttribute (const char* name)
    {
        const auto state = savedState();
        return state != nullptr ? state->getStringAttribute (name) : juce::String();
    }

    /** A parameter's value in the instance's saved state, as text. */
    juce::String parameterValue (const char* id)
    {
        const auto state = savedState();
        auto* param = state != nullptr ? state->getChildByAttribute ("id", id) : nullptr;
        return param != nullptr ? param->getStringAttribute ("value") : juce::String();
    }

    juce::String presetName() { return stateAttribute ("presetName"); }

    bool waitFor (const std::function<bool()>& done, int timeoutMs = deadlineMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (!done())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return done();
            pump (20);
        }
        return true;
    }

    float scale() const { return (float) editorArea().getWidth() / 1000.0f; }

    juce::Point<int> screenPoint (juce::Point<float> design) const
    {
        return editorArea().getPosition() + (design * scale()).roundToInt();
    }

    bool click (juce::Point<float> design, int button = 1)
    {
        const auto p = screenPoint (design);
        juce::StringArray args;
        // "mousemove --sync" waits for the pointer to move, so never to where it already is.
        if (juce::Desktop::getInstance().getMousePosition() != p)
            args.addArray ({"mousemove", "--sync", juce::String (p.x), juce::String (p.y)});
        args.addArray ({"click", juce::String (button)});
        return xdotool (args);
    }

    bool key (const juce::String& keys) { return xdotool ({"key", keys}); }
    bool type (const juce::String& text) { return xdotool ({"type", "--delay", "40", "--", text}); }

    /** Points at the first row of a menu that a click at `clickedAt` opened, and waits until the
        menu lights it: keys pressed before the menu first looks at the pointer lose their row (see
        HostWindow::pointAtFirstMenuRow). */
    bool pointAtFirstMenuRow (juce::Point<float> clickedAt)
    {
        const auto row = screenPoint (clickedAt + firstMenuRowFromClick);
        const auto unlit = grabScreen (acrossMenuRow (row));
        return xdotool ({"mousemove", "--sync", juce::String (row.x), juce::String (row.y)}) &&
               waitFor ([&] { return !samePixels (grabScreen (acrossMenuRow (row)), unlit); });
    }

    juce::Colour colourAt (juce::Point<float> design)
    {
        const auto p = (design * scale()).roundToInt();
        return grabScreen (editorArea()).getPixelAt (p.x, p.y);
    }

    bool lightAt (juce::Point<float> design)
    {
        const auto p = (design * scale()).roundToInt();
        return grabScreen (editorArea()).getPixelAt (p.x, p.y).getBrightness() > 0.6f;
    }

    /** Whether the browser's rows look different from how they look in `before`, a grab of the
        editor: the list has changed. */
    bool rowsDifferFrom (const juce::Image& before)
    {
        const auto now = grabScreen (editorArea());
        const auto rows = (rowsArea * scale()).toNearestInt();
        for (int y = rows.getY(); y < rows.getBottom(); y += 2)
            for (int x = rows.getX(); x < rows.getRight(); x += 2)
                if (now.getPixelAt (x, y) != before.getPixelAt (x, y))
                    return true;
        return false;
    }

    bool waitForLight (juce::Point<float> design, bool light, int timeoutMs = deadlineMs)
    {
        return waitFor ([&] { return lightAt (design) == light; }, timeoutMs);
    }

    /** The browser's wide card covers the top bar beside the name box; the about card does not. */
    bool browserShows() { return lightAt (besideName); }
    /** The about card and the details plate cover the name box. */
    bool cardShows() { return lightAt (underCard); }

    bool waitForMenu (bool shown)
    {
        return waitFor ([shown] { return xWindowShows ("menu") == shown; });
    }

    bool waitForXWindow (const juce::String& title, bool shown, int timeoutMs = deadlineMs)
    {
        return waitFor ([&] { return xWindowShows (title) == shown; }, timeoutMs);
    }

    /** Waits until the window of this title has the keys. A window manager gives a new window the
        keys once it has handled its mapping, which a busy machine puts off past the moment the
        window shows: what is typed before would go to the window that had them. */
    bool waitForKeysIn (const juce::String& title)
    {
        return waitForWindowManager() && waitFor ([&] { return xFocusIsOn (title); }, deadlineMs);
    }

    /** The host's own top-level window, which the plug-in's window lies in. */
    virtual unsigned long hostWindow() const = 0;

    /** Waits until the plug-in's window, inside the host's, has the keys: what is typed before
        would go to whichever window had them. */
    bool waitForKeysInPlugin()
    {
        return waitFor ([&] { return xFocusInside (hostWindow()) != 0; }, deadlineMs);
    }

    /** The visible menu windows on the screen, the main menu first (its sub-menu opens to its right). */
    std::vector<juce::Rectangle<int>> menuWindows()
    {
        std::vector<juce::Rectangle<int>> found;
        juce::String ids;
        runXdotool ({"search", "--onlyvisible", "--name", "^menu$"}, &ids);
        for (const auto& id : juce::StringArray::fromLines (ids.trim()))
        {
            juce::String geometry;
            if (id.isEmpty() || !runXdotool ({"getwindowgeometry", "--shell", id}, &geometry))
                continue;
            juce::StringPairArray shell;
            for (const auto& line : juce::StringArray::fromLines (geometry))
                shell.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));
            found.emplace_back (shell["X"].getIntValue(), shell["Y"].getIntValue(), shell["WIDTH"].getIntValue(),
                                shell["HEIGHT"].getIntValue());
        }
        std::sort (found.begin(), found.end(), [] (auto& a, auto& b) { return a.getX() < b.getX(); });
        return found;
    }

    /** Moves the pointer over a row of the menu at nesting `level`, `rowY` design pixels below the
        menu's top (above its bottom when negative), once that menu shows; then, with `click`, clicks
        it once the menu takes clicks: a menu ignores a click that ends within 250 ms of its opening,
        so the click waits until the menu has been seen for longer than that. */
    bool pointAtMenuRow (size_t level, float rowY, bool click)
    {
        std::vector<juce::Rectangle<int>> menus;
        if (!waitFor ([&] { return (menus = menuWindows()).size() > level; }))
            return false;
        const auto seen = juce::Time::getMillisecondCounter();
        const auto area = menus[level];
        const auto y = rowY >= 0.0f ? area.getY() + juce::roundToInt (rowY * scale())
                                    : area.getBottom() + juce::roundToInt (rowY * scale());
        const juce::Point<int> row (area.getCentreX(), y);
        const auto rowArea = juce::Rectangle<int> (area.getX() + 2, y - 4, area.getWidth() - 4, 8);
        const auto unlit = grabScreen (rowArea);
        const bool moves = juce::Desktop::getInstance().getMousePosition() != row;
        if (moves && !xdotool ({"mousemove", "--sync", juce::String (row.x), juce::String (row.y)}))
            return false;
        if (!click)
            return true;
        // The menu follows the pointer on a timer of its own: a click before it has lit the row
        // under the pointer closes it with nothing chosen, which a busy machine makes likely.
        if (moves)
            waitFor ([&] { return !samePixels (grabScreen (rowArea), unlit); });
        waitFor ([seen] { return juce::Time::getMillisecondCounter() > seen + 400; });
        return xdotool ({"click", "1"});
    }

    /** Waits until the editor's own picture is on the screen: the lit panel under the dark bar. */
    bool waitForPaint()
    {
        return waitFor (
            [&]
            {
                const auto picture = grabScreen (editorArea());
                const auto p = (juce::Point<float> (500.0f, 300.0f) * scale()).roundToInt();
                return picture.getPixelAt (p.x, p.y).getBrightness() > 0.3f && !browserShows();
            });
    }

    /** A click right after another one at the same place would make a double-click of the two. */
    void waitPastDoubleClickTime()
    {
        const auto due =
            juce::Time::getMillisecondCounter() + (juce::uint32) juce::MouseEvent::getDoubleClickTimeout() + 50u;
        waitFor ([due] { return juce::Time::getMillisecondCounter() >= due; });
    }
};

/** BRIMEL.vst3's editor in a host window of JUCE's VST3 hosting. */
class Vst3Driver : public Driver
{
public:
    explicit Vst3Driver (juce::AudioPluginInstance& p)
        : plugin (p)
        , window (p)
    {
    }

    const char* moduleName() const override { return "VST3"; }
    void pump (int ms) override { pumpMessages (ms); }
    bool xdotool (const juce::StringArray& args) override { return runXdotool (args); }
    juce::Rectangle<int> editorArea() const override { return window.editor().getScreenBounds(); }
    unsigned long hostWindow() const override
    {
        return window.getPeer() != nullptr ? (unsigned long) window.getPeer()->getNativeHandle() : 0ul;
    }
    std::unique_ptr<juce::XmlElement> savedState() override { return ourState (plugin); }

    juce::AudioPluginInstance& plugin;
    HostWindow window;
};

/** BRIMEL.clap's editor embedded in a plain X window through the CLAP gui extension. */
class ClapDriver : public Driver
{
public:
    ClapDriver (clap::HostedClap& h, juce::Rectangle<int> screenArea)
        : hosted (h)
        , parent (screenArea)
    {
        hosted.gui->create (hosted.plugin, CLAP_WINDOW_API_X11, false);
        hosted.gui->set_scale (hosted.plugin, 1.0);
        clap_window_t w{};
        w.api = CLAP_WINDOW_API_X11;
        w.x11 = parent.id();
        hosted.gui->set_parent (hosted.plugin, &w);
        hosted.gui->show (hosted.plugin);
    }

    ~ClapDriver() override
    {
        hosted.gui->hide (hosted.plugin);
        hosted.gui->destroy (hosted.plugin);
        hosted.pumpMainThread (50);
    }

    const char* moduleName() const override { return "CLAP"; }
    void pump (int ms) override { hosted.pumpMainThread (ms); }
    bool xdotool (const juce::StringArray& args) override { return runXdotoolFor (hosted, args); }
    juce::Rectangle<int> editorArea() const override
    {
        uint32_t w = 0, h = 0;
        hosted.gui->get_size (hosted.plugin, &w, &h);
        return {parent.screenPosition().x, parent.screenPosition().y, (int) w, (int) h};
    }
    unsigned long hostWindow() const override { return parent.id(); }
    std::unique_ptr<juce::XmlElement> savedState() override
    {
        const auto bytes = hosted.saveState();
        return juce::AudioProcessor::getXmlFromBinary (bytes.data(), (int) bytes.size());
    }

private:
    clap::HostedClap& hosted;
    NativeHostWindow parent;
};

/** One row of the table: what comes before, then each thing that opens after it, in one editor. */
class Row
{
public:
    Row (Driver& d, Before b)
        : driver (d)
        , before (b)
    {
    }

    ::testing::AssertionResult run (Opens opens)
    {
        if (!comeBefore())
            return ::testing::AssertionFailure() << "the step before (" << nameOf (before) << ") did not complete";
        switch (opens)
        {
            case Opens::browserEscape: return browserEscape();
            case Opens::browserKeys: return browserKeys();
            case Opens::saveAs: return saveAs();
            case Opens::about: return about();
            case Opens::saveFile: return saveFile();
            case Opens::rename: return rename();
            case Opens::saveFileEscape: return saveFileEscape();
            case Opens::saveAsDescription: return saveAsDescription();
            case Opens::browserSearchClick: return browserSearchClick();
            case Opens::valueBoxClickAway: return valueBoxClickAway();
        }
        return ::testing::AssertionFailure();
    }

    /** Leaves the editor as it was before the cell, however the cell ended: dialogs, the plate and
        the overlay closed by the mouse or by keys sent to their own windows. */
    void tidyUp()
    {
        for (const juce::String title : {"Rename preset", "Save preset file", "BRIMEL", "Save preset"})
            for (int attempt = 0; attempt < 3 && xWindowShows (title); ++attempt)
            {
                juce::String ids;
                runXdotool ({"search", "--onlyvisible", "--name", "^" + title + "$"}, &ids);
                driver.xdotool ({"key", "--window", juce::StringArray::fromLines (ids.trim())[0], "Escape"});
                driver.waitForXWindow (title, false, 5000);
            }
        if (driver.cardShows() && !driver.browserShows())
        {
            // The plate: a click into its name box, then Escape, which the box hands to the plate.
            driver.click (plateNameBox);
            driver.key ("Escape");
            if (driver.waitForLight (underCard, false, 3000))
                return;
        }
        if (valueBoxShows())
        {
            driver.click (blankPanel);
            driver.waitFor ([&] { return !valueBoxShows(); }, 3000);
        }
        if (driver.cardShows() || driver.browserShows())
        {
            driver.click (outsideCards);
            driver.waitFor ([&] { return !driver.cardShows() && !driver.browserShows(); });
        }
        driver.waitPastDoubleClickTime();
    }

    bool comeBefore()
    {
        switch (before)
        {
            case Before::nothing: return true;
            case Before::controlMenu:
                return driver.click (gainKnob, 3) && driver.waitForMenu (true) && driver.key ("Escape") &&
                       driver.waitForMenu (false);
            case Before::mainMenu:
                return openMainMenu() && driver.key ("Escape") && driver.waitForMenu (false);
            case Before::uiSize: return chooseUiSize();
        }
        return false;
    }

    /** Sizes alternate between 125 % and 100 %, so that every choice changes the editor's size. */
    bool chooseUiSize()
    {
        const bool larger = driver.editorArea().getWidth() < 1100;
        const int widthAfter = larger ? 1250 : 1000;
        return chooseUiSizeRow (larger ? 2 : 1) &&
               driver.waitFor ([&] { return driver.editorArea().getWidth() == widthAfter; }) && driver.waitForPaint();
    }

public:
    /** Chooses a row of the main menu's UI size sub-menu: 75, 100, 125, 150 and 200 %. */
    bool chooseUiSizeRow (int row)
    {
        // Rows of 21 pixels and separators of 9 below a border of 10: Init preset, Copy, a
        // separator, four file and list rows, Keep preset list open, a separator, then UI size.
        return openMainMenu() && driver.pointAtMenuRow (0, uiSizeRowY, false) &&
               driver.pointAtMenuRow (1, 10.0f + ((float) row + 0.5f) * 21.0f, true) && driver.waitForMenu (false);
    }

    bool openMainMenu() { return driver.click (menuKey) && driver.waitForMenu (true); }

private:

    bool openBrowser()
    {
        return driver.click (nameBox) && driver.waitFor ([&] { return driver.browserShows(); });
    }

    ::testing::AssertionResult browserEscape()
    {
        if (!openBrowser())
            return ::testing::AssertionFailure() << "the browser does not open";
        if (!driver.waitForKeysInPlugin())
            return ::testing::AssertionFailure() << "the plug-in's window does not get the keys";
        driver.key ("Escape");
        if (!driver.waitFor ([&] { return !driver.browserShows(); }, keyEffectMs))
            return ::testing::AssertionFailure() << "Escape does not close the browser";
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult browserKeys()
    {
        // A fresh instance has "Default" selected, which the search leaves out: Down selects the
        // first preset the search finds, Down again the second, and Return loads it.
        const juce::String search = "smooth", second = "Drums - Bus Smooth";
        if (!openBrowser())
            return ::testing::AssertionFailure() << "the browser does not open";
        const auto unfiltered = grabScreen (driver.editorArea());
        if (!driver.waitForKeysInPlugin())
            return ::testing::AssertionFailure() << "the plug-in's window does not get the keys";
        driver.type (search);
        const auto filtered = driver.waitFor (
            [&] { return driver.rowsDifferFrom (unfiltered); },
            keyEffectMs);
        if (!filtered)
            return ::testing::AssertionFailure() << "typing does not filter the list";
        driver.key ("Down");
        driver.key ("Down");
        driver.key ("Return");
        if (!driver.waitFor ([&] { return driver.presetName() == second; }, keyEffectMs))
            return ::testing::AssertionFailure() << "Down, Down, Return loads " << driver.presetName() << ", not "
                                                 << second;
        if (!driver.waitFor ([&] { return !driver.browserShows(); }, keyEffectMs))
            return ::testing::AssertionFailure() << "Return does not close the browser";
        return ::testing::AssertionSuccess();
    }

    /** Types the name and Return into whatever holds the keys, and waits for the preset file of that name. */
    ::testing::AssertionResult typedNameWrites (const juce::String& name)
    {
        driver.type (name);
        driver.key ("Return");
        const auto file = HostTestHome::presetsFolder().getChildFile (name + ".brimel");
        if (!driver.waitFor ([&] { return file.existsAsFile(); }, keyEffectMs))
            return ::testing::AssertionFailure() << "no " << file.getFileName() << "; the home holds "
                                                 << HostTestHome::files();
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult saveAs()
    {
        const auto name = "Saved after " + juce::String (nameOf (before)).upToFirstOccurrenceOf (",", false, false);
        if (!driver.click (saveAsKey) || !driver.waitForLight (underCard, true))
            return ::testing::AssertionFailure() << "the plate does not open";
        if (!driver.waitForKeysInPlugin())
            return ::testing::AssertionFailure() << "the plug-in's window does not get the keys";
        if (auto written = typedNameWrites (name); !written)
            return written;
        if (!driver.waitForLight (underCard, false))
            return ::testing::AssertionFailure() << "the plate stays open";
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult about()
    {
        // About is the main menu's last row, above the border of 10.
        if (!openMainMenu() || !driver.pointAtMenuRow (0, -20.5f, true) || !driver.waitForLight (underCard, true))
            return ::testing::AssertionFailure() << "the about card does not open";
        if (!driver.waitForKeysInPlugin())
            return ::testing::AssertionFailure() << "the plug-in's window does not get the keys";
        driver.key ("Escape");
        if (!driver.waitForLight (underCard, false, keyEffectMs))
            return ::testing::AssertionFailure() << "Escape does not close the about card";
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult openSaveFileDialog()
    {
        // Init preset, Copy, a separator, Load preset file, then Save preset file.
        if (!openMainMenu() || !driver.pointAtMenuRow (0, 10.0f + 3.0f * 21.0f + 9.0f + 10.5f, true))
            return ::testing::AssertionFailure() << "the main menu does not open";
        if (!driver.waitForXWindow ("Save preset file", true))
            return ::testing::AssertionFailure() << "the file dialog does not open";
        if (!driver.waitForKeysIn ("Save preset file"))
            return ::testing::AssertionFailure() << "the file dialog does not get the keys";
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult saveFileEscape()
    {
        if (auto opened = openSaveFileDialog(); !opened)
            return opened;
        const auto filesBefore = HostTestHome::files();
        if (const auto dialog = brimel::test::waitForXWindow ("Save preset file", 2000))
            savePng (grabScreen (*dialog), juce::String ("after-menu-file-dialog-open-") + driver.moduleName() + "-" +
                                               juce::String ((int) before) + shotSuffix());
        driver.key ("Escape");
        if (!driver.waitForXWindow ("Save preset file", false, keyEffectMs))
            return ::testing::AssertionFailure() << "one Escape does not close the file dialog";
        if (HostTestHome::files() != filesBefore)
            return ::testing::AssertionFailure() << "Escape wrote a file: " << HostTestHome::files();
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult saveFile()
    {
        const auto name = "File after " + juce::String (nameOf (before)).upToFirstOccurrenceOf (",", false, false);
        if (auto opened = openSaveFileDialog(); !opened)
            return opened;
        if (auto written = typedNameWrites (name); !written)
            return written;
        if (!driver.waitForXWindow ("Save preset file", false))
            return ::testing::AssertionFailure() << "the file dialog stays open";
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult saveAsDescription()
    {
        const auto described = "Described after " + juce::String (nameOf (before)).upToFirstOccurrenceOf (",", false, false);
        const auto folder = HostTestHome::presetsFolder();
        folder.deleteRecursively();
        if (!driver.click (saveAsKey) || !driver.waitForLight (underCard, true))
            return ::testing::AssertionFailure() << "the plate does not open";
        // The plate opens on the name, which holds the current preset's name.
        const auto name = driver.presetName();
        driver.click (plateDescriptionBox);
        if (!driver.waitForKeysInPlugin())
            return ::testing::AssertionFailure() << "the plug-in's window does not get the keys";
        driver.type (described);
        shot ("description-typed");
        driver.key ("Return");
        const auto file = folder.getChildFile (name + ".brimel");
        if (!driver.waitFor ([&] { return file.existsAsFile(); }, keyEffectMs))
            return ::testing::AssertionFailure() << "no " << file.getFileName() << " for the name that was left alone; the home holds "
                                                 << HostTestHome::files();
        const auto xml = juce::XmlDocument::parse (file);
        const auto description = xml != nullptr ? xml->getStringAttribute ("presetDescription") : juce::String();
        if (!description.contains (described))
            return ::testing::AssertionFailure() << "the description reads \"" << description << "\", not \"" << described << "\"";
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult browserSearchClick()
    {
        // Typed at the end, Ctrl+A replaces it all, Home goes to the start: the search reads "smooth"
        // only if the box itself has the keys.
        const juce::String second = "Drums - Bus Smooth";
        if (!openBrowser())
            return ::testing::AssertionFailure() << "the browser does not open";
        const auto unfiltered = grabScreen (driver.editorArea());
        driver.click (searchBox);
        if (!driver.waitForKeysInPlugin())
            return ::testing::AssertionFailure() << "the plug-in's window does not get the keys";
        driver.type ("zzz");
        driver.key ("ctrl+a");
        driver.type ("mooth");
        driver.key ("Home");
        driver.type ("s");
        shot ("search-typed");
        const auto filtered = driver.waitFor (
            [&] { return driver.rowsDifferFrom (unfiltered); },
            keyEffectMs);
        if (!filtered)
            return ::testing::AssertionFailure() << "typing into the search box does not filter the list";
        // The keys the search box uses stay in it: a click on the second row found loads it.
        driver.waitPastDoubleClickTime();
        driver.click (secondRow);
        if (!driver.waitFor ([&] { return driver.presetName() == second; }, keyEffectMs))
            return ::testing::AssertionFailure() << "the search did not read \"smooth\": its second row loads "
                                                 << driver.presetName() << ", not " << second;
        if (!driver.waitFor ([&] { return !driver.browserShows(); }, keyEffectMs))
            return ::testing::AssertionFailure() << "a click on a row does not close the browser";
        return ::testing::AssertionSuccess();
    }

    bool valueBoxShows()
    {
        // The box keeps its size at any scale: its well lies 38 screen pixels left of the knob's centre.
        const auto p = (gainKnob * driver.scale()).roundToInt() + juce::Point<int> (-38, 0);
        const auto c = grabScreen (driver.editorArea()).getPixelAt (p.x, p.y);
        return std::abs (c.getRed() - boxWell.getRed()) <= 2 && std::abs (c.getGreen() - boxWell.getGreen()) <= 2 &&
               std::abs (c.getBlue() - boxWell.getBlue()) <= 2;
    }

    bool openValueBox()
    {
        driver.xdotool ({"keydown", "ctrl"});
        const bool clicked = driver.click (gainKnob);
        // Released whatever happened, so no later cell finds Ctrl held.
        driver.xdotool ({"keyup", "ctrl"});
        return clicked && driver.waitFor ([&] { return valueBoxShows(); });
    }

    ::testing::AssertionResult valueBoxClickAway()
    {
        const auto gainBefore = driver.stateAttribute ("gain");
        if (!openValueBox() || !driver.waitForKeysInPlugin())
            return ::testing::AssertionFailure() << "Ctrl-click does not open the value box with the keys";
        driver.type ("12");
        shot ("value-box-typed");
        driver.click (blankPanel);
        if (!driver.waitFor ([&] { return !valueBoxShows(); }, keyEffectMs))
            return ::testing::AssertionFailure() << "a click on the panel leaves the value box open";
        driver.waitPastDoubleClickTime();
        if (!driver.waitForKeysInPlugin())
            return ::testing::AssertionFailure() << "the plug-in's window does not get the keys after the click";
        driver.type ("9");
        driver.key ("Return");
        // X input is handled in order: once a box opened after those keys shows, they have been seen.
        if (!openValueBox())
            return ::testing::AssertionFailure() << "Ctrl-click does not open the value box again";
        driver.key ("Escape");
        driver.waitFor ([&] { return !valueBoxShows(); });
        if (driver.stateAttribute ("gain") != gainBefore)
            return ::testing::AssertionFailure() << "gain went from " << gainBefore << " to " << driver.stateAttribute ("gain");
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult rename()
    {
        // The folder holds the one preset to rename, so it is the User category's first row.
        const auto folder = HostTestHome::presetsFolder();
        folder.deleteRecursively();
        folder.createDirectory();
        const auto old = folder.getChildFile ("Aaa to rename.brimel");
        old.replaceWithText ("<BRIMELPRESET presetName=\"Aaa to rename\" gain=\"40\"/>");
        const auto renamed = folder.getChildFile ("Renamed.brimel");

        if (!openBrowser())
            return ::testing::AssertionFailure() << "the browser does not open";
        const auto all = grabScreen (driver.editorArea());
        driver.click (userCategory);
        driver.waitFor ([&] { return grabScreen (driver.editorArea()) != all; });
        driver.waitPastDoubleClickTime();
        if (!driver.click (firstRow, 3) ||
            !driver.waitFor ([&] { return !driver.lightAt (inRowMenu) && grabScreen (driver.editorArea()) != all; }))
            return ::testing::AssertionFailure() << "the row menu does not open";
        if (!driver.pointAtFirstMenuRow (firstRow))
            return ::testing::AssertionFailure() << "the row menu does not light Load under the pointer";
        // From Load, the favourite toggle, the details, then "Rename...".
        for (int i = 0; i < 3; ++i)
            driver.key ("Down");
        driver.key ("Return");
        if (!driver.waitForXWindow ("Rename preset", true))
            return ::testing::AssertionFailure() << "the rename dialog does not open";
        if (!driver.waitForKeysIn ("Rename preset"))
            return ::testing::AssertionFailure() << "the rename dialog does not get the keys";
        driver.type ("Renamed");
        driver.key ("Return");
        if (!driver.waitFor ([&] { return renamed.existsAsFile() && !old.existsAsFile(); }, keyEffectMs))
            return ::testing::AssertionFailure() << "the preset is not renamed; the home holds "
                                                 << HostTestHome::files();
        return ::testing::AssertionSuccess();
    }

    /** What the cell shows at its key moment, for a person to look at. */
    void shot (const char* what)
    {
        savePng (grabScreen (driver.editorArea()), juce::String ("after-menu-") + what + "-" + driver.moduleName() + "-" +
                                                       juce::String ((int) before) + shotSuffix());
    }

    Driver& driver;
    Before before;
};

//==============================================================================
/** How a menu, a dialog or a question is left. */
enum class Leaves
{
    tooltipsByMouse,
    uiSizeByMouse,
    knobDefaultByMouse,
    saveFileEscape,
    saveFileCancel,
    loadFileEscape,
    loadFileCancel,
    replaceEscape,
    replaceCancel
};

struct Leaving
{
    Leaves how;
    const char* name;
    /** A file dialog or a question, whose window a window manager manages. */
    bool dialog;
};

constexpr Leaving everyLeaving[] = {
    {Leaves::tooltipsByMouse, "main menu: Tooltips picked with the mouse", false},
    {Leaves::uiSizeByMouse, "main menu: UI size > 100 % picked with the mouse", false},
    {Leaves::knobDefaultByMouse, "knob menu: Default picked with the mouse", false},
    {Leaves::saveFileEscape, "Save preset file: Escape", true},
    {Leaves::saveFileCancel, "Save preset file: Cancel clicked", true},
    {Leaves::loadFileEscape, "Load preset file: Escape", true},
    {Leaves::loadFileCancel, "Load preset file: Cancel clicked", true},
    {Leaves::replaceEscape, "SAVE AS over a preset, replace question: Escape", true},
    {Leaves::replaceCancel, "SAVE AS over a preset, replace question: CANCEL clicked", true},
};

/** The run under a window manager tells its screenshots apart. */
bool underWindowManager()
{
    return shotSuffix().isNotEmpty();
}

/** Each way out, in one editor: Gain dragged, the menu, dialog or question opened and left, the
    pointer moved off the editor, then Ctrl+Z and Space typed at once, as a user does: nobody
    clicks the panel first. Ctrl+Z undoes the change made last (the drag, or the knob menu's
    Default), and Space reaches the host's window once. Dialog rows run ten times over under a
    window manager, where the keys once landed on a window of its choice now and then. */
class LeavingRow
{
public:
    LeavingRow (Driver& d, Row& r)
        : driver (d)
        , row (r)
        , hostEar (d.hostWindow())
    {
    }

    /** Runs `leaving` `times` times over; the number of runs that missed. */
    int run (const Leaving& leaving, int times)
    {
        int misses = 0;
        for (int i = 0; i < times; ++i)
        {
            SCOPED_TRACE (juce::String ("run ") + juce::String (i + 1) + " of " + juce::String (times));
            const auto result = once (leaving.how);
            EXPECT_TRUE (result);
            if (!result)
            {
                ++misses;
                row.tidyUp();
            }
        }
        return misses;
    }

private:
    ::testing::AssertionResult once (Leaves how)
    {
        const auto beforeDrag = driver.parameterValue ("gain");
        if (!dragGain())
            return ::testing::AssertionFailure() << "the drag does not move Gain from " << beforeDrag;
        const auto dragged = driver.parameterValue ("gain");
        if (auto left = leave (how); !left)
            return left;
        const bool menuChangedGain = how == Leaves::knobDefaultByMouse;
        const auto undoneTo = menuChangedGain ? dragged : beforeDrag;
        const auto afterMenu = driver.parameterValue ("gain");

        // Off the editor and the host's window, so that the keys reach the editor only if its
        // window holds them: X gives them to the window under the pointer when they rest on the root.
        driver.xdotool ({"mousemove", "--sync", "1", juce::String (juce::Desktop::getInstance().getDisplays()
                                                                      .getPrimaryDisplay()->totalArea.getBottom() - 2)});
        const auto spaces = hostSpaces();
        driver.key ("ctrl+z");
        driver.key ("space");
        if (!driver.waitFor ([&] { return driver.parameterValue ("gain") == undoneTo; }, keyEffectMs))
            return ::testing::AssertionFailure() << "Ctrl+Z does not undo " << (menuChangedGain ? "the Default" : "the drag")
                                                 << ": Gain reads " << driver.parameterValue ("gain") << " after "
                                                 << afterMenu << ", not " << undoneTo << "; the keys are on window " << xFocusWindow();
        // Ctrl+Z has been handled, so Space before it too: the host has it by now, or never.
        if (!driver.waitFor ([&] { return hostSpaces() > spaces; }, keyEffectMs))
            return ::testing::AssertionFailure() << "Space does not reach the host; it got "
                                                 << hostEar.keysReceived().joinIntoString (", ");
        if (hostSpaces() != spaces + 1)
            return ::testing::AssertionFailure() << "Space reached the host " << hostSpaces() - spaces << " times";
        return ::testing::AssertionSuccess();
    }

    int hostSpaces()
    {
        const auto keys = hostEar.keysReceived();
        return (int) std::count (keys.begin(), keys.end(), juce::String ("space"));
    }

    /** The window that holds the X keyboard focus, with its title, for a failure's message. */
    static juce::String xFocusWindow()
    {
        juce::String id, title;
        runXdotool ({"getwindowfocus", "-f"}, &id);
        runXdotool ({"getwindowname", id.trim()}, &title);
        return juce::String::toHexString (id.trim().getLargeIntValue()) + " \"" + title.trim() + "\"";
    }

    bool dragGain()
    {
        driver.waitPastDoubleClickTime();
        const auto before = driver.parameterValue ("gain");
        const auto knob = driver.screenPoint (gainKnob);
        // Up in the lower half of the range, down in the upper, so that it always moves.
        const int to = knob.y + (before.getFloatValue() < 50.0f ? -40 : 40);
        return driver.xdotool ({"mousemove", "--sync", juce::String (knob.x), juce::String (knob.y), "mousedown", "1"}) &&
               driver.xdotool ({"mousemove", "--sync", juce::String (knob.x), juce::String (to), "mouseup", "1"}) &&
               driver.waitFor ([&] { return driver.parameterValue ("gain") != before; });
    }

    ::testing::AssertionResult leave (Leaves how)
    {
        switch (how)
        {
            case Leaves::tooltipsByMouse:
                if (!row.openMainMenu() || !driver.pointAtMenuRow (0, uiSizeRowY + 21.0f, true) || !driver.waitForMenu (false))
                    return ::testing::AssertionFailure() << "Tooltips is not picked from the main menu";
                return ::testing::AssertionSuccess();
            case Leaves::uiSizeByMouse:
                // 100 %, the size the editor has: the CLAP test host's window keeps its size.
                if (!row.chooseUiSizeRow (1))
                    return ::testing::AssertionFailure() << "no UI size is picked from the main menu";
                return ::testing::AssertionSuccess();
            case Leaves::knobDefaultByMouse:
            {
                // The section header (21 and half again), then "Default (...)".
                const auto dragged = driver.parameterValue ("gain");
                if (!driver.click (gainKnob, 3) || !driver.pointAtMenuRow (0, 10.0f + 31.0f + 10.5f, true) ||
                    !driver.waitForMenu (false) || !driver.waitFor ([&] { return driver.parameterValue ("gain") != dragged; }))
                    return ::testing::AssertionFailure() << "Default is not picked from the knob's menu";
                return ::testing::AssertionSuccess();
            }
            case Leaves::saveFileEscape: return closeFileDialog (saveFileRowY, "Save preset file", false);
            case Leaves::saveFileCancel: return closeFileDialog (saveFileRowY, "Save preset file", true);
            case Leaves::loadFileEscape: return closeFileDialog (saveFileRowY - 21.0f, "Load preset file", false);
            case Leaves::loadFileCancel: return closeFileDialog (saveFileRowY - 21.0f, "Load preset file", true);
            case Leaves::replaceEscape: return answerReplaceQuestion (false);
            case Leaves::replaceCancel: return answerReplaceQuestion (true);
        }
        return ::testing::AssertionFailure();
    }

    /** The dialog's Cancel button, left of its OK button in the bottom row, from the dialog's
        bottom right corner. */
    static constexpr int cancelFromRight = 131, cancelFromBottom = 23;

    ::testing::AssertionResult closeFileDialog (float menuRowY, const juce::String& title, bool cancelClicked)
    {
        if (!row.openMainMenu() || !driver.pointAtMenuRow (0, menuRowY, true))
            return ::testing::AssertionFailure() << "the main menu does not open";
        const auto dialog = brimel::test::waitForXWindow (title);
        if (!dialog || !driver.waitForKeysIn (title))
            return ::testing::AssertionFailure() << title << " does not open with the keys, which are on window "
                                                 << xFocusWindow();
        if (cancelClicked)
        {
            const auto cancel = dialog->getBottomRight() - juce::Point<int> (cancelFromRight, cancelFromBottom);
            savePng (grabScreen (*dialog), "after-menu-leaves-" + title.toLowerCase().replaceCharacter (' ', '-') + shotSuffix());
            return clickClosing (*dialog, cancel, title);
        }
        driver.key ("Escape");
        if (!driver.waitForXWindow (title, false, keyEffectMs))
            return ::testing::AssertionFailure() << "Escape does not close " << title;
        return ::testing::AssertionSuccess();
    }

    /** Clicks `at` (a point on the screen in `area`) in the dialog or question `title`, which the
        click closes, while the window manager carries out the click's request to activate it late:
        as the keys come back into the host's window. They stay with the editor only if the window
        had gone by then. The point is taken from where the window is at the click: on a busy
        desktop it can still move after it first shows. */
    ::testing::AssertionResult clickClosing (juce::Rectangle<int> area, juce::Point<int> at, const juce::String& title)
    {
        const auto window = xWindowIdOf (title);
        LateActivation late (driver.hostWindow(), window);
        const auto inWindow = at - area.getPosition();
        driver.xdotool ({"mousemove", "--window", juce::String ((juce::int64) window), "--sync", juce::String (inWindow.x),
                         juce::String (inWindow.y), "click", "1"});
        if (!driver.waitForXWindow (title, false, keyEffectMs))
            return ::testing::AssertionFailure() << "the click at " << inWindow.toString() << " in " << title << " (at "
                                                 << area.toString() << " before the click) does not close it";
        // Ctrl+Z comes after the late request; the keys not coming back at all fails it.
        driver.waitFor ([&] { return late.answered(); }, keyEffectMs);
        return ::testing::AssertionSuccess();
    }

    /** The X window that shows with the title `title`; 0 when none does. */
    static unsigned long xWindowIdOf (const juce::String& title)
    {
        juce::String ids;
        if (!runXdotool ({"search", "--onlyvisible", "--name", "^" + title + "$"}, &ids))
            return 0;
        return (unsigned long) juce::StringArray::fromLines (ids.trim())[0].getLargeIntValue();
    }

    /** The question's CANCEL button, right of REPLACE in its bottom row, from the question's
        bottom centre. */
    static constexpr int questionCancelFromCentre = 55, questionCancelFromBottom = 28;

    ::testing::AssertionResult answerReplaceQuestion (bool cancelClicked)
    {
        // The plate opens on the current preset's name: saved once, the next save is over it.
        for (int save = 0; save < 2 && !xWindowShows ("Save preset"); ++save)
        {
            if (!driver.click (saveAsKey) || !driver.waitForLight (underCard, true))
                return ::testing::AssertionFailure() << "the plate does not open";
            if (!driver.waitForKeysInPlugin())
                return ::testing::AssertionFailure() << "the plug-in's window does not get the keys";
            driver.key ("Return");
            driver.waitFor ([&] { return xWindowShows ("Save preset") || !driver.cardShows(); });
        }
        const auto question = brimel::test::waitForXWindow ("Save preset");
        if (!question || !driver.waitForKeysIn ("Save preset"))
            return ::testing::AssertionFailure() << "the replace question does not open with the keys, which are on window "
                                                 << xFocusWindow();
        if (cancelClicked)
        {
            const auto cancel = juce::Point<int> (question->getCentreX() + questionCancelFromCentre,
                                                  question->getBottom() - questionCancelFromBottom);
            savePng (grabScreen (*question), "after-menu-leaves-replace-question" + shotSuffix());
            return clickClosing (*question, cancel, "Save preset");
        }
        driver.key ("Escape");
        if (!driver.waitForXWindow ("Save preset", false, keyEffectMs))
            return ::testing::AssertionFailure() << "Escape does not close the question";
        return ::testing::AssertionSuccess();
    }

    /** Init preset, Copy, a separator, Load preset file, then Save preset file. */
    static constexpr float saveFileRowY = 10.0f + 3.0f * 21.0f + 9.0f + 10.5f;

    Driver& driver;
    Row& row;
    WindowKeyEar hostEar;
};

/** Every way out's runs and misses, printed when the program ends. */
std::map<juce::String, std::pair<int, int>>& leavingResults()
{
    static std::map<juce::String, std::pair<int, int>> table;
    return table;
}

void runLeavings (Driver& driver, const char* module)
{
    ASSERT_TRUE (driver.waitForPaint());
    Row row (driver, Before::nothing);
    LeavingRow leavings (driver, row);
    for (const auto& leaving : everyLeaving)
    {
        SCOPED_TRACE (leaving.name);
        const int times = leaving.dialog && underWindowManager() ? 10 : 1;
        const int misses = leavings.run (leaving, times);
        auto& counted = leavingResults()[juce::String (module) + " | " + leaving.name];
        counted.first += times;
        counted.second += misses;
        savePng (grabScreen (driver.editorArea().expanded (0, 40)),
                 juce::String ("after-menu-leaves-") + (misses == 0 ? "" : "failed-") + module + "-" +
                     juce::String ((int) leaving.how) + shotSuffix());
        row.tidyUp();
    }
}

/** Every cell's result, printed as the table when the program ends. */
std::map<juce::String, std::map<Opens, bool>>& results()
{
    static std::map<juce::String, std::map<Opens, bool>> table;
    return table;
}

void printTable()
{
    std::cout << "\nWhat opens after what, and whether it took the keys"
              << (juce::SystemStats::getEnvironmentVariable ("BRIMEL_SHOT_SUFFIX", {}).isNotEmpty()
                      ? ", under a window manager"
                      : "")
              << ":\n| before | module |";
    for (auto o : everyCell)
        std::cout << " " << nameOf (o) << " |";
    std::cout << "\n|---|---|";
    for (size_t i = 0; i < std::size (everyCell); ++i)
        std::cout << "---|";
    std::cout << "\n";
    for (const auto& [row, cells] : results())
    {
        std::cout << "| " << row.replace (" / ", " | ") << " |";
        for (auto o : everyCell)
            std::cout << " " << (cells.count (o) == 0 ? "-" : cells.at (o) ? "pass" : "FAIL") << " |";
        std::cout << "\n";
    }
}

void printLeavings()
{
    if (leavingResults().empty())
        return;
    std::cout << "\nRight after a change, a way out of a menu, a dialog or a question, then Ctrl+Z and Space"
              << (underWindowManager() ? ", under a window manager" : "") << ":\n| module | way out | runs | misses |\n"
              << "|---|---|---|---|\n";
    for (const auto& [name, counted] : leavingResults())
        std::cout << "| " << name << " | " << counted.first << " | " << counted.second << " |\n";
}

void runRow (Driver& driver, Before before, const char* module)
{
    ASSERT_TRUE (driver.waitForPaint());
    Row row (driver, before);
    for (auto opens : everyCell)
    {
        SCOPED_TRACE (nameOf (opens));
        const auto result = row.run (opens);
        results()[juce::String (nameOf (before)) + " / " + module][opens] = result;
        EXPECT_TRUE (result);
        savePng (grabScreen (driver.editorArea().expanded (0, 40)),
                 juce::String ("after-menu-") + (result ? "" : "failed-") + module + "-" + juce::String ((int) before) +
                     "-" + juce::String ((int) opens) + shotSuffix());
        row.tidyUp();
    }
}

/** The programs's own home for every test, and the table printed at the end. */
class AfterMenuEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { HostTestHome::create ("brimel-after-menu-"); }
    void TearDown() override
    {
        printTable();
        printLeavings();
        HostTestHome::remove();
    }
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new AfterMenuEnvironment);

class HostEditorAfterMenu : public ::testing::TestWithParam<Before>
{
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "no display";
    }
};

TEST_P (HostEditorAfterMenu, WhatOpensTakesTheKeysInTheVst3Module)
{
    auto plugin = loadBrimel();
    ASSERT_NE (plugin, nullptr);
    Vst3Driver driver (*plugin);
    ASSERT_TRUE (driver.window.waitForSize (1000, 346));
    runRow (driver, GetParam(), "VST3");
}

std::string rowName (const ::testing::TestParamInfo<Before>& row)
{
    const char* names[] = {"Nothing", "ControlMenu", "MainMenu", "UiSize"};
    return names[(int) row.param];
}

INSTANTIATE_TEST_SUITE_P (Before, HostEditorAfterMenu,
                          ::testing::Values (Before::nothing, Before::controlMenu, Before::mainMenu, Before::uiSize),
                          rowName);

class HostEditorOnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "no display";
    }
};

TEST_F (HostEditorOnScreen, TheLargestUiSizeThatFitsTheScreenIsShownAndTheChoiceKept)
{
    auto plugin = loadBrimel();
    ASSERT_NE (plugin, nullptr);
    Vst3Driver driver (*plugin);
    ASSERT_TRUE (driver.window.waitForSize (1000, 346));
    ASSERT_TRUE (driver.waitForPaint());

    // The largest step that leaves 40 pixels of the work area's width and 120 of its height.
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    float expected = 1.0f;
    for (auto step : {1.25f, 1.5f, 2.0f})
        if (area.getWidth() - 40 >= 1000.0f * step && area.getHeight() - 120 >= 346.0f * step)
            expected = step;
    RecordProperty ("screen", area.toString().toStdString());
    ASSERT_LT (expected, 2.0f) << "a screen on which 200 % fits shows nothing";

    Row row (driver, Before::nothing);
    ASSERT_TRUE (row.chooseUiSizeRow (4)) << "200 % is chosen from the main menu";
    EXPECT_TRUE (driver.waitFor ([&] { return driver.editorArea().getWidth() == juce::roundToInt (1000.0f * expected); }))
        << driver.editorArea().toString() << " on a screen of " << area.toString();
    ASSERT_TRUE (driver.waitForPaint());
    savePng (grabScreen (area), "after-menu-200-percent-fitted" + shotSuffix());
    EXPECT_TRUE (area.contains (driver.editorArea())) << driver.editorArea().toString();
    EXPECT_EQ (driver.stateAttribute ("uiSize").getFloatValue(), 2.0f) << "the choice is kept for a larger screen";

    ASSERT_TRUE (row.openMainMenu()) << "the menu key is on the screen and opens the menu";
    driver.key ("Escape");
    EXPECT_TRUE (driver.waitForMenu (false));
}

TEST_F (HostEditorOnScreen, SavingAPresetFileWorksInAFreshHomeWithoutDocuments)
{
    HostTestHome::folder().getChildFile ("Documents").deleteRecursively();
    auto plugin = loadBrimel();
    ASSERT_NE (plugin, nullptr);
    Vst3Driver driver (*plugin);
    ASSERT_TRUE (driver.window.waitForSize (1000, 346));
    ASSERT_TRUE (driver.waitForPaint());
    Row row (driver, Before::nothing);
    EXPECT_TRUE (row.run (Opens::saveFile));
    row.tidyUp();
}

TEST (HostEditorAfterMenuWaysOut, EveryWayOutOfAMenuADialogOrAQuestionLeavesTheKeysWithTheEditorInTheVst3Module)
{
    if (!hasDisplay())
        GTEST_SKIP() << "no display";
    auto plugin = loadBrimel();
    ASSERT_NE (plugin, nullptr);
    Vst3Driver driver (*plugin);
    ASSERT_TRUE (driver.window.waitForSize (1000, 346));
    runLeavings (driver, "VST3");
}

TEST (HostEditorAfterMenuWaysOut, EveryWayOutOfAMenuADialogOrAQuestionLeavesTheKeysWithTheEditorInTheClapModule)
{
    if (!hasDisplay())
        GTEST_SKIP() << "no display";
    brimel::test::ClapInstance instance;
    ASSERT_NE (instance.hosted, nullptr) << instance.module.error();
    auto& hosted = *instance.hosted;
    ASSERT_NE (hosted.gui, nullptr);
    ClapDriver driver (hosted, {40, 40, 1000, 346});
    runLeavings (driver, "CLAP");
}

TEST (HostEditorAfterMenuClap, WhatOpensAfterAControlMenuTakesTheKeysInTheClapModule)
{
    if (!hasDisplay())
        GTEST_SKIP() << "no display";
    brimel::test::ClapInstance instance;
    ASSERT_NE (instance.hosted, nullptr) << instance.module.error();
    auto& hosted = *instance.hosted;
    ASSERT_NE (hosted.gui, nullptr);
    ClapDriver driver (hosted, {40, 40, 1000, 346});
    runRow (driver, Before::controlMenu, "CLAP");
}
} // namespace
