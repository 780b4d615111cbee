// The editor's dialogs around preset files: the top bar's quick save, the "Save preset" and
// "Edit preset" forms on the details plate, the answers to a save with their confirm and error
// alerts, the file dialogs that load and save a preset file anywhere, and the one-button alert.
// Every answer arrives on a later turn of the message loop, so each holds a safe pointer to the
// editor and does nothing once the editor is gone.

#include "editor/BrimelEditor.h"
#include "kit/HostKeys.h"

#include "browser/PresetBrowser.h"
#include "engine/BrimelProcessor.h"
#include "kit/Alerts.h"
#include "platform/FactoryBank.h"
#include "platform/PresetLibrary.h"
#include "platform/SafeFileText.h"

namespace
{
using Plate = halvik::PresetMetaPlate;
using SafeEditor = juce::Component::SafePointer<BrimelEditor>;

const char* const productName = "BRIMEL";
const char* const notWritableText = "The preset could not be saved: the presets folder is not writable.";
const char* const unusableNameText = "Please give the preset a name a file can have.";
const char* const fileNotWrittenText = "The preset file could not be written.";

/** The plate is drawn a little larger than the design scale: it is read, not glanced at. */
constexpr float plateScale = 10.0f / 9.0f;

juce::String presetFilePattern()
{
    return juce::String ("*") + keldor::presets::presetExtension;
}

/** Where both file dialogs start: the user presets when that folder exists, else Documents. A
    fresh home may have neither: a dialog that starts in a folder that is not there writes nowhere,
    so then the presets folder is made, and the home folder is the last resort. */
juce::File fileDialogFolder()
{
    const auto presets = keldor::presets::userFolder();
    if (presets.isDirectory())
        return presets;
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    if (documents.isDirectory())
        return documents;
    if (keldor::makeFolder (presets))
        return presets;
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

/** The framework's own dialog: it needs no desktop helper program and behaves the same in every
    host, and it draws in the editor's look, which is the default look while an editor is open. */
std::unique_ptr<juce::FileChooser> makeFileChooser (const juce::String& title, const juce::File& start)
{
    return std::make_unique<juce::FileChooser> (title, start, presetFilePattern(), false);
}

/** The stem of the file a save under `name` would replace: a preset already in the folder under
    that exact name keeps it ("Vox #2" named by hand), any other name becomes its legal form. */
juce::String existingStem (const juce::String& name)
{
    return keldor::presets::isUserFile (keldor::presets::userFile (name)) ? name : keldor::presets::legalName (name);
}
/** The button that Escape presses in a dialog window: its Cancel button. */
juce::Button* escapeButton (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child);
            button != nullptr && button->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)))
            return button;
        if (auto* inner = escapeButton (*child))
            return inner;
    }
    return nullptr;
}

/** The file dialog's name field, which has the keys while the dialog is open, takes Escape for
    itself and keeps it from the dialog's Cancel button: there it presses Cancel instead. */
void letEscapeCancel (juce::Component& dialog)
{
    auto* cancel = escapeButton (dialog);
    if (cancel == nullptr)
        return;

    std::function<void (juce::Component&)> hook = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* field = dynamic_cast<juce::TextEditor*> (child))
                field->onEscapeKey = [safe = juce::Component::SafePointer<juce::Button> (cancel)]
                {
                    if (auto* button = safe.getComponent())
                        button->triggerClick();
                };
            hook (*child);
        }
    };
    hook (dialog);
}

/** The dialog's name field, the first text field in it. */
juce::TextEditor* nameField (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* field = dynamic_cast<juce::TextEditor*> (child); field != nullptr && field->getWantsKeyboardFocus())
            return field;
        if (auto* inner = nameField (*child))
            return inner;
    }
    return nullptr;
}

/** The dialog's window took the keys for itself whenever the window system gave them to it, and
    they moved on to the name field only a turn of the loop later, when the framework told of the
    change: what was typed in between, with the keys already in the window, went nowhere. The window
    now hands them to the field at once, as it opens and on every focus-in. */
void letNameFieldTakeTheKeys (juce::Component& dialog)
{
    auto* field = nameField (dialog);
    if (field == nullptr)
        return;
    field->setExplicitFocusOrder (1);
    dialog.setWantsKeyboardFocus (false);
    if (dialog.hasKeyboardFocus (false))
        field->grabKeyboardFocus();
}

/** Hands the chosen file to `use` only while the editor still exists: a cancelled dialog, or
    one answered after the editor closed, does nothing. */
template <typename Use>
void launchForEditor (juce::FileChooser& chooser, int flags, BrimelEditor& editor, Use use)
{
    chooser.launchAsync (flags,
                         [safe = SafeEditor (&editor), use] (const juce::FileChooser& dialog)
                         {
                             auto* const owner = safe.getComponent();
                             const auto file = dialog.getResult();
                             // The dialog's window is gone, and with no window manager the keys
                             // went with it to no window at all: they come back to the editor.
                             if (owner != nullptr)
                                 halvik::takeBackKeysLeftNowhere (*owner);
                             if (owner != nullptr && file.getFullPathName().isNotEmpty())
                                 use (*owner, file);
                         });
    if (auto* dialog = juce::Component::getCurrentlyModalComponent())
    {
        letEscapeCancel (*dialog);
        letNameFieldTakeTheKeys (*dialog);
    }
}
} // namespace

