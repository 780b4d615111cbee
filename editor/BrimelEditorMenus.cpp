// The editor's menus and the typed value entry: a control's menu at the mouse, the value box over
// a knob and the main menu behind the top bar's menu key.

#include "editor/BrimelEditor.h"

#include "editor/BrimelEditorDrawer.h"
#include "editor/BrimelEditorStrip.h"
#include "editor/Diagnostics.h"
#include "editor/EditorAction.h"
#include "editor/HelpText.h"
#include "engine/BrimelProcessor.h"
#include "engine/FloatParameter.h"
#include "kit/AboutInfo.h"
#include "kit/Alerts.h"
#include "kit/Fonts.h"
#include "kit/Launcher.h"
#include "kit/MenuItems.h"
#include "kit/Palette.h"
#include "online/UpdateSettings.h"
#include "platform/Log.h"
#include "platform/PresetLibrary.h"
#include "platform/PresetLists.h"
#include "platform/Settings.h"

namespace
{
// Reads the bytes as UTF-8, so each escaped sequence in the literals here becomes the one
// character it encodes rather than separate bytes.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

/** A user's change of a normalised value, as one host gesture. */
void setNormalised (juce::RangedAudioParameter& p, float normalised)
{
    // Wrapping the single change in begin and end lets the host see one complete touch.
    p.beginChangeGesture();
    p.setValueNotifyingHost (normalised);
    p.endChangeGesture();
}

/** A user's change of a plain value, snapped to a legal one, as one host gesture. */
void setPlain (juce::RangedAudioParameter& p, float plain)
{
    const auto& range = p.getNormalisableRange();
    // Snaps first, then normalises. For a choice of three entries (plain range 0 to 2), index 1
    // gives 0.5.
    setNormalised (p, range.convertTo0to1 (range.snapToLegalValue (plain)));
}

/** An item with a tooltip row "TITLE · help". */
juce::PopupMenu::Item tipped (juce::PopupMenu::Item item, const char* title, const char* help)
{
    return halvik::withTip (std::move (item), juce::String (title) + utf8 (" \xc2\xb7 ") + utf8 (help));
}

/** Opens a folder in the file manager, creating it first when it is missing. */
void openFolder (const juce::File& folder)
{
    // createDirectory can fail, so the folder is tested again and the file manager opens only on
    // one that exists.
    if (!folder.isDirectory())
        folder.createDirectory();
    if (folder.isDirectory())
        halvik::Launcher::openFolder (folder);
}
} // namespace

