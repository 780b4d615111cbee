#pragma once

// The two vector logos as SVG text: the product monogram (view box 256 x 256) and the maker's
// horizontal logo (view box 1062 x 256, drawn in the kit's dark window colour).

#include <juce_graphics/juce_graphics.h>

namespace artgen
{
juce::String monogramSvg();
juce::String makerLogoSvg();
} // namespace artgen
