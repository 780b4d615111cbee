#pragma once

// The one-line help of every parameter: the tooltip of each panel, strip and drawer control and
// the last row of a control's menu.

#include <juce_core/juce_core.h>

/** "TITLE · sentence" for a parameter identifier; empty for an identifier without help. */
juce::String helpText (const juce::String& paramId);
