#pragma once

// The panel's layout description, ui_layout.json, as the exact text the product embeds.

#include <juce_core/juce_core.h>

namespace artgen
{
juce::String layoutJson();
} // namespace artgen
