#pragma once

// The glue between the preset browser and one plug-in instance: the browser's callbacks
// filled from the platform, the preset library, the preset lists and the factory bank.

#include "browser/PresetBrowserModel.h"

class BrimelProcessor;

namespace keldor::ui
{
/** A new callbacks record for the processor's browser. Loading, the details plate, saving,
    closing and KEEP OPEN are left empty for the editor to fill. Calling it changes nothing;
    the record stays valid as long as the processor lives. "Show in folder" goes through the
    kit's Launcher, so tests can record it instead of opening anything. */
halvik::PresetBrowserModel::Callbacks presetCallbacks (BrimelProcessor& processor);

/** The chip colours of a row, by its chip text (exactly "AGED" or "SWIFT"; else CLASSIC's). */
halvik::PresetBrowserModel::ChipLook chipLookFor (const halvik::PresetBrowserModel::Item& item);

/** The current preset's key: "F:" or "U:" + its name, or "" for a preset file from elsewhere. */
juce::String currentPresetKey (BrimelProcessor& processor);
} // namespace keldor::ui
