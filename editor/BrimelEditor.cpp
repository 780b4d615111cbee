#include "editor/BrimelEditor.h"

#include "editor/BrimelEditorDrawer.h"
#include "editor/BrimelEditorStrip.h"
#include "editor/HelpText.h"
#include "browser/PresetBrowser.h"
#include "engine/BrimelProcessor.h"
#include "kit/Alerts.h"
#include "kit/HostKeys.h"
#include "kit/Palette.h"
#include "kit/SizeAtAspect.h"
#include "kit/XErrorTrap.h"
#include "platform/Settings.h"

namespace
{
// The editor's beat rides on the frames of its window, which the framework ticks anyway, so that
// it adds no wake-ups of its own; while the editor is in no window, a timer beats instead: quickly
// only while clicks wait to be let through after an overlay closed, otherwise once per refresh of
// the top bar.
constexpr int quickBeatMs = 33;
constexpr juce::uint32 topBarRefreshMs = 264;
constexpr int tooltipDelayMs = 700;

/** The scale steps the display fitting chooses from, smallest first. */
constexpr float fitSteps[] = {0.75f, 1.0f, 1.25f, 1.5f, 2.0f};

/** The work area of the display the editor is on (the primary one while it is not showing). */
juce::Rectangle<int> workArea (const juce::Component& editor)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display =
        editor.isShowing() ? displays.getDisplayForRect (editor.getScreenBounds()) : displays.getPrimaryDisplay();
    if (display == nullptr)
        return {0, 0, 1920, 1040};
    return display->userArea;
}

/** Whether an editor of `height` design pixels at scale `s` fits the work area, with the room for a
    window frame and a host's own bars around it. */
bool fitsIn (juce::Rectangle<int> area, float s, int height)
{
    return (float) area.getWidth() - 40.0f >= 1000.0f * s && (float) area.getHeight() - 120.0f >= (float) height * s;
}
} // namespace

//==============================================================================
BrimelEditor::View::View()
{
    setOpaque (true);
}

void BrimelEditor::View::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

//==============================================================================
BrimelEditor::BrimelEditor (BrimelProcessor& p)
    : juce::AudioProcessorEditor (p)
    , processor (p)
    , artCache (brimel::ui::sharedArtCache())
    , tooltips (*this, tooltipDelayMs, tooltipLook)
    , queuedXEvents (*this)
    , topBar ("BRIMEL")
    , panel (p)
    , windowFrames (this, [this] { beat(); })
{
    if (&getLookAndFeel() != &menuLook)
        setLookAndFeel (&menuLook);
    juce::LookAndFeel::setDefaultLookAndFeel (&menuLook);

    setTooltipsEnabled (halvik::settings::getBool (halvik::settings::keys::tooltips));

    auto& platform = processor.platform;
    topBar.onPrev = [&platform] { platform.step (-1); };
    topBar.onNext = [&platform] { platform.step (+1); };
    topBar.onDefault = [&platform] { platform.loadInit(); };
    topBar.onSave = [this] { quickSave(); };
    topBar.onSaveAs = [this] { showSaveAs(); };
    topBar.onUndo = [&platform] { platform.undo(); };
    topBar.onRedo = [&platform] { platform.redo(); };
    topBar.onSlot = [&platform] (int slot) { platform.selectSlot (slot); };
    topBar.onCopy = [this] { copySlotToOther(); };
    topBar.onMenu = [this] { showMainMenu(); };
    topBar.onName = [this] { showPresetBrowser (browser == nullptr); };
    topBar.onBadge = [this] { onBadgeClicked(); };
    panel.onPopup = [this] (brimel::ui::Control& c) { showControlMenu (c.param->getParameterID()); };
    panel.onValueEdit = [this] (brimel::ui::Control& c) { showValueEditor (c); };

    strip = std::make_unique<Strip> (*this);
    drawer = std::make_unique<Drawer> (*this);

    drawerOpen = processor.drawerOpen.load();

    view.addAndMakeVisible (topBar);
    view.addAndMakeVisible (panel);
    view.addAndMakeVisible (*strip);
    view.addChildComponent (*drawer);
    addAndMakeVisible (view);

    platform.changes.addChangeListener (this);
    processor.undoManager.addChangeListener (this);
    platform.midiLearn.addChangeListener (this);

    setLinkCallbacks();

    setWantsKeyboardFocus (true);
    halvik::watchHandedInKeys();
    halvik::ownWindowsBelongTo (*this);
    halvik::trapFrameworkXErrors();
    halvik::afterKeysCameBackToWindow (&BrimelEditor::keysCameBackToWindow);
    juce::Desktop::getInstance().addFocusChangeListener (this);
    addMouseListener (&clickWatcher, true);
    setResizable (true, true);

    layoutChildren();
    applyScale (platform.getUiScale(), true);
    refreshTopBar();
    refreshMidiDisplay();

    link.opened();
    followWindow();
}