//==============================================================================
juce::PopupMenu BrimelEditor::buildControlMenu (const juce::String& paramId)
{
    // An unknown parameter id returns this menu empty, and showControlMenu then shows nothing.
    juce::PopupMenu menu;
    auto* param = processor.parameters.getParameter (paramId);
    if (param == nullptr)
        return menu;

    // The header carries the parameter's name, cut to at most 40 characters.
    menu.addSectionHeader (param->getName (40));

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param))
    {
        // One entry per choice, with the current index ticked. The index is captured by value, so
        // each item sets its own choice.
        for (int j = 0; j < choice->choices.size(); ++j)
            menu.addItem (halvik::menuItem (
                choice->choices[j], {}, [choice, j] { setPlain (*choice, (float) j); }, true, j == choice->getIndex()));
    }
    else if (auto* toggle = dynamic_cast<juce::AudioParameterBool*> (param))
    {
        // The state is read once, when the menu is built, only to tick Off or On.
        const bool on = toggle->get();
        menu.addItem (halvik::menuItem (
            "Off", {}, [toggle] { setNormalised (*toggle, 0.0f); }, true, !on));
        menu.addItem (halvik::menuItem (
            "On", {}, [toggle] { setNormalised (*toggle, 1.0f); }, true, on));
    }
    else
    {
        // Continuous parameters get a default entry and typed entry instead of a list of values;
        // the default's text comes from the parameter's own formatting.
        const auto defaultText = param->getText (param->getDefaultValue(), 24);
        menu.addItem (halvik::menuItem ("Default (" + defaultText + ")", "Dbl-click",
                                        [param] { setNormalised (*param, param->getDefaultValue()); }));
        menu.addItem (halvik::menuItem (utf8 ("Type a value\xe2\x80\xa6"), {},
                                        act (*this,
                                             [paramId] (BrimelEditor& e)
                                             {
                                                 // findControl finds drawer knobs only while the
                                                 // drawer is open; when no control is found, the
                                                 // click does nothing.
                                                 if (auto* control = e.findControl (paramId))
                                                     e.showValueEditor (*control);
                                             })));
    }

    menu.addSeparator();

    const auto& learn = processor.platform.midiLearn;
    // A negative cc means no mapping. That picks the plain label and leaves out the Clear item.
    const int cc = learn.ccFor (paramId);
    // While this very parameter is learning, the item cancels the learn instead of starting it
    // again.
    if (learn.learningParamId() != paramId)
        menu.addItem (halvik::menuItem (
            cc < 0 ? juce::String ("MIDI learn") : "MIDI learn (now CC " + juce::String (cc) + ")", {},
            act (*this, [paramId] (BrimelEditor& e) { e.processor.platform.midiLearn.startLearn (paramId); })));
    else
        menu.addItem (
            halvik::menuItem ("Cancel MIDI learn", {},
                              act (*this, [] (BrimelEditor& e) { e.processor.platform.midiLearn.cancelLearn(); })));
    if (cc >= 0)
        menu.addItem (halvik::menuItem (
            "Clear MIDI (CC " + juce::String (cc) + ")", {},
            act (*this, [paramId] (BrimelEditor& e) { e.processor.platform.midiLearn.forget (paramId); })));

    const auto help = helpText (paramId);
    if (help.isNotEmpty())
    {
        menu.addSeparator();
        // Help text goes last as a disabled row, readable but not clickable.
        menu.addItem (halvik::menuItem (help, {}, nullptr, false));
    }
    return menu;
}

void BrimelEditor::showControlMenu (const juce::String& paramId)
{
    auto menu = buildControlMenu (paramId);

    bool hasItem = false;
    // Any item other than a separator is enough, so only a menu holding nothing or nothing but
    // separators is skipped.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        hasItem = hasItem || !it.getItem().isSeparator;
    if (!hasItem)
        return;

    menu.setLookAndFeel (&menuLook);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&panel).withMousePosition());
}

brimel::ui::Control* BrimelEditor::findControl (const juce::String& paramId) const
{
    // The strip's controls are searched first, and the first match wins over a drawer control with
    // the same id.
    for (const auto& control : panel.getControls())
        if (control->param != nullptr && control->param->getParameterID() == paramId)
            return control.get();

    // The drawer's knobs take typed values as well when they are on screen.
    if (drawerOpen)
        for (const auto& row : drawer->rows)
            if (row.control->param != nullptr && row.control->param->getParameterID() == paramId)
                return row.control.get();
    return nullptr;
}

//==============================================================================
BrimelEditor::ValueBox::ValueBox()
    : juce::TextEditor (juce::String())
{
}

void BrimelEditor::ValueBox::focusGained (FocusChangeType cause)
{
    // Cleared when focus returns, so a focus-lost callback that arrives after the return finds the
    // keys back and leaves the box open.
    lostKeys = false;
    juce::TextEditor::focusGained (cause);
}

void BrimelEditor::ValueBox::focusLost (FocusChangeType cause)
{
    // Set as focus leaves; the box's onFocusLost reads it later instead of closing at once.
    lostKeys = true;
    juce::TextEditor::focusLost (cause);
}

