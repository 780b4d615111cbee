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
#include "kit/HostKeys.h"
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
// Keys follow the user: the field clicked takes them, and whatever the user opens over the editor
// holds them until it closes. The window system does not always let that happen at once. A click
// first raises the host's window, which takes the keys for itself and then hands them back to the
// plug-in's window; the framework hands them on to whatever held them when they left, without
// telling the field the user clicked, which never got them because the window did not have them
// at the time of the click. Under X that also comes a moment after the first overlay, plate,
// dialog or value box that opens after a popup menu, and a dialog window that takes the focus keeps
// it for itself instead of giving it to its field. All of that meets here: where the keys land
// when they come back, or on the editor or a holder's own window, they go to the field the user
// chose last inside what holds the keys, or else to what the holder opens with.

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
    if (auto* chosen = userField.getComponent();
        chosen != nullptr && chosen != &holder && holder.isParentOf (chosen) && takesKeys (*chosen))
        return *chosen;
    if (auto* plate = dynamic_cast<halvik::PresetMetaPlate*> (&holder))
        return plate->openingBox();
    if (&holder == overlay.get() && browser != nullptr)
        return *browser;
    if (dynamic_cast<juce::TopLevelWindow*> (&holder) != nullptr)
        if (auto* field = firstTextField (holder))
            return *field;
    return holder;
}

bool BrimelEditor::takesKeys (const juce::Component& c)
{
    return c.isShowing() && c.isEnabled() && c.getWantsKeyboardFocus();
}

void BrimelEditor::settleKeys (juce::Component& focused, bool handedBack)
{
    auto* holder = keyHolder();
    const bool onAFrame = &focused == this || &focused == holder;
    const bool sentThere = holder == nullptr || (!onAFrame && holder->isParentOf (&focused));
    if (!handedBack && sentThere)
    {
        // The user, or what holds the keys, sent them there: a click, Tab, a field that opened.
        userField = &focused;
        return;
    }

    juce::Component* target = nullptr;
    if (holder != nullptr)
        target = &keyTarget (*holder);
    else if (auto* chosen = userField.getComponent(); chosen != nullptr && takesKeys (*chosen))
        target = chosen;

    if (target != nullptr && &focused != target && !target->isParentOf (&focused) && target->isShowing() &&
        (handedBack || onAFrame || isParentOf (&focused)))
        target->grabKeyboardFocus();
}

void BrimelEditor::keysMoved (FocusChangeType cause)
{
    if (settlingKeys)
        return;
    const juce::ScopedValueSetter<bool> settling (settlingKeys, true);

    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr)
        takeDroppedKeys();
    if (focused == nullptr || (focused != this && !isParentOf (focused)))
    {
        // To no window, to the host, or to a window of its own (a menu, a dialog). The framework
        // hands them back to what has them now when they return.
        if (!std::exchange (keysAway, true))
            heldWhenAway = lastHolderOfKeys;
        return;
    }
    lastHolderOfKeys = focused;

    if (cause == focusChangedByMouseClick || cause == focusChangedByTabKey)
    {
        // The user's own choice. When the window had the keys at the click, nothing is handed back
        // after it; otherwise the keys come back later to what had them before.
        if (!std::exchange (keysAway, false))
            heldWhenAway = nullptr;
        // A click that lands the keys on the editor or on what holds them is settled once the
        // click itself has been handled: it may open a field that takes them (a tag input).
        if (cause == focusChangedByTabKey || (focused != this && focused != keyHolder()))
            settleKeys (*focused, false);
        return;
    }

    // The framework hands the keys back to what had them when they left, or to the editor; a field
    // that takes them anywhere else was sent them.
    const bool cameBack = std::exchange (keysAway, false) || heldWhenAway != nullptr;
    const bool handedBack = cameBack && (focused == heldWhenAway.getComponent() || focused == this);
    if (handedBack)
        heldWhenAway = nullptr;
    settleKeys (*focused, handedBack);
}

void BrimelEditor::keysCameBackToWindow()
{
    // The window system gave a window of this module the keys, and the framework handed them to
    // what had them when they left: after a click that the window manager answered by focusing the
    // host's window first, that is the field before the one clicked. The keys go where the user
    // sent them last, before any key typed after the click is handled.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    auto* editor = focused != nullptr ? focused->findParentComponentOfClass<BrimelEditor>() : nullptr;
    if (editor == nullptr || editor->settlingKeys)
        return;
    const juce::ScopedValueSetter<bool> settling (editor->settlingKeys, true);
    editor->heldWhenAway = nullptr;
    editor->keysAway = false;
    editor->lastHolderOfKeys = focused;
    editor->settleKeys (*focused, true);
}

