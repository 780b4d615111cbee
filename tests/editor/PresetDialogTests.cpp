// The editor's preset dialogs in a real window over a real processor, with real preset files in
// the tests' home: every save path and its alert, the replace question answered both ways, the
// quick save, editing a user preset's details with the browser open, the file dialogs driven as
// a user drives them, the one-button alert, the update badge, a field clicked as the window gets
// the keys back, and pictures of each dialog.

#include "browser/PresetBrowser.h"
#include "browser/PresetMetaPlate.h"
#include "editor/panel/BrimelPanel.h"
#include "platform/FactoryBank.h"
#include "platform/PresetLibrary.h"
#include "tests/editor/EditorFixture.h"
#include "tests/helpers/ResultAssertions.h"
#include "tests/helpers/ScreenGrab.h"
#include "tests/kit/KitPixels.h"

#include <algorithm>
#include <iostream>
#include <map>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
using namespace brimel::test;
using Plate = halvik::PresetMetaPlate;

juce::StringArray list (std::initializer_list<const char*> items)
{
    juce::StringArray result;
    for (auto* item : items)
        result.add (item);
    return result;
}

/** Waits on `done` with a deadline generous enough for a loaded machine and sanitizer builds. */
bool waitFor (const std::function<bool()>& done)
{
    return pumpUntil (done, 20000);
}

bool settled()
{
    return runPostedMessages();
}

void settle()
{
    ASSERT_TRUE (settled());
}

/** Gives `component` the keyboard for key strokes sent to its window. The keys go to the window
    itself, so the window system's input focus does not matter; but until JUCE has seen the
    window's first focus event it hands the keyboard to the window's top component when that event
    arrives, and the first key stroke brings it. So a Shift goes first, and the component then
    takes the keyboard until it keeps it over a settled message loop. */
bool focusForTyping (juce::Component& component)
{
    if (!xdotoolKeyInto (component, "shift"))
        return false;

    for (int attempt = 0; attempt < 20; ++attempt)
    {
        component.grabKeyboardFocus();
        if (settled() && settled() && component.hasKeyboardFocus (false))
            return true;
    }
    return false;
}

juce::File userFolder()
{
    return keldor::presets::userFolder();
}

juce::File documents()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

/** A preset file written as another session of the plug-in would have written it. */
juce::File writePreset (const juce::File& file, double gain, const juce::String& category = "User",
                        const juce::StringArray& tags = {}, const juce::String& description = {})
{
    EXPECT_TRUE (brimel::test::succeeded (file.getParentDirectory().createDirectory())) << "the preset folder";
    keldor::presets::PresetRecord record;
    record.name = file.getFileNameWithoutExtension();
    record.meta.category = category;
    record.meta.tags = tags;
    record.meta.description = description;
    record.values.set ("gain", gain);
    EXPECT_TRUE (brimel::test::succeeded (keldor::presets::write (file, record))) << file.getFullPathName();
    return file;
}

std::optional<keldor::presets::PresetRecord> readPreset (const juce::File& file)
{
    return keldor::presets::read (file);
}

//==============================================================================
/** A folder this thread cannot write into while the object lives. The folder is made read-only;
    since that alone does not stop root (tests may run as root in a container), the calling
    thread also lays down its power to override file permissions and takes it up again after. */
class UnwritableFolder
{
public:
    explicit UnwritableFolder (juce::File f)
        : folder (std::move (f))
    {
        ::chmod (folder.getFullPathName().toRawUTF8(), 0555);
        overrideWasOn = setPermissionOverride (false);
    }

    ~UnwritableFolder()
    {
        if (overrideWasOn)
            setPermissionOverride (true);
        ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    }

    /** Whether a new file really cannot be made in the folder now. */
    bool holds() const
    {
        const auto probe = folder.getChildFile ("probe");
        const bool created = probe.create().wasOk() && probe.existsAsFile();
        if (created)
            probe.deleteFile();
        return !created;
    }

private:
    /** Sets this thread's effective permission override; returns whether it was on. */
    static bool setPermissionOverride (bool on)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall (SYS_capget, &header, data) != 0)
            return false;

        const auto bit = 1u << CAP_DAC_OVERRIDE;
        const bool wasOn = (data[0].effective & bit) != 0;
        data[0].effective = on ? (data[0].effective | (data[0].permitted & bit)) : (data[0].effective & ~bit);
        ::syscall (SYS_capset, &header, data);
        return wasOn;
    }

    juce::File folder;
    bool overrideWasOn = false;
};

//==============================================================================
/** What an alert window shows: its title, message and buttons in order. */
struct AlertSeen
{
    juce::String title;
    juce::String message;
    juce::StringArray buttons;
};

template <typename Type>
Type* findChild (juce::Component& root, const std::function<bool (Type&)>& matches = nullptr)
{
    for (auto* child : root.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child); found != nullptr && (matches == nullptr || matches (*found)))
            return found;
        if (auto* inside = findChild<Type> (*child, matches))
            return inside;
    }
    return nullptr;
}

/** The top-level windows of one kind that are showing, the frontmost last. */
template <typename Type>
juce::Array<Type*> windowsOf()
{
    juce::Array<Type*> found;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<Type*> (desktop.getComponent (i)); window != nullptr && window->isShowing())
            found.add (window);
    return found;
}

juce::AlertWindow* frontAlert()
{
    return windowsOf<juce::AlertWindow>().getLast();
}

AlertSeen read (juce::AlertWindow& alert)
{
    AlertSeen seen{
        alert.getName(), alert.getDescription().fromFirstOccurrenceOf (alert.getName() + ". ", false, false), {}};
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            seen.buttons.add (button->getButtonText());
    return seen;
}

