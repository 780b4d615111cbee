// The editor's overlays: the preset browser and the about card on one glass overlay over the view,
// the card scaled to fit the editor, closes deferred to the next message-loop turn, and the update
// link's reports to the top bar, the about card and the user.

#include "editor/BrimelEditor.h"

#include "browser/PresetBrowser.h"
#include "browser/PresetCallbacks.h"
#include "editor/BrimelEditorDrawer.h"
#include "editor/BrimelEditorStrip.h"
#include "engine/BrimelProcessor.h"
#include "kit/AboutCard.h"
#include "kit/AboutInfo.h"
#include "kit/Alerts.h"
#include "platform/FactoryBank.h"
#include "platform/PresetLibrary.h"
#include "platform/Settings.h"

namespace
{
const juce::Point<int> browserCardSize{1610, 560};
constexpr int aboutCardWidth = 960;
constexpr int aboutCardHeight = 420;
constexpr int aboutCardHeightWithCredits = 438;
constexpr float largestCardScale = 6.0f / 7.0f;

/** The first text field that can take the keys inside a dialog window, depth first: the name of a
    file dialog, the field of an alert that asks for text. */
juce::Component* firstTextField (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (dynamic_cast<juce::TextEditor*> (child) != nullptr && child->isShowing() && child->isEnabled() &&
            child->getWantsKeyboardFocus())
            return child;
        if (auto* inner = firstTextField (*child))
            return inner;
    }
    return nullptr;
}
} // namespace

float BrimelEditor::cardFitScale (juce::Point<int> cardSize, int designHeight) noexcept
{
    const float w = (float) juce::jmax (1, cardSize.x);
    const float h = (float) juce::jmax (1, cardSize.y);
    return juce::jmin (976.0f / w, (float) (designHeight - 12) / h, largestCardScale);
}

void BrimelEditor::closeLater (std::function<void (BrimelEditor&)> fn)
{
    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<BrimelEditor> (this), fn = std::move (fn)]
        {
            if (auto* editor = safe.getComponent())
                fn (*editor);
        });
}

void BrimelEditor::openOverlay (std::unique_ptr<juce::Component> content, juce::Point<int> cardSize)
{
    closeOverlay();
    closeValueEditor(); // it lies on the editor, above the view, and would float over the card

    auto onClose = [this]
    {
        closeLater (
            [] (BrimelEditor& editor)
            {
                editor.closeOverlay();
                editor.takeKeysBack();
            });
    };

    overlay = std::make_unique<halvik::GlassOverlay> (view, std::move (content), cardSize, std::move (onClose));
    view.addAndMakeVisible (*overlay);

    const int height = drawerOpen ? openHeight : closedHeight;
    const float f = cardFitScale (cardSize, height);
    overlay->setBounds (0, 0, juce::roundToInt ((float) designWidth / f), juce::roundToInt ((float) height / f));
    overlay->setTransform (juce::AffineTransform::scale (f));

    overlay->toFront (overlay->isShowing());
}

void BrimelEditor::closeOverlay()
{
    if (overlay != nullptr)
    {
        // The pointer is not needed for the close itself: a double-click whose first click closed
        // the overlay must not land its second click on a knob that was underneath.
        view.removeChildComponent (overlay.get());
        overlay.reset();
        ignorePanelClicksForADoubleClick();
    }

    browser = nullptr;
    aboutCard = nullptr;
    pendingMessage = nullptr;
}

/** The editor's shortcuts work again at once after an overlay that had the keys closes. */
void BrimelEditor::takeKeysBack()
{
    if (isShowing())
        grabKeyboardFocus();
}

//==============================================================================
// Whatever the user opens over the editor holds the keys until it closes. A window that regains
// the focus from the window system hands the keys back to whatever held them when it lost them,
// without telling the component that took them in between: under X that comes a moment after
// the first overlay, plate, dialog or value box that opens after a popup menu, and leaves it with
// a caret and no keys. A dialog window that takes the focus keeps it for itself instead of giving
// it to its field. Both land the keys on the editor or on the holder's own window, never on a
// field the user chose; from there they go to the holder.

juce::Component* BrimelEditor::keyHolder() const
{
    auto* modal = juce::Component::getCurrentlyModalComponent();
    if (dynamic_cast<juce::TopLevelWindow*> (modal) != nullptr && modal->isShowing())
        return modal; // an alert or a file dialog, in front of everything until it is answered

    for (int i = view.getNumChildComponents(); --i >= 0;)
        if (auto* child = view.getChildComponent (i);
            child->isShowing() && (child == overlay.get() || dynamic_cast<halvik::PresetMetaPlate*> (child) != nullptr))
            return child;

    // A value box gives the keys up for good when they really leave it.
    if (valueEditor != nullptr && valueEditor->isShowing() && !valueEditor->hasLostKeys())
        return valueEditor.get();
    return nullptr;
}

juce::Component& BrimelEditor::keyTarget (juce::Component& holder) const
{
    if (auto* plate = dynamic_cast<halvik::PresetMetaPlate*> (&holder))
        return plate->openingBox();
    if (&holder == overlay.get() && browser != nullptr)
        return *browser;
    if (dynamic_cast<juce::TopLevelWindow*> (&holder) != nullptr)
        if (auto* field = firstTextField (holder))
            return *field;
    return holder;
}