void BrimelEditor::showValueEditor (brimel::ui::Control& control)
{
    if (control.param == nullptr)
        return;

    // Any box already open is replaced here and destroyed with its old callbacks.
    valueEditor = std::make_unique<ValueBox>();
    auto& box = *valueEditor;
    box.setFont (halvik::font (halvik::condensedSemiBold, 14.0f, 0.04f));
    box.setJustification (juce::Justification::centred);
    // The current text is selected whole, so the first key typed replaces it.
    box.setText (control.param->getCurrentValueAsText(), false);
    box.selectAll();

    // The box sits on the editor itself, above the scaled view, so it keeps its size at any scale.
    const auto centre = getLocalPoint (&control, juce::Point<int> (control.getWidth() / 2, control.getHeight() / 2));
    // A 90 x 24 box centred on the control's middle; a centre at (300, 200) gives a box at 255,
    // 188.
    box.setBounds (centre.x - 45, centre.y - 12, 90, 24);

    // The parameter is reached through this pointer when Return is pressed.
    auto* param = control.param;
    box.onReturnKey = [this, param] { commitValueEditor (*param); };
    box.onEscapeKey = [this] { closeValueEditorLater(); };
    // Told a moment after the loss; by then a window that took the keys back may have returned them.
    box.onFocusLost = [this]
    {
        if (valueEditor != nullptr && valueEditor->hasLostKeys())
            closeValueEditorLater();
    };

    addAndMakeVisible (box);
    box.grabKeyboardFocus();
}

void BrimelEditor::commitValueEditor (juce::RangedAudioParameter& param)
{
    if (valueEditor == nullptr)
        return;

    // Blank text, and text that names no finite number, leave the parameter as it was.
    const auto text = valueEditor->getText();
    // Whitespace-only text counts as blank, and a parse that yields nothing leaves the parameter
    // unchanged too.
    if (text.trim().isNotEmpty())
        if (const auto normalised = brimel::normalisedValueForText (param, text))
            setNormalised (param, *normalised);
    // The box closes whether or not the text was taken.
    closeValueEditorLater();
}

void BrimelEditor::closeValueEditorLater()
{
    // Deferred because the box's own Return, Escape and focus callbacks call this, and destroying
    // the box inside them would delete the object still running. The safe pointer drops the call
    // if the editor is gone by then.
    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<BrimelEditor> (this)]
        {
            if (auto* editor = safe.getComponent())
                editor->closeValueEditor();
        });
}

void BrimelEditor::closeValueEditor()
{
    // Destroying the box also takes it off the editor.
    valueEditor.reset();
}

//==============================================================================
bool BrimelEditor::presetKeepOpen()
{
    // Kept in the shared settings rather than in the editor.
    return halvik::settings::getBool (halvik::settings::keys::presetKeepOpen);
}

void BrimelEditor::setPresetKeepOpen (bool keepOpen)
{
    halvik::settings::setValue (halvik::settings::keys::presetKeepOpen, keepOpen);
}