void BrimelEditor::takeDroppedKeys()
{
    // A field that had the keys went (a value box, a plate) while the editor's window kept them:
    // the framework can leave them with no component, and then the wrapper's component around the
    // editor hears every key in its place, which neither runs the editor's shortcuts nor hands the
    // keys it does not use to the host. Asked once the field has gone, on the next turn of the loop.
    closeLater (
        [] (BrimelEditor& editor)
        {
            auto* peer = editor.getPeer();
            if (juce::Component::getCurrentlyFocusedComponent() == nullptr && editor.isShowing() && peer != nullptr &&
                peer->isFocused())
                editor.grabKeyboardFocus();
        });
}

void BrimelEditor::userClicked (const juce::MouseEvent& e)
{
    auto* clicked = e.eventComponent;
    if (clicked == nullptr)
        return;
    // What this click opens (a menu, a dialog, a question) belongs to this editor's window.
    halvik::ownWindowsBelongTo (*this);

    // A click outside an open value box closes it, whether or not the window had the keys to move.
    if (auto* box = valueEditor.get(); box != nullptr && clicked != box && !box->isParentOf (clicked))
    {
        if (box->openedByThisPress())
            box->pressEnded();
        else
        {
            box->keysTakenByClick();
            closeValueEditorLater();
        }
    }

    // The component the framework gives the keys to on a click, whether or not the window system
    // lets that happen now: the first one up from the click that takes keys, unless the click was
    // inside what has them already.
    if (!clicked->getMouseClickGrabsKeyboardFocus())
        return;
    // A window manager focuses the host's window on every click, the framework's own request for
    // the click can carry an older time and lose to it, and what the framework believes has the
    // keys is only learnt from the window system after this click: the click's own request goes
    // first, always.
    halvik::takeWindowFocusForClick (*this);

    // What the framework counts as having the keys has them only while the window does: after the
    // window system took them from under a field unnoticed, a click on that field takes them back.
    auto* peer = getPeer();
    auto* focused = peer != nullptr && peer->isFocused() ? juce::Component::getCurrentlyFocusedComponent() : nullptr;
    juce::Component* taker = nullptr;
    for (auto* c = clicked; c != nullptr && (c == this || isParentOf (c)); c = c->getParentComponent())
    {
        if (takesKeys (*c))
        {
            taker = c;
            break;
        }
        if (focused != nullptr && c->isParentOf (focused))
        {
            taker = focused; // a click inside what has the keys leaves them there
            break;
        }
    }
    if (taker == nullptr)
        return;
    if (taker == focused || taker->isParentOf (focused))
    {
        // The click, or what it opened (a tag input), put the keys where it wanted them. That stays
        // the user's choice when the window system hands the window the keys back after the click.
        if (focused != keyHolder())
            userField = focused;
        return;
    }

    // The framework asked for the keys for the click and lost them to the window manager, which
    // focused the host's window on the same click: the click's own request goes first now.
    if (taker != keyHolder())
        userField = taker;
    if (auto* holder = keyHolder(); holder != nullptr && (taker == holder || !holder->isParentOf (taker)))
        taker = &keyTarget (*holder);
    taker->grabKeyboardFocus();
}

void BrimelEditor::takeBackKeysLeftNowhere()
{
    // Only while a field takes typing, so that the window system is asked nothing on other frames.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (dynamic_cast<juce::TextEditor*> (focused) != nullptr && isParentOf (focused) && focused->isShowing())
        halvik::takeBackKeysLeftNowhere (*this);
}

void BrimelEditor::ClickWatcher::mouseDown (const juce::MouseEvent& e)
{
    editor.userClicked (e);
}

void BrimelEditor::focusGained (FocusChangeType cause)
{
    keysMoved (cause);
}

void BrimelEditor::focusLost (FocusChangeType cause)
{
    keysMoved (cause);
}

void BrimelEditor::focusOfChildComponentChanged (FocusChangeType cause)
{
    keysMoved (cause);
}

void BrimelEditor::globalFocusChanged (juce::Component* focused)
{
    // A dialog window took the focus for itself: its field gets it.
    if (auto* holder = keyHolder(); focused != nullptr && focused == holder && !isParentOf (holder))
    {
        auto& target = keyTarget (*holder);
        if (&target != holder && target.isShowing())
            target.grabKeyboardFocus();
        return;
    }
    keysMoved (focusChangedDirectly);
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
