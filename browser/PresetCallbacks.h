#pragma once

// The glue between the preset browser and one plug-in instance: the browser's callbacks
// filled from the platform, the preset library, the preset lists and the factory bank.

#include "browser/PresetBrowserModel.h"

#include <functional>

class BrimelProcessor;

namespace keldor::ui
{
/** Opens a folder in the system's file manager ("Show in folder"); tests replace it so that
    nothing is ever opened. */
using FolderLauncher = std::function<void (const juce::File& folder)>;
FolderLauncher& openFolderLauncher();

/** A new callbacks record for the processor's browser. Loading, the details plate, saving,
    closing and KEEP OPEN are left empty for the editor to fill. Calling it changes nothing;
    the record stays valid as long as the processor lives. */
halvik::PresetBrowserModel::Callbacks presetCallbacks (BrimelProcessor& processor);

/** The chip colours of a row, by its chip text (exactly "AGED" or "SWIFT"; else CLASSIC's). */
halvik::PresetBrowserModel::ChipLook chipLookFor (const halvik::PresetBrowserModel::Item& item);

/** The current preset's key: "F:" or "U:" + its name, or "" for a preset file from elsewhere. */
juce::String currentPresetKey (BrimelProcessor& processor);
} // namespace keldor::ui