//==============================================================================
halvik::PresetMetaPlate::Options BrimelEditor::plateOptions()
{
    Plate::Options options;
    options.categories.add ("User");
    options.categories.addArray (keldor::presets::factoryCategories());
    options.tagParser = [] (const juce::String& text) { return keldor::presets::parseTags (text); };
    options.knownTags = keldor::presets::factoryTags();
    return options;
}

void BrimelEditor::refreshOpenBrowser()
{
    if (browser != nullptr)
        browser->refresh();
}

void BrimelEditor::showAlert (const juce::String& text)
{
    halvik::showMessage (this, &menuLook, productName, text);
}

//==============================================================================
void BrimelEditor::quickSave()
{
    switch (processor.platform.saveOverUserPreset())
    {
        case keldor::presets::saved:
            refreshOpenBrowser();
            break;
        case keldor::presets::illegalName: // no readable user preset to save over
            showSaveAs();
            break;
        case keldor::presets::cannotWrite:
            showAlert (notWritableText);
            break;
        default:
            break;
    }
}

void BrimelEditor::showSaveAs()
{
    const auto record = processor.platform.presetForSave();
    Plate::Values values{record.name, record.meta.category, record.meta.tags, record.meta.description};

    closeValueEditor(); // it lies above the view, where the plate opens
    Plate::show (
        view, "Save preset", true, std::move (values), plateOptions(),
        [safe = SafeEditor (this)] (const Plate::Values& v)
        {
            if (auto* editor = safe.getComponent())
                editor->saveAsWith (v.name, v.category, v.tags, v.description, false);
        },
        plateScale);
}

void BrimelEditor::saveAsWith (const juce::String& name, const juce::String& category, const juce::StringArray& tags,
                               const juce::String& description, bool overwrite)
{
    keldor::presets::PresetMeta meta;
    meta.category = category; // an empty category replaces "User" too
    meta.tags = tags;
    meta.description = description;

    switch (processor.platform.saveUserPreset (name, meta, overwrite))
    {
        case keldor::presets::saved:
            refreshOpenBrowser();
            break;
        case keldor::presets::alreadyExists:
        {
            const auto message = "A preset named \"" + existingStem (name) + "\" exists. Replace it?";
            halvik::askYesNo (this, &menuLook, "Save preset", message, "REPLACE", "CANCEL",
                              [safe = SafeEditor (this), name, category, tags, description]
                              {
                                  if (auto* editor = safe.getComponent())
                                      editor->saveAsWith (name, category, tags, description, true);
                              });
            break;
        }
        case keldor::presets::illegalName:
            showAlert (unusableNameText);
            break;
        case keldor::presets::cannotWrite:
            showAlert (notWritableText);
            break;
        default:
            break;
    }
}

void BrimelEditor::showEditMeta (const juce::String& name)
{
    const auto stored = keldor::presets::read (keldor::presets::userFile (name));
    if (!stored.has_value())
        return;

    Plate::Values values{name, stored->meta.category, stored->meta.tags, stored->meta.description};
    closeValueEditor(); // it lies above the view, where the plate opens

    // Editing never renames: the preset the form was opened for is the one written.
    Plate::show (
        view, "Edit preset", false, std::move (values), plateOptions(),
        [safe = SafeEditor (this), name] (const Plate::Values& v)
        {
            auto* editor = safe.getComponent();
            if (editor == nullptr)
                return;

            keldor::presets::PresetMeta meta;
            meta.category = v.category;
            meta.tags = v.tags;
            meta.description = v.description;
            editor->processor.platform.updateUserPresetMeta (name, meta);
            editor->refreshOpenBrowser();
        },
        plateScale);
}

//==============================================================================
void BrimelEditor::loadPresetFile()
{
    fileChooser = makeFileChooser ("Load preset file", fileDialogFolder());
    launchForEditor (*fileChooser, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                     *this,
                     [] (BrimelEditor& editor, const juce::File& file)
                     {
                         if (!editor.processor.platform.loadFile (file))
                             editor.showAlert (juce::String ("This is not a ") + productName + " preset file.");
                     });
}

void BrimelEditor::savePresetFile()
{
    const auto start = fileDialogFolder().getChildFile (
        juce::File::createLegalFileName (processor.platform.currentPresetName()) + keldor::presets::presetExtension);

    fileChooser = makeFileChooser ("Save preset file", start);
    launchForEditor (*fileChooser,
                     juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                         juce::FileBrowserComponent::warnAboutOverwriting,
                     *this,
                     [] (BrimelEditor& editor, const juce::File& file)
                     {
                         if (!editor.processor.platform.writePresetFile (file))
                             editor.showAlert (fileNotWrittenText);
                         editor.refreshOpenBrowser();
                     });
}
