#pragma once

// The plug-in's editor window: the top bar, the film-strip panel, the strip and the advanced
// drawer inside one view drawn in design pixels of a 1000-pixel-wide surface and scaled as a whole.

#include "editor/panel/ArtCache.h"
#include "editor/panel/BrimelPanel.h"
#include "browser/PresetMetaPlate.h"
#include "kit/GlassOverlay.h"
#include "kit/HoverTooltips.h"
#include "kit/Looks.h"
#include "kit/QueuedXEvents.h"
#include "kit/TopBar.h"
#include "online/EditorLink.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class BrimelProcessor;

namespace halvik
{
class PresetBrowser;
class AboutCard;
} // namespace halvik

class BrimelEditor : public juce::AudioProcessorEditor,
                     public juce::ChangeListener,
                     private juce::FocusChangeListener,
                     private juce::Timer
{
public:
    /** The content component: opaque, filled with the window colour, carrying the scale transform. */
    class View : public juce::Component
    {
    public:
        View();
        void paint (juce::Graphics& g) override;
    };

    class Strip;
    class Drawer;

    /** The typed value entry: a text box that knows whether the keys were taken from it. */
    class ValueBox : public juce::TextEditor
    {
    public:
        ValueBox();
        /** True once the keys have left the box, to a click, a window or a component that took them. */
        bool hasLostKeys() const noexcept { return lostKeys; }
        void focusGained (FocusChangeType cause) override;
        void focusLost (FocusChangeType cause) override;
        /** Whether the mouse press that opened the box (a Ctrl-click) is still to be seen by the
            editor, which closes the box on a press anywhere else. */
        bool openedByThisPress() const noexcept { return openedByPress; }
        void pressEnded() noexcept { openedByPress = false; }
        /** A click elsewhere took the keys, whether or not the window system has moved them yet. */
        void keysTakenByClick() noexcept { lostKeys = true; }

    private:
        bool lostKeys = false;
        bool openedByPress = juce::Desktop::getInstance().getNumDraggingMouseSources() > 0;
    };

    /** Design width and the design heights with the drawer closed and open. */
    static constexpr int designWidth = 1000;
    static constexpr int closedHeight = 346;
    static constexpr int openHeight = 496;
    static constexpr float minScale = 0.75f;
    static constexpr float maxScale = 2.0f;

    explicit BrimelEditor (BrimelProcessor& processor);
    ~BrimelEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Places the children in design pixels and sets the size limits and the aspect ratio. */
    void layoutChildren();

    /** Sets the scale (0.75..2), the view's transform and the window size; with fitting, a scale
        above 1 drops to the largest step that fits the display's work area. */
    void applyScale (float x, bool fitToDisplay);

    /** A scale chosen by the user: stored in the platform and applied, or, when the editor would
        not fit its screen at that scale, the largest step that fits. */
    void setScale (float x);
    /** Whether the editor at scale `x` fits the work area of the screen it is on. */
    bool fitsOnScreen (float x) const;

    /** The size the editor takes for its present one: the width within its limits, and the
        height its aspect ratio gives. */
    juce::Point<int> settledSize();

    void setDrawerOpen (bool open);
    bool isDrawerOpen() const noexcept { return drawerOpen; }
    float getScale() const noexcept { return scale; }

    void refreshTopBar();
    void refreshMidiDisplay();

    void setTooltipsEnabled (bool on);
    void setTooltipsSetting (bool on);

    // Dialogs, menus and overlays that the top bar and the controls open.

    /** A control's menu: header, value items, MIDI learn and the help row; empty for an unknown id. */
    juce::PopupMenu buildControlMenu (const juce::String& paramId);
    /** Shows the control menu at the mouse; nothing for an unknown id. */
    void showControlMenu (const juce::String& paramId);

    /** A 90 x 24 text box, unscaled, centred over the control, holding its value text selected. */
    void showValueEditor (brimel::ui::Control& control);
    /** Return in the value box: the typed value in one gesture (blank text changes nothing). */
    void commitValueEditor (juce::RangedAudioParameter& param);
    /** Deletes the value box on a later turn of the message loop, never from its own handlers. */
    void closeValueEditorLater();
    /** Deletes the value box at once, for a view that opens over it (an overlay, the details plate). */
    void closeValueEditor();
    juce::TextEditor* getValueEditor() const noexcept { return valueEditor.get(); }

    /** Everything without a key of its own, built from the state at this moment. */
    juce::PopupMenu buildMainMenu();
    /** Shows the main menu at the top bar's menu key. */
    void showMainMenu();
    static juce::String onOff (bool on) { return on ? "ON" : "OFF"; }

    /** Whether a click in the preset list keeps the list open (a user setting). */
    static bool presetKeepOpen();
    static void setPresetKeepOpen (bool keepOpen);

    void showPresetBrowser (bool show);
    void onBadgeClicked();

    //==============================================================================
    // Preset dialogs (PresetDialogs.cpp): the save keys, the details plate, the file dialogs
    // and the one-button alert. Every answer that arrives later checks that the editor exists.

    /** Saves the current user preset again; opens the save-as form when there is none to save over. */
    void quickSave();
    /** The "Save preset" form, filled from the current preset. */
    void showSaveAs();
    /** The "Edit preset" form for the user preset `name`; nothing when its file cannot be read. */
    void showEditMeta (const juce::String& name);
    /** Opens a preset file from anywhere through the file dialog. */
    void loadPresetFile();
    /** Writes the current settings to a preset file chosen in the file dialog. */
    void savePresetFile();
    /** A notice titled with the product name and one "OK" button (Return or Escape). */
    void showAlert (const juce::String& text);

    /** The choices both forms offer: the categories, the tag parser and the factory tags. */
    static halvik::PresetMetaPlate::Options plateOptions();

    //==============================================================================
    // Overlays: the preset browser and the about card on the glass overlay (EditorOverlays.cpp).

    /** Removes and deletes the open overlay, if any; forgets the browser, the about card and a
        waiting update-check message. */
    void closeOverlay();
    void showAbout();

    /** The scale of a card of `cardSize` over a view of design height `designHeight`. */
    static float cardFitScale (juce::Point<int> cardSize, int designHeight) noexcept;

    halvik::GlassOverlay* getOverlay() const noexcept { return overlay.get(); }
    halvik::PresetBrowser* getBrowser() const noexcept { return browser; }
    halvik::AboutCard* getAboutCard() const noexcept { return aboutCard; }

    /** Whether the panel, the strip and the drawer still ignore clicks after an overlay closed. */
    bool isIgnoringPanelClicks() const noexcept { return panelClicksIgnored; }

    /** A control over one parameter for the strip or the drawer: help text as its tooltip, its
        owner repainted on change, right clicks (and, with `valueEdit`, Ctrl-clicks) to the editor. */
    std::unique_ptr<brimel::ui::Control> makeControl (juce::Component& owner, const juce::String& paramId,
                                                      brimel::ui::Control::Kind kind, bool valueEdit);

    BrimelProcessor& getProcessor() const noexcept { return processor; }
    halvik::TopBar& getTopBar() noexcept { return topBar; }
    brimel::ui::BrimelPanel& getPanel() noexcept { return panel; }
    Strip& getStrip() noexcept { return *strip; }
    Drawer& getDrawer() noexcept { return *drawer; }
    View& getView() noexcept { return view; }
    /** The tooltip window: there while tooltips are on and the pointer is over the editor. */
    juce::TooltipWindow* getTooltipWindow() const noexcept { return tooltips.getWindow(); }
    bool areTooltipsEnabled() const noexcept { return tooltips.isEnabled(); }
    halvik::MenuLook& getMenuLook() noexcept { return menuLook; }

private:
    void timerCallback() override;
    void parentHierarchyChanged() override;
    void globalFocusChanged (juce::Component* focused) override;
    void beat();
    void followWindow();
    void copySlotToOther();
    /** The editor's own keys: undo, redo and the slot copy. */
    bool handleShortcut (const juce::KeyPress& key);
    brimel::ui::Control* findControl (const juce::String& paramId) const;
    void addMidiLearnMenu (juce::PopupMenu& menu);
    void addSetupItems (juce::PopupMenu& menu);
    void closeMenuTips();

    void saveAsWith (const juce::String& name, const juce::String& category, const juce::StringArray& tags,
                     const juce::String& description, bool overwrite);
    void refreshOpenBrowser();

    void openOverlay (std::unique_ptr<juce::Component> content, juce::Point<int> cardSize);

    /** The front-most thing open over the editor that holds the keys while it is open: a dialog
        waiting for its answer, the details plate, the overlay, the value box; null when none is. */
    juce::Component* keyHolder() const;
    /** The component inside `holder` that takes its keys: the field the user chose in it last,
        else the one it opens with. */
    juce::Component& keyTarget (juce::Component& holder) const;
    static bool takesKeys (const juce::Component& c);
    /** Keys that the window system handed back, or that landed on the editor or on the window of
        what holds them, go to the user's field in what holds them; keys sent anywhere else by the
        user or by what holds them make that the user's field. */
    void settleKeys (juce::Component& focused, bool handedBack);
    /** Right after the window system gave the keys back to a window of this module and the
        framework handed them on: the keys go to the user's field in the editor that has them. */
    static void keysCameBackToWindow();
    /** Gives the keys to the editor when they fell to no component while its window kept them. */
    void takeDroppedKeys();
    /** Every change of the keyboard focus, as it happens, with its cause. */
    void keysMoved (FocusChangeType cause);
    /** A mouse press anywhere in the editor: the field it gives the keys to, and the value box closed
        when the press is outside it. */
    void userClicked (const juce::MouseEvent& e);
    /** While a text field of the editor has the keys, takes them back to the editor's window when
        the window system left them on no window: they were taken from under the field without the
        framework noticing. */
    void takeBackKeysLeftNowhere();

    struct ClickWatcher : juce::MouseListener
    {
        explicit ClickWatcher (BrimelEditor& e)
            : editor (e)
        {
        }
        void mouseDown (const juce::MouseEvent& e) override;
        BrimelEditor& editor;
    };
    void closeLater (std::function<void (BrimelEditor&)> fn);
    /** Takes the settled size on a later turn of the message loop, which tells the host. */
    void settleLater();
    void setLinkCallbacks();
    void takeKeysBack();
    void ignorePanelClicksForADoubleClick();
    void releasePanelClicksWhenDue();

    BrimelProcessor& processor;
    std::shared_ptr<brimel::ui::ArtCache> artCache;
    halvik::MenuLook menuLook;
    halvik::TooltipLook tooltipLook;
    halvik::HoverTooltips tooltips;
    halvik::online::EditorLink link;
    // The tooltips and the menus ask X where the pointer is, which can strand a click in Xlib's queue.
    halvik::QueuedXEventsPump queuedXEvents;
    View view;
    halvik::TopBar topBar;
    brimel::ui::BrimelPanel panel;
    std::unique_ptr<Strip> strip;
    std::unique_ptr<Drawer> drawer;
    std::function<void (const juce::String&)> pendingMessage;
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<ValueBox> valueEditor;
    std::unique_ptr<juce::TooltipWindow> menuTips;
    std::unique_ptr<halvik::GlassOverlay> overlay;
    halvik::PresetBrowser* browser = nullptr;
    halvik::AboutCard* aboutCard = nullptr;
    ClickWatcher clickWatcher{*this};
    juce::Component::SafePointer<juce::Component> userField;
    // What had the keys in the editor last, and what had them when they last left the editor's
    // window: the framework gives them back to that one when they return.
    juce::Component::SafePointer<juce::Component> lastHolderOfKeys, heldWhenAway;
    bool keysAway = false;
    bool settlingKeys = false;
    juce::uint32 panelClicksIgnoredUntil = 0;
    bool panelClicksIgnored = false;
    float scale = 1.0f;
    bool drawerOpen = false;
    bool inLayout = false;
    bool settlePosted = false;
    juce::uint32 lastTopBarRefreshMs = 0;
    juce::VBlankAttachment windowFrames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrimelEditor)
};