/** The preset file dialog on screen, with the parts a user works with. */
struct Chooser
{
    juce::FileChooserDialogBox* box = nullptr;
    juce::FileBrowserComponent* browser = nullptr;
    juce::TextEditor* fileName = nullptr;
    juce::TextButton* ok = nullptr;
    juce::TextButton* cancel = nullptr;

    static Chooser find()
    {
        Chooser c;
        c.box = windowsOf<juce::FileChooserDialogBox>().getLast();
        if (c.box == nullptr)
            return c;
        c.browser = findChild<juce::FileBrowserComponent> (*c.box);
        if (c.browser == nullptr)
            return c;
        // The file name box is the browser's own text box; the folder box is a combo box.
        for (auto* child : c.browser->getChildren())
            if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
                c.fileName = editor;
        const auto verb = c.browser->isSaveMode() ? "Save" : "Open";
        c.ok = findChild<juce::TextButton> (*c.box, [verb] (juce::TextButton& b) { return b.getButtonText() == verb; });
        c.cancel =
            findChild<juce::TextButton> (*c.box, [] (juce::TextButton& b) { return b.getButtonText() == "Cancel"; });
        return c;
    }

    bool complete() const { return box != nullptr && browser != nullptr && fileName != nullptr && ok && cancel; }
};

bool waitForChooser (Chooser& chooser)
{
    const bool shown = waitFor (
        [&chooser]
        {
            chooser = Chooser::find();
            return chooser.complete();
        });
    return shown;
}

bool chooserGone()
{
    return waitFor ([] { return windowsOf<juce::FileChooserDialogBox>().isEmpty(); });
}

/** A real Return in the chooser's name box. Its press may close the chooser before xdotool's
    release reaches the window, and xdotool then reports a failure: whether the chooser went is
    what counts. */
bool pressReturnIn (const Chooser& chooser)
{
    if (!focusForTyping (*chooser.fileName))
        return false;
    xdotoolKeyInto (*chooser.fileName, "Return");
    return chooserGone();
}

//==============================================================================
class PresetDialogs : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        if (IsSkipped())
            return;

        // A folder left read-only by an aborted run would spoil every save here.
        ::chmod (userFolder().getFullPathName().toRawUTF8(), 0755);
        userFolder().deleteRecursively();
        ASSERT_TRUE (brimel::test::succeeded (documents().createDirectory())) << "the Documents folder";
        ASSERT_TRUE (xdotoolMove ({1900, 1060})) << "the pointer rests where no window lies";

        editor = std::make_unique<BrimelEditor> (processor);
        window = std::make_unique<DesktopWindow> (*editor);
        ASSERT_TRUE (pumpUntil ([this] { return editor->isShowing(); }));
    }

    void TearDown() override
    {
        dismissEverything();
        window.reset();
        editor.reset();
        EditorFixture::TearDown();
        userFolder().deleteRecursively();
    }

    static void dismissEverything()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        EXPECT_TRUE (waitFor ([] { return windowsOf<juce::AlertWindow>().isEmpty(); }));
    }

    /** The open details plate over the editor's view, or null. */
    Plate* plate() const
    {
        for (auto* child : editor->getView().getChildren())
            if (auto* p = dynamic_cast<Plate*> (child); p != nullptr && !p->isClosed())
                return p;
        return nullptr;
    }

    /** The category list both forms offer. */
    static juce::StringArray categories() { return BrimelEditor::plateOptions().categories; }

    juce::String categoryOf (Plate& p) const { return categories()[p.getCategoryIndex()]; }

    /** The alert the last action showed; fails when none appeared. */
    AlertSeen alertShown() const
    {
        juce::AlertWindow* alert = nullptr;
        EXPECT_TRUE (waitFor ([&alert] { return (alert = frontAlert()) != nullptr; })) << "no alert";
        return alert != nullptr ? read (*alert) : AlertSeen{};
    }

    /** Answers the front alert with the button of that text. */
    void answer (const juce::String& button)
    {
        auto* alert = frontAlert();
        ASSERT_NE (alert, nullptr);
        juce::Component::SafePointer<juce::AlertWindow> safe (alert);
        alert->triggerButtonClick (button);
        ASSERT_TRUE (waitFor ([&safe] { return safe == nullptr; }));
    }

    /** Types into the focused text box of `box`'s window for real and waits until `box` holds
        `expected`. */
    void type (juce::TextEditor& box, const juce::String& text, const juce::String& expected)
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        ASSERT_TRUE (box.hasKeyboardFocus (false))
            << (focused != nullptr ? typeid (*focused).name() : "nothing") << " has the keyboard";
        ASSERT_TRUE (xdotoolTypeInto (box, text));
        ASSERT_TRUE (waitFor ([&box, expected] { return box.getText() == expected; }))
            << "typed " << text << ", the box holds " << box.getText();
    }

    /** Types `name` over a box's whole text, as a user selects it all and types. The box's window
        may hand the keyboard to itself once while the name is typed (JUCE does so when the window's
        first focus event arrives): then the name is typed again. */
    static bool typeOver (juce::TextEditor& box, const juce::String& name)
    {
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            if (!focusForTyping (box) || !xdotoolKeyInto (box, "ctrl+a") || !xdotoolTypeInto (box, name))
                return false;
            waitFor ([&box, name] { return box.getText() == name || !box.hasKeyboardFocus (false); });
            if (settled() && box.getText() == name && box.hasKeyboardFocus (false))
                return true;
        }
        return false;
    }

    /** Presses a real key on the front alert until it closes. The key goes where the window
        system's input focus is; while the alert is only just taking it over from the editor, a
        press may still reach the editor, which ignores it: then the key is pressed again. */
    static bool pressOnAlert (const juce::String& key)
    {
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            auto* alert = frontAlert();
            if (alert == nullptr)
                return true;
            if (!focusForRealKeys (*alert) || !xdotoolKey (key))
                return false;
            if (pumpUntil ([] { return frontAlert() == nullptr; }, 4000))
                return true;
        }
        return frontAlert() == nullptr;
    }

    /** Picks a category from the plate's menu with real clicks. A real click that a menu window
        just opening does not take leaves the menu closed or unchanged: the pick is made again. */
    bool pickCategory (Plate& form, const juce::String& category) const
    {
        const int index = categories().indexOf (category);
        for (int attempt = 0; attempt < 5 && categoryOf (form) != category; ++attempt)
        {
            juce::PopupMenu::dismissAllActiveMenus();
            if (!waitFor ([] { return RealPopupMenu::allClosed(); }))
                return false;
            if (!xdotoolClickOn (form, form.categoryWellBounds().getCentre().toInt()))
                continue;
            RealPopupMenu menu;
            if (menu.isOpen() && menu.rows().size() == categories().size() && menu.click (index))
                pumpUntil ([this, &form, category] { return categoryOf (form) == category; }, 5000);
        }
        return categoryOf (form) == category;
    }

    double gainNow() { return parameter ("gain").convertFrom0to1 (parameter ("gain").getValue()); }

    keldor::Platform::Identity identity() const { return processor.platform.currentIdentity(); }

    std::unique_ptr<BrimelEditor> editor;
    std::unique_ptr<DesktopWindow> window;
};