juce::PopupMenu BrimelEditor::buildMainMenu()
{
    using halvik::menuItem;
    juce::PopupMenu menu;
    auto& platform = processor.platform;

    auto& checker = halvik::online::UpdateChecker::instance();
    // The update row appears only when the checker reports one. Its action reads the info again at
    // click time rather than using the text built here.
    if (checker.isAvailable())
        menu.addItem (tipped (menuItem ("Update available: " + checker.getInfo().latest + utf8 ("\xe2\x80\xa6"), {},
                                        act (*this,
                                             [] (BrimelEditor& e)
                                             {
                                                 const auto info = halvik::online::UpdateChecker::instance().getInfo();
                                                 halvik::showUpdateAlert (&e, &e.menuLook, info);
                                             })),
                              "UPDATE", "what is new, and the download link"));

    // The INIT item loads factory entry 0.
    menu.addItem (tipped (menuItem ("Init preset", {},
                                    act (*this, [] (BrimelEditor& e) { e.processor.platform.loadFactory (0, false); })),
                          "INIT", "every musical control back to its default (the session settings stay)"));
    menu.addItem (tipped (menuItem ("Copy " + platform.copyLabel(), "Ctrl+Shift+C",
                                    act (*this, [] (BrimelEditor& e) { e.copySlotToOther(); })),
                          "COPY", "copies the slot you are on into the other one, to compare a variation with A / B"));
    menu.addSeparator();

    menu.addItem (tipped (menuItem (utf8 ("Load preset file\xe2\x80\xa6"), {},
                                    act (*this, [] (BrimelEditor& e) { e.loadPresetFile(); })),
                          "LOAD FILE", "opens a .brimel preset file from anywhere"));
    menu.addItem (tipped (menuItem (utf8 ("Save preset file\xe2\x80\xa6"), {},
                                    act (*this, [] (BrimelEditor& e) { e.savePresetFile(); })),
                          "SAVE FILE", "saves the current settings as a .brimel file to share"));
    menu.addItem (tipped (menuItem ("Open presets folder", {},
                                    act (*this, [] (BrimelEditor&) { openFolder (keldor::presets::userFolder()); })),
                          "PRESETS FOLDER", "opens the folder with your user presets"));
    // These toggles read the setting again at click time and flip it, so they never act on the
    // value seen when the menu was built.
    menu.addItem (tipped (menuItem ("Show hidden presets", onOff (keldor::presets::showHidden()),
                                    [] { keldor::presets::setShowHidden (!keldor::presets::showHidden()); }),
                          "HIDDEN PRESETS", "show the factory presets you hid (right-click a preset > Hide)"));
    menu.addItem (tipped (
        menuItem ("Keep preset list open", onOff (presetKeepOpen()), [] { setPresetKeepOpen (!presetKeepOpen()); }),
        "KEEP OPEN",
        "on: a click in the preset list loads the preset and the list stays open (audition); off: "
        "a click loads it and closes the list"));
    menu.addSeparator();

    juce::PopupMenu sizes;
    // Five fixed steps from 0.75 to 2.0, labelled by their rounded percentage, such as 1.25 as 125
    // %.
    for (const auto step : {0.75f, 1.0f, 1.25f, 1.5f, 2.0f})
        sizes.addItem (menuItem (juce::String (juce::roundToInt (step * 100.0f)) + " %", {},
                                 act (*this, [step] (BrimelEditor& e) { e.setScale (step); }), true,
                                 std::abs (step - scale) < 0.001f));
    menu.addItem (
        tipped (halvik::subMenuItem ("UI size", sizes, juce::String (juce::roundToInt (scale * 100.0f)) + " %"),
                "UI SIZE", "window size from 75 to 200 % (100 % by default); the corner grip resizes freely"));
    menu.addItem (tipped (
        menuItem ("Tooltips", onOff (halvik::settings::getBool (halvik::settings::keys::tooltips)),
                  act (*this, [] (BrimelEditor& e)
                       { e.setTooltipsSetting (!halvik::settings::getBool (halvik::settings::keys::tooltips)); })),
        "TOOLTIPS", "show or hide these help balloons"));

    // Setup, MIDI learn, update checks and help follow in this order, with separators between
    // them.
    addSetupItems (menu);
    menu.addSeparator();
    addMidiLearnMenu (menu);
    menu.addSeparator();

    menu.addItem (tipped (menuItem ("Check for updates", onOff (halvik::online::getCheckForUpdates()),
                                    [] { halvik::online::setCheckForUpdates (!halvik::online::getCheckForUpdates()); }),
                          "UPDATES", "once a day at most, when the plug-in opens; a plain request, no personal data"));
    menu.addItem (tipped (menuItem ("Check now", {}, act (*this, [] (BrimelEditor& e) { e.link.checkNow(); })),
                          "CHECK NOW", "look for a newer version right away"));
    menu.addSeparator();

    menu.addItem (
        tipped (menuItem ("User manual", {}, [] { halvik::openUserManual(); }), "MANUAL", "opens the PDF user manual"));
    menu.addItem (
        tipped (menuItem ("Copy system info", {},
                          act (*this, [] (BrimelEditor& e)
                               { juce::SystemClipboard::copyTextToClipboard (diagnosticsText (e.processor)); })),
                "SYSTEM INFO",
                "copies version, format, host, OS, sample rate, buffer and latency for support (no personal "
                "data)"));
    menu.addItem (tipped (
        menuItem ("Open log folder", {}, act (*this, [] (BrimelEditor&) { openFolder (halvik::log::logsFolder()); })),
        "LOG FOLDER", "brimel.log: what the plug-in did (load, sample rate, errors); attach it to a support e-mail"));
    // The about card opens as an overlay, which arrives with the overlays.
    menu.addItem (tipped (
        menuItem ("About BRIMEL", "v" + juce::String (JucePlugin_VersionString), act (*this, [] (BrimelEditor& e) { e.showAbout(); })),
        "ABOUT", "version, build, credits and the user manual"));
    return menu;
}