BrimelEditor::~BrimelEditor()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    removeMouseListener (&clickWatcher);
    stopTimer();
    processor.platform.changes.removeChangeListener (this);
    processor.undoManager.removeChangeListener (this);
    processor.platform.midiLearn.removeChangeListener (this);

    closeOverlay();
    fileChooser.reset();
    valueEditor.reset();
    closeMenuTips();

    tooltips.setEnabled (false);

    // Another editor that installed its own look afterwards keeps it.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &menuLook)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

//==============================================================================
std::unique_ptr<brimel::ui::Control> BrimelEditor::makeControl (juce::Component& owner, const juce::String& paramId,
                                                                brimel::ui::Control::Kind kind, bool valueEdit)
{
    auto control = std::make_unique<brimel::ui::Control> (processor.parameters.getParameter (paramId), kind, paramId);
    control->setTooltip (helpText (paramId));
    control->onChange = [&owner] { owner.repaint(); };
    control->onPopup = [this] (brimel::ui::Control& c) { showControlMenu (c.param->getParameterID()); };
    if (valueEdit)
        control->onValueEdit = [this] (brimel::ui::Control& c) { showValueEditor (c); };
    owner.addAndMakeVisible (*control);
    return control;
}

void BrimelEditor::paint (juce::Graphics& g)
{
    g.fillAll (menuLook.findColour (juce::ResizableWindow::backgroundColourId));
}

void BrimelEditor::layoutChildren()
{
    const int height = drawerOpen ? openHeight : closedHeight;

    view.setBounds (0, 0, designWidth, height);
    topBar.setBounds (0, 0, designWidth, 40);
    panel.setBounds (0, 40, designWidth, 276);
    strip->setBounds (0, panel.getBottom(), designWidth, 30);
    drawer->setVisible (drawerOpen);
    drawer->setBounds (0, strip->getBottom(), designWidth, 150);

    // Straight to the constrainer: the framework's setResizeLimits would also fit the current size
    // to the new limits, and the host would be asked for that size on the way to the one the
    // editor takes next (a drawer toggle asked for two).
    if (auto* limits = getConstrainer())
    {
        limits->setSizeLimits (juce::roundToInt (minScale * designWidth), juce::roundToInt (minScale * (float) height),
                               juce::roundToInt (maxScale * designWidth), juce::roundToInt (maxScale * (float) height));
        limits->setFixedAspectRatio ((double) designWidth / (double) height);
    }
}

void BrimelEditor::applyScale (float x, bool fitToDisplay)
{
    float s = x > 0.0f ? juce::jlimit (minScale, maxScale, x) : 1.0f; // NaN fails x > 0 too
    const int height = drawerOpen ? openHeight : closedHeight;

    if (fitToDisplay && s > 1.0f)
    {
        const auto area = workArea (*this);
        float fitted = 1.0f;
        for (const auto step : fitSteps)
            if (s + 0.0001f >= step && fitsIn (area, step, height))
                fitted = step;
        s = juce::jmax (fitted, 1.0f);
    }

    scale = s;
    view.setTransform (juce::AffineTransform::scale (s));

    {
        const juce::ScopedValueSetter<bool> ownSize (inLayout, true);
        setBounds (getX(), getY(), juce::roundToInt (designWidth * s), juce::roundToInt ((float) height * s));
    }
    view.repaint();
}

void BrimelEditor::setScale (float x)
{
    // A size that does not fit the screen would put the menu key out of reach: the largest step
    // that fits is shown instead, and the choice itself is kept, for a larger screen.
    applyScale (x, !fitsOnScreen (x));
    processor.platform.setUiScale (x);
}

bool BrimelEditor::fitsOnScreen (float x) const
{
    return fitsIn (workArea (*this), x, drawerOpen ? openHeight : closedHeight);
}

void BrimelEditor::resized()
{
    const int w = getWidth();
    if (w <= 0)
        return;

    // A host that sizes the window without asking first (Ardour asks no VST3 editor) can give a
    // size off the aspect ratio: the view would be cut off below, or leave a band. The editor
    // takes the host's width and the height its aspect ratio gives, and the host is asked for
    // that once its own call has returned: a host drops a request made while it is sizing the
    // window (as do Ardour and the framework's VST3 wrapper). A pixel off is the host's rounding.
    const auto settled = settledSize();
    const bool offAspect = !inLayout && (std::abs (settled.x - w) > 1 || std::abs (settled.y - getHeight()) > 1);
    const float s = (float) (offAspect ? settled.x : w) / (float) designWidth;
    view.setTransform (juce::AffineTransform::scale (s));
    if (offAspect)
    {
        settleLater();
        return;
    }

    // Only the user's and the host's resizes are stored: a size the editor sets itself (to fit
    // the display, say) must not overwrite the scale the user chose. A host that passes the
    // editor's own size through its aspect ratio hands back a width one pixel off (1250 x 432 at
    // 1.25 becomes 1249 x 432): that is still the editor's own size, not a choice to store.
    const bool ownSizeRounded = std::abs (w - juce::roundToInt ((float) designWidth * scale)) <= 1;
    if (!inLayout && !ownSizeRounded && std::abs (s - scale) > 0.0001f)
    {
        scale = s;
        processor.platform.setUiScale (s);
    }
}