//==============================================================================
TEST_F (PresetDialogs, EverySaveAsPathShowsItsOwnAlert)
{
    struct Case
    {
        const char* typed;
        const char* existing; // a user preset file already in the folder, by its stem
        bool folderUnwritable;
        AlertSeen alert;       // empty title: saved without a word
        const char* savedStem; // the file a save writes, when it saves
    };
    const AlertSeen notWritable{"BRIMEL", "The preset could not be saved: the presets folder is not writable.",
                                list ({"OK"})};
    const AlertSeen badName{"BRIMEL", "Please give the preset a name a file can have.", list ({"OK"})};
    const auto replace = [] (const char* stem)
    {
        return AlertSeen{"Save preset", juce::String ("A preset named \"") + stem + "\" exists. Replace it?",
                         list ({"REPLACE", "CANCEL"})};
    };
    const Case cases[] = {
        {"New Bass", nullptr, false, {}, "New Bass"},
        {"  Lead Vox.  ", nullptr, false, {}, "Lead Vox"},
        // The question names the file's legal stem, not what was typed.
        {"Bass/Verb", "BassVerb", false, replace ("BassVerb"), nullptr},
        {"bassverb", "BassVerb", false, {}, "bassverb"}, // names differ in case: two presets
        // A preset named by hand keeps its own name, so that is the one the question names.
        {"Vox #2", "Vox #2", false, replace ("Vox #2"), nullptr},
        {"...", nullptr, false, badName, nullptr},
        {"con", nullptr, false, badName, nullptr},
        {"Fresh", "Old", true, notWritable, nullptr},
    };

    gesture ("gain", 0.7f);
    const double gain = gainNow();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("typed \"") + c.typed + "\"");
        userFolder().deleteRecursively();
        const auto before = identity();
        juce::File existing;
        if (c.existing != nullptr)
            existing = writePreset (userFolder().getChildFile (juce::String (c.existing) + ".brimel"), 30.0);
        std::unique_ptr<UnwritableFolder> blocked;
        if (c.folderUnwritable)
        {
            blocked = std::make_unique<UnwritableFolder> (userFolder());
            ASSERT_TRUE (blocked->holds());
        }

        editor->showSaveAs();
        auto* form = plate();
        ASSERT_NE (form, nullptr);
        form->getNameBox().setText (c.typed);
        form->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

        if (c.alert.title.isEmpty())
        {
            settle();
            EXPECT_EQ (frontAlert(), nullptr);
            const auto saved = userFolder().getChildFile (juce::String (c.savedStem) + ".brimel");
            const auto record = readPreset (saved);
            ASSERT_TRUE (record.has_value()) << saved.getFullPathName();
            EXPECT_NEAR ((double) record->values["gain"], gain, 1.0e-4);
            EXPECT_EQ (identity().name, c.savedStem);
            EXPECT_EQ (identity().bank, keldor::PresetBank::user);
        }
        else
        {
            const auto seen = alertShown();
            EXPECT_EQ (seen.title, c.alert.title);
            EXPECT_EQ (seen.message, c.alert.message);
            EXPECT_EQ (seen.buttons, c.alert.buttons);
            dismissEverything();
            EXPECT_EQ (identity(), before) << "nothing was saved";
            if (existing != juce::File())
            {
                EXPECT_NEAR ((double) readPreset (existing)->values["gain"], 30.0, 1.0e-9);
            }
        }
        blocked.reset();
    }
}