void BrimelEditor::addSetupItems (juce::PopupMenu& menu)
{
    using halvik::menuItem;
    // Each setup block appears only when its parameter exists with the expected type; otherwise it
    // is left out silently.
    auto* os = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter ("os"));
    if (os != nullptr)
    {
        juce::PopupMenu choices;
        for (int j = 0; j < os->choices.size(); ++j)
            choices.addItem (menuItem (
                os->choices[j], j == 1 ? "default" : "", [os, j] { setPlain (*os, (float) j); }, true,
                j == os->getIndex()));
        menu.addItem (tipped (halvik::subMenuItem ("Oversampling", choices, os->getCurrentChoiceName()), "OVERSAMPLING",
                              "2x is the default; 4x and 8x are cleaner at high drive and cost more CPU"));
    }

    if (auto* tracking = dynamic_cast<juce::AudioParameterBool*> (processor.parameters.getParameter ("tracking")))
    {
        const bool on = tracking->get();
        menu.addItem (tipped (menuItem ("Zero latency", onOff (on),
                                        [tracking] { setNormalised (*tracking, tracking->get() ? 0.0f : 1.0f); }),
                              "ZERO LATENCY", "1x and no added delay, for tracking"));
    }

    if (auto* headroom = processor.parameters.getParameter ("headroom"))
    {
        // The plain value is rounded: 17.6 reads as 18 and ticks +18 dBu, while an odd value such
        // as 15 ticks none of the steps.
        const int current = juce::roundToInt (headroom->convertFrom0to1 (headroom->getValue()));
        juce::PopupMenu levels;
        // Seven levels, 12 to 24 in steps of 2, with 18 marked default.
        for (int v = 12; v <= 24; v += 2)
            levels.addItem (menuItem (
                "+" + juce::String (v) + " dBu", v == 18 ? "default" : "",
                [headroom, v] { setPlain (*headroom, (float) v); }, true, v == current));
        menu.addItem (tipped (halvik::subMenuItem ("Headroom", levels, headroom->getCurrentValueAsText()), "HEADROOM",
                              "dBu at 0 dBFS: higher drives the unit harder at the same DAW level"));
    }

    if (auto* serial = dynamic_cast<juce::AudioParameterInt*> (processor.parameters.getParameter ("unitSerial")))
    {
        juce::PopupMenu unit;
        unit.addItem (menuItem (
            "Matched unit", "No. 0001", [serial] { setPlain (*serial, 1.0f); }, true, serial->get() == 1));
        unit.addItem (menuItem ("Another unit", {},
                                [serial]
                                {
                                    juce::Random random;
                                    random.setSeedRandomly();
                                    // nextInt (9998) gives 0 to 9997, so the serial lands in 2 to
                                    // 9999 and never on the matched 1; setPlain still snaps it to
                                    // the parameter's range.
                                    setPlain (*serial, (float) (2 + random.nextInt (9998)));
                                }));
        // Tolerance choices join the Unit submenu only when that parameter exists, after a
        // separator.
        if (auto* tolerance =
                dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter ("tolerance")))
        {
            unit.addSeparator();
            for (int j = 0; j < tolerance->choices.size(); ++j)
                unit.addItem (menuItem (
                    "Tolerance " + tolerance->choices[j], {}, [tolerance, j] { setPlain (*tolerance, (float) j); },
                    true, j == tolerance->getIndex()));
        }
        menu.addItem (tipped (halvik::subMenuItem ("Unit", unit, "No. " + serial->getCurrentValueAsText()), "UNIT",
                              "the serial plate: each unit differs a little; No. 0001 is the matched reference"));
    }
}