void BrimelEditor::settleKeys (juce::Component& focused)
{
    auto* holder = keyHolder();
    if (holder == nullptr)
        return;

    auto& target = keyTarget (*holder);
    const bool withTheHolder = &focused == &target || target.isParentOf (&focused) ||
                               (&focused != holder && holder->isParentOf (&focused));
    const bool handedBack = &focused == holder || &focused == this || isParentOf (&focused);
    if (!withTheHolder && handedBack && target.isShowing())
        target.grabKeyboardFocus();
}

void BrimelEditor::focusGained (FocusChangeType)
{
    settleKeys (*this);
}

void BrimelEditor::globalFocusChanged (juce::Component* focused)
{
    if (focused != nullptr)
        settleKeys (*focused);
}

//==============================================================================
// A double-click on a browser row with KEEP OPEN off loads the preset and closes the overlay on its
// first click; its second click would then reach whatever lies under the pointer, and over a knob
// that is a double-click that resets it. So for the system's double-click time after an overlay
// closes, the panel, the strip and the drawer take no clicks.

void BrimelEditor::ignorePanelClicksForADoubleClick()
{
    panelClicksIgnoredUntil =
        juce::Time::getMillisecondCounter() + (juce::uint32) juce::MouseEvent::getDoubleClickTimeout();

    if (!panelClicksIgnored)
    {
        panelClicksIgnored = true;
        for (juce::Component* c : {static_cast<juce::Component*> (&panel), static_cast<juce::Component*> (strip.get()),
                                   static_cast<juce::Component*> (drawer.get())})
            if (c != nullptr)
                c->setInterceptsMouseClicks (false, false);
        followWindow();
    }
}

void BrimelEditor::releasePanelClicksWhenDue()
{
    if (!panelClicksIgnored || juce::Time::getMillisecondCounter() < panelClicksIgnoredUntil)
        return;

    panelClicksIgnored = false;
    for (juce::Component* c : {static_cast<juce::Component*> (&panel), static_cast<juce::Component*> (strip.get()),
                               static_cast<juce::Component*> (drawer.get())})
        if (c != nullptr)
            c->setInterceptsMouseClicks (true, true);
}

//==============================================================================
void BrimelEditor::showPresetBrowser (bool open)
{
    if (!open)
    {
        if (browser != nullptr)
            closeOverlay();
        return;
    }

    if (browser != nullptr)
        return;

    auto callbacks = keldor::ui::presetCallbacks (processor);
    auto& platform = processor.platform;

    callbacks.loadItem = [&platform] (const halvik::PresetBrowserModel::Item& item)
    {
        if (item.isUser)
        {
            if (item.name.isNotEmpty())
                platform.loadFile (keldor::presets::userFile (item.name));
            return;
        }
        platform.loadFactory (keldor::presets::factoryIndexOf (item.name), true);
    };
    callbacks.saveAs = [this] { showSaveAs(); };
    callbacks.editItemMeta = [this] (const halvik::PresetBrowserModel::Item& item) { showEditMeta (item.name); };
    callbacks.close = [this]
    {
        closeLater (
            [] (BrimelEditor& editor)
            {
                if (editor.browser != nullptr)
                {
                    editor.closeOverlay();
                    editor.takeKeysBack();
                }
            });
    };
    callbacks.getKeepOpen = [] { return presetKeepOpen(); };
    callbacks.setKeepOpen = [] (bool on) { setPresetKeepOpen (on); };

    auto content = std::make_unique<halvik::PresetBrowser> (std::move (callbacks));
    auto* created = content.get();
    openOverlay (std::move (content), browserCardSize);
    browser = created;

    if (browser->isShowing())
        browser->grabKeyboardFocus();
}

//==============================================================================
void BrimelEditor::showAbout()
{
    if (aboutCard != nullptr)
        return;

    auto info = keldor::ui::aboutInfo();
    info.checkForUpdates = [this] (std::function<void (const juce::String&)> done)
    {
        pendingMessage = std::move (done);
        link.checkNow();
    };

    const int height = info.credits.isNotEmpty() ? aboutCardHeightWithCredits : aboutCardHeight;
    auto content = std::make_unique<halvik::AboutCard> (std::move (info));
    auto* created = content.get();
    openOverlay (std::move (content), {aboutCardWidth, height});
    aboutCard = created;
}

//==============================================================================
void BrimelEditor::setLinkCallbacks()
{
    const auto takePending = [this]
    {
        auto pending = std::move (pendingMessage);
        pendingMessage = nullptr;
        return pending;
    };

    link.onUpdateChanged = [this]
    {
        refreshTopBar();
        if (aboutCard != nullptr)
            aboutCard->refresh();
    };
    link.onUpdateFound = [this, takePending] (const halvik::online::UpdateInfo& info)
    {
        if (auto pending = takePending())
            pending ("Version " + info.latest + " is available.");
        halvik::showUpdateAlert (this, &menuLook, info);
    };
    link.onMessage = [this, takePending] (const juce::String& text)
    {
        if (auto pending = takePending())
            pending (text);
        else
            showAlert (text);
    };
}