TEST_F (PresetDialogs, ReplaceSavesTheSameDetailsAndCancelChangesNothing)
{
    const auto bassVerb = userFolder().getChildFile ("BassVerb.brimel");

    for (const bool replace : {false, true})
    {
        SCOPED_TRACE (replace ? "REPLACE" : "CANCEL");
        writePreset (bassVerb, 30.0, "Bass", list ({"old"}), "Before");
        const auto before = identity();
        gesture ("gain", replace ? 0.8f : 0.6f);

        editor->showSaveAs();
        auto* form = plate();
        ASSERT_NE (form, nullptr);
        form->getNameBox().setText ("Bass/Verb");
        form->getDescriptionBox().setText ("Round and full");
        form->getTagInput().setText ("warm, low end");
        form->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

        ASSERT_EQ (alertShown().buttons, list ({"REPLACE", "CANCEL"}));
        answer (replace ? "REPLACE" : "CANCEL");
        settle();
        EXPECT_EQ (frontAlert(), nullptr) << "one question, no further alert";

        const auto record = readPreset (bassVerb);
        ASSERT_TRUE (record.has_value());
        if (replace)
        {
            EXPECT_NEAR ((double) record->values["gain"], gainNow(), 1.0e-4);
            EXPECT_EQ (record->meta.category, "User") << "the category the form held";
            EXPECT_EQ (record->meta.tags, list ({"warm", "low end"}));
            EXPECT_EQ (record->meta.description, "Round and full");
            EXPECT_EQ (identity().name, "BassVerb");
            EXPECT_EQ (identity().bank, keldor::PresetBank::user);
        }
        else
        {
            EXPECT_NEAR ((double) record->values["gain"], 30.0, 1.0e-9);
            EXPECT_EQ (record->meta.category, "Bass");
            EXPECT_EQ (record->meta.tags, list ({"old"}));
            EXPECT_EQ (record->meta.description, "Before");
            EXPECT_EQ (identity(), before);
        }
        EXPECT_EQ (keldor::presets::listUserFiles().size(), 1) << "no second file beside BassVerb";
    }
}

TEST_F (PresetDialogs, SaveAsTypedForRealAndReplacedWithTheReturnKey)
{
    const auto bassVerb = writePreset (userFolder().getChildFile ("BassVerb.brimel"), 30.0, "User");
    gesture ("gain", 0.75f);

    editor->showSaveAs();
    auto* form = plate();
    ASSERT_NE (form, nullptr);
    juce::Component::SafePointer<Plate> safePlate (form);
    EXPECT_EQ (form->getTitle(), "Save preset");
    ASSERT_TRUE (typeOver (form->getNameBox(), "Bass/Verb"));

    // The category from its menu, with real clicks.
    ASSERT_TRUE (pickCategory (*form, "Bass"));

    // A tag committed with a comma, one left half-typed: both are saved.
    window->click (*form, form->tagsWellBounds().getCentre());
    ASSERT_TRUE (waitFor ([form] { return form->getTagInput().hasKeyboardFocus (false); }));
    type (form->getTagInput(), "#Warm", "#Warm");
    ASSERT_TRUE (xdotoolTypeInto (*form, ","));
    ASSERT_TRUE (waitFor ([form] { return form->getTags() == list ({"warm"}); }));
    type (form->getTagInput(), "sub", "sub");

    ASSERT_TRUE (typeOver (form->getDescriptionBox(), "Round and full"));
    settle();
    savePng (snapshot (*editor), "dialog-save-as-plate");

    ASSERT_TRUE (xdotoolKeyInto (form->getDescriptionBox(), "Return"));
    ASSERT_TRUE (waitFor ([] { return frontAlert() != nullptr; }));
    EXPECT_EQ (safePlate, nullptr) << "the form closed before the question";
    const auto seen = alertShown();
    EXPECT_EQ (seen.title, "Save preset");
    EXPECT_EQ (seen.message, "A preset named \"BassVerb\" exists. Replace it?");
    EXPECT_EQ (seen.buttons, list ({"REPLACE", "CANCEL"}));

    auto* alert = frontAlert();
    settle();
    const auto area = editor->getScreenBounds().getUnion (alert->getScreenBounds()).expanded (8);
    savePng (grabScreen (area), "dialog-replace-question-over-editor");

    ASSERT_TRUE (pressOnAlert ("Return"));
    ASSERT_TRUE (waitFor ([this] { return identity().name == "BassVerb"; }));

    const auto record = readPreset (bassVerb);
    ASSERT_TRUE (record.has_value());
    EXPECT_NEAR ((double) record->values["gain"], gainNow(), 1.0e-4);
    EXPECT_EQ (record->meta.category, "Bass");
    EXPECT_EQ (record->meta.tags, list ({"warm", "sub"}));
    EXPECT_EQ (record->meta.description, "Round and full");
}

static juce::String xWindowOf (juce::Component& c)
{
    auto* peer = c.getPeer();
    return peer != nullptr ? juce::String ((juce::int64) (juce::pointer_sized_uint) peer->getNativeHandle()) : "";
}

TEST_F (PresetDialogs, AFieldClickedAsTheWindowGetsTheKeysBackTakesWhatIsTypedAtOnce)
{
    // A window manager answers a click in the editor's window by focusing the host's frame first:
    // the framework notes the field that had the keys (NAME) when they left. The click then gives
    // DESCRIPTION the keys and the window asks for them back; when the window system's focus-in is
    // handled, the framework hands them to NAME, and a key typed right after the click, already
    // waiting behind that focus-in, must still reach DESCRIPTION.
    editor->showSaveAs();
    auto* form = plate();
    ASSERT_NE (form, nullptr);
    auto& name = form->getNameBox();
    auto& description = form->getDescriptionBox();
    ASSERT_TRUE (focusForRealKeys (name));
    ASSERT_TRUE (settled());
    const auto nameBefore = name.getText();
    const auto descriptionBefore = description.getText();

    juce::Component frame;
    frame.setBounds (1700, 900, 100, 60);
    frame.addToDesktop (0);
    frame.setVisible (true);
    ASSERT_TRUE (waitFor (
        [&]
        { return frame.isShowing() && runWhileTheLoopWaits ({"xdotool", "windowfocus", "--sync", xWindowOf (frame)}); }));
    ASSERT_TRUE (waitFor ([&] { return !name.hasKeyboardFocus (false) && !editor->getPeer()->isFocused(); }));
    ASSERT_TRUE (settled());

    ASSERT_TRUE (runWhileTheLoopWaits ({"xdotool", "windowfocus", "--sync", xWindowOf (*editor)}));
    description.grabKeyboardFocus();
    ASSERT_TRUE (description.hasKeyboardFocus (false));
    ASSERT_TRUE (runWhileTheLoopWaits ({"xdotool", "type", "x"}));

    ASSERT_TRUE (waitFor ([&] { return name.getText() != nameBefore || description.getText() != descriptionBefore; }));
    ASSERT_TRUE (settled());
    EXPECT_EQ (description.getText(), descriptionBefore + "x");
    EXPECT_EQ (name.getText(), nameBefore);
    EXPECT_TRUE (description.hasKeyboardFocus (false));
}