juce::Point<int> BrimelEditor::settledSize()
{
    const juce::Point<int> size{getWidth(), getHeight()};
    auto* limits = getConstrainer();
    return limits != nullptr ? halvik::sizeAtAspect (*limits, size) : size;
}

void BrimelEditor::settleLater()
{
    if (std::exchange (settlePosted, true))
        return;
    closeLater (
        [] (BrimelEditor& editor)
        {
            editor.settlePosted = false;
            const auto size = editor.settledSize();
            if (size != juce::Point<int> (editor.getWidth(), editor.getHeight()))
                editor.setSize (size.x, size.y);
        });
}

void BrimelEditor::setDrawerOpen (bool open)
{
    drawerOpen = open;
    processor.drawerOpen.store (open);
    layoutChildren();
    applyScale (scale, !fitsOnScreen (scale));
    strip->repaint();
}

//==============================================================================
void BrimelEditor::beat()
{
    releasePanelClicksWhenDue();
    takeBackKeysLeftNowhere();

    const auto now = juce::Time::getMillisecondCounter();
    if (now - lastTopBarRefreshMs >= topBarRefreshMs)
    {
        lastTopBarRefreshMs = now;
        refreshTopBar();
    }
}

void BrimelEditor::timerCallback()
{
    beat();
    followWindow();
}

void BrimelEditor::parentHierarchyChanged()
{
    followWindow();
}

void BrimelEditor::followWindow()
{
    if (getPeer() != nullptr)
    {
        stopTimer();
        return;
    }
    const int interval = panelClicksIgnored ? quickBeatMs : (int) topBarRefreshMs;
    if (getTimerInterval() != interval)
        startTimer (interval);
}

void BrimelEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &processor.platform.midiLearn)
    {
        refreshMidiDisplay();
        return;
    }
    refreshTopBar();
    if (source == &processor.platform.changes && browser != nullptr)
        browser->repaint();
}

void BrimelEditor::refreshTopBar()
{
    auto& platform = processor.platform;
    const int bank = platform.currentBank();
    const juce::String label = bank == 1 ? "USER" : bank == 2 ? "FILE" : "FACTORY";

    topBar.setPreset (platform.currentPresetName(), label);
    topBar.setUndoRedo (platform.canUndo(), platform.canRedo());
    topBar.setSlot (platform.currentSlot(), platform.currentSlot() == 0
                                                ? juce::String (juce::CharPointer_UTF8 ("A \xe2\x86\x92 B"))
                                                : juce::String (juce::CharPointer_UTF8 ("B \xe2\x86\x92 A")));

    auto& checker = halvik::online::UpdateChecker::instance();
    topBar.setBadge (halvik::online::badgeText (checker.isAvailable(), checker.getInfo().latest));
}

void BrimelEditor::refreshMidiDisplay()
{
    auto& learn = processor.platform.midiLearn;
    panel.setLearnState (learn.learningParamId(), learn.mappings());
}

bool BrimelEditor::keyPressed (const juce::KeyPress& key)
{
    if (handleShortcut (key))
        return true;

    // Nothing the user opened wants it either: on X the key would be lost to the host, whose
    // window does not have the keys while the editor's has.
    if (keyHolder() == nullptr)
        halvik::passKeyToHost (*this, key);
    return false;
}

bool BrimelEditor::handleShortcut (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (!mods.isCtrlDown())
        return false;

    const auto code = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode());
    auto& platform = processor.platform;

    if (code == 'Z')
    {
        if (mods.isShiftDown())
            platform.redo();
        else
            platform.undo();
        return true;
    }
    if (code == 'Y' && !mods.isShiftDown())
    {
        platform.redo();
        return true;
    }
    if (code == 'C' && mods.isShiftDown())
    {
        copySlotToOther();
        return true;
    }
    return false;
}

void BrimelEditor::copySlotToOther()
{
    processor.platform.copySlotToOther();
    topBar.showCopied();
}

//==============================================================================
void BrimelEditor::setTooltipsEnabled (bool on)
{
    tooltips.setEnabled (on);
}

void BrimelEditor::setTooltipsSetting (bool on)
{
    halvik::settings::setValue (halvik::settings::keys::tooltips, on);
    setTooltipsEnabled (on);
}

//==============================================================================
void BrimelEditor::onBadgeClicked()
{
    // The badge shows only an update; any other text it may carry opens nothing.
    if (!topBar.badgeText().startsWith ("UPDATE"))
        return;

    const auto info = halvik::online::UpdateChecker::instance().getInfo();
    halvik::showUpdateAlert (this, &menuLook, info);
}
