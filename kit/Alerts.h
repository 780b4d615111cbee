#pragma once

// The kit's alert windows. Each returns at once: the window runs in the framework's modal state,
// is deleted when dismissed and reports its result through a callback.

#include "online/UpdateChecker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace halvik
{
/** A new alert window without an icon, centred over `associated` (may be null), in `look` when
    one is given. The caller adds buttons and enters the modal state. */
juce::AlertWindow* makeAlert (juce::Component* associated, juce::LookAndFeel* look, const juce::String& title,
                              const juce::String& message);

/** A notice with one "OK" button, closed by Return or Escape. */
void showMessage (juce::Component* associated, juce::LookAndFeel* look, const juce::String& title,
                  const juce::String& message);

/** A question: `yesText` (Return) calls `onYes` once; `noText` (Escape) or closing calls nothing. */
void askYesNo (juce::Component* associated, juce::LookAndFeel* look, const juce::String& title,
               const juce::String& message, const juce::String& yesText, const juce::String& noText,
               std::function<void()> onYes);

/** The announcement of a newer version: "DOWNLOAD" (Return) opens the download address in the
    browser and is offered only for a usable address; "LATER" (Escape) closes. */
void showUpdateAlert (juce::Component* associated, juce::LookAndFeel* look, const online::UpdateInfo& info);
} // namespace halvik