TEST_F (PresetDialogs, QuickSaveSavesOverAUserPresetOrAsksForANewOne)
{
    const int factoryEntry = 5;
    const auto& entry = keldor::presets::factoryBank()[(size_t) factoryEntry];

    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        const char* formName; // null: no form opens
        juce::String formCategory;
        juce::StringArray formTags;
        juce::String formDescription;
        const char* alert; // the alert's message, or null
    };
    const auto mine = userFolder().getChildFile ("Mine.brimel");
    auto& platform = processor.platform;
    const Case cases[] = {
        {"factory Default", [&] { platform.loadFactory (0, false); }, "My preset", "User", {}, {}, nullptr},
        {"factory entry", [&] { platform.loadFactory (factoryEntry, false); }, entry.name.toRawUTF8(), entry.category,
         entry.tags, entry.description, nullptr},
        {"user preset",
         [&]
         {
             writePreset (mine, 30.0, "Drums", list ({"kept"}), "Stays");
             ASSERT_TRUE (platform.loadFile (mine));
         },
         nullptr,
         {},
         {},
         {},
         nullptr},
        {"user preset whose file went away",
         [&]
         {
             writePreset (mine, 30.0);
             ASSERT_TRUE (platform.loadFile (mine));
             mine.deleteFile();
         },
         "Mine",
         "User",
         {},
         {},
         nullptr},
        {"user preset in a folder that cannot be written",
         [&]
         {
             writePreset (mine, 30.0);
             ASSERT_TRUE (platform.loadFile (mine));
         },
         nullptr,
         {},
         {},
         {},
         "The preset could not be saved: the presets folder is not writable."},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        userFolder().deleteRecursively();
        c.arrange();
        ASSERT_TRUE (waitFor ([&] { return !processor.platform.audioRunning() && plate() == nullptr; }));
        gesture ("gain", 0.65f);
        std::unique_ptr<UnwritableFolder> blocked;
        if (c.alert != nullptr)
            blocked = std::make_unique<UnwritableFolder> (userFolder());

        editor->getTopBar().onSave();

        if (c.formName != nullptr)
        {
            auto* form = plate();
            ASSERT_NE (form, nullptr);
            EXPECT_EQ (form->getTitle(), "Save preset");
            EXPECT_TRUE (form->isSaveAs());
            EXPECT_EQ (form->getNameBox().getText(), c.formName);
            EXPECT_EQ (categoryOf (*form), c.formCategory);
            EXPECT_EQ (form->getTags(), c.formTags);
            EXPECT_EQ (form->getDescriptionBox().getText(), c.formDescription);
            form->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
            ASSERT_TRUE (waitFor ([this] { return plate() == nullptr; }));
        }
        else if (c.alert != nullptr)
        {
            ASSERT_TRUE (blocked->holds());
            EXPECT_EQ (alertShown().message, c.alert);
            EXPECT_EQ (plate(), nullptr);
            dismissEverything();
            blocked.reset();
            EXPECT_NEAR ((double) readPreset (mine)->values["gain"], 30.0, 1.0e-9) << "the file is as it was";
        }
        else
        {
            settle();
            EXPECT_EQ (plate(), nullptr);
            EXPECT_EQ (frontAlert(), nullptr);
            const auto record = readPreset (mine);
            ASSERT_TRUE (record.has_value());
            EXPECT_NEAR ((double) record->values["gain"], gainNow(), 1.0e-4) << "saved over with the values now";
            EXPECT_EQ (record->meta.category, "Drums") << "and with its own details";
            EXPECT_EQ (record->meta.tags, list ({"kept"}));
            EXPECT_EQ (record->meta.description, "Stays");
        }
    }
}