void BrimelEditor::addMidiLearnMenu (juce::PopupMenu& menu)
{
    using halvik::menuItem;
    const auto& learn = processor.platform.midiLearn;
    const auto learning = learn.learningParamId();
    const auto mappings = learn.mappings();

    // Falls back to the raw id when no parameter carries it, so a mapping still gets a readable
    // row.
    auto nameOf = [this] (const juce::String& id)
    {
        auto* p = processor.parameters.getParameter (id);
        return p != nullptr ? p->getName (32) : id;
    };

    juce::PopupMenu sub;
    juce::PopupMenu learnMenu;
    // Only automatable ranged parameters can be learned. The one learning now is ticked, and
    // mapped ones show their CC on the right.
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr || !ranged->isAutomatable())
            continue;
        const auto id = ranged->getParameterID();
        const int cc = learn.ccFor (id);
        learnMenu.addItem (
            menuItem (ranged->getName (32), cc >= 0 ? "CC " + juce::String (cc) : "",
                      act (*this, [id] (BrimelEditor& e) { e.processor.platform.midiLearn.startLearn (id); }), true,
                      id == learning));
    }
    sub.addItem (tipped (halvik::subMenuItem ("Learn", learnMenu), "LEARN",
                         "pick a control, then move a knob or fader on your MIDI controller"));

    // Cancel shows only while some parameter is learning, with that parameter's name on the right.
    if (learning.isNotEmpty())
        sub.addItem (menuItem ("Cancel learn", nameOf (learning),
                               act (*this, [] (BrimelEditor& e) { e.processor.platform.midiLearn.cancelLearn(); })));
    sub.addSeparator();

    // With no mappings a disabled hint row stands in, and Clear all below is disabled too.
    if (mappings.empty())
        sub.addItem (menuItem ("No mappings yet", "Right-click a control", nullptr, false));
    // One Forget row per mapping, in the order the mappings come back.
    for (const auto& [cc, id] : mappings)
        sub.addItem (
            tipped (menuItem ("Forget CC " + juce::String (cc) + "  " + nameOf (id), {},
                              act (*this, [id = id] (BrimelEditor& e) { e.processor.platform.midiLearn.forget (id); })),
                    "FORGET", "removes this controller from the control"));
    sub.addSeparator();
    sub.addItem (menuItem ("Clear all", {},
                           act (*this, [] (BrimelEditor& e) { e.processor.platform.midiLearn.clearAll(); }),
                           !mappings.empty()));

    // The submenu's right text counts the mappings, such as "3 CC", and stays blank when there are
    // none.
    menu.addItem (
        tipped (halvik::subMenuItem ("MIDI learn", sub,
                                     mappings.empty() ? juce::String() : juce::String ((int) mappings.size()) + " CC"),
                "MIDI", "learn a controller for a control, forget one, or clear them all (right-click a control too)"));
}

void BrimelEditor::showMainMenu()
{
    auto menu = buildMainMenu();
    menu.setLookAndFeel (&menuLook);

    // The rows' own tips need a tooltip window that serves the menu's window on the desktop; the
    // editor's own window only serves the editor. It lives while the menu shows.
    if (tooltips.isEnabled())
    {
        // Tips appear after 700 ms. A new window here replaces any window left from an earlier
        // menu.
        menuTips = std::make_unique<juce::TooltipWindow> (nullptr, 700);
        menuTips->setLookAndFeel (&tooltipLook);
    }

    menu.showMenuAsync (
        juce::PopupMenu::Options().withTargetComponent (&topBar.key (halvik::TopBar::menuKey)).withMinimumWidth (236),
        [safe = juce::Component::SafePointer<BrimelEditor> (this)] (int)
        {
            if (auto* editor = safe.getComponent())
                editor->closeMenuTips();
        });
}

void BrimelEditor::closeMenuTips()
{
    // The look-and-feel is detached before the window is destroyed. With tooltips off, menuTips is
    // null and only the reset runs.
    if (menuTips != nullptr)
        menuTips->setLookAndFeel (nullptr);
    menuTips.reset();
}