TEST_F (PresetDialogs, EditDetailsWritesTheDetailsOnlyAndTheOpenBrowserShowsThem)
{
    const auto keep = writePreset (userFolder().getChildFile ("Keep.brimel"), 30.0, "User", list ({"old"}), "Before");
    const auto before = identity();

    editor->showPresetBrowser (true);
    auto* browser = editor->getBrowser();
    ASSERT_NE (browser, nullptr);

    // The browser's row menu asks the editor to edit a user preset.
    halvik::PresetBrowserModel::Item item;
    item.isUser = true;
    item.name = "Keep";
    bool asked = false;
    const auto rowMenu = browser->rowMenu (item);
    for (juce::PopupMenu::MenuItemIterator it (rowMenu); it.next();)
        if (it.getItem().text.startsWith ("Edit") && it.getItem().action)
        {
            it.getItem().action();
            asked = true;
        }
    ASSERT_TRUE (asked);

    auto* form = plate();
    ASSERT_NE (form, nullptr);
    EXPECT_EQ (form->getTitle(), "Edit preset");
    EXPECT_FALSE (form->isSaveAs());
    EXPECT_TRUE (form->getNameBox().isReadOnly()) << "editing never renames";
    EXPECT_EQ (form->getNameBox().getText(), "Keep");
    EXPECT_EQ (form->getTags(), list ({"old"}));
    EXPECT_EQ (form->getDescriptionBox().getText(), "Before");

    ASSERT_TRUE (pickCategory (*form, "Mastering"));
    form->removeTag (0);
    form->getTagInput().setText ("Glue, #Wide");
    form->commitTagInput();
    form->getDescriptionBox().setText ("After");
    settle();
    savePng (snapshot (*editor), "dialog-edit-details-plate");
    form->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

    const auto record = readPreset (keep);
    ASSERT_TRUE (record.has_value());
    EXPECT_EQ (record->name, "Keep");
    EXPECT_EQ (record->meta.category, "Mastering");
    EXPECT_EQ (record->meta.tags, list ({"glue", "wide"}));
    EXPECT_EQ (record->meta.description, "After");
    EXPECT_NEAR ((double) record->values["gain"], 30.0, 1.0e-9) << "the values stay";
    EXPECT_EQ (keldor::presets::listUserFiles().size(), 1);
    EXPECT_EQ (identity(), before);

    // At once: no message-loop turn between the save and the browser's rows.
    ASSERT_EQ (editor->getBrowser(), browser);
    const halvik::PresetBrowserModel::Item* shown = nullptr;
    for (const auto& row : browser->allItems())
        if (row.key() == "U:Keep")
            shown = &row;
    ASSERT_NE (shown, nullptr);
    EXPECT_EQ (shown->category, "Mastering");
    EXPECT_EQ (shown->tags, list ({"glue", "wide"}));
    EXPECT_EQ (shown->description, "After");

    // A preset whose file cannot be read opens no form.
    userFolder().getChildFile ("Broken.brimel").replaceWithText ("not a preset");
    ASSERT_TRUE (waitFor ([this] { return plate() == nullptr; }));
    for (const auto* name : {"Broken", "Missing", "../Keep"})
    {
        editor->showEditMeta (name);
        EXPECT_EQ (plate(), nullptr) << name;
    }
}

TEST_F (PresetDialogs, FileDialogsDrivenAsAUserDrivesThem)
{
    struct Case
    {
        const char* what;
        bool save;
        bool userFolderExists;
        std::function<void()> arrange;
        const char* typed; // null: keep the proposed name
        const char* how;   // "Return", "button" or "Cancel"
        const char* alert; // the alert's message, or null
        std::function<void()> check;
    };

    const auto documentsFile = [] (const char* name) { return documents().getChildFile (name); };
    const auto unchanged = [this, start = identity()] { EXPECT_EQ (identity(), start); };
    std::unique_ptr<UnwritableFolder> blocked;

    const Case cases[] = {
        {"save into the presets folder", true, true, nullptr, "Shared", "Return", nullptr,
         [this]
         {
             EXPECT_TRUE (userFolder().getChildFile ("Shared.brimel").existsAsFile());
             EXPECT_EQ (identity().name, "Shared");
             EXPECT_EQ (identity().bank, keldor::PresetBank::user);
         }},
        {"save the proposed name in Documents", true, false, nullptr, nullptr, "button", nullptr,
         [&]
         {
             EXPECT_TRUE (readPreset (documentsFile ("Default.brimel")).has_value());
             EXPECT_FALSE (userFolder().exists()) << "exporting creates no presets folder";
             unchanged();
         }},
        {"save cancelled", true, true, nullptr, "Never", "Cancel", nullptr,
         [&]
         {
             EXPECT_EQ (keldor::presets::listUserFiles().size(), 0);
             unchanged();
         }},
        {"save where nothing can be written", true, false,
         [&] { blocked = std::make_unique<UnwritableFolder> (documents()); }, "Blocked", "button",
         "The preset file could not be written.",
         [&]
         {
             blocked.reset();
             EXPECT_FALSE (documentsFile ("Blocked.brimel").exists());
             unchanged();
         }},
        {"load a text file", false, false, [&] { documentsFile ("notes.txt").replaceWithText ("shopping list"); },
         "notes.txt", "Return", "This is not a BRIMEL preset file.", unchanged},
        {"load a preset file from Documents", false, false,
         [&] { writePreset (documentsFile ("Shared.brimel"), 70.0); }, "Shared.brimel", "Return", nullptr,
         [this]
         {
             EXPECT_EQ (identity().name, "Shared");
             EXPECT_EQ (identity().bank, keldor::PresetBank::file);
             EXPECT_TRUE (waitFor ([this] { return std::abs (gainNow() - 70.0) < 1.0e-3; }));
         }},
        {"load cancelled", false, true, nullptr, nullptr, "Cancel", nullptr, unchanged},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor.platform.loadFactory (0, false);
        ASSERT_TRUE (waitFor ([this] { return !processor.platform.audioRunning(); }));
        userFolder().deleteRecursively();
        for (const auto* name : {"Default.brimel", "Shared.brimel", "notes.txt"})
            documentsFile (name).deleteFile();
        if (c.userFolderExists)
        {
            ASSERT_TRUE (userFolder().createDirectory());
        }
        if (c.arrange)
            c.arrange();

        if (c.save)
            editor->savePresetFile();
        else
            editor->loadPresetFile();

        Chooser chooser;
        ASSERT_TRUE (waitForChooser (chooser));
        const auto folder = c.userFolderExists ? userFolder() : documents();
        EXPECT_EQ (chooser.box->getName(), c.save ? "Save preset file" : "Load preset file");
        EXPECT_EQ (chooser.browser->getRoot(), folder);
        EXPECT_EQ (chooser.fileName->getText(), c.save ? "Default.brimel" : "");
        ASSERT_TRUE (waitFor ([&] { return chooser.browser->isSaveMode() == c.save; }));

        if (c.typed != nullptr)
        {
            ASSERT_TRUE (typeOver (*chooser.fileName, c.typed));
        }

        if (juce::String (c.how) == "Return")
        {
            ASSERT_TRUE (pressReturnIn (chooser));
        }
        else
        {
            // The button's own press: a real click on a window that has just opened may go to
            // the window's activation instead.
            auto* button = juce::String (c.how) == "Cancel" ? chooser.cancel : chooser.ok;
            ASSERT_TRUE (waitFor ([button] { return button->isEnabled(); }));
            button->triggerClick();
        }
        ASSERT_TRUE (chooserGone());

        if (c.alert != nullptr)
        {
            const auto seen = alertShown();
            EXPECT_EQ (seen.title, "BRIMEL");
            EXPECT_EQ (seen.message, c.alert);
            EXPECT_EQ (seen.buttons, list ({"OK"}));
            dismissEverything();
        }
        else
        {
            settle();
            EXPECT_EQ (frontAlert(), nullptr);
        }
        c.check();
        blocked.reset();
    }
}

TEST_F (PresetDialogs, AFileDialogAnsweredAfterTheEditorClosedDoesNothing)
{
    writePreset (documents().getChildFile ("Shared.brimel"), 70.0);
    const auto before = identity();
    // The editor off the desktop: nothing runs the message loop between the answer and its end.
    window.reset();

    for (const bool save : {false, true})
    {
        SCOPED_TRACE (save ? "save" : "load");
        if (editor == nullptr)
            editor = std::make_unique<BrimelEditor> (processor);
        if (save)
            editor->savePresetFile();
        else
            editor->loadPresetFile();

        Chooser chooser;
        ASSERT_TRUE (waitForChooser (chooser));
        chooser.fileName->setText ("Shared.brimel");
        chooser.ok->triggerClick(); // the click lands on a later turn, after the editor is gone
        editor.reset();

        ASSERT_TRUE (chooserGone()) << "the dialog goes with its editor";
        settle();
        EXPECT_EQ (frontAlert(), nullptr);
        EXPECT_EQ (identity(), before);
        EXPECT_NEAR ((double) readPreset (documents().getChildFile ("Shared.brimel"))->values["gain"], 70.0, 1.0e-9);
    }
}

TEST_F (PresetDialogs, ANewFileDialogReplacesTheOpenOne)
{
    editor->loadPresetFile();
    Chooser first;
    ASSERT_TRUE (waitForChooser (first));
    juce::Component::SafePointer<juce::Component> firstBox (first.box);

    editor->savePresetFile();
    EXPECT_EQ (firstBox, nullptr) << "the previous dialog is deleted";
    Chooser second;
    ASSERT_TRUE (waitForChooser (second));
    EXPECT_EQ (second.box->getName(), "Save preset file");
    EXPECT_EQ (windowsOf<juce::FileChooserDialogBox>().size(), 1);

    settle();
    savePng (snapshot (*second.box), "dialog-save-preset-file");
}

TEST_F (PresetDialogs, TheAlertClosesWithReturnOrEscape)
{
    for (const char* key : {"Return", "Escape"})
    {
        SCOPED_TRACE (key);
        editor->showAlert ("The preset file could not be written.");
        const auto seen = alertShown();
        EXPECT_EQ (seen.title, "BRIMEL");
        EXPECT_EQ (seen.message, "The preset file could not be written.");
        EXPECT_EQ (seen.buttons, list ({"OK"}));

        auto* alert = frontAlert();
        EXPECT_EQ (&alert->getLookAndFeel(), &editor->getMenuLook());
        if (juce::String (key) == "Return")
        {
            settle();
            const auto area = editor->getScreenBounds().getUnion (alert->getScreenBounds()).expanded (8);
            savePng (grabScreen (area), "dialog-alert-over-editor");
        }
        EXPECT_TRUE (pressOnAlert (key));
    }
}

TEST_F (PresetDialogs, TheBadgeOpensTheUpdateAlertOnlyForAnUpdate)
{
    const struct
    {
        const char* badge;
        bool alert;
    } cases[] = {{"", false}, {"UPDATE 1.1.0", true}, {"NEW", false}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.badge);
        editor->getTopBar().setBadge (c.badge);
        editor->getTopBar().onBadge();
        if (c.alert)
        {
            const auto seen = alertShown();
            EXPECT_EQ (seen.title, "Update available");
            EXPECT_TRUE (seen.buttons.contains ("LATER"));
            dismissEverything();
        }
        else
        {
            settle();
            EXPECT_EQ (frontAlert(), nullptr);
        }
    }
}

//==============================================================================
TEST (PresetPlateOptions, EightCategoriesTheTagParserAndEachFactoryTagOnceSortedIgnoringCase)
{
    const auto options = BrimelEditor::plateOptions();

    juce::StringArray categories ("User");
    categories.addArray (keldor::presets::factoryCategories());
    EXPECT_EQ (options.categories, categories);
    EXPECT_EQ (options.categories.size(), 8);

    const auto& known = options.knownTags;
    for (const auto& entry : keldor::presets::factoryBank())
        for (const auto& tag : entry.tags)
        {
            int count = 0;
            for (const auto& k : known)
                count += k == tag ? 1 : 0;
            EXPECT_EQ (count, 1) << tag;
        }
    for (int i = 1; i < known.size(); ++i)
        EXPECT_LE (known[i - 1].compareIgnoreCase (known[i]), 0) << known[i - 1] << " before " << known[i];

    ASSERT_TRUE (options.tagParser != nullptr);
    const struct
    {
        const char* typed;
        juce::StringArray tags;
    } parses[] = {
        {"#Warm, vocal", list ({"warm", "vocal"})},
        {"Bass; bass, BASS", list ({"bass"})},
        {"  ##Glue  ", list ({"glue"})},
        {", ,", {}},
    };
    for (const auto& p : parses)
        EXPECT_EQ (options.tagParser (p.typed), p.tags) << p.typed;
}

//==============================================================================
/** How well a text box's selected text reads as it is drawn: its strongest ink over the fill of
    the selection, in a picture of `window` (the editor or a dialog) taken at `scale`. The picture
    of the box and its surroundings is kept as `name`. */
double selectedTextContrast (juce::Component& window, juce::TextEditor& box, float scale, const juce::String& name)
{
    const auto picture = window.createComponentSnapshot (window.getLocalBounds(), true, scale);
    const auto selected = box.getTextBounds (box.getHighlightedRegion()).getBounds().toFloat();
    // The caret stands at the selection's right end: it is not text.
    const auto inWindow = window.getLocalArea (&box, selected.withTrimmedRight (3.0f));
    const auto pixels = (inWindow * scale).getSmallestIntegerContainer().getIntersection (picture.getBounds());
    savePng (picture.getClippedImage (pixels.expanded (juce::roundToInt (24.0f * scale)).getIntersection (picture.getBounds())),
             name);

    std::map<juce::uint32, int> counts;
    for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
        for (int x = pixels.getX(); x < pixels.getRight(); ++x)
            ++counts[picture.getPixelAt (x, y).getARGB()];
    if (counts.empty())
        return 0.0;
    const auto fill = juce::Colour (
        std::max_element (counts.begin(), counts.end(), [] (auto& a, auto& b) { return a.second < b.second; })->first);
    return contrastRatio (strongestInk (picture, pixels, fill), fill);
}

TEST_F (PresetDialogs, EveryTextFieldShowsItsSelectedTextReadablyAtScalesOneAndTwo)
{
    writePreset (userFolder().getChildFile ("Sketch.brimel"), 3.0, "User", {}, "A rough idea");

    struct Field
    {
        juce::TextEditor* box = nullptr;
        juce::Component* window = nullptr; // what draws it: the editor, or a dialog of its own
    };
    const auto inEditor = [this] (juce::TextEditor& box) { return Field{&box, editor.get()}; };
    const std::pair<const char*, std::function<Field()>> fields[] = {
        {"value-box",
         [&]
         {
             for (const auto& c : editor->getPanel().getControls())
                 if (c->param->getParameterID() == "gain")
                     editor->showValueEditor (*c);
             return inEditor (*editor->getValueEditor());
         }},
        {"search-box",
         [&]
         {
             editor->showPresetBrowser (true);
             editor->getBrowser()->searchBox.setText ("lead", true);
             return inEditor (editor->getBrowser()->searchBox);
         }},
        {"save-as-name",
         [&]
         {
             editor->showSaveAs();
             return inEditor (plate()->getNameBox());
         }},
        {"tag-entry",
         [&]
         {
             editor->showSaveAs();
             window->click (*plate(), plate()->tagsWellBounds().getCentre());
             plate()->getTagInput().setText ("warm", false);
             return inEditor (plate()->getTagInput());
         }},
        {"edit-description",
         [&]
         {
             editor->showEditMeta ("Sketch");
             return inEditor (plate()->getDescriptionBox());
         }},
        {"rename",
         [&]
         {
             editor->showPresetBrowser (true);
             halvik::PresetBrowserModel::Item sketch;
             sketch.isUser = true;
             sketch.name = "Sketch";
             const auto menu = editor->getBrowser()->rowMenu (sketch);
             for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
                 if (it.getItem().text.startsWith ("Rename"))
                     it.getItem().action();
             waitFor ([] { return frontAlert() != nullptr; });
             return Field{frontAlert()->getTextEditor ("name"), frontAlert()};
         }},
        {"file-name",
         [&]
         {
             editor->savePresetFile();
             Chooser chooser;
             waitForChooser (chooser);
             return Field{chooser.fileName, chooser.box};
         }},
    };

    for (const float scale : {1.0f, 2.0f})
        for (const auto& [name, open] : fields)
        {
            SCOPED_TRACE (juce::String (name) + " at " + juce::String (scale));
            editor->applyScale (scale, false);
            // Seen as it opens: a value box in a window without the keys would close a moment later.
            const auto field = open();
            ASSERT_NE (field.box, nullptr);
            ASSERT_TRUE (field.box->isShowing());
            field.box->selectAll();
            ASSERT_FALSE (field.box->getHighlightedRegion().isEmpty());
            const auto contrast =
                selectedTextContrast (*field.window, *field.box, field.window == editor.get() ? 1.0f : scale,
                                      "selected-text-" + juce::String (name) + "-scale" + juce::String (scale, 0));
            EXPECT_GE (contrast, 4.5);
            std::cout << name << " at scale " << scale << ": " << juce::String (contrast, 2) << ":1\n";

            dismissEverything();
            editor->closeOverlay();
            editor->closeValueEditor();
            if (auto* left = plate())
                delete left;
            settle();
        }
}
} // namespace
